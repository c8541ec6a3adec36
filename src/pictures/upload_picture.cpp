#include "pictures/upload_picture.h"

#include <algorithm>
#include <stdexcept>

#include <QPainter>

#include "pictures/jpeg_conversion.h"
#include "pictures/picture_file.h"

QRect FittedRectangle(int width, int height)
{
    // W / 320 and H / 240, held in single precision as the layout was first computed.
    const float sx = float(width * 0.003125);
    const float sy = float(height * 0.0041666666666666667);
    if (sx > sy) {
        int fittedHeight = int(height / sx + 0.5);
        if (fittedHeight >= PICTURE_HEIGHT)
            return { 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT };
        fittedHeight = std::max(fittedHeight, 0);
        return { 0, (PICTURE_HEIGHT - fittedHeight) / 2, PICTURE_WIDTH, fittedHeight };
    }
    int fittedWidth = int(width / sy + 0.5);
    if (fittedWidth >= PICTURE_WIDTH)
        return { 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT };
    fittedWidth = std::max(fittedWidth, 0);
    return { (PICTURE_WIDTH - fittedWidth) / 2, 0, fittedWidth, PICTURE_HEIGHT };
}

QImage LoadPictureToSend(const QString& path, TUploadFileKind kind)
{
    if (kind == TUploadFileKind::Jpeg) {
        // Only 320 x 240 is sent, so a large picture, or a small file that claims to be one, is
        // not decoded whole: 8192 x 8192 would take 256 MiB, reduced it takes 4.
        JPEG_DECODE_OPTIONS reduced;
        reduced.FitWidth = PICTURE_WIDTH;
        reduced.FitHeight = PICTURE_HEIGHT;
        reduced.FitAbovePixels = UploadWholeJpegMaxPixels;
        return JpegFileToBitmap(path, reduced);
    }
    return BitmapFileToImage(path);
}

QImage UploadBitmap(const QImage& picture)
{
    QImage bitmap(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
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
