// SPDX-License-Identifier: GPL-3.0-or-later
// Measuring's work on the UI thread: the measurements painted with their labels over a view, as
// each live frame or repaint does, for 8, 64 and 256 of them (every tool in turn) on a 640 x 480
// picture shown at 960 x 720; and the results table of a picture with 256 measurements made and
// written as CSV. Microseconds, the median of all runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "bench_median.h"
#include "pictures/measurement.h"
#include "pictures/measurement_drawing.h"
#include "pictures/measurement_results.h"
#include "pictures/picture_scale.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Paints = 200;
constexpr int Tables = 200;

double MicrosecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// count measurements, every tool in turn, spread over a 640 x 480 picture.
std::vector<MEASUREMENT> Measurements(int count)
{
    std::vector<MEASUREMENT> measurements;
    for (int i = 0; i < count; ++i) {
        const auto tool = TMeasureTool(i % MeasureToolCount);
        const QPointF at(40 + (i * 97) % 520, 40 + (i * 61) % 360);
        MEASUREMENT measurement { tool, {}, 0 };
        switch (tool) {
        case TMeasureTool::Line:
        case TMeasureTool::CircleCentreRadius:
        case TMeasureTool::Rectangle:
            measurement.Points = { at, at + QPointF(60, 35) };
            break;
        case TMeasureTool::Polyline:
        case TMeasureTool::Polygon:
            measurement.Points
                = { at, at + QPointF(50, 10), at + QPointF(60, 50), at + QPointF(10, 40) };
            break;
        case TMeasureTool::Angle:
        case TMeasureTool::CircleThreePoints:
            measurement.Points = { at, at + QPointF(30, -25), at + QPointF(60, 0) };
            break;
        case TMeasureTool::Counter:
            measurement.Points = { at, at + QPointF(12, 8), at + QPointF(24, -6) };
            measurement.Colour = i % CounterColourCount;
            break;
        }
        measurements.push_back(measurement);
    }
    return measurements;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const PICTURE_SCALE scale = PictureScale(0x20, QSize(640, 480), TPictureShown::Stored);
    const QTransform toView = QTransform::fromScale(1.5, 1.5);
    QImage view(960, 720, QImage::Format_ARGB32_Premultiplied);

    std::printf("measurements painted over a 960 x 720 view, labels kept apart (median us):\n");
    for (const int count : { 8, 64, 256 }) {
        const std::vector<MEASUREMENT> measurements = Measurements(count);
        MEASUREMENT_STYLE style;
        style.LabelBounds = QRectF(0, 0, view.width(), view.height());
        std::vector<double> times;
        for (int paint = 0; paint < Paints; ++paint) {
            view.fill(Qt::darkGray);
            const Clock::time_point start = Clock::now();
            QPainter painter(&view);
            DrawMeasurements(painter, measurements, scale, toView, style);
            painter.end();
            times.push_back(MicrosecondsSince(start));
        }
        std::printf("  %3d measurements: %8.1f us\n", count, Median(times));
    }

    // The table's words do not change its work; plain English ones stand in for a language's.
    MEASUREMENT_WORDS words;
    for (QString& word : words.Tools)
        word = QStringLiteral("Circle (3 points)");
    for (QString& word : words.Quantities)
        word = QStringLiteral("Perimeter");
    for (QString& word : words.Columns)
        word = QStringLiteral("Uncertainty");
    words.CalibratedScale = QStringLiteral("calibrated");
    words.NominalScale = QStringLiteral("nominal (ruler table)");
    words.UnknownScale = QStringLiteral("pixels");
    TMeasurementResults results(words);
    const PICTURE_MEASUREMENTS picture { QStringLiteral("00000001.jpg"), scale, Measurements(256) };
    std::vector<double> shown;
    std::vector<double> csv;
    qsizetype bytes = 0;
    for (int table = 0; table < Tables; ++table) {
        Clock::time_point start = Clock::now();
        results.Show(picture);
        shown.push_back(MicrosecondsSince(start));
        start = Clock::now();
        bytes = results.Csv().size();
        csv.push_back(MicrosecondsSince(start));
    }
    std::printf("results panel of 256 measurements (%d rows): shown %.1f us, CSV %.1f us (%lld "
                "bytes)\n",
        results.rowCount(), Median(shown), Median(csv), static_cast<long long>(bytes));
    return 0;
}
