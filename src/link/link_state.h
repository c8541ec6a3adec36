// SPDX-License-Identifier: GPL-3.0-or-later
// Everything one microscope's link shares between its threads: the receive ring between the port
// reader and the receive thread, the flags and results the receive thread hands the command and
// UI threads, the last catalogue, and whether the port is open or its device gone. The microscope
// owns one and hands it to its threads by reference; two microscopes share nothing.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "link/protocol.h"
#include "link/recv_buffer.h"
#include "link/shared_flags.h"

class TLinkState {
public:
    TLinkState() = default;
    TLinkState(const TLinkState&) = delete;
    TLinkState& operator=(const TLinkState&) = delete;

    // Wakes every WaitForFlags of this link now. Whatever changes state that a wait's condition
    // reads (and is no TSignalledFlag) calls it after the change.
    void NotifyFlagWaiters() { FlagWaiters.Notify(); }
    // Waits until ready() holds or deadline passes, whichever is first; ready() is looked at again
    // after every flag change of this link and once at the deadline. ready()'s last answer.
    bool WaitForFlags(
        const std::function<bool()>& ready, std::chrono::steady_clock::time_point deadline)
    {
        return FlagWaiters.WaitFor(ready, deadline);
    }

    // Declared first: every flag below wakes it.
    TFlagWaiters FlagWaiters;

    // The receive thread's findings.
    TSignalledFlag<bool> PingAcknowledged { FlagWaiters, false };
    TSignalledFlag<std::uint8_t> TransferResult { FlagWaiters, TRANSFER_DONE };
    TSignalledFlag<bool> DeviceMemoryFull { FlagWaiters, false };
    // An upload is under way: the only time the device says its memory is full. At any other
    // time such a message is a false header inside a frame joined in the middle, and is dropped.
    TSignalledFlag<bool> UploadUnderWay { FlagWaiters, false };
    // What becomes of the pictures that arrive: shown live, kept in PictureList, the next one
    // kept as a snapshot (a one-shot) numbered SnapshotNumber.
    TSignalledFlag<bool> ShowFrames { FlagWaiters, false };
    TSignalledFlag<bool> StoreFrames { FlagWaiters, false };
    TSignalledFlag<bool> StoreNextFrame { FlagWaiters, false };
    TSignalledFlag<std::uint16_t> SnapshotNumber { FlagWaiters, 0 };
    // AnyPicture, NoPicture or the picture number a download waits for.
    TSignalledFlag<std::uint32_t> AwaitedPicture { FlagWaiters, AnyPicture };

    // The last catalogue received. CatalogueCount never exceeds the entries stored.
    TSignalledFlag<std::uint16_t> CatalogueCount { FlagWaiters, 0 };
    // Guards CatalogueEntries: the receive thread fills it while the command and UI threads read.
    mutable std::mutex CatalogueLock;
    std::array<CATALOGUE_ENTRY, CATALOGUE_MAX_ENTRIES> CatalogueEntries {};
    // The entries of the last catalogue, CatalogueCount of them; takes CatalogueLock.
    std::vector<CATALOGUE_ENTRY> CopyCatalogue() const;

    // True from a successful open of the port until it is closed.
    TSignalledFlag<bool> PortOpen { FlagWaiters, false };
    // The device vanished while its port was open: a read or write said so (an unplugged adapter,
    // a hung-up line). It stays set until the port is closed or another opens.
    TSignalledFlag<bool> PortGone { FlagWaiters, false };

    // The byte ring between the port reader (producer) and the receive thread (consumer).
    RECV_BUFFER RecvBuffer;
    // Guards RecvBuffer (all but Count): the reader pushes while the receive thread takes.
    std::mutex RecvLock;
    // Notified, with RecvLock, whenever bytes are pushed, so an idle parser can sleep until then.
    std::condition_variable RecvDataArrived;

    // Pushes bytes into RecvBuffer under RecvLock and wakes the receive thread. False when the
    // ring refused them (a chunk that does not fit is lost whole; the parser resynchronises).
    bool PushReceived(std::span<const std::uint8_t> bytes);

    // Empties RecvBuffer and makes the receive thread give up the message whose payload it is
    // waiting for, so that bytes that come later (the answer to a repeated request, a new
    // connection's first message) are parsed as messages of their own and never complete it.
    // Any thread but the receive thread; takes RecvLock.
    void DiscardPartialMessage();
    // Receive thread: a discard has been asked for since the last acknowledgement.
    bool DiscardRequested() const;
    // Receive thread, before it parses the next message: the request has been seen.
    void AcknowledgeDiscard();

private:
    // Counted, so a request made while an earlier one is being acknowledged is not lost.
    std::atomic<std::uint32_t> discardsAsked_ { 0 };
    std::atomic<std::uint32_t> discardsSeen_ { 0 };
};
