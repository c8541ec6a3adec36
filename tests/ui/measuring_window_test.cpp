// SPDX-License-Identifier: GPL-3.0-or-later
// Measuring in the real window on a live frame of known scale (zoom code 0x00: the bar's 185
// pixels span 3.20 mm): each tool drawn with the mouse in the main view and in the large view
// measures its shape; the results panel lists what was measured, copies it and exports it as
// CSV; the arrows move a selected handle and are the microscope's otherwise; a calibration made
// in the dialog changes the bar and the values, and a reset takes them back to the table.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "fake_device_watch.h"
#include "link/protocol.h"
#include "pictures/calibration.h"
#include "pictures/measurement.h"
#include "pictures/measurement_results.h"
#include "pictures/picture_test_support.h"
#include "texts/message_boxes.h"
#include "ui/calibration_dialog.h"
#include "ui/large_view.h"
#include "ui/measure_panels.h"
#include "ui/measurement_texts.h"
#include "ui/measuring_view.h"
#include "window_fixture.h"

namespace {

// Millimetres per pixel of a 320 x 240 live frame of zoom code 0x00 by the ruler table: 3.2 mm
// over 185 pixels (the table keeps single precision).
const double Nominal = LiveScale(0x00).MillimetresPerPixel;

void SendMouse(QWidget* widget, QEvent::Type type, QPointF at,
    Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, modifiers);
    QApplication::sendEvent(widget, &event);
}

void Click(QWidget* widget, QPointF at)
{
    SendMouse(widget, QEvent::MouseButtonPress, at);
    SendMouse(widget, QEvent::MouseButtonRelease, at);
}

void Drag(QWidget* widget, QPointF from, QPointF to)
{
    SendMouse(widget, QEvent::MouseButtonPress, from);
    SendMouse(widget, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseMove, to, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, to);
}

struct EXPECTED_VALUE {
    TQuantity Quantity;
    double Value; // millimetres, square millimetres, degrees or a count
};

struct TOOL_CASE {
    TMeasureTool Tool;
    std::vector<QPointF> Points; // in the picture's pixels
    std::vector<EXPECTED_VALUE> Values;
};

// Known shapes and what they measure at the nominal scale, worked out by hand.
std::vector<TOOL_CASE> ToolCases()
{
    const double s = Nominal;
    const double pi = std::numbers::pi;
    return {
        { TMeasureTool::Line, { { 40, 100 }, { 225, 100 } }, { { TQuantity::Length, 185 * s } } },
        { TMeasureTool::Polyline, { { 20, 20 }, { 120, 20 }, { 120, 80 } },
            { { TQuantity::Length, 160 * s } } },
        { TMeasureTool::Angle, { { 200, 50 }, { 100, 50 }, { 100, 150 } },
            { { TQuantity::Angle, 90 } } },
        { TMeasureTool::CircleThreePoints, { { 100, 120 }, { 160, 60 }, { 220, 120 } },
            { { TQuantity::Diameter, 120 * s }, { TQuantity::Area, pi * 60 * 60 * s * s } } },
        { TMeasureTool::CircleCentreRadius, { { 160, 120 }, { 220, 120 } },
            { { TQuantity::Diameter, 120 * s }, { TQuantity::Area, pi * 60 * 60 * s * s } } },
        { TMeasureTool::Rectangle, { { 50, 40 }, { 150, 90 } },
            { { TQuantity::Area, 5000 * s * s }, { TQuantity::Perimeter, 300 * s } } },
        { TMeasureTool::Polygon, { { 50, 50 }, { 150, 50 }, { 50, 150 } },
            { { TQuantity::Area, 5000 * s * s },
                { TQuantity::Perimeter, (200 + 100 * std::numbers::sqrt2) * s } } },
        { TMeasureTool::Counter, { { 30, 30 }, { 60, 30 }, { 90, 30 } },
            { { TQuantity::Count, 3 } } },
    };
}

