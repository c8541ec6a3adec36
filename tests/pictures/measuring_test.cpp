// SPDX-License-Identifier: GPL-3.0-or-later
// Lengths measured on a picture: the scale of live frames and of stored pictures from the zoom
// code, lengths of known drags in millimetres and micrometres, and the zoom modes without a scale.
#include <cmath>

#include <QLocale>

#include <gtest/gtest.h>

#include "pictures/locale_scope.h"

#include "pictures/measuring.h"

namespace {

struct LENGTH_CASE {
    const char* Name;
    std::uint8_t ZoomCode;
    bool Stored;
    QPointF From, To;
    double Millimetres; // 0: the scale is unknown
    const char* Text;
};

// The scale bar's 185 pixels span the ruler length: a drag of 185 pixels measures exactly that on
// a live frame, and that times the fraction the digital zoom keeps on a stored picture.
const LENGTH_CASE LengthCases[] = {
    { "mode 0 step 0, the bar's own length", 0x00, false, { 40, 230 }, { 225, 230 }, 3.2,
        "3.20 mm" },
    { "mode 0 step 15, vertical", 0x0F, false, { 10, 20 }, { 10, 205 }, 0.9, "0.900 mm (900 µm)" },
    { "mode 2 step 15, diagonal 3-4-5", 0x2F, false, { 0, 0 }, { 111, 148 }, 0.22,
        "0.220 mm (220 µm)" },
    { "mode 2 step 0, half the bar", 0x20, false, { 100, 100 }, { 192.5, 100 }, 0.415,
        "0.415 mm (415 µm)" },
    { "stored mode 0 step 0: nothing cut away", 0x00, true, { 40, 230 }, { 225, 230 }, 3.2,
        "3.20 mm" },
    // Step 5 keeps 1 - 0.36 of the picture, of mode 0 step 5's 1.9 mm.
    { "stored mode 0 step 5", 0x05, true, { 40, 230 }, { 225, 230 }, 1.9 * 0.64, "1.22 mm" },
    // Step 15 keeps 1 - 0.48 of the picture, laid out in whole pixels: 320 of 615.
    { "stored mode 2 step 15", 0x2F, true, { 40, 230 }, { 225, 230 }, 0.22 * 320 / 615,
        "0.114 mm (114 µm)" },
    { "mode 3 has a magnification but no length", 0x35, false, { 0, 0 }, { 100, 0 }, 0, "" },
    { "mode 15", 0xF0, true, { 0, 0 }, { 100, 0 }, 0, "" },
    { "mode 1", 0x10, false, { 0, 0 }, { 100, 0 }, 0, "" },
};

TEST(MeasuringTest, KnownDragsMeasureTheirLengthOrNothingWithoutAScale)
{
    const TLocaleScope english { QLocale(QLocale::English) };
    for (const LENGTH_CASE& c : LengthCases) {
        SCOPED_TRACE(c.Name);
        const PICTURE_SCALE scale = PictureScale(
            c.ZoomCode, QSize(320, 240), c.Stored ? TPictureShown::Stored : TPictureShown::Live);
        const std::optional<double> length = MeasuredLength(c.From, c.To, scale);
        if (c.Millimetres == 0) {
            EXPECT_FALSE(scale.Known());
            EXPECT_FALSE(length.has_value());
            continue;
        }
        ASSERT_TRUE(length.has_value());
        EXPECT_NEAR(*length, c.Millimetres, 1e-5);
        EXPECT_EQ(LengthText(*length), QString::fromUtf8(c.Text));
        // The direction of the drag does not matter.
        EXPECT_DOUBLE_EQ(*MeasuredLength(c.To, c.From, scale), *length);
    }
}

TEST(MeasuringTest, LengthTextSwitchesToMicrometresBelowOneMillimetre)
{
    const TLocaleScope german { QLocale(QLocale::German) };
    const struct {
        double Millimetres;
        const char* Text;
    } cases[] = {
        { 12.5, "12,50 mm" },
        { 1.0, "1,00 mm" },
        { 0.9996, "1,00 mm" }, // rounds to 1000 µm: a whole millimetre
        { 0.9994, "0,999 mm (999 µm)" },
        { 0.0012, "0,001 mm (1 µm)" },
        { 0, "0,000 mm (0 µm)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Millimetres);
        EXPECT_EQ(LengthText(c.Millimetres), QString::fromUtf8(c.Text));
    }
}

} // namespace
