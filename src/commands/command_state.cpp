#include "commands/command_state.h"

#include <chrono>
#include <mutex>

#include "link/serial_port.h"
#include "link/shared_flags.h"

std::atomic<bool> CameraOn { false };
std::atomic<bool> SnapshotBusy { false };
std::atomic<bool> SnapshotSaveWanted { false };
std::atomic<bool> SnapshotUnattended { false };
std::atomic<bool> DownloadDone { false };
std::atomic<bool> DownloadStopRequested { false };

namespace {

std::mutex SnapshotFileNameLock; // guards SnapshotFileNameText
std::string SnapshotFileNameText;

// Every wait of a procedure wakes on their change as on any shared flag's.
TSignalledFlag<bool> Cancelled { false };
TSignalledFlag<bool> Aborted { false };

std::mutex TimingsLock; // guards Timings
TProcedureTimings Timings;

} // namespace

void SetSnapshotFileName(const std::string& path)
{
    std::lock_guard guard(SnapshotFileNameLock);
    SnapshotFileNameText = path;
}

std::string SnapshotFileName()
{
    std::lock_guard guard(SnapshotFileNameLock);
    return SnapshotFileNameText;
}

void SetProcedureTimings(const TProcedureTimings& timings)
{
    std::lock_guard guard(TimingsLock);
    Timings = timings;
}

TProcedureTimings ProcedureTimings()
{
    std::lock_guard guard(TimingsLock);
    return Timings;
}

bool CommandSleep(std::chrono::milliseconds ms)
{
    return !WaitForFlags(ProcedureStopping, std::chrono::steady_clock::now() + ms);
}

bool CommandWaitFor(const std::function<bool()>& ready, std::chrono::milliseconds timeout)
{
    const bool done = WaitForFlags([&ready] { return ProcedureStopping() || ready(); },
        std::chrono::steady_clock::now() + timeout);
    return done && !ProcedureStopping();
}

void AbortProcedure()
{
    Aborted = true;
}

void BeginProcedure()
{
    Aborted = false;
}

void CancelCommands()
{
    Cancelled = true;
}

bool CommandsCancelled()
{
    return Cancelled.load();
}

bool ProcedureStopping()
{
    return Cancelled.load() || Aborted.load();
}

TTransferWait WaitForTransfer(std::chrono::milliseconds timeout)
{
    // A closed port cannot answer. A gone device is the window's to notice: it closes the port
    // or aborts the procedure, and either ends this wait.
    const bool ready = CommandWaitFor(
        [] { return TransferResult.load() != TRANSFER_WAITING || !PortOpen.load(); }, timeout);
    if (TransferResult.load() != TRANSFER_WAITING)
        return TTransferWait::Arrived;
    if (ready || ProcedureStopping() || !PortOpen.load())
        return TTransferWait::Stopping;
    return TTransferWait::TimedOut;
}

void ResetCommandState()
{
    CameraOn = false;
    SnapshotBusy = false;
    SnapshotSaveWanted = false;
    SnapshotUnattended = false;
    DownloadDone = false;
    DownloadStopRequested = false;
    SetSnapshotFileName({});
    Cancelled = false;
    Aborted = false;
}
