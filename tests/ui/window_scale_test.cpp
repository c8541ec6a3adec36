// SPDX-License-Identifier: GPL-3.0-or-later
// The window's numbers about a stored picture agree: the bar drawn on the picture view, a length
// measured along it, the large view and the files saved all take the picture's one scale; and a
// snapshot is saved with the zoom the device sent it with, whatever was shown before.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QTreeWidget>

#include "commands/command_state.h"
#include "commands/commands.h"
#include "commands/download.h"
#include "commands/snapshot.h"
#include "link/protocol.h"
#include "link/shared_flags.h"
#include "pictures/measurement_files.h"
#include "pictures/overlays.h"
#include "pictures/picture_formats.h"
#include "pictures/picture_list.h"
#include "pictures/picture_scale.h"
#include "pictures/picture_test_support.h"
#include "pictures/working_file.h"
#include "texts/message_boxes.h"
#include "ui/calibration_dialog.h"
#include "ui/large_view.h"
#include "ui/measuring_view.h"
#include "window_fixture.h"

namespace {

void SendMouse(QWidget* widget, QEvent::Type type, QPointF at)
{
    const Qt::MouseButtons held
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void Drag(QWidget* widget, QPointF from, QPointF to)
{
    SendMouse(widget, QEvent::MouseButtonPress, from);
    SendMouse(widget, QEvent::MouseMove, to);
    SendMouse(widget, QEvent::MouseButtonRelease, to);
}

// Millimetres as a text writes them first: 0.595 of "Length: 0.595 ± 0.003 mm", 0.1625 of
// "Length: 162.5 ± 0.9 µm".
double FirstNumber(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral("([0-9]+(?:\\.[0-9]+)?) ± [0-9.]+ (mm|µm)"));
    const QRegularExpressionMatch found = number.match(text);
    const double value = found.captured(1).toDouble();
    return found.captured(2) == QStringLiteral("µm") ? value / 1000 : value;
}

std::string TwoDecimals(double millimetres)
{
    return QString::number(millimetres, 'f', 2).toStdString();
}

// The PNG's own pixel size in millimetres; 0 without one (Qt reads a default one then).
double PngMillimetresPerPixel(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.readAll().contains("pHYs"))
        return 0;
    const QImage png(path, "PNG");
    return png.dotsPerMeterX() > 0 ? 1000.0 / png.dotsPerMeterX() : 0;
}

class WindowScaleTest : public TFormTest {
protected:
    void SetUp() override
    {
        TFormTest::SetUp();
        if (HasFatalFailure())
            return;
        QLocale::setDefault(QLocale(QLocale::English));
        Form().show();
    }
    void TearDown() override
    {
        QLocale::setDefault(saved_);
        TWindowTest::TearDown();
    }

    // A finished download of one picture: its row, its working file; selected, the picture view
    // shows it, else the main view keeps it as the download showed it.
    void DownloadOne(std::uint32_t tag, const std::vector<std::uint8_t>& jpeg, bool select = true)
    {
        {
            std::lock_guard guard(Link().CatalogueLock);
            Link().CatalogueEntries = {};
            Link().CatalogueEntries[0] = { tag, std::uint32_t(jpeg.size()) };
            Link().CatalogueCount = 1;
        }
        Pictures().PictureList.Clear();
        Pictures().PictureList.Append(std::int32_t(tag), jpeg);
        Form().PictureList().ClearRows();
        const CATALOGUE_ROW row = CatalogueRow({ tag, std::uint32_t(jpeg.size()) });
        Form().PictureList().AddRow(QString::fromStdString(row.Name),
            QString::fromStdString(row.Size), QString::fromStdString(row.Zoom));
        State().DownloadDone = true;
        Form().PictureList().Timer2Timer();
        answerer.Clear();
        if (!select)
            return;
        Form().ListView1->setCurrentItem(Form().ListView1->topLevelItem(0));
        Form().PictureList().ListView1Click();
    }

private:
    QLocale saved_;
};

