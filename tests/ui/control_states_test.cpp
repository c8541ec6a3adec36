// The three control states: which controls each one turns on, turns off or leaves alone.
#include <QMenu>
#include <QToolButton>

#include "window_fixture.h"

namespace {

using ControlStatesTest = TWindowTest;

enum TChange { Off, On, Kept };

struct STATE_CASE {
    const char* Operation;
    void (TForm1::*Apply)();
    TChange Transfers; // download, upload, save, save all, delete, delete all
    TChange Camera;
    TChange Connect;
    TChange Keys; // up, left, central, right, lock
    TChange LiveKeys; // down, zoom out, zoom in
    TChange Popup;
};

TEST_F(ControlStatesTest, EachOperationSetsItsControlsAndLeavesTheRest)
{
    const STATE_CASE cases[] = {
        { "SetControlsDisconnected", &TForm1::SetControlsDisconnected, Off, Off, Kept, Off, Off,
            Off },
        { "SetControlsBusy", &TForm1::SetControlsBusy, Off, Kept, Off, Off, Kept, Off },
        { "SetControlsReady", &TForm1::SetControlsReady, On, On, On, On, On, On },
    };
    TForm1& form = MakeForm();
    const std::vector<std::pair<std::vector<QWidget*>, TChange STATE_CASE::*>> groups = {
        { { form.DownloadBtn, form.UploadBtn, form.SaveBtn, form.SaveAllBtn, form.DelBtn,
              form.DelAllBtn },
            &STATE_CASE::Transfers },
        { { form.CameraBtn }, &STATE_CASE::Camera },
        { { form.ConnectBtn }, &STATE_CASE::Connect },
        { { form.UpBtn, form.LeftBtn, form.CentralBtn, form.RightBtn, form.LockBtn },
            &STATE_CASE::Keys },
        { { form.DownBtn, form.ZoomOutBtn, form.ZoomInBtn }, &STATE_CASE::LiveKeys },
    };
    for (const STATE_CASE& c : cases) {
        // From all off and from all on, so "kept" shows as either.
        for (bool before : { false, true }) {
            SCOPED_TRACE(std::string(c.Operation) + (before ? " from on" : " from off"));
            for (const auto& [controls, change] : groups)
                for (QWidget* control : controls)
                    control->setEnabled(before);
            form.PopupMenu1->setEnabled(before);
            // Controls no operation touches.
            form.ExitBtn->setEnabled(true);
            form.SnapShotBtn->setEnabled(before);

            (form.*c.Apply)();

            for (const auto& [controls, change] : groups) {
                const TChange expected = c.*change;
                for (QWidget* control : controls) {
                    SCOPED_TRACE(control->objectName().toStdString());
                    EXPECT_EQ(control->isEnabled(), expected == Kept ? before : expected == On);
                }
            }
            EXPECT_EQ(form.PopupMenu1->isEnabled(), c.Popup == Kept ? before : c.Popup == On);
            EXPECT_TRUE(form.ExitBtn->isEnabled());
            EXPECT_EQ(form.SnapShotBtn->isEnabled(), before);
        }
    }
}

TEST_F(ControlStatesTest, TheConnectButtonShowsTheConnectionState)
{
    TForm1& form = MakeForm();
    const QImage disconnectedGlyph = form.ConnectBtn->icon().pixmap(40, 40).toImage();
    form.SetConnected(true);
    EXPECT_TRUE(form.Connected());
    EXPECT_EQ(form.ConnectBtn->toolTip(), LanguageMessage(TMessage::DisconnectHint));
    const QImage connectedGlyph = form.ConnectBtn->icon().pixmap(40, 40).toImage();
    EXPECT_NE(connectedGlyph, disconnectedGlyph);
    // The glyph bitmap's bottom-left colour is see-through.
    EXPECT_EQ(qAlpha(connectedGlyph.pixel(0, 39)), 0);
    form.SetConnected(false);
    EXPECT_EQ(form.ConnectBtn->toolTip(), LanguageMessage(TMessage::ConnectHint));
    EXPECT_EQ(form.ConnectBtn->icon().pixmap(40, 40).toImage(), disconnectedGlyph);
}

} // namespace
