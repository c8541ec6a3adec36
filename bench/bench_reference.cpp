// SPDX-License-Identifier: GPL-3.0-or-later
// The reference picture's work on the UI thread, on realistic pictures from the virtual
// microscope's specimen renderer: per live frame, the frame drawn with the reference in each mode,
// in microseconds (median of all frames); and once per reference or zoom change, laying a
// reference of the device's largest picture size out over the view at another scale.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QGuiApplication>
#include <QImage>

#include "bench_median.h"
#include "pictures/reference_picture.h"
#include "specimen_image.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Frames = 16; // distinct frames, cycled
constexpr int Composes = 2000;
constexpr int Layouts = 50;

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::vector<QImage> frames;
    for (int i = 0; i < Frames; ++i)
        frames.push_back(SpecimenImage(std::uint32_t(i + 1)));
    const QImage large = SpecimenImage(100, QSize(1280, 960));

    std::printf(
        "reference laid out over the 320 x 240 view, 1280 x 960 (median of %d):\n", Layouts);
    const struct {
        const char* Name;
        REFERENCE_FIT Fit;
    } fits[] = {
        { "scaled to 25%", { TReferenceFit::Scaled, 0.25 } },
        { "scaled to 300%", { TReferenceFit::Scaled, 3 } },
        { "same scale", { TReferenceFit::SameScale, 1 } },
        { "fitted, not to scale", { TReferenceFit::ReferenceScaleUnknown, 1 } },
    };
    QImage laidOut;
    for (const auto& fit : fits) {
        std::vector<double> milliseconds;
        for (int i = 0; i < Layouts; ++i) {
            const Clock::time_point start = Clock::now();
            laidOut = LayOutReference(large, fit.Fit, QSize(320, 240));
            milliseconds.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        std::printf("  %-22s %6.2f ms\n", fit.Name, Median(milliseconds));
    }

    laidOut = LayOutReference(large, { TReferenceFit::Scaled, 0.25 }, QSize(320, 240));
    std::printf("live frame drawn with the reference (median of %d):\n", Composes);
    const struct {
        const char* Name;
        REFERENCE_VIEW View;
    } modes[] = {
        { "ghost 50%", { TReferenceMode::Ghost, 50, 50 } },
        { "difference", { TReferenceMode::Difference, 50, 50 } },
        { "side by side", { TReferenceMode::SideBySide, 50, 50 } },
    };
    for (const auto& mode : modes) {
        std::vector<double> microseconds;
        for (int i = 0; i < Composes; ++i) {
            const Clock::time_point start = Clock::now();
            const QImage composed
                = ComposeWithReference(frames[std::size_t(i % Frames)], laidOut, mode.View);
            microseconds.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            if (composed.isNull())
                return 1;
        }
        std::printf("  %-22s %6.1f us\n", mode.Name, Median(microseconds));
    }
    return 0;
}