TEST_F(WindowScaleTest, TheBarAMeasurementTheLargeViewAndTheFilesShareTheStoredPicturesScale)
{
    Form().CheckBox1->click(); // the bar
    ASSERT_TRUE(Pictures().Overlays().Ruler);
    struct Case {
        std::uint8_t ZoomCode;
        QSize Size;
        double Bar; // what the bar spans on the picture view, written out: 0 for unknown
    } const cases[] = {
        { 0x00, { 320, 240 }, 3.2 },
        { 0x0C, { 320, 240 }, 1.1 * 320 / 592 }, // 20X: enlarged to 592 pixels
        { 0x0C, { 640, 480 }, 1.1 * 320 / 592 }, { 0x2A, { 320, 240 }, 0.29 * 320 / 571 },
        { 0x35, { 320, 240 }, 0 }, // 48X: no ruler length
    };
    int saved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom code 0x" << std::hex << int(c.ZoomCode) << ", "
                                        << std::dec << c.Size.width() << " wide");
        const std::uint32_t tag = MakePictureTag(5, c.ZoomCode);
        const std::vector<std::uint8_t> device
            = JpegOf(QuadrantPicture(c.Size.width(), c.Size.height()));
        DownloadOne(tag, device);
        const PICTURE_SCALE scale = Form().View().MainViewScale();

        // The bar drawn on the picture view tells the length it spans there.
        const QImage drawn = Form().Image4->pixmap().toImage();
        EXPECT_EQ(drawn.convertToFormat(QImage::Format_RGB32),
            ShowPictureFile(Pictures().WorkingPictureFile(tag), c.ZoomCode, scale,
                Form().View().CheckedOverlays()));
        if (c.Bar == 0) {
            EXPECT_FALSE(scale.Known());
            EXPECT_TRUE(RulerLabel(scale).isEmpty());
        } else {
            EXPECT_EQ(RulerLabel(scale).toStdString(), TwoDecimals(c.Bar) + "mm");
        }

        // Measured along the bar, it says the same.
        Drag(Form().MainMeasure, { 40, 230 }, { 225, 230 });
        const QString measured = Form().MeasureLabel->text();
        if (c.Bar == 0)
            EXPECT_EQ(measured.toStdString(),
                QStringLiteral("Length: 185 ± 1 px (%1)")
                    .arg(LanguageMessage(TMessage::ScaleUnknown))
                    .toStdString());
        else
            EXPECT_EQ(TwoDecimals(FirstNumber(measured)), TwoDecimals(c.Bar))
                << measured.toStdString();
        Form().MainMeasure->ClearMeasurement();

        // The large view is given the same scale.
        Form().LargeView1->trigger();
        ASSERT_TRUE(PumpUntil([&] { return Form().View().LargeViewWindow()->isVisible(); }));
        EXPECT_EQ(Form().View().LargeViewWindow()->Canvas()->Shown().Scale, scale);
        Form().View().LargeViewWindow()->close();

        // Saved: the device's own picture at its own resolution, and the picture as shown.
        for (const bool asShown : { false, true }) {
            if (Form().SaveAsShown1->isChecked() != asShown)
                Form().SaveAsShown1->trigger();
            const QString target = SavedPath(QStringLiteral("saved%1.png").arg(saved++));
            answerer.Clear();
            answerer.AnswerDialogs({ target });
            Form().SaveBtn->click();
            ASSERT_TRUE(QFileInfo::exists(target));
            EXPECT_EQ(QImage(target).width(), asShown ? 320 : c.Size.width());
            const double bar = asShown ? 185.0
                                       : 185.0 * 320 * c.Size.width() / 320
                    / (c.ZoomCode == 0x00        ? 320
                            : c.ZoomCode == 0x2A ? 571
                                                 : 592);
            if (c.Bar == 0)
                EXPECT_EQ(PngMillimetresPerPixel(target), 0);
            else
                EXPECT_EQ(TwoDecimals(PngMillimetresPerPixel(target) * bar), TwoDecimals(c.Bar))
                    << "as shown " << asShown;
        }
        Form().SaveAsShown1->trigger();
        ASSERT_FALSE(Form().SaveAsShown1->isChecked());
    }
}

// What was measured on a stored picture stays with it while another is on show, and saving it
// writes the measurements beside it, or draws them in with the overlays.
TEST_F(WindowScaleTest, AStoredPicturesMeasurementsStayWithItAndAreSaved)
{
    const std::uint32_t measured = MakePictureTag(5, 0x00);
    const std::vector<std::uint8_t> picture = JpegOf(QuadrantPicture(320, 240));
    DownloadOne(measured, picture);
    Drag(Form().MainMeasure, { 40, 100 }, { 225, 100 });
    ASSERT_TRUE(Form().MainMeasure->HasMeasurements());

    DownloadOne(MakePictureTag(6, 0x00), picture);
    EXPECT_FALSE(Form().MainMeasure->HasMeasurements()) << "another picture, none of its own";
    DownloadOne(measured, JpegOf(QuadrantPicture(640, 480)));
    EXPECT_FALSE(Form().MainMeasure->HasMeasurements())
        << "another picture under the same number: it was never measured";
    DownloadOne(measured, picture);
    ASSERT_TRUE(Form().MainMeasure->HasMeasurements()) << "back with its line";

    // The device's own picture: the line in its pixels beside it.
    const QString target = SavedPath(QStringLiteral("measured.tif"));
    answerer.AnswerDialogs({ target });
    Form().SaveBtn->click();
    ASSERT_TRUE(QFileInfo::exists(target));
    QFile sidecar(MeasurementSidecarPath(target));
    ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
    const SIDECAR_READ read = ReadMeasurementSidecar(sidecar.readAll());
    ASSERT_TRUE(read.Results) << read.Problem.toStdString();
    ASSERT_EQ(read.Results->Measurements.size(), 1U);
    EXPECT_EQ(read.Results->Measurements[0].Tool, TMeasureTool::Line);
    EXPECT_EQ(
        read.Results->Measurements[0].Points, (std::vector<QPointF> { { 40, 100 }, { 225, 100 } }));

    // Drawn in: the line's colour along it.
    Form().SaveWithOverlays1->trigger();
    ASSERT_TRUE(Form().SaveWithOverlays1->isChecked());
    const QString drawn = SavedPath(QStringLiteral("drawn.png"));
    answerer.Clear();
    answerer.AnswerDialogs({ drawn });
    Form().SaveBtn->click();
    const QImage saved(drawn);
    ASSERT_EQ(saved.size(), QSize(320, 240));
    EXPECT_TRUE(Near(saved.pixel(130, 100), QColor(255, 230, 0), 40))
        << QColor(saved.pixel(130, 100)).name().toStdString();
    Form().SaveWithOverlays1->trigger();
}

