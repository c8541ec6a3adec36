#include "pictures/frame_display.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include <QFile>
#include <QPainter>

#include "link/protocol.h"
#include "pictures/frame_ring.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/overlays.h"
#include "pictures/picture_file.h"
#include "pictures/working_file.h"

namespace {

std::atomic<TMainView*> MainView { nullptr };
// Set when the window was last handed a stored picture's geometry, so only the first live frame
// after it asks for the live geometry back.
std::atomic<bool> MainViewEnlarged { false };

// A frame of exactly the slot's size is decoded straight into the slot; any other goes to
// `other` first.
class TSlotTarget : public TJpegTarget {
public:
    TSlotTarget(QImage& slot, QImage& other)
        : slot_(slot)
        , other_(other)
    {
    }
    JPEG_TARGET Allocate(int width, int height) override
    {
        if (width == slot_.width() && height == slot_.height()) {
            Direct = true;
            return { slot_.bits(), std::size_t(slot_.bytesPerLine()) };
        }
        return other_.Allocate(width, height);
    }

    bool Direct = false;

private:
    QImage& slot_;
    TImageTarget other_;
};

// Kept for the next live frame of the same odd size.
thread_local QImage LiveFrameOfOtherSize;

// A kept buffer is worth its memory for pictures of the usual sizes only.
void ReleaseIfLarge(QImage& kept)
{
    constexpr qsizetype KeptBytesAtMost = 4 * 1024 * 1024;
    if (kept.sizeInBytes() > KeptBytesAtMost)
        kept = QImage();
}

// Buffers that ShowStoredPicture keeps from one picture to the next: a download renders dozens
// in a row, and fresh buffers of this size are mapped and zeroed by the system page by page each
// time, which took a quarter of the rendering time.
struct STORED_PICTURE_SCRATCH {
    QImage Decoded;
    QImage PanelView;
    QByteArray Bmp;
};

thread_local STORED_PICTURE_SCRATCH StoredPictureScratch;

// A bottom-up 24-bit BMP (BITMAPINFOHEADER, no compression) of a Format_RGB32 picture, made in
// one pass and written with one call, where the general image writer writes row by row.
void MakeBmp24(const QImage& picture, QByteArray& bytes)
{
    constexpr int HeaderBytes = 14 + 40;
    const int width = picture.width(), height = picture.height();
    const int rowBytes = (width * 3 + 3) & ~3;
    bytes.resize(HeaderBytes + qsizetype(rowBytes) * height);
    auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
    std::fill_n(out, HeaderBytes, std::uint8_t(0));
    const auto put32
        = [out](int offset, std::uint32_t value) { WriteU32LE(std::span(out + offset, 4), value); };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, std::uint32_t(bytes.size()));
    put32(10, HeaderBytes);
    put32(14, 40);
    put32(18, std::uint32_t(width));
    put32(22, std::uint32_t(height));
    out[26] = 1; // planes
    out[28] = 24; // bits per pixel
    put32(34, std::uint32_t(rowBytes * height));
    put32(38, 3780); // 96 dots per inch
    put32(42, 3780);
    for (int y = 0; y < height; ++y) {
        const auto* pixel = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        std::uint8_t* row = out + HeaderBytes + qsizetype(rowBytes) * (height - 1 - y);
        for (int x = 0; x < width; ++x, row += 3) {
            row[0] = std::uint8_t(qBlue(pixel[x]));
            row[1] = std::uint8_t(qGreen(pixel[x]));
            row[2] = std::uint8_t(qRed(pixel[x]));
        }
        std::fill(row, row + (rowBytes - width * 3), std::uint8_t(0));
    }
}

void WriteFile(const QByteArray& bytes, const QString& path)
{
    // A new file, rather than the old one cut to nothing and written again: the file system
    // makes a rewrite in place wait for its blocks, which costs twice the time.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("Cannot write the picture file " + path.toStdString() + ": "
            + file.errorString().toStdString());
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        // A cut-off file would only fail later, when it is shown or saved.
        file.close();
        file.remove();
        throw std::runtime_error(
            "Cannot write the picture file " + path.toStdString() + ": " + reason.toStdString());
    }
}

void PaintOver(QImage& target, const QImage& picture)
{
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, picture);
}

QRect CentredInPanel(int width, int height)
{
    // Integer division truncates toward zero, so an odd overhang leans to the bottom right.
    return { (PICTURE_WIDTH - width) / 2, (PICTURE_HEIGHT - height) / 2, width, height };
}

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

void SetMainView(TMainView* view)
{
    MainView.store(view);
}

void ShowLiveFrame(std::uint32_t tag, std::span<const std::uint8_t> jpeg)
{
    QImage& slot = FrameBeingDrawn();
    TSlotTarget target(slot, LiveFrameOfOtherSize);
    // A larger frame is first reduced in the DCT, which costs far less than scaling pixels.
    JPEG_DECODE_OPTIONS options;
    options.FitWidth = slot.width();
    options.FitHeight = slot.height();
    try {
        DecodeJpegOrThrow(jpeg, options, target);
    } catch (...) {
        ReleaseIfLarge(LiveFrameOfOtherSize);
        throw;
    }
    if (!target.Direct) {
        PaintOver(slot,
            LiveFrameOfOtherSize.scaled(
                slot.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        ReleaseIfLarge(LiveFrameOfOtherSize);
    }

    if (MainViewEnlarged.exchange(false)) {
        if (TMainView* view = MainView.load())
            view->RestoreLiveGeometry();
    }

    DrawCheckedOverlays(slot, Qt::black, ZoomCode(tag));
    CurrentPictureTag.store(tag);
    FinishFrame();
    if (TMainView* view = MainView.load())
        view->FrameFinished();
}

QRect StoredPictureGeometry(int zoomStep, QSize pictureSize)
{
    // The fraction is kept in single precision, as the table was tuned with: 1 - 0.36 in double
    // would turn step 5's 500 pixels into 499.
    const float kept = 1.0f - DigitalZoomTable[std::size_t(zoomStep) & 0x0F];
    const int width = int(pictureSize.width() / double(kept));
    const int height = int(pictureSize.height() / double(kept));
    return CentredInPanel(width, height);
}

QRect ShowStoredPicture(
    QImage& mainViewPicture, std::span<const std::uint8_t> jpeg, std::uint32_t tag)
{
    return ShowStoredPicture(mainViewPicture, jpeg, tag, WorkingPictureFile(tag));
}

QRect ShowStoredPicture(QImage& mainViewPicture, std::span<const std::uint8_t> jpeg,
    std::uint32_t tag, const QString& workingFile)
{
    STORED_PICTURE_SCRATCH& scratch = StoredPictureScratch;
    TImageTarget target(scratch.Decoded);
    try {
        DecodeJpegOrThrow(jpeg, {}, target);
    } catch (...) {
        ReleaseIfLarge(scratch.Decoded);
        throw;
    }
    PaintOver(mainViewPicture, scratch.Decoded);
    ReleaseIfLarge(scratch.Decoded);
    const QRect geometry = StoredPictureGeometry(ZoomCode(tag) & 0x0F, mainViewPicture.size());
    MainViewEnlarged.store(true);
    MakePanelView(mainViewPicture, geometry, scratch.PanelView);
    MakeBmp24(scratch.PanelView, scratch.Bmp);
    WriteFile(scratch.Bmp, workingFile);
    return geometry;
}

QRect ShowStartupPicture(QImage& mainViewPicture, const QString& path)
{
    PaintOver(mainViewPicture, LoadPictureFile(path, "BMP", "start-up picture"));
    return CentredInPanel(mainViewPicture.width(), mainViewPicture.height());
}
