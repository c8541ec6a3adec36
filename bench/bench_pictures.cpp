// The picture paths against their goals, on realistic pictures from the virtual microscope's
// specimen renderer:
// - the live path per frame: decode a 320 x 240 JPEG of about 7 KB (quality 60) into a frame ring
//   slot and draw both overlays, in microseconds, side by side with a baseline that decodes
//   through Qt's own image reader (QImage::loadFromData) instead, and their ratio;
// - 64 stored pictures rendered as the download's timer does (decode, draw, enlarge, crop, write
//   the 24-bit BMP working file), total milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "link/protocol.h"
#include "pictures/frame_display.h"
#include "pictures/frame_ring.h"
#include "pictures/jpeg_codec.h"
#include "pictures/overlays.h"
#include "pictures/working_file.h"
#include "specimen.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int LiveQuality = 60;
constexpr int StoredQuality = 85;
constexpr int LiveFrames = 32; // distinct frames, cycled
constexpr int FramesPerBatch = 100;
constexpr int Batches = 25;
constexpr int StoredPictures = 64;
constexpr int StoredRuns = 9;
constexpr double LiveGoalMicroseconds = 250.0;
constexpr double StoredGoalMilliseconds = 80.0;

std::vector<std::uint8_t> SpecimenJpeg(std::uint32_t seed, std::uint8_t zoomCode, int quality)
{
    SPECIMEN_VIEW view;
    view.CentreX = 0.1 * (seed % 7);
    view.CentreY = 0.07 * (seed % 5);
    view.ZoomCode = zoomCode;
    view.NoiseSeed = seed;
    const RGB_PICTURE picture = RenderSpecimen(view);
    JPEG_ENCODE_RESULT encoded = EncodeJpeg(
        picture.Pixels, picture.Width, picture.Height, std::size_t(picture.Width) * 3, quality);
    if (!encoded.Ok) {
        std::fprintf(stderr, "cannot encode the specimen: %s\n", encoded.Error.c_str());
        std::exit(1);
    }
    return std::move(encoded.Bytes);
}

