#include "link/shared_flags.h"

std::atomic<bool> PingAcknowledged { false };
std::atomic<std::uint8_t> TransferResult { TRANSFER_DONE };
std::atomic<bool> DeviceMemoryFull { false };
std::atomic<bool> ShowFrames { false };
std::atomic<bool> StoreFrames { false };
std::atomic<bool> StoreNextFrame { false };
std::atomic<std::uint16_t> SnapshotNumber { 0 };
std::atomic<std::uint32_t> AwaitedPicture { AnyPicture };
std::atomic<std::uint16_t> CatalogueCount { 0 };
std::array<CATALOGUE_ENTRY, CATALOGUE_MAX_ENTRIES> CatalogueEntries {};
std::mutex CatalogueLock;

void ResetSharedFlags()
{
    PingAcknowledged = false;
    TransferResult = TRANSFER_DONE;
    DeviceMemoryFull = false;
    ShowFrames = false;
    StoreFrames = false;
    StoreNextFrame = false;
    SnapshotNumber = 0;
    AwaitedPicture = AnyPicture;
    std::lock_guard guard(CatalogueLock);
    CatalogueCount = 0;
    CatalogueEntries = {};
}
