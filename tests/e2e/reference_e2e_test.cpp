// SPDX-License-Identifier: GPL-3.0-or-later
// The reference picture end to end: chosen from a saved file or the picture selected in the list,
// drawn over the live frames of the virtual microscope as a ghost, a difference or side by side,
// scaled to the live picture's scale where both are known, and the panel says what became of the
// scales. Files that are no picture are refused with a box, and the reference stays.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QTreeWidget>

#include "e2e_fixture.h"
#include "link/protocol.h"
#include "pictures/picture_formats.h"
#include "pictures/picture_test_support.h"
#include "pictures/reference_picture.h"
#include "texts/languages.h"
#include "ui/measuring_view.h"
#include "ui/reference_panel.h"

namespace {

void Drag(QWidget* widget, QPointF from, QPointF to)
{
    for (const auto& [type, at] : { std::pair { QEvent::MouseButtonPress, from },
             std::pair { QEvent::MouseMove, to }, std::pair { QEvent::MouseButtonRelease, to } }) {
        const Qt::MouseButtons held
            = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

// Where two pictures differ, for a failure's message.
std::string FirstDifference(const QImage& shown, const QImage& expected)
{
    if (shown.size() != expected.size())
        return "sizes differ";
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("(%1, %2): %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(shown.pixel(x, y), 8, 16)
                    .arg(expected.pixel(x, y), 8, 16)
                    .toStdString();
    return "formats " + std::to_string(shown.format()) + ", " + std::to_string(expected.format());
}

class ReferenceEndToEndTest : public TEndToEndTest {
protected:
    TReferenceDock& Dock() { return *Form().ReferenceDock; }
    QString Status() { return Dock().ReferenceStatus->text(); }
    QImage MainView() { return Form().Image3->pixmap().toImage().convertToFormat(QImage::Format_RGB32); }

    void CameraOn()
    {
        const std::uint32_t framesBefore = Microscope().FramesSent();
        Form().CameraBtn->click();
        ASSERT_TRUE(PumpUntil([&] {
            return Microscope().FramesSent() >= framesBefore + 2 && Form().View().MainViewLive();
        }));
    }

    // A picture file saved by Loupex with this scale (unknown: none).
    QString SavedReference(const QString& name, const QImage& picture, PICTURE_SCALE scale)
    {
        const std::vector<std::uint8_t> png
            = PictureToPng(picture, PictureFacts(MakePictureTag(7, 0x00), scale));
        const QString path = SavedPath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(png.data()), qint64(png.size()));
        return path;
    }

    void ChooseFile(const QString& path)
    {
        answerer.AnswerDialogs({ path });
        Dock().ReferenceFileBtn->click();
    }
};

TEST_F(ReferenceEndToEndTest, ASavedFileIsScaledToTheLivePictureAndDrawnAsTheModesAsk)
{
    StartMicroscope();
    ConnectThroughWindow();
    CameraOn();
    const PICTURE_SCALE live = Scope().FrameOnScreen().Scale;
    ASSERT_TRUE(live.Known());
    EXPECT_EQ(Status(), LanguageMessage(TMessage::ReferenceNone));

    // Twice the live picture's millimetres per pixel: shown at twice its size, 200 x 120 in the
    // middle of the view.
    const QImage picture = QuadrantPicture(100, 60);
    const QString path = SavedReference(QStringLiteral("reference.png"), picture,
        { live.MillimetresPerPixel * 2, TScaleSource::Nominal, 0 });
    Form().Reference1->trigger();
    ASSERT_FALSE(Dock().isHidden());
    ChooseFile(path);
    ASSERT_EQ(answerer.Dialogs().size(), 1u);
    EXPECT_EQ(answerer.Dialogs()[0].Name, QStringLiteral("ReferenceDialog1"));
    EXPECT_EQ(Dock().ReferenceName->text(), QDir::toNativeSeparators(path));
    ASSERT_TRUE(PumpUntil(
        [&] { return Status() == LanguageMessage(TMessage::ReferenceScaled).arg(QStringLiteral("200")); }))
        << Status().toStdString();
    // The file keeps its scale to a few parts in a million.
    const REFERENCE_FIT fit = Form().View().Reference().Fit();
    EXPECT_EQ(fit.Fit, TReferenceFit::Scaled);
    EXPECT_NEAR(fit.Factor, 2, 1e-4);
    const QImage laidOut = LayOutReference(ReadReferenceFile(path).Picture, fit, { 320, 240 });
    struct Case {
        const char* What;
        REFERENCE_VIEW View;
    } const cases[] = {
        { "ghost, opaque", { TReferenceMode::Ghost, 100, 50 } },
        { "ghost, faint", { TReferenceMode::Ghost, 30, 50 } },
        { "difference", { TReferenceMode::Difference, 30, 50 } },
        { "side by side", { TReferenceMode::SideBySide, 30, 40 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Dock().ReferenceModeBox->setCurrentIndex(int(c.View.Mode));
        Dock().ReferenceOpacity->setValue(c.View.OpacityPercent);
        Dock().ReferenceSplit->setValue(c.View.SplitPercent);
        // Whatever frame is on show now, and after the next ones came.
        for (int frame = 0; frame < 2; ++frame) {
            const QImage expected
                = ComposeWithReference(Form().View().MainViewPicture(), laidOut, c.View);
            EXPECT_EQ(MainView(), expected) << FirstDifference(MainView(), expected);
            const std::uint32_t sent = Microscope().FramesSent();
            ASSERT_TRUE(PumpUntil([&] { return Microscope().FramesSent() >= sent + 2; }));
            PumpEvents();
        }
        // Kept for the next start; none kept is the first mode.
        EXPECT_EQ(Form().UserSettings().ReferenceMode().value_or(0), int(c.View.Mode));
        EXPECT_EQ(Form().UserSettings().ReferenceOpacity(), c.View.OpacityPercent);
    }
    // The split's line is dragged on the view; a drag anywhere else measures as before.
    Dock().ReferenceModeBox->setCurrentIndex(int(TReferenceMode::SideBySide));
    Dock().ReferenceSplit->setValue(50);
    Drag(Form().MainMeasure, { 161, 100 }, { 80, 100 });
    EXPECT_EQ(Dock().ReferenceSplit->value(), 25);
    EXPECT_TRUE(Form().MeasureLabel->text().isEmpty()) << Form().MeasureLabel->text().toStdString();
    EXPECT_EQ(MainView().pixel(80, 10), ReferenceSplitColour);
    Drag(Form().MainMeasure, { 120, 20 }, { 200, 20 });
    EXPECT_EQ(Dock().ReferenceSplit->value(), 25);
    EXPECT_FALSE(Form().MeasureLabel->text().isEmpty());
    Form().MainMeasure->ClearMeasurement();

    // Opaque, the reference's own colours where it lies, the live picture around it.
    Dock().ReferenceModeBox->setCurrentIndex(int(TReferenceMode::Ghost));
    Dock().ReferenceOpacity->setValue(100);
    EXPECT_EQ(MainView().pixel(100, 80), QColor(220, 30, 30).rgb());
    EXPECT_EQ(MainView().pixel(220, 160), QColor(240, 240, 230).rgb());
    EXPECT_EQ(MainView().pixel(30, 30), Form().View().MainViewPicture().pixel(30, 30));

    // A file without a scale: fitted into the view, and the panel says it is not to scale.
    const QString unknown = SavedReference(QStringLiteral("unknown.png"), picture, {});
    ChooseFile(unknown);
    ASSERT_TRUE(PumpUntil([&] { return Status() == LanguageMessage(TMessage::ReferenceScaleUnknown); }))
        << Status().toStdString();
    EXPECT_EQ(MainView().pixel(10, 30), QColor(220, 30, 30).rgb()); // 320 x 192 from y = 24
    EXPECT_EQ(MainView().pixel(310, 210), QColor(240, 240, 230).rgb());

    // A damaged file: a box says so, and the reference stays.
    const QByteArray whole = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QString damaged = SavedPath(QStringLiteral("damaged.png"));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(whole.left(whole.size() / 2));
    }
    answerer.Clear();
    ChooseFile(damaged);
    ASSERT_TRUE(PumpUntil([&] { return !answerer.Boxes().empty(); }));
    EXPECT_TRUE(answerer.Boxes()[0].Text.startsWith(
        LanguageMessage(TMessage::ReferenceNotUsable).arg(QDir::toNativeSeparators(damaged))))
        << answerer.Boxes()[0].Text.toStdString();
    EXPECT_EQ(Dock().ReferenceName->text(), QDir::toNativeSeparators(unknown));
    EXPECT_EQ(Status(), LanguageMessage(TMessage::ReferenceScaleUnknown));

    // Cleared: the live picture alone.
    Dock().ReferenceClearBtn->click();
    EXPECT_EQ(MainView(), Form().View().MainViewPicture().convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(Status(), LanguageMessage(TMessage::ReferenceNone));
    EXPECT_FALSE(Dock().ReferenceClearBtn->isEnabled());
}

TEST_F(ReferenceEndToEndTest, TheSelectedStoredPictureIsAReferenceAtItsZoomsScale)
{
    // The device's own picture is twice the live frame's width: each of its pixels spans half
    // a live pixel.
    StartMicroscope().SetPictures({ { MakePictureTag(1, 0x00), JpegOf(QuadrantPicture(640, 480)) } });
    ConnectThroughWindow();
    DownloadThroughWindow();
    answerer.Clear();

    // Nothing selected: a box asks for a picture.
    Form().ListView1->clearSelection();
    Form().ListView1->setCurrentItem(nullptr);
    Dock().ReferenceSelectedBtn->click();
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    EXPECT_EQ(answerer.Boxes()[0].Text, LanguageMessage(TMessage::ReferenceNoSelectedPicture));
    EXPECT_FALSE(Form().View().Reference().Active());

    Form().ListView1->setCurrentItem(Form().ListView1->topLevelItem(0));
    Dock().ReferenceSelectedBtn->click();
    EXPECT_TRUE(Form().View().Reference().Active());
    EXPECT_EQ(Dock().ReferenceName->text(), QStringLiteral("00000001.jpg"));
    EXPECT_EQ(Status(), LanguageMessage(TMessage::ReferenceWaitsForLive));

    CameraOn();
    ASSERT_TRUE(PumpUntil(
        [&] { return Status() == LanguageMessage(TMessage::ReferenceScaled).arg(QStringLiteral("50")); }))
        << Status().toStdString();
    // Half size: 320 x 240 over the whole view, its quadrants 160 x 120.
    Dock().ReferenceModeBox->setCurrentIndex(int(TReferenceMode::Ghost));
    Dock().ReferenceOpacity->setValue(100);
    QImage shown = MainView();
    EXPECT_TRUE(Near(shown.pixel(40, 30), QColor(220, 30, 30)));
    EXPECT_TRUE(Near(shown.pixel(280, 30), QColor(30, 200, 40)));
    EXPECT_TRUE(Near(shown.pixel(40, 210), QColor(40, 50, 210)));
    EXPECT_TRUE(Near(shown.pixel(280, 210), QColor(240, 240, 230)));

    // The scale bar stays on top of the reference, on the next frames too.
    Form().CheckBox1->click();
    const auto rulerOnTop = [&] {
        shown = MainView();
        for (int x = 45; x < 220; x += 10)
            if (shown.pixel(x, 230) != qRgb(255, 0, 0))
                return false;
        return Near(shown.pixel(40, 30), QColor(220, 30, 30))
            && Near(shown.pixel(280, 210), QColor(240, 240, 230));
    };
    ASSERT_TRUE(PumpUntil(rulerOnTop));
    const std::uint32_t sent = Microscope().FramesSent();
    ASSERT_TRUE(PumpUntil([&] { return Microscope().FramesSent() >= sent + 2; }));
    PumpEvents();
    EXPECT_TRUE(rulerOnTop());
}

TEST_F(ReferenceEndToEndTest, TheModeAndTheOpacityComeBackAtTheNextStart)
{
    Dock().ReferenceModeBox->setCurrentIndex(int(TReferenceMode::SideBySide));
    Dock().ReferenceOpacity->setValue(30);
    Dock().ReferenceSplit->setValue(80);
    DestroyForm();
    MakeForm(true);
    EXPECT_EQ(Dock().ReferenceModeBox->currentIndex(), int(TReferenceMode::SideBySide));
    EXPECT_EQ(Dock().ReferenceOpacity->value(), 30);
    // Where the split lies belongs to the comparison of the moment.
    EXPECT_EQ(Dock().ReferenceSplit->value(), REFERENCE_VIEW {}.SplitPercent);
    // Only the side-by-side view has a split to move.
    EXPECT_FALSE(Dock().ReferenceOpacity->isEnabled());
    EXPECT_TRUE(Dock().ReferenceSplit->isEnabled());
}

} // namespace
