// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icon for the desktop's icon theme: a PNG at each size the theme looks for, and an
// SVG that draws the same picture.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QString ThemeFile(const QString& name)
{
    return QDir(QStringLiteral(LOUPEX_THEME_ICON_DIR)).filePath(name);
}

TEST(ThemeIcons, APngAtEverySizeOfTheTheme)
{
    for (const int side : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
        SCOPED_TRACE(side);
        const QImage image(ThemeFile(QStringLiteral("Loupex-%1.png").arg(side)));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(side, side));
        EXPECT_TRUE(image.hasAlphaChannel());
        // Rounded corners on a clear background, the picture in the middle.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(side / 2, side / 2)), 255);
    }
}

// What a desktop shows from the SVG must be the drawing, gradients and all: rendered at the large
// PNG's size, the two differ only by edge smoothing.
TEST(ThemeIcons, TheSvgDrawsWhatTheLargestPngShows)
{
    const QImage png = QImage(ThemeFile(QStringLiteral("Loupex-256.png")))
                           .convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(png.isNull());
    QSvgRenderer svg(ThemeFile(QStringLiteral("Loupex.svg")));
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBox(), QRect(0, 0, 256, 256));
    QImage rendered(png.size(), QImage::Format_ARGB32);
    rendered.fill(Qt::transparent);
    {
        QPainter painter(&rendered);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
    }
    long long difference = 0;
    int farOff = 0;
    for (int y = 0; y < png.height(); ++y) {
        for (int x = 0; x < png.width(); ++x) {
            const QRgb a = png.pixel(x, y);
            const QRgb b = rendered.pixel(x, y);
            const int channels = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
                + std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
            difference += channels;
            farOff += channels > 64;
        }
    }
    const int pixels = png.width() * png.height();
    EXPECT_LT(difference / pixels, 4) << "mean difference per pixel over four channels";
    EXPECT_LT(farOff, pixels / 100) << "pixels that differ clearly";
}

} // namespace
