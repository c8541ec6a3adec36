// SPDX-License-Identifier: GPL-3.0-or-later
// The three control states: which controls each one turns on, turns off or leaves alone.
#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

#include "pictures/picture_list.h"

#include "window_fixture.h"

namespace {

using ControlStatesTest = TWindowTest;

// Off and On are the enabled state a control must end in; Kept means it must end as it was before
// the call, so it is checked against the state set up just before.
enum TChange { Off, On, Kept };

// One row per operation: the member function to call and, for each group of controls, what that
// call must do to it. Popup is checked against PopupMenu1 on its own, after the groups.
struct STATE_CASE {
    const char* Operation;
    // Called through the form as (form.*c.Apply)(), so every row runs on the same window.
    void (TForm1::*Apply)();
    TChange Transfers; // download, upload, delete all
    TChange Camera;
    TChange Connect;
    TChange Keys; // up, left, central, right, lock
    TChange LiveKeys; // down, zoom out, zoom in
    TChange Popup;
};

TEST_F(ControlStatesTest, EachOperationSetsItsControlsAndLeavesTheRest)
{
    // For example, SetControlsBusy turns transfers, Connect, the keys and the popup off but must
    // leave Camera and the live keys as they were, while SetControlsReady turns every group on.
    const STATE_CASE cases[] = {
        // The list's menu stays: pictures that came can still be saved.
        { "SetControlsDisconnected", &TForm1::SetControlsDisconnected, Off, Off, Kept, Off, Off,
            On },
        { "SetControlsBusy", &TForm1::SetControlsBusy, Off, Kept, Off, Off, Kept, Off },
        { "SetControlsReady", &TForm1::SetControlsReady, On, On, On, On, On, On },
    };
    TForm1& form = MakeForm();
    // Each entry pairs a group of controls with a pointer to the STATE_CASE field that holds their
    // expectation, so every control in a group shares one expected change for the case being run.
    const std::vector<std::pair<std::vector<QWidget*>, TChange STATE_CASE::*>> groups = {
        { { form.DownloadBtn, form.UploadBtn, form.DelAllBtn }, &STATE_CASE::Transfers },
        { { form.CameraBtn }, &STATE_CASE::Camera },
        { { form.ConnectBtn }, &STATE_CASE::Connect },
        { { form.UpBtn, form.LeftBtn, form.CentralBtn, form.RightBtn, form.LockBtn },
            &STATE_CASE::Keys },
        { { form.DownBtn, form.ZoomOutBtn, form.ZoomInBtn }, &STATE_CASE::LiveKeys },
    };
    // Each operation runs twice: once with every control off and once with every control on.
    for (const STATE_CASE& c : cases) {
        // From all off and from all on, so "kept" shows as either.
        for (bool before : { false, true }) {
            // Names the operation and the starting state, so a failure shows which of the six runs
            // it came from.
            SCOPED_TRACE(std::string(c.Operation) + (before ? " from on" : " from off"));
            // Every control is set to the starting state first; without this, a Kept control would
            // carry over whatever the previous case left and the check would depend on case order.
            for (const auto& [controls, change] : groups)
                for (QWidget* control : controls)
                    control->setEnabled(before);
            // The popup menu starts in the same state as the groups so that its Kept or changed
            // result can be told apart.
            form.PopupMenu1->setEnabled(before);
            // Controls no operation touches.
            form.ExitBtn->setEnabled(true);
            // SnapShotBtn starts off in one run and on in the other, so an operation that set it
            // either way would fail one of the two runs.
            form.SnapShotBtn->setEnabled(before);

            (form.*c.Apply)();

            for (const auto& [controls, change] : groups) {
                // Reads this group's field from the current case, e.g. Keys for the five arrow and
                // lock buttons.
                const TChange expected = c.*change;
                for (QWidget* control : controls) {
                    SCOPED_TRACE(control->objectName().toStdString());
                    // Kept expects the starting state, anything else expects On. E.g.
                    // SetControlsBusy leaves LiveKeys Kept: from on the three buttons must stay
                    // enabled, from off they must stay disabled.
                    EXPECT_EQ(control->isEnabled(), expected == Kept ? before : expected == On);
                }
            }
            EXPECT_EQ(form.PopupMenu1->isEnabled(), c.Popup == Kept ? before : c.Popup == On);
            // ExitBtn is switched on before every run, and no operation may turn it off.
            EXPECT_TRUE(form.ExitBtn->isEnabled());
            EXPECT_EQ(form.SnapShotBtn->isEnabled(), before);
        }
    }
}

// Save and Delete act on the selected row, Save All on the pictures there are: each is on only
// where it can act. Pictures that came can be saved after the microscope is gone.
TEST_F(ControlStatesTest, SaveAndDeleteFollowTheSelectionAndThePicturesThereAre)
{
    // Pictures says whether the list holds one picture and its row, Selected whether row 0 is made
    // current after the state call; Save is checked on SaveBtn and Save1, Delete on DelBtn and
    // Delete1.
    struct Case {
        const char* What;
        void (TForm1::*State)();
        bool Pictures, Selected;
        bool Save, SaveAll, Delete;
    } const cases[] = {
        { "ready, nothing selected", &TForm1::SetControlsReady, true, false, false, true, false },
        { "ready, a row selected", &TForm1::SetControlsReady, true, true, true, true, true },
        { "ready, no pictures", &TForm1::SetControlsReady, false, false, false, true, false },
        { "busy", &TForm1::SetControlsBusy, true, true, false, false, false },
        { "disconnected with pictures", &TForm1::SetControlsDisconnected, true, true, true, true,
            false },
        { "disconnected, nothing selected", &TForm1::SetControlsDisconnected, true, false, false,
            true, false },
        { "disconnected without pictures", &TForm1::SetControlsDisconnected, false, false, false,
            false, false },
    };
    TForm1& form = MakeForm();
    // A short byte array appended as the picture's data; only its presence in the list matters to
    // these checks.
    const std::uint8_t jpeg[] = { 0xFF, 0xD8 };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The store and the rows are both emptied, so each case starts with no pictures and
        // topLevelItem(0) cannot be a row left by an earlier case.
        Pictures().PictureList.Clear();
        form.PictureList().ClearRows();
        if (c.Pictures) {
            // Picture number 5 goes into the store, and its row is named with the same number
            // padded to eight digits.
            Pictures().PictureList.Append(5, jpeg);
            form.PictureList().AddRow(
                QStringLiteral("00000005.jpg"), QStringLiteral("2"), QStringLiteral("7X"));
        }
        (form.*c.State)();
        // The selection is made after the state call, so Save and Delete must follow the selection
        // change itself, not only the moment the state was applied.
        if (c.Selected)
            form.ListView1->setCurrentItem(form.ListView1->topLevelItem(0));
        EXPECT_EQ(form.SaveBtn->isEnabled(), c.Save);
        EXPECT_EQ(form.Save1->isEnabled(), c.Save);
        EXPECT_EQ(form.SaveAllBtn->isEnabled(), c.SaveAll);
        EXPECT_EQ(form.DelBtn->isEnabled(), c.Delete);
        EXPECT_EQ(form.Delete1->isEnabled(), c.Delete);
    }
}

