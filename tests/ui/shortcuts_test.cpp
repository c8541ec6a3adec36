// SPDX-License-Identifier: GPL-3.0-or-later
// The window's keyboard shortcuts: each clicks its own button and no other, shows in the
// button's hint, does nothing where the button is disabled, and leaves the arrow keys to the
// picture list while it has the focus.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>
#include <vector>

#include "commands/command_state.h"
#include "texts/languages.h"
#include "window_fixture.h"

namespace {

using ButtonMember = QToolButton* TForm1::*;

const ButtonMember AllButtons[] = { &TForm1::ConnectBtn, &TForm1::DownloadBtn, &TForm1::StopBtn,
    &TForm1::UploadBtn, &TForm1::SaveBtn, &TForm1::SaveAllBtn, &TForm1::DelBtn, &TForm1::DelAllBtn,
    &TForm1::CameraBtn, &TForm1::CameraOff, &TForm1::SnapShotBtn, &TForm1::LockBtn,
    &TForm1::ZoomOutBtn, &TForm1::ZoomInBtn, &TForm1::UpBtn, &TForm1::LeftBtn, &TForm1::CentralBtn,
    &TForm1::RightBtn, &TForm1::DownBtn, &TForm1::ExitBtn, &TForm1::RecordBtn,
    &TForm1::RecordStopBtn };

struct SHORTCUT_CASE {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    ButtonMember Button;
    bool CameraOnFirst; // the live view runs before the key is pressed
    const char* Hint; // the button's English hint
};

const SHORTCUT_CASE ShortcutCases[] = {
    { "Up", Qt::Key_Up, Qt::NoModifier, &TForm1::UpBtn, false, "Up (\u2191)" },
    { "Down", Qt::Key_Down, Qt::NoModifier, &TForm1::DownBtn, false, "Down (\u2193)" },
    { "Left", Qt::Key_Left, Qt::NoModifier, &TForm1::LeftBtn, false, "Left (\u2190)" },
    { "Right", Qt::Key_Right, Qt::NoModifier, &TForm1::RightBtn, false, "Right (\u2192)" },
    { "Enter", Qt::Key_Return, Qt::NoModifier, &TForm1::CentralBtn, false, "Central (Enter)" },
    { "KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, &TForm1::CentralBtn, false,
        "Central (Enter)" },
    { "Plus", Qt::Key_Plus, Qt::NoModifier, &TForm1::ZoomInBtn, false, "Zoom in (+)" },
    { "Minus", Qt::Key_Minus, Qt::NoModifier, &TForm1::ZoomOutBtn, false, "Zoom out (-)" },
    { "L", Qt::Key_L, Qt::NoModifier, &TForm1::LockBtn, false, "Lock (L)" },
    { "Space", Qt::Key_Space, Qt::NoModifier, &TForm1::SnapShotBtn, true, "Snapshot (Space)" },
    { "CameraOn", Qt::Key_C, Qt::NoModifier, &TForm1::CameraBtn, false, "Camera (C)" },
    { "CameraOff", Qt::Key_C, Qt::NoModifier, &TForm1::CameraOff, true, "Camera (C)" },
    // Its file dialog, unanswered, is cancelled.
    { "Record", Qt::Key_R, Qt::NoModifier, &TForm1::RecordBtn, true, "Record the live view (R)" },
    { "CtrlS", Qt::Key_S, Qt::ControlModifier, &TForm1::SaveBtn, false, "Save (Ctrl+S)" },
    { "CtrlShiftS", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, &TForm1::SaveAllBtn, false,
        "Save All (Ctrl+Shift+S)" },
    { "CtrlD", Qt::Key_D, Qt::ControlModifier, &TForm1::DownloadBtn, false, "Download (Ctrl+D)" },
};

class ShortcutsTest : public TFormTest {
protected:
    void SetUp() override
    {
        TFormTest::SetUp();
        if (HasFatalFailure())
            return;
        ChooseEnglish();
        Form().show();
        QApplication::setActiveWindow(&Form());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Form()));
    }

    static void ChooseEnglish() { LanguageMode = 0; }

    // A click counter on every button of the window.
    void WatchButtons()
    {
        spies_.clear();
        for (ButtonMember member : AllButtons)
            spies_.push_back(std::make_unique<QSignalSpy>(Form().*member, &QToolButton::clicked));
    }
    // The buttons clicked since WatchButtons, by name.
    std::vector<std::string> Clicked() const
    {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < spies_.size(); ++i)
            for (int n = 0; n < spies_[i]->count(); ++n)
                names.push_back((const_cast<ShortcutsTest*>(this)->Form().*AllButtons[i])
                                    ->objectName()
                                    .toStdString());
        return names;
    }

    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &Form(), key, modifiers);
    }

private:
    std::vector<std::unique_ptr<QSignalSpy>> spies_;
};

class EachShortcutTest : public ShortcutsTest,
                         public testing::WithParamInterface<SHORTCUT_CASE> { };

TEST_P(EachShortcutTest, ClicksItsOwnButtonOnceAndIsNamedInItsHint)
{
    const SHORTCUT_CASE& shortcut = GetParam();
    Connect();
    Form().ApplyLanguage();
    if (shortcut.CameraOnFirst)
        Form().CameraBtn->click();
    if (shortcut.Button == &TForm1::SaveBtn) {
        // Save acts on the selected row.
        Form().PictureList().AddRow(
            QStringLiteral("00000001.jpg"), QStringLiteral("1"), QStringLiteral("7X"));
        Form().ListView1->setCurrentItem(Form().ListView1->topLevelItem(0));
    }
    QToolButton* button = Form().*shortcut.Button;
    ASSERT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), QString::fromUtf8(shortcut.Hint));
    // The focus on a button that no shortcut has.
    Form().ExitBtn->setFocus();

    WatchButtons();
    Press(shortcut.Key, shortcut.Modifiers);
    EXPECT_EQ(Clicked(), std::vector<std::string> { button->objectName().toStdString() });
}

