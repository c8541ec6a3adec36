// SPDX-License-Identifier: GPL-3.0-or-later
// The receive ring on its own instance: every operation is all-or-nothing, indices wrap at the
// end of the storage, and bytes leave in the order they came.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "link/recv_buffer.h"

namespace {

// Each value picks the ring function a step calls; Push, Pop and Peek return a count that is
// checked, while Skip and Clear return nothing that the test uses.
enum class RingOp { Push, Pop, Peek, Skip, Clear };

// One operation on the ring and the state it must leave: WriteIndex and ReadIndex are compared
// with the ring's raw fields, and Used with Count.
struct RING_STEP {
    RingOp Op;
    std::uint32_t Length;
    std::uint32_t Result; // what Push/Pop/Peek return; ignored for Skip and Clear
    std::uint32_t WriteIndex, ReadIndex, Used; // after the step
};

struct RING_CASE {
    const char* Name;
    std::vector<RING_STEP> Steps;
};

// Size is 131072, as the case names show. A full ring holds Room = 131071 bytes: an empty ring
// takes 131071 and then refuses 1 more, and refuses a single push of 131072.
constexpr std::uint32_t Size = RECV_BUFFER_SIZE;
constexpr std::uint32_t Room = RECV_BUFFER_SIZE - 1;
// Size - NearEnd = 72, so a 200-byte push from NearEnd puts 72 bytes at the end of Data and wraps
// to write 128 at the start, leaving WriteIndex 128.
constexpr std::uint32_t NearEnd = 131000;

// Brings both indices to NearEnd with the ring empty.
const RING_STEP ToNearEnd[] = {
    { RingOp::Push, NearEnd, NearEnd, NearEnd, 0, NearEnd },
    { RingOp::Pop, NearEnd, NearEnd, NearEnd, NearEnd, 0 },
};

// With nearEnd, the two ToNearEnd steps come first. They push and pop 131000 bytes, so the case
// starts empty with both indices at NearEnd, and the stream counters already stand at 131000.
std::vector<RING_STEP> Steps(std::initializer_list<RING_STEP> steps, bool nearEnd = false)
{
    std::vector<RING_STEP> all;
    if (nearEnd)
        all.assign(std::begin(ToNearEnd), std::end(ToNearEnd));
    all.insert(all.end(), steps);
    return all;
}

// Each case runs on a fresh ring. A Result of 0 with unchanged indices marks a refused operation.
// In the skip-across case, (131000 + 100) % 131072 = 28, so ReadIndex wraps to 28, and the last
// Pop of 100 brings it to 128, meeting WriteIndex.
const RING_CASE RingCases[] = {
    { "empty ring takes 131071, then refuses 1",
        Steps({ { RingOp::Push, Room, Room, Room, 0, Room },
            { RingOp::Push, 1, 0, Room, 0, Room } }) },
    { "empty ring refuses 131072", Steps({ { RingOp::Push, Size, 0, 0, 0, 0 } }) },
    { "push wraps at 131000 + 200: 72 at the end, 128 at the start",
        Steps({ { RingOp::Push, 200, 200, 128, NearEnd, 200 },
                  { RingOp::Pop, 200, 200, 128, 128, 0 } },
            true) },
    { "push ending exactly at the end leaves WriteIndex 0",
        Steps({ { RingOp::Push, Size - NearEnd, Size - NearEnd, 0, NearEnd, Size - NearEnd },
                  { RingOp::Pop, Size - NearEnd, Size - NearEnd, 0, 0, 0 } },
            true) },
    { "peek across the end keeps the indices",
        Steps({ { RingOp::Push, 200, 200, 128, NearEnd, 200 },
                  { RingOp::Peek, 200, 200, 128, NearEnd, 200 },
                  { RingOp::Peek, 201, 0, 128, NearEnd, 200 },
                  { RingOp::Pop, 100, 100, 128, (NearEnd + 100) % Size, 100 },
                  { RingOp::Pop, 100, 100, 128, 128, 0 } },
            true) },
    { "pop of more than Used is refused whole",
        Steps({ { RingOp::Push, 10, 10, 10, 0, 10 }, { RingOp::Pop, 11, 0, 10, 0, 10 },
            { RingOp::Pop, 10, 10, 10, 10, 0 }, { RingOp::Pop, 1, 0, 10, 10, 0 } }) },
    { "length 0 moves nothing",
        Steps({ { RingOp::Push, 0, 0, 0, 0, 0 }, { RingOp::Push, 3, 3, 3, 0, 3 },
            { RingOp::Pop, 0, 0, 3, 0, 3 }, { RingOp::Peek, 0, 0, 3, 0, 3 } }) },
    { "full ring, pop one, push one ending at the end",
        Steps({ { RingOp::Push, Room, Room, Room, 0, Room },
            { RingOp::Pop, 1, 1, Room, 1, Room - 1 }, { RingOp::Push, 1, 1, 0, 1, Room },
            { RingOp::Push, 1, 0, 0, 1, Room }, { RingOp::Pop, Room, Room, 0, 0, 0 } }) },
    { "skip of exactly Used resets all indices, next push writes at the start",
        Steps({ { RingOp::Push, 100, 100, 100, 0, 100 }, { RingOp::Pop, 30, 30, 100, 30, 70 },
            { RingOp::Skip, 70, 0, 0, 0, 0 }, { RingOp::Push, 5, 5, 5, 0, 5 } }) },
    { "skip of 1 on a one-byte ring resets all indices",
        Steps({ { RingOp::Push, 50, 50, 50, 0, 50 }, { RingOp::Pop, 49, 49, 50, 49, 1 },
            { RingOp::Skip, 1, 0, 0, 0, 0 } }) },
    { "skip of more than Used empties the ring",
        Steps({ { RingOp::Push, 10, 10, 10, 0, 10 }, { RingOp::Skip, 20, 0, 0, 0, 0 } }) },
    { "skip of less than Used moves ReadIndex",
        Steps({ { RingOp::Push, 10, 10, 10, 0, 10 }, { RingOp::Skip, 3, 0, 10, 3, 7 },
            { RingOp::Pop, 7, 7, 10, 10, 0 } }) },
    { "skip across the end wraps ReadIndex",
        Steps({ { RingOp::Push, 200, 200, 128, NearEnd, 200 },
                  { RingOp::Skip, 100, 0, 128, (NearEnd + 100) % Size, 100 },
                  { RingOp::Pop, 100, 100, 128, 128, 0 } },
            true) },
    { "clear empties the ring, the next push writes at the start",
        Steps({ { RingOp::Push, 10, 10, 10, 0, 10 }, { RingOp::Clear, 0, 0, 0, 0, 0 },
            { RingOp::Push, 4, 4, 4, 0, 4 }, { RingOp::Pop, 4, 4, 4, 4, 0 } }) },
};

// Byte n of everything ever offered to Push; 251 is prime, so no power-of-two index aliases.
std::uint8_t StreamByte(std::uint64_t n)
{
    return static_cast<std::uint8_t>(n % 251);
}

TEST(RecvBuffer, EdgeCases)
{
    for (const RING_CASE& ringCase : RingCases) {
        SCOPED_TRACE(ringCase.Name);
        // A new ring for every case, so each one starts with both indices at 0 and Count 0.
        auto ring = std::make_unique<RECV_BUFFER>();
        std::uint64_t pushed = 0; // stream position of the next byte to push
        std::uint64_t taken = 0; // stream position of the oldest byte in the ring
        int stepNumber = 0;
        for (const RING_STEP& step : ringCase.Steps) {
            SCOPED_TRACE("step " + std::to_string(++stepNumber));
            // 0xEE fills the destination so that a refused Pop or Peek can be seen to have left it
            // untouched.
            std::vector<std::uint8_t> bytes(step.Length, 0xEE);
            switch (step.Op) {
            case RingOp::Push: {
                for (std::uint32_t i = 0; i < step.Length; ++i)
                    bytes[i] = StreamByte(pushed + i);
                // pushed advances by the returned count, not by Length, so a refused push (result
                // 0) leaves the stream where the next push starts again.
                const std::uint32_t result = Push(*ring, bytes);
                EXPECT_EQ(result, step.Result);
                pushed += result;
                break;
            }
            case RingOp::Pop:
            case RingOp::Peek: {
                const std::uint32_t result
                    = step.Op == RingOp::Pop ? Pop(*ring, bytes) : Peek(*ring, bytes);
                EXPECT_EQ(result, step.Result);
                for (std::uint32_t i = 0; i < step.Length; ++i) {
                    // A refused take leaves the destination untouched.
                    const std::uint8_t expected = result ? StreamByte(taken + i) : 0xEE;
                    if (bytes[i] != expected) {
                        ADD_FAILURE() << "byte " << i << " is " << int(bytes[i]) << ", expected "
                                      << int(expected);
                        break;
                    }
                }
                // Only Pop advances taken; a Peek leaves its bytes in the ring, so the next Pop
                // must return those same bytes again.
                if (step.Op == RingOp::Pop)
                    taken += result;
                break;
            }
            case RingOp::Skip:
                // taken advances by what was queued when Length is larger; Count is read before
                // the call, since Skip empties the ring. Skipping 20 of 10 queued advances taken
                // by 10.
                taken += std::min<std::uint64_t>(step.Length, Count(*ring));
                Skip(*ring, step.Length);
                break;
            case RingOp::Clear:
                // Clear drops every queued byte, so the next byte popped is the next one pushed,
                // at stream position pushed.
                taken = pushed;
                Clear(*ring);
                break;
            }
            // The raw indices are checked, not just Count, so a wrap to 0 or a reset of both
            // indices after emptying is caught.
            EXPECT_EQ(ring->WriteIndex, step.WriteIndex);
            EXPECT_EQ(ring->ReadIndex, step.ReadIndex);
            EXPECT_EQ(Count(*ring), step.Used);
        }
    }
}

// The wrap puts the first 72 bytes at the very end of Data and the other 128 at its start.
TEST(RecvBuffer, WrappedPushSplitsAtTheEndOfData)
{
    auto ring = std::make_unique<RECV_BUFFER>();
    // Setting both indices to NearEnd without pushing leaves the ring empty at that position, so
    // the next push must wrap.
    ring->WriteIndex = ring->ReadIndex = NearEnd;
    std::vector<std::uint8_t> bytes(200);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    ASSERT_EQ(Push(*ring, bytes), 200u);
    // 72 = Size - NearEnd: the bytes up to the end of Data; the remaining 128 must start at
    // Data[0].
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 72, ring->Data.begin() + NearEnd));
    EXPECT_TRUE(std::equal(bytes.begin() + 72, bytes.end(), ring->Data.begin()));
}

} // namespace
