// Flags and results the receive thread exchanges with the command and UI threads. Each is read
// outside any lock, so each is atomic; the catalogue records have a lock of their own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "link/protocol.h"

enum : std::uint8_t {
    TRANSFER_WAITING = 0,
    TRANSFER_DONE = 1,
    TRANSFER_FAILED = 2,
};

extern std::atomic<bool> PingAcknowledged;
extern std::atomic<std::uint8_t> TransferResult;
extern std::atomic<bool> DeviceMemoryFull;
extern std::atomic<bool> ShowFrames;
extern std::atomic<bool> StoreFrames;
extern std::atomic<bool> StoreNextFrame;
extern std::atomic<std::uint16_t> SnapshotNumber;

// The picture number a download is waiting for, or AnyPicture. Only that picture's arrival ends
// the wait, so a late answer to an earlier request cannot stand in for the next picture.
inline constexpr std::uint32_t AnyPicture = 0xFFFFFFFF;
extern std::atomic<std::uint32_t> AwaitedPicture;

// The last catalogue received. CatalogueCount never exceeds the entries stored.
extern std::atomic<std::uint16_t> CatalogueCount;
extern std::array<CATALOGUE_ENTRY, CATALOGUE_MAX_ENTRIES> CatalogueEntries;
extern std::mutex CatalogueLock; // guards CatalogueEntries

// Puts every flag back to its start value (program start; tests).
void ResetSharedFlags();