// Draws the shape as the user does with the tool: a drag for two points, a click for each point
// otherwise, and a double click on the last one where the tool takes any number of points.
void DrawShape(QWidget* view, const TOOL_CASE& shape, double zoom)
{
    std::vector<QPointF> at;
    for (const QPointF& point : shape.Points)
        at.push_back(point * zoom);
    switch (shape.Tool) {
    case TMeasureTool::Line:
    case TMeasureTool::CircleCentreRadius:
    case TMeasureTool::Rectangle:
        Drag(view, at[0], at[1]);
        return;
    case TMeasureTool::Polyline:
    case TMeasureTool::Polygon:
        for (const QPointF& point : at)
            Click(view, point);
        SendMouse(view, QEvent::MouseButtonDblClick, at.back());
        SendMouse(view, QEvent::MouseButtonRelease, at.back());
        return;
    case TMeasureTool::Angle:
    case TMeasureTool::CircleThreePoints:
    case TMeasureTool::Counter:
        for (const QPointF& point : at)
            Click(view, point);
        return;
    }
}

class MeasuringWindowTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        QLocale::setDefault(QLocale(QLocale::English));
        ASSERT_NO_FATAL_FAILURE(StartLive());
        ASSERT_EQ(Form().View().MainViewScale().MillimetresPerPixel, Nominal);
        ASSERT_NEAR(Nominal, 3.2 / 185, 1e-7);
    }

    // A window showing a live frame of zoom code 0x00; with serial, the plug watch has seen a
    // microscope of that serial number (empty: none) on the port.
    void StartLive(std::optional<std::string> serial = std::nullopt)
    {
        MakeForm();
        if (serial) {
            Form().Plug().WatchSource(std::make_unique<TFakeDeviceWatch>(std::vector {
                BridgeEvent(platform::TDeviceChange::Appeared, ComPath(DevicePort), *serial) }));
        }
        Form().show();
        Connect();
        Form().CameraBtn->click();
        ASSERT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_START));
        ASSERT_NO_FATAL_FAILURE(SendFrame());
    }
    void TearDown() override
    {
        QLocale::setDefault(saved_);
        TWindowTest::TearDown();
    }

    void SendFrame(std::uint8_t zoomCode = 0x00,
        const std::vector<std::uint8_t>& jpeg = FlatJpeg(QColor(90, 90, 90)))
    {
        const std::int32_t readIndexBefore = Pictures().Frames.FrameReadIndex.load();
        DeviceWrite(PictureMessage(MakePictureTag(number_++, zoomCode), jpeg));
        ASSERT_TRUE(PumpUntil([&, this] {
            Form().Device().Timer1Timer();
            return Pictures().Frames.FrameReadIndex.load() != readIndexBefore;
        }));
    }

    // The large view open at three times the main view's size.
    TLargeCanvas* OpenLargeView()
    {
        Form().LargeView1->trigger();
        TLargeView* view = Form().View().LargeViewWindow();
        EXPECT_TRUE(PumpUntil([&] { return view->isVisible(); }));
        view->resize(960,
            720 + view->Tools()->sizeHint().height() + view->MeasureText()->sizeHint().height());
        EXPECT_TRUE(PumpUntil([&] { return view->Canvas()->size() == QSize(960, 720); }));
        EXPECT_EQ(view->Canvas()->PictureArea(), QRectF(0, 0, 960, 720));
        return view->Canvas();
    }

    TMeasuringSession& Measuring() { return Form().Measuring().Session(); }

private:
    QLocale saved_;
    std::uint32_t number_ = 1;
};

TEST_F(MeasuringWindowTest, EachToolDrawnWithTheMouseMeasuresItsShapeInBothViews)
{
    const MEASUREMENT_WORDS words = MeasurementWords();
    for (const bool large : { false, true }) {
        QWidget* view = large ? static_cast<QWidget*>(OpenLargeView()) : Form().MainMeasure;
        const double zoom = large ? 3 : 1;
        for (const TOOL_CASE& shape : ToolCases()) {
            SCOPED_TRACE(testing::Message() << (large ? "large view, " : "main view, ")
                                            << words.Tools[std::size_t(shape.Tool)].toStdString());
            // Chosen on the palette the view shows.
            QAction* tool = large ? Form().View().LargeViewWindow()->Tools()->ToolAction(shape.Tool)
                                  : Form().MeasureTools->ToolAction(shape.Tool);
            tool->trigger();
            ASSERT_EQ(Measuring().Editor().Tool(), shape.Tool);
            ASSERT_TRUE(Form().MeasureTools->ToolAction(shape.Tool)->isChecked())
                << "both palettes show the tool in use";
            DrawShape(view, shape, zoom);

            ASSERT_EQ(Measuring().Measurements().size(), 1U);
            const MEASUREMENT& drawn = Measuring().Measurements().front();
            EXPECT_EQ(drawn.Tool, shape.Tool);
            EXPECT_EQ(drawn.Points, shape.Points);
            const std::vector<MEASURED_VALUE> values
                = MeasuredValues(drawn, Form().View().MainViewScale());
            ASSERT_EQ(values.size(), shape.Values.size());
            for (std::size_t i = 0; i < values.size(); ++i) {
                EXPECT_EQ(values[i].Quantity, shape.Values[i].Quantity);
                EXPECT_NEAR(values[i].Value, shape.Values[i].Value, 1e-9 * shape.Values[i].Value);
            }
            // The results panel lists each of its values under the tool's name.
            const TMeasurementResults& results = Form().MeasurementsDock->Results();
            ASSERT_EQ(results.rowCount(), int(shape.Values.size()));
            EXPECT_EQ(results.index(0, int(TResultColumn::Tool)).data().toString(),
                words.Tools[std::size_t(shape.Tool)]);
            EXPECT_FALSE(Form().MeasureLabel->text().isEmpty());

            Measuring().Clear();
            EXPECT_EQ(results.rowCount(), 0);
        }
    }
}

