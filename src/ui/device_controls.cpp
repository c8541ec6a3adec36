// SPDX-License-Identifier: GPL-3.0-or-later
// The device's buttons and keys, the progress bar, and the end of a device that vanished.
#include "ui/device_controls.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

#include "commands/commands.h"
#include "texts/message_boxes.h"
#include "ui/main_form.h"
#include "ui/window_bridge.h"

// The bridge is built over the window and given to ErrorBox for its boxes.
TDeviceControls::TDeviceControls(TForm1& window)
    : window_(window)
    , bridge_(std::make_unique<TWindowBridge>(window))
{
}

TDeviceControls::~TDeviceControls() = default;

TMicroscope& TDeviceControls::Scope() const
{
    return window_.Microscope();
}

void TDeviceControls::ConnectHandlers()
{
    // Each row pairs a button with its handler, and the loop below connects each one's clicked
    // signal through ConnectGuarded; a new button needs only a row here.
    const std::pair<QToolButton*, void (TDeviceControls::*)()> buttons[] = {
        { window_.ConnectBtn, &TDeviceControls::ConnectBtnClick },
        { window_.DownloadBtn, &TDeviceControls::DownloadBtnClick },
        { window_.StopBtn, &TDeviceControls::StopBtnClick },
        { window_.UploadBtn, &TDeviceControls::UploadBtnClick },
        { window_.DelBtn, &TDeviceControls::DelBtnClick },
        { window_.DelAllBtn, &TDeviceControls::DelAllBtnClick },
        { window_.CameraBtn, &TDeviceControls::CameraBtnClick },
        { window_.CameraOff, &TDeviceControls::CameraOffClick },
        { window_.SnapShotBtn, &TDeviceControls::SnapShotBtnClick },
        { window_.UpBtn, &TDeviceControls::UpBtnClick },
        { window_.LeftBtn, &TDeviceControls::LeftBtnClick },
        { window_.CentralBtn, &TDeviceControls::CentralBtnClick },
        { window_.RightBtn, &TDeviceControls::RightBtnClick },
        { window_.DownBtn, &TDeviceControls::DownBtnClick },
        { window_.ZoomOutBtn, &TDeviceControls::ZoomOutBtnClick },
        { window_.ZoomInBtn, &TDeviceControls::ZoomInBtnClick },
        { window_.LockBtn, &TDeviceControls::LockBtnClick },
    };
    for (const auto& [button, handler] : buttons)
        window_.ConnectGuarded(button, &QToolButton::clicked, *this, handler);
    // The menu's Delete posts the same command as the delete button.
    window_.ConnectGuarded(
        window_.Delete1, &QAction::triggered, *this, &TDeviceControls::Delete1Click);
    window_.ConnectGuarded(
        window_.DownloadNew1, &QAction::triggered, *this, &TDeviceControls::DownloadNew1Click);
    window_.ConnectGuarded(window_.Timer1, &QTimer::timeout, *this, &TDeviceControls::Timer1Timer);
    window_.ConnectGuarded(window_.Timer3, &QTimer::timeout, *this, &TDeviceControls::Timer3Timer);
}

void TDeviceControls::ConnectBtnClick()
{
    // The user's own choice: a microscope awaited since its cable was pulled is not any more.
    window_.Plug().UserConnected();
    // With the port closed, the click connects by posting CMD_CONNECT. Otherwise it disconnects,
    // stopping the time lapse and the live view first.
    if (!Scope().PortOpen()) {
        Scope().Post(CMD_CONNECT);
        return;
    }
    window_.TimeLapse().StopTimeLapse();
    // The live view ends with the connection.
    if (Scope().CameraOn())
        ShowCameraStopped();
    Scope().Disconnect();
    window_.SetConnected(false);
    window_.SetControlsDisconnected();
}

void TDeviceControls::DisconnectLostDevice(bool sayInBox)
{
    // What runs ends now, and the port closes without a goodbye.
    Scope().DropLostDevice();
    // The snapshot state is cleared, so nothing from the lost device's snapshot carries into the
    // next connection.
    snapshotStage_ = 0;
    snapshotPending_ = false;
    snapshotDelayTicks_ = 0;
    snapshotUnattended_ = false;
    window_.TimeLapse().StopTimeLapse();
    ShowCameraStopped();
    // The Download button comes back and the Stop button is hidden.
    SetDownloadStoppable(false);
    window_.SetConnected(false);
    window_.SetControlsDisconnected();
    // The busy state of the ended procedure had taken Connect away.
    window_.ConnectBtn->setEnabled(true);
    SetProgress(0);
    // Only callers that ask for it get the Disconnected box.
    if (sayInBox)
        ErrorBox(*bridge_, LanguageMessage(TMessage::Disconnected).toStdString());
}

