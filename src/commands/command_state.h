// State the command procedures share with the window's handlers and timers, and the one way a
// procedure waits, so that the program can stop the command thread at exit.
#pragma once

#include <atomic>
#include <string>

// The live view is on (CameraBtn clicked, CameraOff not yet).
extern std::atomic<bool> CameraOn;
// TakeSnapshot has not finished; the snapshot sequence waits for it to clear.
extern std::atomic<bool> SnapshotBusy;
// The user chose a file for the snapshot: SnapshotFileName.
extern std::atomic<bool> SnapshotSaveWanted;
// All pictures of a download have been requested; Timer2 finishes the download.
extern std::atomic<bool> DownloadDone;
// The user stopped the download: no picture is requested after the one awaited now.
extern std::atomic<bool> DownloadStopRequested;

// Written by TakeSnapshot before it clears SnapshotBusy; read by the window after it sees
// SnapshotBusy clear.
void SetSnapshotFileName(const std::string& path);
std::string SnapshotFileName();

// Sleeps ms milliseconds on the command thread. False, at once, when the program is stopping
// or the running procedure has been aborted: the procedure then ends without finishing its work.
[[nodiscard]] bool CommandSleep(int ms);
// At exit, before the command thread is joined: every CommandSleep returns false from now on.
void CancelCommands();
bool CommandsCancelled();
// The device is gone: the running procedure's sleeps end at once, until the command thread
// begins its next procedure.
void AbortProcedure();
// The command thread, before each procedure: an abort meant for an earlier one is forgotten.
void BeginProcedure();

enum class TTransferWait { Arrived, TimedOut, Stopping };
// Waits while TransferResult is TRANSFER_WAITING, in at most polls + 1 CommandSleep steps of
// pollMs: TimedOut when it is still waiting after the last, Stopping when the program stops, the
// procedure is aborted or no port is open (nothing can answer then).
TTransferWait WaitForTransfer(int pollMs, int polls);

// Puts everything above back to its start value, cancellation included (program start; tests).
void ResetCommandState();