// Shift held while dragging keeps a line at a multiple of 45 degrees, in either view.
TEST_F(MeasuringWindowTest, ShiftKeepsALineAtAMultipleOf45Degrees)
{
    for (const bool large : { false, true }) {
        SCOPED_TRACE(large ? "large view" : "main view");
        QWidget* view = large ? static_cast<QWidget*>(OpenLargeView()) : Form().MainMeasure;
        const double zoom = large ? 3 : 1;
        const struct {
            QPointF To;
            QPointF Kept;
        } drags[] = { { { 140, 96 }, { 140, 100 } }, { { 142, 198 }, { 140, 200 } } };
        for (const auto& drag : drags) {
            const QPointF from(40, 100);
            SendMouse(
                view, QEvent::MouseButtonPress, from * zoom, Qt::LeftButton, Qt::ShiftModifier);
            SendMouse(view, QEvent::MouseMove, drag.To * zoom, Qt::LeftButton, Qt::ShiftModifier);
            SendMouse(view, QEvent::MouseButtonRelease, drag.To * zoom, Qt::LeftButton,
                Qt::ShiftModifier);
            ASSERT_EQ(Measuring().Measurements().size(), 1U);
            const std::vector<QPointF>& points = Measuring().Measurements().front().Points;
            ASSERT_EQ(points.size(), 2U);
            EXPECT_EQ(points[0], from);
            EXPECT_NEAR(points[1].x(), drag.Kept.x(), 1e-9);
            EXPECT_NEAR(points[1].y(), drag.Kept.y(), 1e-9);
            Measuring().Clear();
        }
    }
}

TEST_F(MeasuringWindowTest, TheResultsPanelCopiesAndExportsWhatWasMeasured)
{
    Form().Measurements1->trigger();
    TResultsDock* dock = Form().MeasurementsDock;
    ASSERT_TRUE(dock->isVisible());
    EXPECT_FALSE(dock->ExportButton()->isEnabled()) << "nothing to export yet";
    Drag(Form().MainMeasure, { 40, 100 }, { 225, 100 });
    Form().MeasureTools->ToolAction(TMeasureTool::Counter)->trigger();
    Click(Form().MainMeasure, { 30, 200 });
    Click(Form().MainMeasure, { 60, 200 });
    ASSERT_EQ(dock->Results().rowCount(), 2);

    dock->CopyButton()->click();
    const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_GE(copied.size(), 3);
    EXPECT_TRUE(copied[1].contains(QStringLiteral("Line\tLength\t3.20\t0.02\tmm")))
        << copied[1].toStdString();
    EXPECT_TRUE(copied[2].contains(QStringLiteral("Point counter\tCount\t2")))
        << copied[2].toStdString();

    const QString path = SavedPath(QStringLiteral("results.csv"));
    answerer.AnswerDialogs({ path });
    dock->ExportButton()->click();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray csv = written.readAll();
    written.close();
    EXPECT_EQ(csv, dock->Results().Csv());
    EXPECT_TRUE(csv.startsWith("No.,Tool,Quantity,Value,Uncertainty,Unit,Scale,Calibrated on,"))
        << csv.toStdString();
    EXPECT_TRUE(csv.contains("1,Line,Length,3.20,0.02,mm,nominal (ruler table),,"))
        << csv.toStdString();

    // An existing file is replaced only when the user says so.
    Click(Form().MainMeasure, { 90, 200 });
    for (const int answer : { IDCANCEL, IDOK }) {
        answerer.Clear();
        answerer.AnswerDialogs({ path });
        answerer.AnswerBoxes({ answer });
        dock->ExportButton()->click();
        ASSERT_EQ(answerer.Boxes().size(), 1U) << "the dialog asks before replacing";
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll() == csv, answer == IDCANCEL);
        written.close();
    }
}

