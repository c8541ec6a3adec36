// SPDX-License-Identifier: GPL-3.0-or-later
// The magnification label and the scale bar: values per zoom code, pixels on real pictures, the
// order of drawing, the undefined zoom modes, and the picture view that shows them.
#include <functional>
#include <set>
#include <stdexcept>

#include <QLocale>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "pictures/locale_scope.h"

#include "picture_test_support.h"
#include "pictures/overlays.h"

namespace {

const QColor Grey(128, 128, 128);

bool IsRed(QRgb pixel)
{
    return pixel == qRgb(255, 0, 0);
}
bool IsBlueInk(QRgb pixel)
{
    return qBlue(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 60;
}
bool IsGreenInk(QRgb pixel)
{
    return qGreen(pixel) > 100 && qRed(pixel) < 40 && qBlue(pixel) < 40;
}

TEST(Overlays, MagnificationAndRulerLabelForEveryZoomCode)
{
    TLocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        std::uint8_t ZoomCode;
        std::uint8_t Magnification;
        const char* MagnificationText;
        const char* RulerText;
    } const cases[] = {
        { 0x00, 7, "7X", "3.20mm" },
        { 0x01, 8, "8X", "2.80mm" },
        { 0x02, 9, "9X", "2.50mm" },
        { 0x03, 10, "10X", "2.20mm" },
        { 0x04, 11, "11X", "2.00mm" },
        { 0x05, 12, "12X", "1.90mm" },
        { 0x06, 13, "13X", "1.70mm" },
        { 0x07, 14, "14X", "1.60mm" },
        { 0x08, 15, "15X", "1.50mm" },
        { 0x09, 16, "16X", "1.40mm" },
        { 0x0A, 18, "18X", "1.30mm" },
        { 0x0B, 19, "19X", "1.20mm" },
        { 0x0C, 20, "20X", "1.10mm" },
        { 0x0D, 22, "22X", "1.00mm" },
        { 0x0E, 24, "24X", "0.95mm" },
        { 0x0F, 25, "25X", "0.90mm" },
        { 0x20, 27, "27X", "0.83mm" },
        { 0x21, 32, "32X", "0.70mm" },
        { 0x22, 37, "37X", "0.60mm" },
        { 0x23, 42, "42X", "0.53mm" },
        { 0x24, 47, "47X", "0.47mm" },
        { 0x25, 52, "52X", "0.43mm" },
        { 0x26, 57, "57X", "0.39mm" },
        { 0x27, 62, "62X", "0.36mm" },
        { 0x28, 67, "67X", "0.33mm" },
        { 0x29, 72, "72X", "0.31mm" },
        { 0x2A, 77, "77X", "0.29mm" },
        { 0x2B, 82, "82X", "0.27mm" },
        { 0x2C, 87, "87X", "0.25mm" },
        { 0x2D, 92, "92X", "0.24mm" },
        { 0x2E, 97, "97X", "0.23mm" },
        { 0x2F, 108, "108X", "0.22mm" },
        // Fixed magnifications without a known ruler length.
        { 0x35, 48, "48X", "" },
        { 0x30, 48, "48X", "" },
        { 0xF0, 255, "255X", "" },
        { 0xFA, 255, "255X", "" },
        // Modes the microscope has no tables for: nothing made up.
        { 0x10, 0, "", "" },
        { 0x1F, 0, "", "" },
        { 0x40, 0, "", "" },
        { 0x7C, 0, "", "" },
        { 0xE3, 0, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom code 0x" << std::hex << int(c.ZoomCode));
        EXPECT_EQ(Magnification(c.ZoomCode), c.Magnification);
        EXPECT_EQ(MagnificationLabel(Magnification(c.ZoomCode)).toStdString(), c.MagnificationText);
        EXPECT_EQ(RulerLabel(LiveScale(c.ZoomCode)).toStdString(), c.RulerText);
    }
}

TEST(Overlays, RulerLabelTakesTheLocaleDecimalSeparator)
{
    struct Case {
        QLocale Locale;
        const char* Text;
    } const cases[] = {
        { QLocale(QLocale::German, QLocale::Germany), "0,95mm" },
        { QLocale(QLocale::Russian, QLocale::Russia), "0,95mm" },
        { QLocale(QLocale::Japanese, QLocale::Japan), "0.95mm" },
        { QLocale::c(), "0.95mm" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Locale.name().toStdString());
        TLocaleScope scope(c.Locale);
        EXPECT_EQ(RulerLabel(LiveScale(0x0E)).toStdString(), c.Text);
    }
}

// The bar's pixels on a grey picture: everything red is the bar or a tick, at exactly the
// places the ruler was laid out with.
TEST(Overlays, RulerPixels)
{
    QImage picture = FilledPicture(320, 240, Grey);
    {
        QPainter painter(&picture);
        DrawRuler(painter, Qt::white, LiveScale(0x00));
    }
    const std::set<int> minorTicks { 40, 58, 77, 95, 114, 132, 151, 169, 188, 206, 225 };
    const std::set<int> majorTicks { 40, 132, 225 };
    for (int x = 0; x < 250; ++x) {
        SCOPED_TRACE(testing::Message() << "x " << x);
        int top = 231; // the highest red pixel of this column, 231 for none
        for (int y = 0; y < 240; ++y)
            if (IsRed(picture.pixel(x, y))) {
                top = y;
                break;
            }
        int expectedTop = 231;
        if (majorTicks.count(x))
            expectedTop = 216; // a line from 230 up to 215 leaves 215 unpainted
        else if (minorTicks.count(x))
            expectedTop = 221;
        else if (x >= 40 && x <= 224)
            expectedTop = 230; // the bar alone
        EXPECT_EQ(top, expectedTop);
        // Nothing red below the bar, and every column red from its top down to the bar.
        for (int y = top; y <= 230 && top <= 230; ++y)
            EXPECT_TRUE(IsRed(picture.pixel(x, y))) << "y " << y;
        for (int y = 231; y < 240; ++y)
            EXPECT_FALSE(IsRed(picture.pixel(x, y))) << "y " << y;
    }
}

// The line primitive the bar is drawn with leaves its end point out, whichever the direction.
TEST(Overlays, LinesLeaveTheirEndPointOut)
{
    struct Case {
        QPoint From, To;
        QRect Painted;
    } const cases[] = {
        { { 40, 230 }, { 225, 230 }, QRect(QPoint(40, 230), QPoint(224, 230)) },
        { { 225, 230 }, { 40, 230 }, QRect(QPoint(41, 230), QPoint(225, 230)) },
        { { 58, 230 }, { 58, 220 }, QRect(QPoint(58, 221), QPoint(58, 230)) },
        { { 58, 220 }, { 58, 230 }, QRect(QPoint(58, 220), QPoint(58, 229)) },
        { { 10, 10 }, { 10, 10 }, QRect() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
            << c.From.x() << "," << c.From.y() << " to " << c.To.x() << "," << c.To.y());
        QImage picture = FilledPicture(320, 240, Grey);
        {
            QPainter painter(&picture);
            DrawLine(painter, c.From, c.To, Qt::red);
        }
        int painted = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (IsRed(picture.pixel(x, y))) {
                    ++painted;
                    EXPECT_TRUE(c.Painted.contains(x, y)) << x << "," << y;
                }
        EXPECT_EQ(painted, c.Painted.width() * c.Painted.height());
    }
}

struct LABEL_CASE {
    const char* Name;
    QColor Background;
    QPoint At; // top-left corner of the text box
    bool (*IsInk)(QRgb);
};

// Where a label and its opaque box land: the box starts exactly at its corner, the ink stays in
// the box's quarter of the picture, and the ink colour is the label's.
void ExpectLabel(const QImage& picture, const LABEL_CASE& c)
{
    EXPECT_EQ(picture.pixelColor(c.At), c.Background);
    EXPECT_EQ(picture.pixelColor(c.At - QPoint(1, 0)), Grey);
    if (c.At.y() > 0) {
        EXPECT_EQ(picture.pixelColor(c.At - QPoint(0, 1)), Grey);
    }
    int ink = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (c.IsInk(picture.pixel(x, y))) {
                ++ink;
                EXPECT_GE(x, c.At.x());
                EXPECT_GE(y, c.At.y());
            }
    EXPECT_GT(ink, 20);
}

// Labels keep their designed corner when they fit, and otherwise move left (or up) just enough
// to stay whole inside the 320 x 240 picture.
TEST(Overlays, LabelBoxesStayInsideThePicture)
{
    const QSize picture(320, 240);
    const QRect inside(QPoint(0, 0), picture);
    struct Case {
        const char* Text;
        bool Magnification; // otherwise the ruler's label
        bool Wide; // certainly too wide for its corner
    } const cases[] = {
        { "7X", true, false },
        { "25X", true, false },
        { "48X", true, false },
        { "108X", true, false },
        { "255X", true, false },
        { "88888X", true, true },
        { "3.20mm", false, false },
        { "0.22mm", false, false },
        { "0,95mm", false, false },
        { "12345.67mm", false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const QString text = QString::fromUtf8(c.Text);
        const QPoint designed = c.Magnification ? QPoint(260, 0) : QPoint(250, 220);
        const QRect box
            = c.Magnification ? MagnificationLabelBox(text, picture) : RulerLabelBox(text, picture);
        EXPECT_TRUE(inside.contains(box))
            << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
        EXPECT_GE(box.width(), 8 * int(text.size()));
        if (designed.x() + box.width() <= picture.width()) {
            EXPECT_FALSE(c.Wide);
            EXPECT_EQ(box.left(), designed.x());
        } else {
            EXPECT_EQ(box.right(), picture.width() - 1); // just enough
        }
        if (designed.y() + box.height() <= picture.height()) {
            EXPECT_EQ(box.top(), designed.y());
        } else {
            EXPECT_EQ(box.bottom(), picture.height() - 1);
        }
    }
    // A label wider than the whole picture keeps its start in sight.
    EXPECT_EQ(MagnificationLabelBox(QString(40, QLatin1Char('8')), picture).left(), 0);
}

// The ink a label leaves on a picture with room to spare, and on the 320 x 240 picture: the same
// when the label is placed whole.
int InkOf(QSize size, bool (*isInk)(QRgb), const std::function<void(QPainter&)>& draw)
{
    QImage picture = FilledPicture(size.width(), size.height(), Grey);
    {
        QPainter painter(&picture);
        draw(painter);
    }
    int ink = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ink += isInk(picture.pixel(x, y)) ? 1 : 0;
    return ink;
}

TEST(Overlays, MagnificationLabelPixels)
{
    for (const QColor background : { QColor(Qt::black), QColor(Qt::white) }) {
        SCOPED_TRACE(background.name().toStdString());
        for (const std::uint8_t magnification : { 12, 108, 255 }) {
            SCOPED_TRACE(int(magnification));
            QImage picture = FilledPicture(320, 240, Grey);
            {
                QPainter painter(&picture);
                DrawMagnification(painter, background, magnification);
            }
            const QRect box
                = MagnificationLabelBox(MagnificationLabel(magnification), { 320, 240 });
            if (magnification == 12) {
                EXPECT_EQ(box.topLeft(), QPoint(260, 0));
            }
            ExpectLabel(picture, { "magnification", background, box.topLeft(), IsBlueInk });
            // The box is as high as the 18-point text: well below the top, never near the bar.
            EXPECT_EQ(picture.pixelColor(box.left(), 20), background);
            EXPECT_EQ(picture.pixelColor(box.left(), 60), Grey);
            // Nothing of the text is cut off at the right edge.
            const auto draw
                = [&](QPainter& painter) { DrawMagnification(painter, background, magnification); };
            EXPECT_EQ(InkOf({ 320, 240 }, IsBlueInk, draw), InkOf({ 640, 240 }, IsBlueInk, draw));
        }
    }
}

TEST(Overlays, RulerLabelPixels)
{
    for (const QColor background : { QColor(Qt::black), QColor(Qt::white) }) {
        SCOPED_TRACE(background.name().toStdString());
        QImage picture = FilledPicture(320, 240, Grey);
        {
            QPainter painter(&picture);
            DrawRuler(painter, background, LiveScale(0x2F));
        }
        const QRect box = RulerLabelBox(RulerLabel(LiveScale(0x2F)), { 320, 240 });
        EXPECT_EQ(box.top(), 220);
        ExpectLabel(picture, { "ruler", background, box.topLeft(), IsGreenInk });
        // Nothing from the label reaches the bar, which ends well left of it.
        EXPECT_GT(box.left(), 230);
        EXPECT_EQ(picture.pixelColor(box.left() - 1, 230), Grey);
        const auto draw
            = [&](QPainter& painter) { DrawRuler(painter, background, LiveScale(0x2F)); };
        EXPECT_EQ(InkOf({ 320, 240 }, IsGreenInk, draw), InkOf({ 640, 480 }, IsGreenInk, draw));
    }
}

// A label kept from frame to frame is the label drawn anew, and is drawn again when its text or
// its background changes.
TEST(Overlays, AKeptLabelIsTheLabelDrawnAnew)
{
    const auto draw = [](const std::function<void(QPainter&)>& paint) {
        QImage picture = FilledPicture(320, 240, Grey);
        QPainter painter(&picture);
        paint(painter);
        painter.end();
        return picture;
    };
    OVERLAY_LABELS kept;
    struct Case {
        std::uint8_t ZoomCode;
        QColor Background;
    } const cases[] = { { 0x05, Qt::black }, { 0x05, Qt::black }, { 0x2F, Qt::black },
        { 0x2F, Qt::white }, { 0x05, Qt::black } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom code 0x" << std::hex << int(c.ZoomCode) << ", "
                                        << c.Background.name().toStdString());
        const std::uint8_t magnification = Magnification(c.ZoomCode);
        const PICTURE_SCALE scale = LiveScale(c.ZoomCode);
        EXPECT_EQ(draw([&](QPainter& painter) {
            DrawMagnification(painter, c.Background, magnification, &kept.Magnification);
            DrawRuler(painter, c.Background, scale, &kept.Ruler);
        }),
            draw([&](QPainter& painter) {
                DrawMagnification(painter, c.Background, magnification);
                DrawRuler(painter, c.Background, scale);
            }));
        EXPECT_EQ(kept.Magnification.Text, MagnificationLabel(magnification));
        EXPECT_EQ(kept.Ruler.Background, c.Background.rgb());
    }
}

TEST(Overlays, UndefinedValuesDrawNothing)
{
    const QImage untouched = FilledPicture(320, 240, Grey);
    QImage picture = untouched;
    {
        QPainter painter(&picture);
        DrawMagnification(painter, Qt::black, Magnification(0x4A)); // unknown: 0
        DrawRuler(painter, Qt::black, LiveScale(0x35)); // 48X, length unknown
        DrawRuler(painter, Qt::black, LiveScale(0xF0)); // 255X, length unknown
        DrawRuler(painter, Qt::black, LiveScale(0x1C));
    }
    EXPECT_EQ(picture, untouched);
}

// A paint device that records what is drawn on it, in order.
class TRecordingEngine : public QPaintEngine {
public:
    struct CALL {
        bool Image; // otherwise a filled rectangle
        QRect Where;
    };

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override { }
    void drawPixmap(const QRectF& where, const QPixmap&, const QRectF&) override
    {
        Calls.push_back({ true, where.toRect() });
    }
    void drawImage(
        const QRectF& where, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    {
        Calls.push_back({ true, where.toRect() });
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            Calls.push_back({ false, rects[i].toRect() });
    }
    void drawRects(const QRect* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            Calls.push_back({ false, rects[i] });
    }
    Type type() const override { return QPaintEngine::User; }

    std::vector<CALL> Calls;
};

class TRecordingDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return 320;
        case PdmHeight:
            return 240;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

    mutable TRecordingEngine engine;
};

// The magnification label goes first; the ruler's label goes before its bar and ticks, so the
// bar lies over the label.
TEST(Overlays, DrawingOrder)
{
    TRecordingDevice device;
    {
        QPainter painter(&device);
        DrawMagnification(painter, Qt::black, Magnification(0x05));
        DrawRuler(painter, Qt::black, LiveScale(0x05));
    }
    const auto& calls = device.engine.Calls;
    ASSERT_EQ(calls.size(), 2u + 1 + 11 + 3);
    EXPECT_TRUE(calls[0].Image);
    EXPECT_EQ(calls[0].Where.topLeft(), QPoint(260, 0));
    EXPECT_TRUE(calls[1].Image);
    EXPECT_EQ(calls[1].Where.topLeft(),
        RulerLabelBox(RulerLabel(LiveScale(0x05)), { 320, 240 }).topLeft());
    EXPECT_LE(calls[1].Where.right(), 319);
    EXPECT_EQ(calls[2].Where, QRect(40, 230, 185, 1));
    for (std::size_t i = 2; i < calls.size(); ++i)
        EXPECT_FALSE(calls[i].Image) << i;
}

class ShowPictureFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        path = folder.filePath("5.bmp");
        ASSERT_TRUE(FilledPicture(320, 240, Grey).save(path, "BMP"));
    }

