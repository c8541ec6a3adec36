#include "commands/upload.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>

#include "commands/command_state.h"
#include "commands/download.h"
#include "link/protocol.h"
#include "link/serial_port.h"
#include "link/shared_flags.h"
#include "pictures/jpeg_conversion.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"
#include "texts/ui_bridge.h"

QImage LoadUploadPicture(const OPEN_PICTURE_CHOICE& choice)
{
    return LoadPictureToSend(QString::fromStdString(choice.Path));
}

bool PrepareUploadPicture(std::vector<std::uint8_t>& stream)
{
    const OPEN_PICTURE_CHOICE choice = Ui().RunOpenPictureDialog();
    if (choice.Path.empty())
        return false;
    try {
        const QImage picture = LoadUploadPicture(choice);
        const QImage bitmap = UploadBitmap(picture);
        // The window stretches it over the whole main view, proportions or not.
        Ui().ShowOnMainView(picture);
        stream = BitmapToJpegStream(bitmap, UploadJpegQuality);
    } catch (const std::exception&) {
        ErrorBox(LanguageMessage(TMessage::UploadFileUnreadable).toStdString());
        return false;
    }
    return true;
}

bool SendUploadPicture(const std::vector<std::uint8_t>& stream)
{
    // The device's word that its memory is full counts from the header on, until the last piece.
    struct TUploadUnderWay {
        TUploadUnderWay() { UploadUnderWay = true; }
        ~TUploadUnderWay() { UploadUnderWay = false; }
    } underWay;
    const std::size_t size = stream.size();
    WriteMessage(MSG_PUT_PICTURE, std::uint16_t(size));
    if (!CommandSleep(ProcedureTimings().UploadAnswer))
        return false;
    // The receive thread has shown "Memory full" already.
    if (DeviceMemoryFull.load())
        return true;
    Ui().SetProgress(0);
    int shown = 0;
    const std::chrono::milliseconds piecePause = ProcedureTimings().UploadPiecePause;
    for (std::size_t sent = 0; sent < size;) {
        const std::size_t piece = std::min(UploadPieceBytes, size - sent);
        WritePort(std::span(stream).subspan(sent, piece));
        sent += piece;
        const int progress = int(sent * 100 / size);
        if (progress != shown) {
            Ui().SetProgress(progress);
            shown = progress;
        }
        if (!CommandSleep(piecePause))
            return false;
    }
    Ui().SetProgress(100);
    InfoBox(LanguageMessage(TMessage::UploadSent).toStdString());
    Ui().SetProgress(0);
    return true;
}

void UploadPicture()
{
    Ui().SetControlsBusy();
    Ui().SetCameraButtonEnabled(false);
    {
        std::vector<std::uint8_t> stream;
        if (PrepareUploadPicture(stream)) {
            TransferResult = TRANSFER_WAITING;
            // The size travels in the header's 16-bit parameter.
            if (!stream.empty() && stream.size() <= UPLOAD_MAX_BYTES) {
                if (!SendUploadPicture(stream))
                    return;
                // The list shows the picture the device now holds without another download. A
                // catalogue that does not come leaves the rows as they were.
                if (!DeviceMemoryFull.load() && !RefreshCatalogueRows() && ProcedureStopping())
                    return;
            }
        }
    }
    // Nothing waits on it here; the next command sets it to 0 before its own request.
    TransferResult = TRANSFER_DONE;
    if (!CommandSleep(ProcedureTimings().UploadEndPause))
        return;
    Ui().SetControlsReady();
    Ui().SetCameraButtonEnabled(true);
}