TEST_F(MeasuringWindowTest, TheArrowsMoveASelectedHandleAndAreTheMicroscopesOtherwise)
{
    for (const bool large : { false, true }) {
        SCOPED_TRACE(large ? "large view" : "main view");
        QWidget* view = large ? static_cast<QWidget*>(OpenLargeView()) : Form().MainMeasure;
        const double zoom = large ? 3 : 1;
        QWidget* window = view->window();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        Drag(view, QPointF(40, 100) * zoom, QPointF(140, 100) * zoom);
        ASSERT_EQ(Measuring().Measurements().size(), 1U);
        ASSERT_EQ(QApplication::focusWidget(), view);
        // Down is one of the keys the microscope takes during the live view.
        QSignalSpy down(Form().DownBtn, &QToolButton::clicked);

        // Nothing selected: the arrow goes to the microscope.
        QTest::keyClick(view, Qt::Key_Down);
        EXPECT_EQ(down.count(), 1);

        // The line's end picked: the arrows move it by one pixel of the picture, and only it.
        Click(view, QPointF(140, 100) * zoom);
        ASSERT_EQ(Measuring().Editor().Selection(), (MEASURE_HIT { 0, 1 }));
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Left);
        EXPECT_EQ(Measuring().Measurements().front().Points,
            (std::vector<QPointF> { { 40, 100 }, { 139, 101 } }));
        EXPECT_EQ(down.count(), 1) << "no key reached the microscope";

        // Esc lets go of it: the arrows are the microscope's again, the line stays.
        QTest::keyClick(view, Qt::Key_Escape);
        EXPECT_EQ(Measuring().Editor().Selection().Measurement, -1);
        QTest::keyClick(view, Qt::Key_Down);
        EXPECT_EQ(down.count(), 2);
        EXPECT_EQ(Measuring().Measurements().size(), 1U);
        Measuring().Clear();
    }
}

TEST_F(MeasuringWindowTest, ACalibrationChangesTheBarAndTheValuesAndAResetTakesThemBack)
{
    Drag(Form().MainMeasure, { 40, 100 }, { 225, 100 });
    EXPECT_EQ(RulerLabel(Form().View().MainViewScale()).toStdString(), "3.20mm");
    EXPECT_EQ(Form().MeasureLabel->text().toStdString(), "Length: 3.20 ± 0.02 mm");

    Form().Calibrate1->trigger();
    TCalibrationDialog* dialog = Form().Measuring().CalibrationDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return dialog->isVisible(); }));
    // A line drawn now is the calibration's distance, not a measurement.
    Drag(Form().MainMeasure, { 100, 150 }, { 200, 150 });
    EXPECT_EQ(dialog->PixelsBox()->value(), 100);
    EXPECT_EQ(Measuring().Measurements().size(), 1U);
    // 100 pixels of the view are 1 mm: the bar's 185 pixels 1.85 mm.
    dialog->LengthBox()->setValue(1000);
    dialog->UnitBox()->setCurrentIndex(int(TLengthUnit::Micrometre));
    dialog->CalibrateClick();
    ASSERT_EQ(Form().Measuring().Calibrations().CalibratedZoomCodes(),
        std::vector<std::uint8_t> { 0x00 });
    ASSERT_EQ(dialog->List()->topLevelItemCount(), 1);
    EXPECT_EQ(dialog->List()->topLevelItem(0)->text(0).toStdString(), "0x00");

    ASSERT_NO_FATAL_FAILURE(SendFrame());
    EXPECT_TRUE(Form().View().MainViewScale().Calibrated());
    EXPECT_EQ(RulerLabel(Form().View().MainViewScale()).toStdString(), "1.85mm");
    EXPECT_EQ(Form().MeasureLabel->text().toStdString(), "Length: 1.85 ± 0.01 mm");
    // Kept for the next start.
    const CALIBRATIONS_READ kept = LoadCalibrations(DefaultCalibrationsPath());
    ASSERT_TRUE(kept.Calibrations);
    EXPECT_EQ(*kept.Calibrations, Form().Measuring().KeptCalibrations());

    // Reset, once the user has said so.
    dialog->List()->setCurrentItem(dialog->List()->topLevelItem(0));
    // The live view goes on meanwhile and leaves the choice as it is.
    ASSERT_NO_FATAL_FAILURE(SendFrame());
    answerer.AnswerBoxes({ IDCANCEL });
    dialog->ResetClick();
    EXPECT_FALSE(Form().Measuring().Calibrations().Empty());
    answerer.AnswerBoxes({ IDOK });
    dialog->ResetClick();
    EXPECT_TRUE(Form().Measuring().Calibrations().Empty());
    ASSERT_NO_FATAL_FAILURE(SendFrame());
    EXPECT_FALSE(Form().View().MainViewScale().Calibrated());
    EXPECT_EQ(RulerLabel(Form().View().MainViewScale()).toStdString(), "3.20mm");
    EXPECT_EQ(Form().MeasureLabel->text().toStdString(), "Length: 3.20 ± 0.02 mm");

    dialog->close();
    Drag(Form().MainMeasure, { 100, 150 }, { 200, 150 });
    EXPECT_EQ(Measuring().Measurements().size(), 2U) << "measuring again once it is closed";
}

