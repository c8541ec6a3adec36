// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/upload.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>

#include "commands/download.h"
#include "commands/microscope.h"
#include "link/protocol.h"
#include "pictures/jpeg_conversion.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"

QImage LoadUploadPicture(const OPEN_PICTURE_CHOICE& choice)
{
    return LoadPictureToSend(QString::fromStdString(choice.Path));
}

bool PrepareUploadPicture(TMicroscope& microscope, std::vector<std::uint8_t>& stream)
{
    TUiBridge& ui = microscope.Ui();
    const OPEN_PICTURE_CHOICE choice = ui.RunOpenPictureDialog();
    // An empty path means no file was chosen; stream is left untouched and nothing is reported.
    if (choice.Path.empty())
        return false;
    // Any std::exception from loading, converting or encoding is reported as an unreadable file;
    // stream is assigned only after the preview is shown.
    try {
        const QImage picture = LoadUploadPicture(choice);
        const QImage bitmap = UploadBitmap(picture);
        // The window stretches it over the whole main view, proportions or not.
        ui.ShowOnMainView(picture);
        stream = FittingJpegStream(bitmap, UploadJpegQuality);
    } catch (const std::exception& error) {
        Trace("upload: " + choice.Path + " not read: " + error.what());
        ErrorBox(ui, LanguageMessage(TMessage::UploadFileUnreadable).toStdString());
        return false;
    }
    // An empty stream means no quality down to above zero brought it within the limit.
    if (stream.empty()) {
        Trace("upload: " + choice.Path + " does not fit the device's limit at any quality");
        ErrorBox(ui,
            LanguageMessage(TMessage::UploadTooLarge)
                .arg(QString::number(UPLOAD_MAX_BYTES))
                .toStdString());
        return false;
    }
    return true;
}

std::vector<std::uint8_t> FittingJpegStream(const QImage& bitmap, int quality, std::size_t maxBytes)
{
    // Quality falls by 10 per try and the first encoding that fits is returned: from 85 it tries
    // 85, 75, and so on down to 5. A quality of zero or below gives an empty stream without
    // encoding.
    for (; quality > 0; quality -= 10) {
        std::vector<std::uint8_t> stream = BitmapToJpegStream(bitmap, quality);
        if (stream.size() <= maxBytes)
            return stream;
    }
    return {};
}

bool SendUploadPicture(TMicroscope& microscope, const std::vector<std::uint8_t>& stream)
{
    TLinkState& link = microscope.Link();
    TCommandState& state = microscope.State();
    TUiBridge& ui = microscope.Ui();
    // The device's word that its memory is full counts from the header on, until the last piece.
    struct TUploadUnderWay {
        // The flag is set for the whole send and cleared by the destructor on every return, early
        // ones included.
        explicit TUploadUnderWay(TLinkState& link)
            : link_(link)
        {
            link_.UploadUnderWay = true;
        }
        ~TUploadUnderWay() { link_.UploadUnderWay = false; }
        TUploadUnderWay(const TUploadUnderWay&) = delete;
        TUploadUnderWay& operator=(const TUploadUnderWay&) = delete;

    private:
        TLinkState& link_;
    } underWay(link);
    const std::size_t size = stream.size();
    microscope.Port().WriteMessage(MSG_PUT_PICTURE, std::uint16_t(size));
    // A false sleep means the procedure is stopping; the pieces are never sent.
    if (!state.CommandSleep(state.ProcedureTimings().UploadAnswer))
        return false;
    // The receive thread has shown "Memory full" already.
    if (link.DeviceMemoryFull.load()) {
        Trace("upload: the device's memory is full");
        // Returning true lets the caller go on, and UploadPicture then skips the catalogue refresh
        // because of the same flag.
        return true;
    }
    ui.SetProgress(0);
    int shown = 0;
    const std::chrono::milliseconds piecePause = state.ProcedureTimings().UploadPiecePause;
    for (std::size_t sent = 0; sent < size;) {
        // Pieces are at most UploadPieceBytes each, and the last takes the rest: 2500 bytes in
        // 1024-byte pieces go as 1024, 1024 and 452.
        const std::size_t piece = std::min(UploadPieceBytes, size - sent);
        microscope.Port().WritePort(std::span(stream).subspan(sent, piece));
        sent += piece;
        // Whole percent of bytes sent, shown only when it changes: 1024 of 2500 gives 40, then
        // 2048 gives 81.
        const int progress = int(sent * 100 / size);
        if (progress != shown) {
            ui.SetProgress(progress);
            shown = progress;
        }
        // The pause follows every piece, the last one included.
        if (!state.CommandSleep(piecePause))
            return false;
    }
    ui.SetProgress(100);
    Trace("upload: " + std::to_string(size) + " bytes sent");
    InfoBox(ui, LanguageMessage(TMessage::UploadSent).toStdString());
    ui.SetProgress(0);
    return true;
}

void UploadPicture(TMicroscope& microscope)
{
    TLinkState& link = microscope.Link();
    TCommandState& state = microscope.State();
    TUiBridge& ui = microscope.Ui();
    ui.SetControlsBusy();
    ui.SetCameraButtonEnabled(false);
    {
        // The stream lives only in this block, so it is freed before the closing pause.
        std::vector<std::uint8_t> stream;
        if (PrepareUploadPicture(microscope, stream)) {
            // Set to waiting before the header goes out, for the receive thread to fill in.
            link.TransferResult = TRANSFER_WAITING;
            if (!SendUploadPicture(microscope, stream))
                return;
            // The list shows the picture the device now holds without another download. A
            // catalogue that does not come leaves the rows as they were.
            if (!link.DeviceMemoryFull.load() && !RefreshCatalogueRows(microscope)
                && state.ProcedureStopping())
                return;
        }
    }
    // Nothing waits on it here; the next command sets it to 0 before its own request.
    link.TransferResult = TRANSFER_DONE;
    // A stop during this pause returns before the controls and camera button are enabled again.
    if (!state.CommandSleep(state.ProcedureTimings().UploadEndPause))
        return;
    ui.SetControlsReady();
    ui.SetCameraButtonEnabled(true);
}
