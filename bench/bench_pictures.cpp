// SPDX-License-Identifier: GPL-3.0-or-later
// The picture paths against their goals, on realistic pictures from the virtual microscope's
// specimen renderer:
// - the live path per frame: decode a 320 x 240 JPEG of about 7 KB (quality 60) into a frame ring
//   slot, draw both overlays and make the frame the main view's picture, in microseconds,
//   side by side with libjpeg-turbo decoding the same frame into a preallocated buffer and doing
//   nothing else, and their ratio;
// - 64 stored pictures rendered as the download's timer does (decode, draw, enlarge, crop, write
//   the 24-bit BMP working file), total milliseconds.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <jpeglib.h>

#include "bench_median.h"
#include "link/protocol.h"
#include "pictures/frame_ring.h"
#include "pictures/jpeg_codec.h"
#include "pictures/overlays.h"
#include "pictures/picture_receiver.h"
#include "pictures/stored_picture.h"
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
constexpr double LiveGoalRatio = 1.3;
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

// The baseline: libjpeg-turbo decoding the frame into a buffer allocated once, with the live
// path's settings (accurate integer DCT, smooth upsampling, 32-bit pixels) and nothing else: one
// decompressor kept for every frame, no error recovery beyond libjpeg's own, no slot, no overlay.
class TDecodeOnly {
public:
    TDecodeOnly()
        : pixels_(std::size_t(PICTURE_WIDTH) * PICTURE_HEIGHT * 4)
    {
        info_.err = jpeg_std_error(&errors_);
        errors_.error_exit = [](j_common_ptr) {
            std::fprintf(stderr, "libjpeg cannot decode the frame\n");
            std::exit(1);
        };
        jpeg_create_decompress(&info_);
        for (int y = 0; y < PICTURE_HEIGHT; ++y)
            rows_[std::size_t(y)] = pixels_.data() + std::size_t(y) * PICTURE_WIDTH * 4;
    }
    ~TDecodeOnly() { jpeg_destroy_decompress(&info_); }
    TDecodeOnly(const TDecodeOnly&) = delete;
    TDecodeOnly& operator=(const TDecodeOnly&) = delete;

    void Decode(const std::vector<std::uint8_t>& jpeg)
    {
        jpeg_mem_src(&info_, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&info_, TRUE);
        info_.out_color_space = JCS_EXT_BGRA;
        info_.dct_method = JDCT_ISLOW;
        info_.do_fancy_upsampling = TRUE;
        jpeg_start_decompress(&info_);
        if (info_.output_width != unsigned(PICTURE_WIDTH)
            || info_.output_height != unsigned(PICTURE_HEIGHT)) {
            std::fprintf(stderr, "the frame is not 320 x 240\n");
            std::exit(1);
        }
        while (info_.output_scanline < info_.output_height)
            jpeg_read_scanlines(&info_, rows_.data() + info_.output_scanline,
                info_.output_height - info_.output_scanline);
        jpeg_finish_decompress(&info_);
    }

private:
    jpeg_decompress_struct info_ {};
    jpeg_error_mgr errors_ {};
    std::vector<JSAMPLE> pixels_;
    std::array<JSAMPROW, PICTURE_HEIGHT> rows_ {};
};

struct LIVE_FIGURES {
    double Ours = 0; // median microseconds of one frame
    double DecodeOnly = 0;
    double Bytes = 0; // average frame size
};

// Frames alternate between the live path and the bare decode, so both meet the same machine
// state. The live path is the receive thread's ShowLiveFrame and the UI thread's consumer rule
// (ShowNextFrame into the main view's picture), both timed: all the per-frame work up to handing
// the main view's picture to the widget.
LIVE_FIGURES MeasureLivePath(std::uint8_t zoomCode)
{
    std::vector<std::vector<std::uint8_t>> frames;
    double totalBytes = 0;
    for (int i = 0; i < LiveFrames; ++i) {
        frames.push_back(SpecimenJpeg(std::uint32_t(i + 1), zoomCode, LiveQuality));
        totalBytes += double(frames.back().size());
    }
    TPictureReceiver pictures;
    QImage mainView(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
    pictures.SetOverlays({ true, true });
    const std::uint32_t tag = MakePictureTag(1, zoomCode);
    TDecodeOnly decoder;

    // Each frame is timed by itself and the medians are compared: on a shared machine a frame
    // that another process preempts only moves the tail, not the median.
    std::vector<double> ours, decodeOnly;
    for (int batch = -1; batch < Batches; ++batch) { // batch -1 warms up
        for (int i = 0; i < FramesPerBatch; ++i) {
            const auto& frame = frames[std::size_t(i % LiveFrames)];
            auto start = Clock::now();
            pictures.ShowLiveFrame(tag, frame);
            if (!pictures.Frames.ShowNextFrame(mainView)) {
                std::fprintf(stderr, "the frame did not reach the main view\n");
                std::exit(1);
            }
            const Clock::duration oursTime = Clock::now() - start;
            start = Clock::now();
            decoder.Decode(frame);
            const Clock::duration decodeTime = Clock::now() - start;
            if (batch >= 0) {
                ours.push_back(std::chrono::duration<double, std::micro>(oursTime).count());
                decodeOnly.push_back(std::chrono::duration<double, std::micro>(decodeTime).count());
            }
        }
    }
    return { Median(ours), Median(decodeOnly), totalBytes / LiveFrames };
}

void BenchLivePath()
{
    std::printf("live path per frame: decode a 320 x 240 quality %d frame into a ring slot, draw "
                "the magnification label and the ruler, make it the main view's picture "
                "(median of %d frames), beside libjpeg-turbo decoding the same "
                "frame into a preallocated buffer and nothing else\n",
        LiveQuality, Batches * FramesPerBatch);
    std::printf("  %-26s %8s %14s %16s %10s\n", "frames", "bytes", "live (us)", "decode only (us)",
        "live/dec");
    struct SET {
        const char* Name;
        std::uint8_t ZoomCode;
    } const sets[] = { { "typical (zoom code 0x2A)", 0x2A }, { "busy (zoom code 0x00)", 0x00 } };
    bool goalMet = true;
    for (const SET& set : sets) {
        const LIVE_FIGURES figures = MeasureLivePath(set.ZoomCode);
        const double ratio = figures.Ours / figures.DecodeOnly;
        std::printf("  %-26s %8.0f %14.1f %16.1f %10.2f\n", set.Name, figures.Bytes, figures.Ours,
            figures.DecodeOnly, ratio);
        goalMet = goalMet && ratio <= LiveGoalRatio;
    }
    std::printf("  goal (both sets): the live path at most %.1f times the decode alone: %s\n",
        LiveGoalRatio, goalMet ? "met" : "MISSED");
}

void BenchStoredPictures()
{
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        std::exit(1);
    }
    // A microscope's pictures: their working files, and the buffers kept from one to the next.
    TPictureReceiver receiver;
    receiver.Folder.PlaceIn(folder.path());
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
            receiver.ShowStoredPicture(mainView, pictures[std::size_t(i)], tags[std::size_t(i)]);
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
