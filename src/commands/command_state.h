// State the command procedures share with the window's handlers and timers, and the one way a
// procedure waits, so that the program can stop the command thread at exit.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

// The live view is on (CameraBtn clicked, CameraOff not yet).
extern std::atomic<bool> CameraOn;
// TakeSnapshot has not finished; the snapshot sequence waits for it to clear.
extern std::atomic<bool> SnapshotBusy;
// The user chose a file for the snapshot: SnapshotFileName.
extern std::atomic<bool> SnapshotSaveWanted;
// The snapshot being taken belongs to a time-lapse: it is saved without a question, under a
// name the window gives it (SnapshotSaveWanted with no SnapshotFileName).
extern std::atomic<bool> SnapshotUnattended;
// All pictures of a download have been requested; Timer2 finishes the download.
extern std::atomic<bool> DownloadDone;
// The user stopped the download: no picture is requested after the one awaited now.
extern std::atomic<bool> DownloadStopRequested;

// Written by TakeSnapshot before it clears SnapshotBusy; read by the window after it sees
// SnapshotBusy clear.
void SetSnapshotFileName(const std::string& path);
std::string SnapshotFileName();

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
// Takes effect from the next wait or pause on. The program keeps the defaults.
void SetProcedureTimings(const TProcedureTimings& timings);
TProcedureTimings ProcedureTimings();

// Sleeps ms milliseconds on the command thread. False, at once, when the program is stopping
// or the running procedure has been aborted: the procedure then ends without finishing its work.
[[nodiscard]] bool CommandSleep(std::chrono::milliseconds ms);
// At exit, before the command thread is joined: every CommandSleep returns false from now on.
void CancelCommands();
bool CommandsCancelled();
// The program stops or the running procedure has been aborted: its waits end at once.
bool ProcedureStopping();
// The device is gone: the running procedure's sleeps end at once, until the command thread
// begins its next procedure.
void AbortProcedure();
// The command thread, before each procedure: an abort meant for an earlier one is forgotten.
void BeginProcedure();

// Waits until ready() holds, waking the moment a shared flag changes: true then. False at the
// end of timeout, or at once when the program stops or the procedure is aborted.
[[nodiscard]] bool CommandWaitFor(
    const std::function<bool()>& ready, std::chrono::milliseconds timeout);

enum class TTransferWait { Arrived, TimedOut, Stopping };
// Waits while TransferResult is TRANSFER_WAITING, at most timeout: Arrived the moment the
// receive thread's verdict is in, TimedOut when it is still waiting at the end, Stopping when the
// program stops, the procedure is aborted or no port is open (nothing can answer then).
TTransferWait WaitForTransfer(std::chrono::milliseconds timeout);

// Puts everything above but the timings back to its start value, cancellation included (program
// start; tests).
void ResetCommandState();
