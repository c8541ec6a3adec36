// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/stored_picture.h"

#include <QByteArray>
#include <QPainter>

#include "link/protocol.h"
#include "pictures/bmp_writer.h"
#include "pictures/jpeg_conversion.h"

namespace {

// What Panel1 shows of mainViewPicture stretched to geometry, into view.
void MakePanelView(const QImage& mainViewPicture, QRect geometry, QImage& view)
{
    if (view.size() != QSize(PICTURE_WIDTH, PICTURE_HEIGHT)
        || view.format() != QImage::Format_RGB32)
        view = QImage(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
    // An enlarged picture always covers the panel; only a smaller one leaves an edge.
    if (!geometry.contains(view.rect()))
        view.fill(Qt::black);
    // Only the part inside the panel is sampled (bilinear): the view that enlarging the whole
    // picture and cropping it gives, at a fraction of the cost.
    QPainter painter(&view);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(geometry), mainViewPicture);
}

} // namespace

QRect StoredPictureGeometry(int zoomStep, QSize pictureSize)
{
    // The fraction is kept in single precision, as the table was tuned with: 1 - 0.36 in double
    // would turn step 5's 500 pixels into 499.
    const float kept = 1.0f - DigitalZoomTable[std::size_t(zoomStep) & 0x0F];
    const int width = int(pictureSize.width() / double(kept));
    const int height = int(pictureSize.height() / double(kept));
    return CentredInPanel(width, height);
}

STORED_PICTURE_VIEW ShowStoredPicture(QImage& mainViewPicture, std::span<const std::uint8_t> jpeg,
    std::uint32_t tag, const QString& workingFile)
{
    STORED_PICTURE_SCRATCH scratch;
    return ShowStoredPicture(mainViewPicture, jpeg, tag, workingFile, scratch);
}

STORED_PICTURE_VIEW ShowStoredPicture(QImage& mainViewPicture, std::span<const std::uint8_t> jpeg,
    std::uint32_t tag, const QString& workingFile, STORED_PICTURE_SCRATCH& scratch)
{
    TImageTarget target(scratch.Decoded);
    // A larger picture is reduced in the DCT first, as far as it still covers the view.
    JPEG_DECODE_OPTIONS options;
    options.FitWidth = mainViewPicture.width();
    options.FitHeight = mainViewPicture.height();
    QSize pictureSize;
    try {
        pictureSize = DecodeJpegOrThrow(jpeg, options, target);
    } catch (const std::exception& error) {
        ReleaseIfLarge(scratch.Decoded);
        throw TPictureNotDecoded(error.what());
    }
    PaintFitted(mainViewPicture, scratch.Decoded);
    ReleaseIfLarge(scratch.Decoded);
    const QRect geometry = StoredPictureGeometry(ZoomCode(tag) & 0x0F, mainViewPicture.size());
    MakePanelView(mainViewPicture, geometry, scratch.PanelView);
    EncodeBmp24(scratch.PanelView, scratch.Bmp);
    WritePictureFile(scratch.Bmp, workingFile);
    return { geometry, scratch.PanelView,
        PictureScale(ZoomCode(tag), pictureSize, TPictureShown::Stored) };
}
