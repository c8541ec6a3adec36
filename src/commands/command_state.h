// SPDX-License-Identifier: GPL-3.0-or-later
// One microscope's command slot and the state its procedures share with the window's handlers and
// timers, and the one way a procedure waits, so that the microscope can stop its command thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <QDate>

#include "link/link_state.h"
#include "platform/locked_value.h"

// How long the procedures wait for the device's answers, and the pauses the device needs between
// messages. The defaults are the device's own; tests set them short.
struct TProcedureTimings {
    // A port's device answers the ping within this or counts as no microscope.
    std::chrono::milliseconds PingAnswer { 200 };
    // The catalogue, about 1.1 s.
    std::chrono::milliseconds Catalogue { 1100 };
    // A picture, about 5.1 s; then the request once more and as long again.
    std::chrono::milliseconds Picture { 5100 };
    // A snapshot, about 10 s.
    std::chrono::milliseconds Snapshot { 10010 };
    // After each remote key.
    std::chrono::milliseconds KeyPause { 100 };
    // After each MSG_DELETE_PICTURE of its three.
    std::chrono::milliseconds DeletePicturePause { 100 };
    // The device's time to refuse an upload, after the header.
    std::chrono::milliseconds UploadAnswer { 100 };
    // After each 32-byte piece of an upload.
    std::chrono::milliseconds UploadPiecePause { 20 };
    // Before the controls come back at the end of an upload.
    std::chrono::milliseconds UploadEndPause { 100 };
};

enum class TTransferWait { Arrived, TimedOut, Stopping };

class TCommandState {
public:
    // The waits below are the link's: they wake on its flags' changes as on these.
    explicit TCommandState(TLinkState& link);
    TCommandState(const TCommandState&) = delete;
    TCommandState& operator=(const TCommandState&) = delete;

    // The command slot: 0 when nothing is pending. Written by the UI thread, cleared by the
    // command thread after each command; the stream procedure waits for it to change.
    TSignalledFlag<std::uint16_t> PendingCommand;

    // Read by the threads outside any lock, so each is atomic.
    // The live view is on (CameraBtn clicked, CameraOff not yet).
    std::atomic<bool> CameraOn { false };
    // TakeSnapshot has not finished; the snapshot sequence waits for it to clear.
    std::atomic<bool> SnapshotBusy { false };
    // The user chose a file for the snapshot: SnapshotFileName.
    std::atomic<bool> SnapshotSaveWanted { false };
    // The snapshot being taken belongs to a time-lapse: it is saved without a question, under a
    // name the window gives it (SnapshotSaveWanted with no SnapshotFileName).
    std::atomic<bool> SnapshotUnattended { false };
    // All pictures of a download have been requested; Timer2 finishes the download.
    std::atomic<bool> DownloadDone { false };
    // The user stopped the download: no picture is requested after the one awaited now.
    std::atomic<bool> DownloadStopRequested { false };
    // Set before DownloadDone by a download of the new pictures only: how many of the
    // catalogue's pictures were new, and how many of those arrived. -1 after any other download.
    std::atomic<int> NewPicturesWanted { -1 };
    std::atomic<int> NewPicturesArrived { 0 };

    // The port CMD_CONNECT_PORT tries, set before it is posted.
    std::atomic<int> ChosenPort { 0 };
    // CMD_CONNECT_PORT shows no box: the microscope's UnattendedConnectEnded says how it went.
    std::atomic<bool> ConnectUnattended { false };
    // The picture numbers CMD_DOWNLOAD_CHOSEN asks for, set before it is posted.
    void SetChosenPictures(std::vector<std::uint32_t> numbers);
    std::vector<std::uint32_t> ChosenPictures() const;

    // Written by TakeSnapshot before it clears SnapshotBusy; read by the window after it sees
    // SnapshotBusy clear.
    void SetSnapshotFileName(const std::string& path);
    std::string SnapshotFileName() const;

    // Takes effect from the next wait or pause on. A microscope keeps the defaults.
    void SetProcedureTimings(const TProcedureTimings& timings);
    TProcedureTimings ProcedureTimings() const;

    // Sleeps ms milliseconds on the command thread. False, at once, when the microscope is
    // stopping or the running procedure has been aborted: the procedure then ends without
    // finishing its work.
    [[nodiscard]] bool CommandSleep(std::chrono::milliseconds ms);
    // Waits until ready() holds, waking the moment a flag of the link or of this state changes:
    // true then. False at the end of timeout, or at once when the microscope stops or the
    // procedure is aborted.
    [[nodiscard]] bool CommandWaitFor(
        const std::function<bool()>& ready, std::chrono::milliseconds timeout);
    // Waits while the link's TransferResult is TRANSFER_WAITING, at most timeout: Arrived the
    // moment the receive thread's verdict is in, TimedOut when it is still waiting at the end,
    // Stopping when the microscope stops, the procedure is aborted or no port is open (nothing
    // can answer then).
    TTransferWait WaitForTransfer(std::chrono::milliseconds timeout);

    // At shutdown, before the command thread is joined: every CommandSleep returns false from
    // now on.
    void CancelCommands();
    bool CommandsCancelled() const;
    // The microscope stops or the running procedure has been aborted: its waits end at once.
    bool ProcedureStopping() const;
    // The device is gone: the running procedure's sleeps end at once, until the command thread
    // begins its next procedure.
    void AbortProcedure();
    // The running procedure was aborted (until the next begins).
    bool ProcedureAborted() const { return aborted_.load(); }
    // The command thread, before each procedure: an abort meant for an earlier one is forgotten.
    void BeginProcedure();

    // Where snapshots take today's date from; null puts the system clock back.
    void SetSnapshotClock(std::function<QDate()> today);
    QDate SnapshotDate() const;
    // The names given to the snapshots of this run, by number; empty for one never named.
    void SetSnapshotName(std::uint32_t number, const std::string& name);
    std::string SnapshotNameAt(std::uint32_t number) const;

private:
    TLinkState& link_;
    // Every wait of a procedure wakes on their change as on any flag's of the link.
    TSignalledFlag<bool> cancelled_;
    TSignalledFlag<bool> aborted_;

    // Set on the UI thread, read by the command thread.
    mutable std::mutex chosenPicturesLock_; // guards chosenPictures_
    std::vector<std::uint32_t> chosenPictures_;
    // The command thread writes it, the UI thread reads it.
    platform::TLockedValue<std::string> snapshotFileName_;
    // A test sets them on its thread while the command thread waits by them.
    platform::TLockedValue<TProcedureTimings> timings_;
    // The command thread names snapshots while the window reads the names.
    mutable std::mutex snapshotNamesLock_; // guards snapshotNames_
    std::map<std::uint32_t, std::string> snapshotNames_;
    // Guards today_: set by a test's thread, called by the command thread.
    mutable std::mutex clockLock_;
    std::function<QDate()> today_;
};
