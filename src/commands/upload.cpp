#include "commands/upload.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>

#include <QPainter>

#include "commands/command_state.h"
#include "link/protocol.h"
#include "link/serial_port.h"
#include "link/shared_flags.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/picture_file.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"
#include "texts/ui_bridge.h"

namespace {

constexpr int CannotLoadMessage = 11;
constexpr int UploadSentMessage = 12;

} // namespace

QRect FittedRectangle(int width, int height)
{
    // W / 320 and H / 240, held in single precision as the layout was first computed.
    const float sx = float(width * 0.003125);
    const float sy = float(height * 0.0041666666666666667);
    if (sx > sy) {
        int fittedHeight = int(height / sx + 0.5);
        if (fittedHeight >= UploadHeight)
            return { 0, 0, UploadWidth, UploadHeight };
        fittedHeight = std::max(fittedHeight, 0);
        return { 0, (UploadHeight - fittedHeight) / 2, UploadWidth, fittedHeight };
    }
    int fittedWidth = int(width / sy + 0.5);
    if (fittedWidth >= UploadWidth)
        return { 0, 0, UploadWidth, UploadHeight };
    fittedWidth = std::max(fittedWidth, 0);
    return { (UploadWidth - fittedWidth) / 2, 0, fittedWidth, UploadHeight };
}

QImage LoadUploadPicture(const OPEN_PICTURE_CHOICE& choice)
{
    const QString path = QString::fromStdString(choice.Path);
    if (choice.FilterIndex == JpegFilterIndex) {
        // Only 320 x 240 is sent, so a large picture, or a small file that claims to be one, is
        // not decoded whole: 8192 x 8192 would take 256 MiB, reduced it takes 4.
        JPEG_DECODE_OPTIONS reduced;
        reduced.FitWidth = UploadWidth;
        reduced.FitHeight = UploadHeight;
        reduced.FitAbovePixels = UploadWholeJpegMaxPixels;
        return JpegFileToBitmap(path, reduced);
    }
    return BitmapFileToImage(path);
}

QImage UploadBitmap(const QImage& picture)
{
    QImage bitmap(UploadWidth, UploadHeight, QImage::Format_RGB32);
    if (bitmap.isNull())
        throw std::runtime_error("Cannot make the picture to send: out of memory");
    bitmap.fill(Qt::black);
    const QRect fitted = FittedRectangle(picture.width(), picture.height());
    if (!fitted.isEmpty()) {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(fitted, picture);
    }
    return bitmap;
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
        ErrorBox(LanguageMessage(CannotLoadMessage).toStdString());
        return false;
    }
    return true;
}

bool SendUploadPicture(const std::vector<std::uint8_t>& stream)
{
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
    InfoBox(LanguageMessage(UploadSentMessage).toStdString());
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
            if (!stream.empty() && stream.size() <= UPLOAD_MAX_BYTES && !SendUploadPicture(stream))
                return;
        }
    }
    // Nothing waits on it here; the next command sets it to 0 before its own request.
    TransferResult = TRANSFER_DONE;
    if (!CommandSleep(ProcedureTimings().UploadEndPause))
        return;
    Ui().SetControlsReady();
    Ui().SetCameraButtonEnabled(true);
}
