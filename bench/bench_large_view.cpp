// SPDX-License-Identifier: GPL-3.0-or-later
// The large view per live frame, on realistic pictures from the virtual microscope's specimen
// renderer: the frame handed to the view and painted, picture scaled smoothly to the window's
// device pixels, both overlays drawn, in milliseconds (median of all frames),
// for a window of 960 x 720, 1920 x 1080, and 3840 x 2160 (1920 x 1080 on a screen of pixel ratio
// 2). Also the live path's extra work while the view is open: the copy of each frame before its
// overlays, in microseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include "bench_median.h"
#include "link/protocol.h"
#include "pictures/frame_ring.h"
#include "pictures/overlays.h"
#include "specimen_image.h"
#include "ui/large_view.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Frames = 16; // distinct frames, cycled
constexpr int Paints = 60;
constexpr int Copies = 2000;

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<QImage> frames;
    for (int i = 0; i < Frames; ++i)
        frames.push_back(SpecimenImage(std::uint32_t(i + 1)));

    std::printf("large view, frame shown and painted (median of %d):\n", Paints);
    for (const QSize size : { QSize(960, 720), QSize(1920, 1080), QSize(3840, 2160) }) {
        TLargeCanvas canvas;
        canvas.resize(size);
        std::vector<double> milliseconds;
        for (int i = 0; i < Paints; ++i) {
            SHOWN_PICTURE shown;
            shown.Picture = frames[std::size_t(i % Frames)].copy();
            shown.Magnification = Magnification(0x20);
            shown.Scale = PictureScale(0x20, QSize(320, 240), TPictureShown::Live);
            shown.Overlays = { true, true };
            const Clock::time_point start = Clock::now();
            canvas.Show(std::move(shown));
            const QPixmap painted = canvas.grab();
            milliseconds.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (painted.isNull())
                return 1;
        }
        std::printf("  %4d x %4d: %6.2f ms\n", size.width(), size.height(), Median(milliseconds));
    }

    // The live path's copy of each frame before its overlays, as the receive thread makes it.
    TFrameRing ring;
    ring.FrameBeingDrawn() = frames[0].copy();
    std::vector<double> microseconds;
    for (const bool keep : { false, true }) {
        ring.KeepPlainFrames = keep;
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < Copies; ++i)
            ring.NoteFrameBeingDrawn(0x20000000u + std::uint32_t(i), {}, {});
        microseconds.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - start).count() / Copies);
    }
    std::printf("live path per frame, view closed: %.2f us, view open: %.2f us\n", microseconds[0],
        microseconds[1]);
    return 0;
}