    QTemporaryDir folder;
    QString path;
};

TEST_F(ShowPictureFileTest, DrawsWhatTheCheckBoxesAskFor)
{
    struct Case {
        bool Magnification, Ruler;
    } const cases[] = { { false, false }, { true, false }, { false, true }, { true, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::Message() << "magnification " << c.Magnification << ", ruler " << c.Ruler);
        const QImage view
            = ShowPictureFile(path, 0x23, LiveScale(0x23), { c.Magnification, c.Ruler });
        ASSERT_EQ(view.size(), QSize(320, 240));
        // Text boxes are white on a stored picture.
        EXPECT_EQ(view.pixelColor(260, 0), c.Magnification ? QColor(Qt::white) : Grey);
        EXPECT_EQ(view.pixelColor(250, 220), c.Ruler ? QColor(Qt::white) : Grey);
        EXPECT_EQ(IsRed(view.pixel(100, 230)), c.Ruler);
        bool blue = false;
        for (int x = 260; x < 320 && !blue; ++x)
            for (int y = 0; y < 30 && !blue; ++y)
                blue = IsBlueInk(view.pixel(x, y));
        EXPECT_EQ(blue, c.Magnification);
    }
    // The file itself never receives an overlay.
    EXPECT_EQ(QImage(path).pixelColor(100, 230), Grey);
}

TEST_F(ShowPictureFileTest, TheBarComesOnlyWithAKnownScale)
{
    const OVERLAY_CHOICE ruler { false, true };
    // 48X: a magnification but no ruler length.
    EXPECT_FALSE(IsRed(ShowPictureFile(path, 0x35, {}, ruler).pixel(100, 230)));
    EXPECT_TRUE(IsRed(ShowPictureFile(path, 0x00, LiveScale(0x00), ruler).pixel(100, 230)));
}

TEST_F(ShowPictureFileTest, AFileThatCannotBeReadThrowsWithItsPath)
{
    const QString missing = folder.filePath("6.bmp");
    try {
        ShowPictureFile(missing, 0x00, LiveScale(0x00), {});
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(missing.toStdString()), std::string::npos)
            << error.what();
    }
}

} // namespace
