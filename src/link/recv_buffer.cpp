// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/recv_buffer.h"

#include <algorithm>

namespace {

// Push measures free space against this, so Used never goes above RECV_BUFFER_SIZE - 1.
constexpr std::uint32_t Capacity = RECV_BUFFER_SIZE - 1;

// Copies length bytes starting at ring position from into destination, wrapping at the end.
void CopyOut(const RECV_BUFFER& ring, std::uint32_t from, std::span<std::uint8_t> destination)
{
    const std::uint32_t length = static_cast<std::uint32_t>(destination.size());
    // first is how many bytes fit before the end of Data. For example, from 131070 with 5 bytes
    // gives first 2, and the other 3 come from the start of Data.
    const std::uint32_t first = std::min(length, RECV_BUFFER_SIZE - from);
    std::copy_n(ring.Data.begin() + from, first, destination.begin());
    // When nothing wraps, length - first is 0 and this copy moves nothing.
    std::copy_n(ring.Data.begin(), length - first, destination.begin() + first);
}

} // namespace

void Clear(RECV_BUFFER& ring)
{
    ring.WriteIndex = 0;
    ring.ReadIndex = 0;
    // The indices go back to the start of Data, so the next Push writes from position 0.
    ring.Used.store(0, std::memory_order_release);
}

std::uint32_t Push(RECV_BUFFER& ring, std::span<const std::uint8_t> source)
{
    // Used is read once; the new count stored below is derived from this value plus the bytes
    // copied.
    const std::uint32_t used = ring.Used.load(std::memory_order_relaxed);
    // An empty source, or one larger than the free space, is refused whole: nothing is copied and
    // the indices stay put.
    if (source.empty() || source.size() > Capacity - used)
        return 0;
    const std::uint32_t length = static_cast<std::uint32_t>(source.size());
    const std::uint32_t first = std::min(length, RECV_BUFFER_SIZE - ring.WriteIndex);
    std::copy_n(source.begin(), first, ring.Data.begin() + ring.WriteIndex);
    std::copy_n(source.begin() + first, length - first, ring.Data.begin());
    // The modulo wraps the index. For example, 131070 + 5 becomes 3.
    ring.WriteIndex = (ring.WriteIndex + length) % RECV_BUFFER_SIZE;
    // Stored only after the bytes are in Data, with release, so a Count that loads with acquire
    // and sees the new total also sees the bytes.
    ring.Used.store(used + length, std::memory_order_release);
    return length;
}

std::uint32_t Peek(const RECV_BUFFER& ring, std::span<std::uint8_t> destination)
{
    // Asking for more bytes than are stored, or for none, returns 0 and copies nothing; ReadIndex
    // is never moved here.
    if (destination.empty() || destination.size() > ring.Used.load(std::memory_order_relaxed))
        return 0;
    CopyOut(ring, ring.ReadIndex, destination);
    return static_cast<std::uint32_t>(destination.size());
}

std::uint32_t Pop(RECV_BUFFER& ring, std::span<std::uint8_t> destination)
{
    // Pop is Peek followed by consuming what Peek copied; a refused Peek leaves the ring
    // unchanged.
    const std::uint32_t length = Peek(ring, destination);
    if (length == 0)
        return 0;
    ring.ReadIndex = (ring.ReadIndex + length) % RECV_BUFFER_SIZE;
    // A subtraction rather than a store of a value read earlier, so bytes a producer added
    // meanwhile are not lost from the count.
    ring.Used.fetch_sub(length, std::memory_order_release);
    return length;
}

std::uint32_t Count(const RECV_BUFFER& ring)
{
    return ring.Used.load(std::memory_order_acquire);
}

void Skip(RECV_BUFFER& ring, std::uint32_t length)
{
    const std::uint32_t used = ring.Used.load(std::memory_order_relaxed);
    // Skipping as many bytes as are stored, or more, empties the ring and resets both indices.
    // With nothing stored, even a length of 0 lands here and clears.
    if (length >= used) {
        Clear(ring);
        return;
    }
    ring.ReadIndex = (ring.ReadIndex + length) % RECV_BUFFER_SIZE;
    ring.Used.store(used - length, std::memory_order_release);
}
