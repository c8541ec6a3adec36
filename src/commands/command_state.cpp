#include "commands/command_state.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "link/serial_port.h"
#include "link/shared_flags.h"

std::atomic<bool> CameraOn { false };
std::atomic<bool> SnapshotBusy { false };
std::atomic<bool> SnapshotSaveWanted { false };
std::atomic<bool> DownloadDone { false };
std::atomic<bool> DownloadStopRequested { false };

namespace {

std::mutex SnapshotFileNameLock; // guards SnapshotFileNameText
std::string SnapshotFileNameText;

std::mutex CancelLock; // guards the wait below together with Cancelled and Aborted
std::condition_variable CancelSignal;
std::atomic<bool> Cancelled { false };
std::atomic<bool> Aborted { false };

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

bool CommandSleep(int ms)
{
    std::unique_lock guard(CancelLock);
    return !CancelSignal.wait_for(
        guard, std::chrono::milliseconds(ms), [] { return Cancelled.load() || Aborted.load(); });
}

void AbortProcedure()
{
    {
        std::lock_guard guard(CancelLock);
        Aborted = true;
    }
    CancelSignal.notify_all();
}

void BeginProcedure()
{
    std::lock_guard guard(CancelLock);
    Aborted = false;
}

void CancelCommands()
{
    {
        std::lock_guard guard(CancelLock);
        Cancelled = true;
    }
    CancelSignal.notify_all();
}

bool CommandsCancelled()
{
    return Cancelled.load();
}

TTransferWait WaitForTransfer(int pollMs, int polls)
{
    for (int poll = 0; TransferResult.load() == TRANSFER_WAITING; ++poll) {
        if (!PortOpen.load())
            return TTransferWait::Stopping;
        if (poll > polls)
            return TTransferWait::TimedOut;
        if (!CommandSleep(pollMs))
            return TTransferWait::Stopping;
    }
    return TTransferWait::Arrived;
}

void ResetCommandState()
{
    CameraOn = false;
    SnapshotBusy = false;
    SnapshotSaveWanted = false;
    DownloadDone = false;
    DownloadStopRequested = false;
    SetSnapshotFileName({});
    std::lock_guard guard(CancelLock);
    Cancelled = false;
    Aborted = false;
}