// A calibration made while the main view keeps a stored picture (the camera on, no frame since)
// is that picture's scale at once, not only when it is shown again.
TEST_F(WindowScaleTest, ACalibrationIsTheScaleOfTheStoredPictureOnTheMainViewAtOnce)
{
    Connect();
    Form().CameraBtn->click();
    ASSERT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_START));
    DownloadOne(MakePictureTag(5, 0x0C), JpegOf(QuadrantPicture(320, 240)), false);
    ASSERT_FALSE(Form().View().PictureViewOnTop());
    ASSERT_FALSE(Form().View().MainViewScale().Calibrated());
    Drag(Form().MainMeasure, { 40, 100 }, { 240, 100 });
    const QString nominal = Form().MeasureLabel->text();

    Form().Calibrate1->trigger();
    TCalibrationDialog* dialog = Form().Measuring().CalibrationDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->PixelsBox()->setValue(100);
    dialog->LengthBox()->setValue(1);
    dialog->UnitBox()->setCurrentIndex(int(TLengthUnit::Millimetre));
    dialog->CalibrateClick();
    ASSERT_EQ(Form().Measuring().Calibrations().CalibratedZoomCodes(),
        std::vector<std::uint8_t> { 0x0C });

    const PICTURE_SCALE scale = Form().View().MainViewScale();
    EXPECT_TRUE(scale.Calibrated());
    EXPECT_EQ(scale,
        PictureScale(
            0x0C, QSize(320, 240), TPictureShown::Stored, Form().Measuring().Calibrations()));
    // 100 pixels of the view are 1 mm: the 200 pixel line is 2 mm.
    EXPECT_EQ(TwoDecimals(FirstNumber(Form().MeasureLabel->text())), "2.00")
        << nominal.toStdString() << " -> " << Form().MeasureLabel->text().toStdString();
    dialog->close();
}

TEST_F(WindowScaleTest, ASnapshotIsSavedWithTheZoomTheDeviceSentItWith)
{
    Connect();
    TPumpThread pump(Port());
    State().SetSnapshotClock([] { return QDate(2024, 12, 5); });
    // A 7X stored picture on show, then the camera on and a snapshot before any live frame.
    DownloadOne(MakePictureTag(3, 0x00), FlatJpeg(Qt::gray));
    Form().CameraBtn->click();
    ASSERT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_START));
    answerer.AnswerBoxes({ IDOK });
    const QString target = SavedPath(QStringLiteral("snap.jpg"));
    answerer.AnswerDialogs({ target });
    // 8X, and a picture of the device's own.
    ASSERT_NO_FATAL_FAILURE(SnapshotAnsweredWith(
        PictureMessage(MakePictureTag(0, 0x01), JpegOf(QuadrantPicture(320, 240)))));
    Form().Device().Timer1Timer(); // saves it
    ASSERT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_START));

    const QByteArray bytes = [&] {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(bytes.contains("magnification 8X")) << bytes.left(400).toStdString();
    EXPECT_TRUE(bytes.contains("zoom code 0x01"));
    EXPECT_FALSE(bytes.contains("magnification 7X"));
    const PICTURE_SCALE own = PictureScale(0x01, QSize(320, 240), TPictureShown::Original);
    EXPECT_TRUE(bytes.contains(
        QStringLiteral("%1 mm per pixel").arg(own.MillimetresPerPixel, 0, 'g', 6).toUtf8()));
    // The main view shows it with its own scale, and the list of snapshots no longer holds it.
    EXPECT_EQ(Pictures().SnapshotList.GetCount(), 0);
}

} // namespace