// A microscope whose bridge has a serial number is calibrated for itself unless the user says
// otherwise; its calibration comes before one for every microscope and is never another's.
TEST_F(MeasuringWindowTest, AMicroscopeWithASerialNumberKeepsItsOwnCalibrations)
{
    // 100 pixels are 1 mm for microscope A1, 200 pixels for every microscope.
    const auto calibrate = [this](int pixels, int forIndex) {
        Form().Calibrate1->trigger();
        TCalibrationDialog* dialog = Form().Measuring().CalibrationDialog();
        ASSERT_TRUE(PumpUntil([&] { return dialog->isVisible(); }));
        dialog->ForBox()->setCurrentIndex(forIndex);
        dialog->PixelsBox()->setValue(pixels);
        dialog->LengthBox()->setValue(1);
        dialog->UnitBox()->setCurrentIndex(int(TLengthUnit::Millimetre));
        dialog->CalibrateClick();
        ASSERT_NO_FATAL_FAILURE(SendFrame());
    };
    DestroyForm();
    ASSERT_NO_FATAL_FAILURE(StartLive("A1"));
    Form().Calibrate1->trigger();
    TCalibrationDialog* dialog = Form().Measuring().CalibrationDialog();
    ASSERT_EQ(dialog->ForBox()->count(), 2);
    EXPECT_TRUE(dialog->ForBox()->isEnabled());
    EXPECT_EQ(dialog->ForBox()->currentIndex(), 0);
    EXPECT_EQ(dialog->ForBox()->currentText().toStdString(), "This microscope (serial number A1)");
    ASSERT_NO_FATAL_FAILURE(calibrate(100, 0));
    ASSERT_NO_FATAL_FAILURE(calibrate(200, 1));
    EXPECT_NEAR(Form().View().MainViewScale().MillimetresPerPixel, 0.01, 1e-9);
    ASSERT_EQ(dialog->List()->topLevelItemCount(), 2);
    std::vector<std::string> microscopes;
    for (int row = 0; row < 2; ++row)
        microscopes.push_back(dialog->List()->topLevelItem(row)->text(1).toStdString());
    EXPECT_EQ(microscopes, (std::vector<std::string> { "Every microscope", "A1" }));
    const CALIBRATIONS_READ kept = LoadCalibrations(DefaultCalibrationsPath());
    ASSERT_TRUE(kept.Calibrations);
    EXPECT_EQ(*kept.Calibrations, Form().Measuring().KeptCalibrations());
    EXPECT_EQ(kept.Calibrations->Entries().size(), 2U);

    // The next start, with each microscope in turn: what applies to its pictures.
    const struct {
        const char* Serial;
        double MillimetresPerPixel;
        int Choices;
    } starts[] = { { "B2", 0.005, 2 }, { "", 0.005, 1 }, { "A1", 0.01, 2 } };
    for (const auto& microscope : starts) {
        SCOPED_TRACE(microscope.Serial);
        DestroyForm();
        ASSERT_NO_FATAL_FAILURE(StartLive(microscope.Serial));
        EXPECT_TRUE(Form().View().MainViewScale().Calibrated());
        EXPECT_NEAR(Form().View().MainViewScale().MillimetresPerPixel,
            microscope.MillimetresPerPixel, 1e-9);
        Form().Calibrate1->trigger();
        TCalibrationDialog* shown = Form().Measuring().CalibrationDialog();
        EXPECT_EQ(shown->ForBox()->count(), microscope.Choices);
        EXPECT_EQ(shown->ForBox()->isEnabled(), microscope.Choices == 2);
        EXPECT_EQ(shown->List()->topLevelItemCount(), 2) << "every calibration is listed";
    }

    // A1's own reset: A1 takes the one for every microscope again.
    dialog = Form().Measuring().CalibrationDialog();
    dialog->List()->setCurrentItem(dialog->List()->topLevelItem(1));
    answerer.AnswerBoxes({ IDOK });
    dialog->ResetClick();
    ASSERT_NO_FATAL_FAILURE(SendFrame());
    EXPECT_NEAR(Form().View().MainViewScale().MillimetresPerPixel, 0.005, 1e-9);
    ASSERT_EQ(dialog->List()->topLevelItemCount(), 1);
    EXPECT_EQ(dialog->List()->topLevelItem(0)->text(1).toStdString(), "Every microscope");
}