// The live path with the decoder swapped for Qt's reader; the rest as ShowLiveFrame does it.
void ShowLiveFrameThroughQtReader(std::uint32_t tag, const std::vector<std::uint8_t>& jpeg)
{
    QImage decoded;
    if (!decoded.loadFromData(jpeg.data(), int(jpeg.size()), "JPEG")) {
        std::fprintf(stderr, "Qt cannot decode the frame\n");
        std::exit(1);
    }
    QImage& slot = FrameBeingDrawn();
    QPainter painter(&slot);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (decoded.size() == slot.size())
        painter.drawImage(0, 0, decoded);
    else
        painter.drawImage(
            0, 0, decoded.scaled(slot.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const std::uint8_t zoomCode = ZoomCode(tag);
    DrawMagnification(painter, Qt::black, Magnification(zoomCode));
    DrawRuler(painter, Qt::black, zoomCode);
    painter.end();
    CurrentPictureTag.store(tag);
    FinishFrame();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct LIVE_FIGURES {
    double Ours = 0; // median microseconds per frame
    double Qt = 0;
    double Bytes = 0; // average frame size
};

// Frames alternate between the two decoders, so both meet the same machine state. Only the
// producer's calls are timed; the UI timer's part (ShowNextFrame) runs between them, as it does
// in the program, so frames keep going to fresh slots.
LIVE_FIGURES MeasureLivePath(std::uint8_t zoomCode)
{
    std::vector<std::vector<std::uint8_t>> frames;
    double totalBytes = 0;
    for (int i = 0; i < LiveFrames; ++i) {
        frames.push_back(SpecimenJpeg(std::uint32_t(i + 1), zoomCode, LiveQuality));
        totalBytes += double(frames.back().size());
    }
    CreateFrameRing();
    QImage mainView(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
    MagnificationChecked = true;
    RulerChecked = true;
    const std::uint32_t tag = MakePictureTag(1, zoomCode);

    std::vector<double> ours, qt;
    for (int batch = -1; batch < Batches; ++batch) { // batch -1 warms up
        Clock::duration oursTime {}, qtTime {};
        for (int i = 0; i < FramesPerBatch; ++i) {
            const auto& frame = frames[std::size_t(i % LiveFrames)];
            auto start = Clock::now();
            ShowLiveFrame(tag, frame);
            oursTime += Clock::now() - start;
            ShowNextFrame(mainView);
            start = Clock::now();
            ShowLiveFrameThroughQtReader(tag, frame);
            qtTime += Clock::now() - start;
            ShowNextFrame(mainView);
        }
        if (batch >= 0) {
            ours.push_back(
                std::chrono::duration<double, std::micro>(oursTime).count() / FramesPerBatch);
            qt.push_back(
                std::chrono::duration<double, std::micro>(qtTime).count() / FramesPerBatch);
        }
    }
    return { Median(ours), Median(qt), totalBytes / LiveFrames };
}

void BenchLivePath()
{
    std::printf("live path per frame: decode a 320 x 240 quality %d frame into a ring slot, draw "
                "the magnification label and the ruler (median of %d batches of %d frames)\n",
        LiveQuality, Batches, FramesPerBatch);
    std::printf(
        "  %-26s %8s %14s %14s %8s\n", "frames", "bytes", "ours (us)", "Qt reader (us)", "Qt/ours");
    struct SET {
        const char* Name;
        std::uint8_t ZoomCode;
    } const sets[] = { { "typical (zoom code 0x2A)", 0x2A }, { "busy (zoom code 0x00)", 0x00 } };
    bool goalMet = true;
    for (const SET& set : sets) {
        const LIVE_FIGURES figures = MeasureLivePath(set.ZoomCode);
        std::printf("  %-26s %8.0f %14.1f %14.1f %8.2f\n", set.Name, figures.Bytes, figures.Ours,
            figures.Qt, figures.Qt / figures.Ours);
        if (set.ZoomCode == sets[0].ZoomCode)
            goalMet = figures.Ours <= LiveGoalMicroseconds && figures.Ours <= figures.Qt;
    }
    std::printf("  goal (typical frames): at most %.0f us and not slower than the Qt reader: %s\n",
        LiveGoalMicroseconds, goalMet ? "met" : "MISSED");
}

void BenchStoredPictures()
{
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        std::exit(1);
    }
    SetTempPicDir(folder.path());
    std::vector<std::vector<std::uint8_t>> pictures;
    std::vector<std::uint32_t> tags;
    std::size_t totalBytes = 0;
    for (int i = 0; i < StoredPictures; ++i) {
        // Every zoom step, in both modes with tables.
        const auto zoomCode = std::uint8_t((i % 2 ? 0x20 : 0x00) | (i % 16));
        pictures.push_back(SpecimenJpeg(std::uint32_t(1000 + i), zoomCode, StoredQuality));
        tags.push_back(MakePictureTag(std::uint32_t(i + 1), zoomCode));
        totalBytes += pictures.back().size();
    }
    QImage mainView(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
    mainView.fill(Qt::black);
    std::vector<double> runs;
    for (int run = -1; run < StoredRuns; ++run) { // run -1 warms up
        const auto start = Clock::now();
        for (int i = 0; i < StoredPictures; ++i)
            ShowStoredPicture(mainView, pictures[std::size_t(i)], tags[std::size_t(i)]);
        const double milliseconds
            = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (run >= 0)
            runs.push_back(milliseconds);
    }
    const double median = Median(runs);
    std::printf("stored pictures: %d of 320 x 240, quality %d, %.0f bytes on average; decode, "
                "draw, enlarge, crop, write BMP\n",
        StoredPictures, StoredQuality, double(totalBytes) / StoredPictures);
    std::printf("  %.1f ms for all %d (median of %d runs; best %.1f); goal at most %.0f ms: %s\n",
        median, StoredPictures, StoredRuns, *std::min_element(runs.begin(), runs.end()),
        StoredGoalMilliseconds, median <= StoredGoalMilliseconds ? "met" : "MISSED");
}

} // namespace

int main(int argc, char* argv[])
{
    // Text is drawn, so a GUI application must exist; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // "live" or "stored" runs one part only (for a profiler); no argument runs both.
    const QString part = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    try {
        if (part.isEmpty() || part == QLatin1String("live"))
            BenchLivePath();
        if (part.isEmpty() || part == QLatin1String("stored"))
            BenchStoredPictures();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