INSTANTIATE_TEST_SUITE_P(Keys, EachShortcutTest, testing::ValuesIn(ShortcutCases),
    [](const testing::TestParamInfo<SHORTCUT_CASE>& info) { return std::string(info.param.Name); });

TEST_F(ShortcutsTest, DoNothingWhereTheirButtonsAreDisabled)
{
    // Disconnected: every device button is disabled, the camera's two included.
    Form().ExitBtn->setFocus();
    WatchButtons();
    for (const SHORTCUT_CASE& shortcut : ShortcutCases) {
        SCOPED_TRACE(shortcut.Name);
        Press(shortcut.Key, shortcut.Modifiers);
    }
    EXPECT_EQ(Clicked(), std::vector<std::string> {});

    // Connected with the camera off, the snapshot button stays disabled.
    Connect();
    ASSERT_FALSE(Form().SnapShotBtn->isEnabled());
    WatchButtons();
    Press(Qt::Key_Space);
    EXPECT_EQ(Clicked(), std::vector<std::string> {});
}

// The list has the focus when the window opens, as the first of its controls; the arrows still
// reach the microscope at start-up and after Connect, until the user puts the focus in the list.
TEST_F(ShortcutsTest, AtStartUpAndAfterConnectTheArrowsReachTheMicroscope)
{
    for (int row = 0; row < 3; ++row)
        Form().PictureList().AddRow(
            QStringLiteral("P%1").arg(row), QStringLiteral("1"), QStringLiteral("7"));
    Form().ListView1->setCurrentItem(Form().ListView1->topLevelItem(0));
    Connect();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    WatchButtons();
    for (const Qt::Key key : { Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right })
        QTest::keyClick(focus, key);
    EXPECT_EQ(Clicked(), (std::vector<std::string> { "UpBtn", "LeftBtn", "RightBtn", "DownBtn" }))
        << "focus on " << focus->objectName().toStdString();
    EXPECT_EQ(Form().ListView1->currentIndex().row(), 0);
}

TEST_F(ShortcutsTest, ThePictureListKeepsItsArrowKeysWhileItHasTheFocus)
{
    Connect();
    for (int row = 0; row < 3; ++row)
        Form().PictureList().AddRow(
            QStringLiteral("P%1").arg(row), QStringLiteral("1"), QStringLiteral("7"));
    Form().ListView1->setCurrentItem(Form().ListView1->topLevelItem(0));
    // As the user does it: a click on a row (the list may have the focus already).
    QTreeWidget* list = Form().ListView1;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
        list->visualItemRect(list->topLevelItem(0)).center());
    ASSERT_TRUE(list->hasFocus());

    WatchButtons();
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    Press(Qt::Key_Up);
    EXPECT_EQ(Clicked(), std::vector<std::string> {});
    EXPECT_EQ(Form().ListView1->currentIndex().row(), 1);
    // The other shortcuts still work from the list.
    Press(Qt::Key_L);
    EXPECT_EQ(Clicked(), std::vector<std::string> { "LockBtn" });

    // Away from the list, the arrows are the microscope's again.
    Form().ExitBtn->setFocus(Qt::TabFocusReason);
    WatchButtons();
    Press(Qt::Key_Down);
    EXPECT_EQ(Clicked(), std::vector<std::string> { "DownBtn" });
    EXPECT_EQ(Form().ListView1->currentIndex().row(), 1);

    // Tab back into the list: its arrows again.
    list->setFocus(Qt::TabFocusReason);
    WatchButtons();
    Press(Qt::Key_Up);
    EXPECT_EQ(Clicked(), std::vector<std::string> {});
    EXPECT_EQ(list->currentIndex().row(), 0);
}

TEST_F(ShortcutsTest, AFocusedCheckBoxKeepsItsSpace)
{
    Connect();
    Form().CameraBtn->click();
    ASSERT_TRUE(Form().SnapShotBtn->isEnabled());
    const bool before = Form().CheckBox1->isChecked();
    Form().CheckBox1->setFocus();

    WatchButtons();
    Press(Qt::Key_Space);
    EXPECT_EQ(Clicked(), std::vector<std::string> {});
    EXPECT_NE(Form().CheckBox1->isChecked(), before);
}

TEST_F(ShortcutsTest, HelpListsEveryShortcutInTheCurrentLanguage)
{
    for (const std::uint8_t language : { std::uint8_t(0), std::uint8_t(5) }) {
        SCOPED_TRACE(int(language));
        LanguageMode = language;
        Form().ApplyLanguage();
        EXPECT_EQ(Form().ShortcutsItem->text(), LanguageMessage(TMessage::ShortcutsItem));
        QStringList rows;
        QTimer::singleShot(0, [&rows] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("ShortcutsList"));
            for (int i = 0; list && i < list->topLevelItemCount(); ++i)
                rows << list->topLevelItem(i)->text(0) + QLatin1Char(' ')
                        + list->topLevelItem(i)->text(1);
            dialog->reject();
        });
        Form().ShortcutsItem->trigger();
        ASSERT_EQ(rows.size(), 15);
        for (const QString& expected :
            { QStringLiteral("F11 ") + LanguageMessage(TMessage::LargeViewItem),
                QStringLiteral("L ") + LanguageMessage(TMessage::LockKeyHint),
                QStringLiteral("Ctrl+D ") + LanguageMessage(TMessage::DownloadHint),
                QStringLiteral("R ") + LanguageMessage(TMessage::RecordHint) })
            EXPECT_TRUE(rows.contains(expected)) << expected.toStdString();
    }
}

} // namespace
