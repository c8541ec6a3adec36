// SPDX-License-Identifier: GPL-3.0-or-later
// The device's controls and procedures: Connect, Download and Stop, Upload, Delete and Delete All,
// the camera on and off, the snapshot with the stage machine Timer1 steps, the stream Timer3 keeps
// posted, the eight keys, the progress bar, and the end of a device that vanished.
//
// Who owns what: the components (ConnectBtn, DownloadBtn, StopBtn, UploadBtn, DelBtn, DelAllBtn,
// CameraBtn, CameraOff, SnapShotBtn, the eight keys, ProgressBar1, Timer1, Timer3) are the
// window's children, made and kept by TForm1; this class reaches them through the window it is
// given, and owns their handlers, the snapshot sequence's state and the UI bridge the microscope's
// threads reach the window through.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>

class TForm1;
class TMicroscope;
class TWindowBridge;

// What became of a snapshot the user (or a time-lapse) asked to keep.
enum class TSnapshotSaved { NotAsked, Saved, NoPicture, Damaged, NotWritten };

class TDeviceControls {
public:
    // Makes the bridge; the window's components and its microscope are used only from
    // ConnectHandlers on.
    explicit TDeviceControls(TForm1& window);
    ~TDeviceControls();
    TDeviceControls(const TDeviceControls&) = delete;
    TDeviceControls& operator=(const TDeviceControls&) = delete;

    // The microscope's way to the window: made first and gone last.
    TWindowBridge& Bridge() { return *bridge_; }
    // The components' signals to the handlers below.
    void ConnectHandlers();

    // Handlers, named after their component and event.
    void ConnectBtnClick();
    void DownloadBtnClick();
    // File > Download new pictures: only those not downloaded or saved before.
    void DownloadNew1Click();
    void StopBtnClick();
    void UploadBtnClick();
    void DelBtnClick();
    void DelAllBtnClick();
    // PopupMenu1's Delete: the same as DelBtn.
    void Delete1Click();
    void CameraBtnClick();
    void CameraOffClick();
    void SnapShotBtnClick();
    void UpBtnClick();
    void LeftBtnClick();
    void CentralBtnClick();
    void RightBtnClick();
    void DownBtnClick();
    void ZoomOutBtnClick();
    void ZoomInBtnClick();
    void LockBtnClick();
    void Timer1Timer();
    void Timer3Timer();

    // Timer1's work: the snapshot sequence's next step.
    void SnapshotStep();
    // The timers run only while they have work, so an idle window never wakes up: each is
    // started where its work begins and stops itself, or is stopped, where it ends.
    bool Timer1HasWork() const;
    void StartTimer1();
    // The frame ring's consumer rule: the next finished live frame, if one waits, into the main
    // view. The receive thread asks for it after each frame; Timer1 shows the ones left.
    void ShowNextLiveFrame();

    // A snapshot sequence is under way (the user's or a time-lapse's).
    bool SnapshotUnderWay() const { return snapshotStage_ != 0; }
    // A time-lapse's snapshot: taken as SnapShotBtn takes one, saved without a question into
    // folder.
    void TakeUnattendedSnapshot(const QString& folder);

    // What the worker threads ask of the device controls through the bridge.
    void SetProgress(int position);
    void SetCameraButtonEnabled(bool enabled);
    void SetDownloadStoppable(bool stoppable);

    // The device vanished while connected: end what runs, close the port, say so once, and go
    // back to the disconnected state. The port reader's notice calls it on the UI thread.
    // sayInBox: false when the status line says it already.
    void DisconnectLostDevice(bool sayInBox = true);

private:
    TMicroscope& Scope() const;
    // The camera buttons and the list as after CameraOff, without posting anything.
    void ShowCameraStopped();
    // Snapshot finishing steps.
    void FinishSnapshot();
    // fileName: the file the user chose (a time-lapse names its own).
    TSnapshotSaved SaveSnapshot(const QString& fileName);

    TForm1& window_;
    std::unique_ptr<TWindowBridge> bridge_;

    // Snapshot sequence (UI thread only).
    std::uint8_t snapshotStage_ = 0;
    bool snapshotPending_ = false;
    std::uint16_t snapshotDelayTicks_ = 0;
    // The number the snapshot of this sequence is stored under in the microscope's SnapshotList.
    std::int32_t snapshotNumberTaken_ = 0;
    // This sequence's snapshot belongs to a time-lapse: saved unasked into snapshotFolder_.
    bool snapshotUnattended_ = false;
    QString snapshotFolder_;
    // When it was asked for: the capture time its file records.
    QDateTime snapshotTakenAt_;
};
