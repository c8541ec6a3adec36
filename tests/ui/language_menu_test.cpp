// SPDX-License-Identifier: GPL-3.0-or-later
// The Language menu: every text of the window changes at once, and System.ini keeps every byte
// but the new LanguageMode.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include <utility>

#include "texts/languages.h"
#include "texts/message_boxes.h"
#include "ui/about_dialog.h"
#include "ui/measure_panels.h"
#include "ui/measurement_texts.h"
#include "ui/reference_panel.h"
#include "window_fixture.h"

namespace {

using LanguageMenuTest = TWindowTest;

struct LANGUAGE_ITEM {
    QAction* TForm1::*Item;
    std::uint8_t Language;
};

TEST_F(LanguageMenuTest, AnItemChangesEveryTextAndWritesOnlyLanguageMode)
{
    // Comments, order, spacing and line ends that a rewrite of the whole file would lose.
    const QByteArray settings = "; kept comment\r\n[Image_Envirnment]\r\nLanguageMode = 0\r\n"
        + ReadWorkFile(QStringLiteral("System.ini")).replace("LanguageMode=0\n", "")
        + "\n[Other]\nLanguageMode=7\n";
    WriteWorkFile(QStringLiteral("System.ini"), settings);
    TForm1& form = MakeForm();
    const LANGUAGE_ITEM items[] = {
        { &TForm1::JapanMenu, 2 },
        { &TForm1::ChineseMenu, 1 },
        { &TForm1::SimpleChineseMenu, 3 },
        { &TForm1::Turkish1, 4 },
        { &TForm1::Russian1, 5 },
        { &TForm1::EnglishMenu, 0 },
    };
    for (const LANGUAGE_ITEM& item : items) {
        SCOPED_TRACE(int(item.Language));
        (form.*item.Item)->trigger();

        EXPECT_EQ(LanguageMode.load(), item.Language);
        const TLanguageMessages& texts = Messages[item.Language];
        EXPECT_EQ(form.F1->title(), texts[Slot(TMessage::FileMenu)]);
        EXPECT_EQ(form.Language1->title(), texts[Slot(TMessage::LanguageMenu)]);
        EXPECT_EQ(form.Help1->title(), texts[Slot(TMessage::HelpMenu)]);
        EXPECT_EQ(form.Exit1->text(), texts[Slot(TMessage::ExitItem)]);
        EXPECT_EQ(form.About1->text(), texts[Slot(TMessage::AboutItem)]);
        EXPECT_EQ(form.CheckBox2->text(), texts[Slot(TMessage::MagnificationBox)]);
        EXPECT_EQ(form.CheckBox1->text(), texts[Slot(TMessage::RulerBox)]);
        // The reference panel, its View menu item and its status line.
        EXPECT_EQ(form.Reference1->text(), texts[Slot(TMessage::ReferenceTitle)]);
        EXPECT_EQ(form.ReferenceDock->ReferenceFileBtn->text(),
            texts[Slot(TMessage::ReferenceFromFileButton)]);
        EXPECT_EQ(form.ReferenceDock->ReferenceModeBox->itemText(1),
            texts[Slot(TMessage::ReferenceDifferenceMode)]);
        EXPECT_EQ(
            form.ReferenceDock->ReferenceStatus->text(), texts[Slot(TMessage::ReferenceNone)]);
        // A button with a keyboard shortcut names its key after the text, as the toolkit writes
        // it in this language.
        struct HINT {
            QToolButton* Button;
            TMessage Message;
            QKeyCombination Key; // none: the button has no shortcut
        } const hints[] = {
            { form.ConnectBtn, TMessage::ConnectHint, {} },
            { form.UploadBtn, TMessage::UploadHint, {} },
            { form.DownloadBtn, TMessage::DownloadHint, Qt::ControlModifier | Qt::Key_D },
            { form.SaveBtn, TMessage::SaveHint, Qt::ControlModifier | Qt::Key_S },
            { form.SaveAllBtn, TMessage::SaveAllHint,
                Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_S },
            { form.DelBtn, TMessage::DeleteHint, {} },
            { form.DelAllBtn, TMessage::DeleteAllHint, {} },
            { form.CameraBtn, TMessage::CameraHint, Qt::Key_C },
            { form.SnapShotBtn, TMessage::SnapshotHint, Qt::Key_Space },
        };
        for (const HINT& hint : hints) {
            QString expected = texts[Slot(hint.Message)];
            if (hint.Key.key() != Qt::Key_unknown && hint.Key.key() != Qt::Key(0))
                expected += QStringLiteral(" (%1)").arg(
                    QKeySequence(hint.Key).toString(QKeySequence::NativeText));
            EXPECT_EQ(hint.Button->toolTip(), expected) << Slot(hint.Message);
        }
        EXPECT_EQ(form.ExitBtn->toolTip(), QStringLiteral("Exit"));
        // The items' own captions never change, and carry no mark.
        EXPECT_EQ(form.JapanMenu->text(), QString::fromUtf8("日本語"));
        EXPECT_FALSE((form.*item.Item)->isChecked());

        QByteArray expected = settings;
        expected.replace(
            "LanguageMode = 0\r\n", "LanguageMode = " + QByteArray::number(item.Language) + "\r\n");
        EXPECT_EQ(ReadWorkFile(QStringLiteral("System.ini")), expected);
    }
    EXPECT_TRUE(answerer.Boxes().empty());
    EXPECT_TRUE(form.Russian1->isVisible());
}

// "System language" gives the choice back to the locale, now and at the next start: a Russian
// user who once picked Japanese gets Russian back.
TEST_F(LanguageMenuTest, SystemLanguageGoesBackToTheLocalesChoice)
{
    SetLocale("ru_RU.UTF-8");
    TForm1& form = MakeForm();
    EXPECT_EQ(LanguageMode.load(), 5);
    form.JapanMenu->trigger();
    EXPECT_EQ(LanguageMode.load(), 2);
    EXPECT_EQ(form.SystemLanguageMenu->text(), Messages[2][Slot(TMessage::SystemLanguageItem)]);
    form.SystemLanguageMenu->trigger();
    EXPECT_EQ(LanguageMode.load(), 5);
    EXPECT_EQ(form.F1->title(), Messages[5][Slot(TMessage::FileMenu)]);
    EXPECT_FALSE(form.UserSettings().Language().has_value());
    DestroyForm();
    MakeForm();
    EXPECT_EQ(LanguageMode.load(), 5);
    EXPECT_TRUE(answerer.Boxes().empty());
}

// The list's headers and its menu's items and the boxes' caption are in the language chosen too.
TEST_F(LanguageMenuTest, TheListTheSaveDialogsAndTheCaptionsFollowTheLanguage)
{
    TForm1& form = MakeForm();
    form.JapanMenu->trigger();
    const TLanguageMessages& texts = Messages[2];
    QTreeWidgetItem* header = form.ListView1->headerItem();
    EXPECT_EQ(header->text(0), texts[Slot(TMessage::NameColumn)]);
    EXPECT_EQ(header->text(1), texts[Slot(TMessage::SizeColumn)]);
    EXPECT_EQ(header->text(2), texts[Slot(TMessage::ZoomColumn)]);
    EXPECT_EQ(form.Save1->text(), texts[Slot(TMessage::SaveHint)]);
    EXPECT_EQ(form.Delete1->text(), texts[Slot(TMessage::DeleteHint)]);
    EXPECT_EQ(MessageBoxCaptionText(), texts[Slot(TMessage::MicroscopeCaption)]);
}

TEST_F(LanguageMenuTest, SettingsFileGoneWhenSwitchingEndsTheProgram)
{
    TForm1& form = MakeForm();
    form.show();
    ASSERT_TRUE(QFile::remove(WorkPath(QStringLiteral("System.ini"))));

    form.JapanMenu->trigger();

    EXPECT_EQ(form.F1->title(),
        Messages[2][Slot(TMessage::FileMenu)]); // applied before the file was looked for
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    EXPECT_EQ(answerer.Boxes()[0].Text, QStringLiteral("Load system parameter fail"));
    EXPECT_EQ(answerer.Boxes()[0].Caption, QStringLiteral("Error Message"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.WorkersRunning());
}

} // namespace

namespace {

// The menu's choice is the user's: it comes back at the next start, over the locale, and it is
// kept per user even where System.ini cannot be written.
TEST_F(LanguageMenuTest, AChosenLanguageWinsOverTheLocaleAtTheNextStart)
{
    SetLocale("ja_JP.UTF-8");
    struct Case {
        const char* What;
        QAction* TForm1::*Item; // nullptr: nothing chosen
        std::uint8_t NextStart;
    } const cases[] = {
        { "nothing chosen: the locale", nullptr, 2 },
        { "Turkish chosen", &TForm1::Turkish1, 4 },
        { "English chosen on a Japanese system", &TForm1::EnglishMenu, 0 },
        { "Chinese chosen last", &TForm1::ChineseMenu, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TForm1& form = MakeForm();
        if (c.Item)
            (form.*c.Item)->trigger();
        DestroyForm();
        // System.ini says English throughout; only the user's own file remembers.
        RestoreDataFiles();

        TForm1& next = MakeForm();
        EXPECT_EQ(LanguageMode.load(), c.NextStart);
        EXPECT_EQ(next.F1->title(), Messages[c.NextStart][1]);
        DestroyForm();
    }
    EXPECT_TRUE(answerer.Boxes().empty());
}

TEST_F(LanguageMenuTest, TheTitleAndTheAboutBoxFollowTheLanguage)
{
    TForm1& form = MakeForm();
    struct Case {
        QAction* TForm1::*Item;
        std::size_t Language;
        const char* AboutCaption; // message 6 without its accelerator
    } const cases[] = {
        { &TForm1::JapanMenu, 2, "バージョン情報" },
        { &TForm1::Turkish1, 4, "Hakkında" },
        { &TForm1::EnglishMenu, 0, "About" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Language);
        (form.*c.Item)->trigger();
        ASSERT_FALSE(Titles[c.Language].isEmpty());
        EXPECT_EQ(form.windowTitle(), Titles[c.Language]);
        const TAboutDlg about(form.StartFolder(), form.Settings(), &form);
        EXPECT_EQ(about.Label1->text(), Titles[c.Language]);
        EXPECT_EQ(about.windowTitle(), QString::fromUtf8(c.AboutCaption));
    }
}

// Standard buttons come from the toolkit, which speaks the chosen language where the system has
// its translations.
TEST_F(LanguageMenuTest, TheToolkitsOwnButtonsFollowTheLanguage)
{
    struct Case {
        QAction* TForm1::*Item;
        const char* Locale;
        const char* Cancel;
    } const cases[] = {
        { &TForm1::JapanMenu, "ja", "キャンセル" },
        { &TForm1::Turkish1, "tr", "İptal" },
        { &TForm1::EnglishMenu, "", "Cancel" },
    };
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const Case& c : cases) {
        if (*c.Locale
            && !QFileInfo::exists(
                folder + QStringLiteral("/qtbase_%1.qm").arg(QLatin1String(c.Locale))))
            GTEST_SKIP() << "Qt's translations are not installed in " << folder.toStdString()
                         << " (Debian package qt6-translations-l10n)";
    }
    TForm1& form = MakeForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Locale);
        (form.*c.Item)->trigger();
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // Some translations add an accelerator, as "キャンセル(&C)".
        const QString cancel = QString::fromUtf8(c.Cancel);
        EXPECT_TRUE(
            box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')).contains(cancel))
            << box.button(QMessageBox::Cancel)->text().toStdString();
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        EXPECT_TRUE(buttons.button(QDialogButtonBox::Cancel)
                        ->text()
                        .remove(QLatin1Char('&'))
                        .contains(cancel));
    }
}

// Every measuring tool stays one click away in each language: none goes behind the palette's
// overflow button when its names are long; a tool shown by its icon alone has its name as its tip,
// and the names come back where the palette is wide enough for them.
TEST_F(LanguageMenuTest, EveryMeasuringToolStaysOnTheWindowsPaletteInEachLanguage)
{
    TForm1& form = MakeForm();
    form.show();
    form.MeasureTools1->trigger();
    TMeasureToolBar* palette = form.MeasureTools;
    ASSERT_TRUE(PumpUntil([&] { return palette->isVisible(); }));
    for (QAction* TForm1::*item : { &TForm1::Russian1, &TForm1::Turkish1, &TForm1::JapanMenu,
             &TForm1::ChineseMenu, &TForm1::SimpleChineseMenu, &TForm1::EnglishMenu }) {
        (form.*item)->trigger();
        SCOPED_TRACE(form.Language1->title().toStdString());
        QApplication::processEvents();
        const MEASUREMENT_WORDS words = MeasurementWords();
        for (int i = 0; i < MeasureToolCount; ++i) {
            QAction* tool = palette->ToolAction(TMeasureTool(i));
            QWidget* button = palette->widgetForAction(tool);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible()) << words.Tools[std::size_t(i)].toStdString();
            EXPECT_TRUE(palette->rect().contains(button->geometry()));
            EXPECT_EQ(tool->toolTip(), words.Tools[std::size_t(i)]);
        }
        EXPECT_TRUE(
            palette->widgetForAction(palette->ToolAction(TMeasureTool::Counter))->geometry().right()
            < palette->ColourChoice()->geometry().left());
        EXPECT_TRUE(palette->ColourChoice()->isVisible());
    }

    // Alone and wide, the palette names its tools; narrow again, it shows their icons.
    TMeasureToolBar alone(form.Measuring().Session());
    alone.show();
    for (const auto& [width, named] : { std::pair(2400, true), std::pair(500, false) }) {
        const int wanted = width;
        alone.resize(wanted, alone.sizeHint().height());
        ASSERT_TRUE(PumpUntil([&] { return alone.width() == wanted; }));
        const auto* line = qobject_cast<QToolButton*>(
            alone.widgetForAction(alone.ToolAction(TMeasureTool::Line)));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->toolButtonStyle() == Qt::ToolButtonTextBesideIcon, named) << width;
        EXPECT_FALSE(line->icon().isNull());
    }
}

} // namespace
