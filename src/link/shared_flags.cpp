#include "link/shared_flags.h"

#include <condition_variable>

namespace {

// Taken by a waiter while it looks at its condition and by a notifier before it wakes: a change
// made just after the look cannot slip past the waiter before it sleeps.
std::mutex FlagWaitLock;
std::condition_variable FlagChanged;

} // namespace

TSignalledFlag<bool> PingAcknowledged { false };
TSignalledFlag<std::uint8_t> TransferResult { TRANSFER_DONE };
TSignalledFlag<bool> DeviceMemoryFull { false };
TSignalledFlag<bool> UploadUnderWay { false };
TSignalledFlag<bool> ShowFrames { false };
TSignalledFlag<bool> StoreFrames { false };
TSignalledFlag<bool> StoreNextFrame { false };
TSignalledFlag<std::uint16_t> SnapshotNumber { 0 };
TSignalledFlag<std::uint32_t> AwaitedPicture { AnyPicture };
TSignalledFlag<std::uint16_t> CatalogueCount { 0 };
std::array<CATALOGUE_ENTRY, CATALOGUE_MAX_ENTRIES> CatalogueEntries {};
std::mutex CatalogueLock;

void ResetSharedFlags()
{
    PingAcknowledged = false;
    TransferResult = TRANSFER_DONE;
    DeviceMemoryFull = false;
    UploadUnderWay = false;
    ShowFrames = false;
    StoreFrames = false;
    StoreNextFrame = false;
    SnapshotNumber = 0;
    AwaitedPicture = AnyPicture;
    std::lock_guard guard(CatalogueLock);
    CatalogueCount = 0;
    CatalogueEntries = {};
}

void NotifyFlagWaiters()
{
    // Empty hold: it only orders this wake-up after a waiter's look at its condition.
    {
        std::lock_guard guard(FlagWaitLock);
    }
    FlagChanged.notify_all();
}

bool WaitForFlags(
    const std::function<bool()>& ready, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock guard(FlagWaitLock);
    return FlagChanged.wait_until(guard, deadline, ready);
}