// A distance on the live view is in the view's pixels whatever the frame's shape: a frame
// narrower than 4:3 fills the view's height and spreads the field over less than its width.
TEST_F(MeasuringWindowTest, ALiveFrameOfAnyShapeIsCalibratedInTheViewsPixels)
{
    Form().Calibrate1->trigger();
    TCalibrationDialog* dialog = Form().Measuring().CalibrationDialog();
    ASSERT_NE(dialog, nullptr);
    for (const QSize size :
        { QSize(320, 240), QSize(240, 240), QSize(160, 240), QSize(640, 360) }) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        ASSERT_NO_FATAL_FAILURE(
            SendFrame(0x00, JpegOf(QuadrantPicture(size.width(), size.height()))));
        // 100 pixels of the view are 1 mm.
        dialog->PixelsBox()->setValue(100);
        dialog->LengthBox()->setValue(1);
        dialog->UnitBox()->setCurrentIndex(int(TLengthUnit::Millimetre));
        dialog->CalibrateClick();
        ASSERT_NO_FATAL_FAILURE(
            SendFrame(0x00, JpegOf(QuadrantPicture(size.width(), size.height()))));
        EXPECT_TRUE(Form().View().MainViewScale().Calibrated());
        EXPECT_NEAR(Form().View().MainViewScale().MillimetresPerPixel, 0.01, 1e-9);
    }
    dialog->close();
}

// A calibration file the window could not read at start is said in the dialog, and replaced only
// when the user agrees; until then what is calibrated holds for this run.
TEST_F(MeasuringWindowTest, AnUnreadableCalibrationFileIsReplacedOnlyWhenTheUserSaysSo)
{
    const QString path = DefaultCalibrationsPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QByteArray hostile("loupex-calibrations 1\n0x20 -5 2026-12-13T09:20:00Z\n");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(hostile);
    }
    DestroyForm();
    ASSERT_NO_FATAL_FAILURE(StartLive());
    EXPECT_TRUE(Form().Measuring().Calibrations().Empty());
    Form().Calibrate1->trigger();
    TCalibrationDialog* dialog = Form().Measuring().CalibrationDialog();
    ASSERT_TRUE(PumpUntil([&] { return dialog->isVisible(); }));
    EXPECT_TRUE(dialog->Status()->text().contains(QStringLiteral("Line 2")))
        << dialog->Status()->text().toStdString();
    const auto fileHolds = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    dialog->PixelsBox()->setValue(100);
    dialog->LengthBox()->setValue(1);
    dialog->UnitBox()->setCurrentIndex(int(TLengthUnit::Millimetre));
    for (const int answer : { IDCANCEL, IDOK }) {
        answerer.Clear();
        answerer.AnswerBoxes({ answer });
        dialog->CalibrateClick();
        ASSERT_EQ(answerer.Boxes().size(), 1U);
        EXPECT_EQ(Form().Measuring().Calibrations().CalibratedZoomCodes(),
            std::vector<std::uint8_t> { 0x00 });
        EXPECT_EQ(fileHolds() == hostile, answer == IDCANCEL);
    }
    const CALIBRATIONS_READ kept = LoadCalibrations(path);
    ASSERT_TRUE(kept.Calibrations);
    EXPECT_EQ(*kept.Calibrations, Form().Measuring().KeptCalibrations());
}

} // namespace