TEST_F(ControlStatesTest, TheConnectButtonShowsTheConnectionState)
{
    TForm1& form = MakeForm();
    // The disconnected glyph is taken as a 40x40 image so that later icons can be compared pixel
    // for pixel.
    const QImage disconnectedGlyph = form.ConnectBtn->icon().pixmap(40, 40).toImage();
    form.SetConnected(true);
    EXPECT_TRUE(form.Connected());
    EXPECT_EQ(form.ConnectBtn->toolTip(), LanguageMessage(TMessage::DisconnectHint));
    const QImage connectedGlyph = form.ConnectBtn->icon().pixmap(40, 40).toImage();
    // Connecting must change the glyph, not only the tooltip.
    EXPECT_NE(connectedGlyph, disconnectedGlyph);
    // The glyph bitmap's bottom-left colour is see-through.
    EXPECT_EQ(qAlpha(connectedGlyph.pixel(0, 39)), 0);
    form.SetConnected(false);
    EXPECT_EQ(form.ConnectBtn->toolTip(), LanguageMessage(TMessage::ConnectHint));
    // Disconnecting must bring back exactly the first image, not merely some other glyph.
    EXPECT_EQ(form.ConnectBtn->icon().pixmap(40, 40).toImage(), disconnectedGlyph);
}

} // namespace