void TDeviceControls::DownloadBtnClick()
{
    // Every picture ends up in a working file; a folder that cannot take them is said now, not
    // after the whole download.
    if (QString problem; !window_.MakeWorkingFolder(problem)) {
        ErrorBox(
            *bridge_, LanguageMessage(TMessage::TempPicDirUnwritable).arg(problem).toStdString());
        return;
    }
    Scope().StartDownload();
    window_.Timer2->start();
}

void TDeviceControls::DownloadNew1Click()
{
    if (QString problem; !window_.MakeWorkingFolder(problem)) {
        ErrorBox(
            *bridge_, LanguageMessage(TMessage::TempPicDirUnwritable).arg(problem).toStdString());
        return;
    }
    Scope().StartDownloadNew();
    window_.Timer2->start();
}

void TDeviceControls::StopBtnClick()
{
    // The picture awaited now still comes; the ones after it are not asked for.
    Scope().StopDownload();
    // Stop stays disabled until SetDownloadStoppable enables it again.
    window_.StopBtn->setEnabled(false);
}

void TDeviceControls::UploadBtnClick()
{
    Scope().Post(CMD_UPLOAD);
}
void TDeviceControls::DelBtnClick()
{
    Scope().Post(CMD_DELETE_PICTURE);
}
void TDeviceControls::Delete1Click()
{
    Scope().Post(CMD_DELETE_PICTURE);
}
void TDeviceControls::DelAllBtnClick()
{
    Scope().Post(CMD_DELETE_ALL);
}

void TDeviceControls::CameraBtnClick()
{
    // The live view disables the picture list, starts Timer3, enables snapshots and swaps the
    // camera button for CameraOff; ShowCameraStopped undoes each of these.
    Scope().StartLiveView();
    window_.SnapShotBtn->setEnabled(true);
    window_.ListView1->setEnabled(false);
    window_.Timer3->start();
    window_.Image4->hide();
    // The measuring part is told that the picture on show has changed.
    window_.Measuring().PictureChanged();
    window_.CameraBtn->hide();
    window_.CameraBtn->setEnabled(false);
    window_.CameraOff->show();
    window_.CameraOff->setEnabled(true);
    window_.Recording().LiveViewChanged(true);
}

void TDeviceControls::CameraOffClick()
{
    Scope().StopLiveView();
    // Without the live view there is nothing to take pictures of.
    window_.TimeLapse().StopTimeLapse();
    // SetControlsReady re-enables the buttons the busy state had taken away.
    window_.SetControlsReady();
    ShowCameraStopped();
    window_.CameraBtn->setEnabled(true);
}

// This only restores the controls; the stream itself is ended by the caller, through StopLiveView,
// Disconnect or DropLostDevice.
void TDeviceControls::ShowCameraStopped()
{
    window_.SnapShotBtn->setEnabled(false);
    window_.ListView1->setEnabled(true);
    window_.Timer3->stop();
    window_.CameraBtn->show();
    window_.CameraOff->hide();
    window_.CameraOff->setEnabled(false);
    window_.Recording().LiveViewChanged(false);
}

void TDeviceControls::UpBtnClick()
{
    Scope().Post(CMD_KEY_UP);
}
void TDeviceControls::LeftBtnClick()
{
    Scope().Post(CMD_KEY_LEFT);
}
void TDeviceControls::CentralBtnClick()
{
    Scope().Post(CMD_KEY_CENTRAL);
}
void TDeviceControls::RightBtnClick()
{
    Scope().Post(CMD_KEY_RIGHT);
}
void TDeviceControls::LockBtnClick()
{
    Scope().Post(CMD_KEY_LOCK);
}
void TDeviceControls::DownBtnClick()
{
    // The down and zoom keys go through PressKeyAfterStream, so they work during the live view,
    // when these three stay enabled.
    Scope().PressKeyAfterStream(CMD_KEY_DOWN);
}
void TDeviceControls::ZoomOutBtnClick()
{
    Scope().PressKeyAfterStream(CMD_KEY_ZOOM_OUT);
}
void TDeviceControls::ZoomInBtnClick()
{
    Scope().PressKeyAfterStream(CMD_KEY_ZOOM_IN);
}

void TDeviceControls::SetProgress(int position)
{
    // Positions past the end show a full bar; the bar itself would ignore them.
    window_.ProgressBar1->setValue(std::clamp(position, 0, 100));
}

void TDeviceControls::SetCameraButtonEnabled(bool enabled)
{
    window_.CameraBtn->setEnabled(enabled);
}

void TDeviceControls::SetDownloadStoppable(bool stoppable)
{
    // Exactly one of Download and Stop is visible at a time.
    window_.DownloadBtn->setVisible(!stoppable);
    window_.StopBtn->setVisible(stoppable);
    window_.StopBtn->setEnabled(stoppable);
}
