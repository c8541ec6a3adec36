// SPDX-License-Identifier: GPL-3.0-or-later
// One microscope: its port and the port's reader thread, its receive and command threads, and
// every piece of state they share (the link's flags and ring, the command slot and state, the
// frame ring and picture lists with their working files). The threads are handed the state by
// reference; nothing is shared with another microscope.
//
// It lives on the UI thread. The window (or a test, a tool) asks it through named calls there and
// listens to its signals, which are emitted on that thread too: the worker threads reach it
// queued. What its procedures show the user goes through the TUiBridge it is given.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_state.h"
#include "commands/ui_thread_calls.h"
#include "link/link_state.h"
#include "link/serial_port.h"
#include "pictures/main_view.h"
#include "pictures/picture_receiver.h"
#include "pictures/row_pictures.h"
#include "texts/ui_bridge.h"

class TCmdProcThread;
class TDataProcThread;

// What the snapshot procedure left for the window.
struct SNAPSHOT_RESULT {
    bool SaveWanted = false; // the user chose a file, or a time-lapse takes it unasked
    std::string FileName; // the file chosen; empty for a time-lapse's
};

// A snapshot's picture as it came.
struct SNAPSHOT_PICTURE {
    PictureStream Stream; // never null, never empty
    std::uint32_t Tag = 0; // as the device sent it
};

class TMicroscope : public QObject, private TMainView {
    Q_OBJECT

public:
    // ui shows this microscope's boxes, dialogs, rows and progress; it must outlive the
    // microscope. The threads are made but not started.
    explicit TMicroscope(TUiBridge& ui, QObject* parent = nullptr);
    // Shutdown.
    ~TMicroscope() override;
    TMicroscope(const TMicroscope&) = delete;
    TMicroscope& operator=(const TMicroscope&) = delete;

    // Starts the port reader and the receive thread; the command thread starts with the first
    // post.
    void Start();
    // Started, and not shut down since.
    bool Running() const { return started_ && !shutDown_.load(); }
    // Sets the stop flag, ends every wait of the running procedure, then joins the threads. A
    // prompt the user has open is released by the bridge (the window's closes first). Nothing
    // is posted afterwards. Safe more than once.
    void Shutdown();

    // The parts, for the procedures this microscope runs and for tests.
    TLinkState& Link() { return link_; }
    const TLinkState& Link() const { return link_; }
    TSerialPort& Port() { return port_; }
    const TSerialPort& Port() const { return port_; }
    TCommandState& State() { return state_; }
    const TCommandState& State() const { return state_; }
    TPictureReceiver& Pictures() { return pictures_; }
    const TPictureReceiver& Pictures() const { return pictures_; }
    TUiBridge& Ui() { return ui_; }
    // Until Shutdown.
    TCmdProcThread& CommandThread() { return *commands_; }
    // A payload is given up after rounds * round without a new byte (5 s by default).
    void SetStallLimit(int rounds, std::chrono::milliseconds round);

    // Named calls, on the UI thread.

    // Puts code into the command slot and, when resume is set, wakes the command thread. A post
    // while a command runs is dropped when that command ends; a post that lands after the slot
    // was cleared always runs. Nothing happens unless the microscope runs.
    void Post(std::uint16_t code, bool resume = true);
    // The down and zoom keys while the camera is on: stop the stream, wait until the stream
    // procedure has ended, then post the key, so the key is never cleared with the stop.
    void PressKeyAfterStream(std::uint16_t key);
    // The command thread waits for the next post.
    bool CommandIdle() const;

    bool PortOpen() const { return link_.PortOpen.load(); }
    // Says goodbye to the device (the stream stopped first while the camera is on), waits for
    // it to leave the port, closes the port; the camera is off.
    void Disconnect();
    // The goodbye alone: the port stays open (the window closing; the process ends with it).
    void SayGoodbye();
    // The device vanished: the running procedure ends now, a stream about to start ends as soon
    // as it looks at the slot, the port closes without a goodbye, no picture is shown, stored or
    // taken as a snapshot any more; the camera is off.
    void DropLostDevice();

    // The live view: frames shown, none stored, the stream posted; the camera is on.
    void StartLiveView();
    // Stops the stream (its procedure sees the slot change and ends); the camera is off.
    void StopLiveView();
    bool CameraOn() const { return state_.CameraOn.load(); }
    // Frames are being shown live.
    bool ShowingFrames() const { return link_.ShowFrames.load(); }
    // Timer3: while the camera is on, the stream is posted again into an empty slot (never over
    // a key posted a moment ago) unless a snapshot is pending, and the command thread woken: a
    // running stream is not disturbed, an ended one starts again.
    void KeepStreamPosted(bool snapshotPending);

    // Snapshots: the next picture is taken as the snapshot numbered as the result says, nothing
    // is shown or stored meanwhile, and the snapshot procedure is posted; unattended for a
    // time-lapse (saved without a question).
    std::int32_t ArmSnapshot(bool unattended);
    // The snapshot procedure has not finished.
    bool SnapshotBusy() const { return state_.SnapshotBusy.load(); }
    // Once SnapshotBusy is clear: whether and where to save it. The wish is taken: a second call
    // says no.
    SNAPSHOT_RESULT TakeSnapshotResult();
    // The picture of snapshot number, taken out of the list: it is kept only until it is saved.
    // Nothing when that request brought none.
    std::optional<SNAPSHOT_PICTURE> TakeSnapshotPicture(std::int32_t number);
    // After a snapshot: the live view again.
    void RestartLiveView();
    // How many more snapshots this run can number.
    std::uint16_t SnapshotsLeft() const;

