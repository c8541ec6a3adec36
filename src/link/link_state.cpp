// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/link_state.h"

#include <algorithm>

// Carries out the link's shared operations: copying the catalogue under CatalogueLock, pushing
// received bytes under RecvLock and then waking waiters, and the discard handshake. That handshake
// counts requests in discardsAsked_ against acknowledgements in discardsSeen_, so a request is
// pending while the two differ.
std::vector<CATALOGUE_ENTRY> TLinkState::CopyCatalogue() const
{
    std::lock_guard guard(CatalogueLock);
    const std::size_t count = std::min<std::size_t>(CatalogueCount.load(), CatalogueEntries.size());
    return { CatalogueEntries.begin(), CatalogueEntries.begin() + std::ptrdiff_t(count) };
}

bool TLinkState::PushReceived(std::span<const std::uint8_t> bytes)
{
    std::uint32_t pushed = 0;
    {
        std::lock_guard guard(RecvLock);
        pushed = Push(RecvBuffer, bytes);
    }
    RecvDataArrived.notify_all();
    return pushed == bytes.size();
}

void TLinkState::DiscardPartialMessage()
{
    {
        std::lock_guard guard(RecvLock);
        Clear(RecvBuffer);
        discardsAsked_.fetch_add(1, std::memory_order_acq_rel);
    }
    RecvDataArrived.notify_all();
}

bool TLinkState::DiscardRequested() const
{
    return discardsAsked_.load(std::memory_order_acquire)
        != discardsSeen_.load(std::memory_order_acquire);
}

void TLinkState::AcknowledgeDiscard()
{
    // Requests made before this call count as seen; one made after it leaves the counters apart
    // again.
    discardsSeen_.store(discardsAsked_.load(std::memory_order_acquire), std::memory_order_release);
}