    // Downloads: pictures stored, none shown, the download posted.
    void StartDownload();
    // Only the pictures not downloaded or saved before (Pictures().Record), of a catalogue read
    // afresh; the others come from the cache where it has them.
    void StartDownloadNew();
    // Only the pictures with these numbers, of the catalogue read last (ReadCatalogue).
    void StartDownloadOf(std::vector<std::uint32_t> numbers);
    // The catalogue alone, read again into the rows and the picture list's places.
    void ReadCatalogue();
    // Connects on this COM port number alone instead of scanning them all.
    void ConnectTo(int portNumber);
    // The same with no box, neither when it answers nor when it does not: the window found the
    // port itself (a microscope plugged in). UnattendedConnectEnded follows.
    void ConnectUnattended(int portNumber);
    // The connection procedure, from the command thread: how an unattended connection went.
    void UnattendedConnectDone(bool connected);
    // The picture awaited now still comes; the ones after it are not asked for.
    void StopDownload() { state_.DownloadStopRequested = true; }
    bool DownloadStopRequested() const { return state_.DownloadStopRequested.load(); }
    // Every picture of a download has been requested (taken: a second call says no).
    bool TakeDownloadDone() { return state_.DownloadDone.exchange(false); }
    std::vector<CATALOGUE_ENTRY> Catalogue() const { return link_.CopyCatalogue(); }
    // The key of the device on the open port for the picture cache and record; empty with no
    // port open.
    QString DeviceKey() const;
    // The downloaded picture of list row row.
    std::optional<ROW_PICTURE> RowPicture(int row) const;

    // The overlays the check boxes ask for, drawn into every live frame from the next one on.
    void SetOverlays(OVERLAY_CHOICE choice) { pictures_.SetOverlays(choice); }

    // Recording the live view into target (an AVI of the device's own JPEG frames, the scale of
    // the user's calibrations in it); false while a recording runs. It ends with StopRecording,
    // StopLiveView, Disconnect or DropLostDevice, its file finished on the recorder's thread;
    // RecordingEnded then says so.
    bool StartRecording(const std::filesystem::path& target, platform::TExisting existing);
    void StopRecording(TRecordingEnd why = TRecordingEnd::Stopped) { pictures_.Recorder.Stop(why); }
    bool Recording() const { return pictures_.Recorder.Running(); }
    RECORDING_STATUS RecordingStatus() const { return pictures_.Recorder.Status(); }
    std::optional<RECORDING_END> TakeRecordingEnd() { return pictures_.Recorder.TakeEnd(); }

    // The frame ring's consumer rule (FrameReady says when to run it).
    bool ShowNextFrame(QImage& mainViewPicture)
    {
        return pictures_.Frames.ShowNextFrame(mainViewPicture);
    }
    bool FrameWaiting() const { return pictures_.Frames.FrameWaiting(); }
    const FRAME_EXTRA& FrameOnScreen() const { return pictures_.Frames.FrameOnScreen(); }
    // While set, each frame's picture before its overlays is kept beside it.
    void KeepPlainFrames(bool keep) { pictures_.Frames.KeepPlainFrames = keep; }

    // The working picture files go to a folder of this microscope's own inside folder (the
    // running copy's working folder).
    void SetWorkingFolder(const QString& folder) { pictures_.Folder.PlaceIn(folder); }
    // The folder made again where it is missing, and a file tried in it. False, with the folder
    // and the system's reason in problem, when the working files cannot be written.
    bool MakeWorkingFolder(QString& problem) { return pictures_.Folder.Make(&problem); }

signals:
    // A finished live frame waits in the ring; one signal may stand for several.
    void FrameReady();
    // The first live frame after a stored picture: Image3 goes back to 320 x 240 at (0, 0).
    void LiveGeometryWanted();
    // The device vanished while its port was open (reported once per port).
    void DeviceLost();
    // An unattended connection ended: the port is open and the device greeted, or it is not.
    void UnattendedConnectEnded(bool connected);
    // A recording's file is finished (TakeRecordingEnd says how it ended).
    void RecordingEnded();

private:
    // TMainView, from the receive thread: handed to this object's thread.
    void RestoreLiveGeometry() override;
    void FrameFinished() override;
    // Any thread: call runs on the UI thread, unless the microscope has shut down by then.
    void OnUiThread(std::function<void()> call);

    TUiBridge& ui_;
    TLinkState link_;
    TSerialPort port_ { link_ };
    TCommandState state_ { link_ };
    TPictureReceiver pictures_;
    TUiThreadCalls calls_;
    // Atomic: the UI thread sets it while a worker may be handing a call over.
    std::atomic<bool> shutDown_ { false };
    // A FrameReady is queued and has not been emitted yet. Atomic: set by the receive thread,
    // cleared on the UI thread.
    std::atomic<bool> frameSignalQueued_ { false };
    bool started_ = false; // UI thread only

    // Made at construction; the first two run from Start on.
    std::unique_ptr<TDataProcThread> receiver_;
    std::unique_ptr<TPortReader> portReader_;
    std::unique_ptr<TCmdProcThread> commands_;
};
