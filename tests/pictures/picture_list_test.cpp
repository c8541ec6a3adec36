// SPDX-License-Identifier: GPL-3.0-or-later
// The picture lists: index rules, removal keeping the order, streams that outlive their entry,
// and the receive thread appending while other threads read, remove and clear.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pictures/picture_list.h"
#include "pictures/picture_receiver.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes of entry `number`: their length and contents follow from it, so a reader can tell a
// whole picture from a torn or mixed-up one.
Bytes PictureBytes(std::int32_t number)
{
    Bytes bytes(std::size_t(number % 97) + 1);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(number + int(i));
    return bytes;
}

class PictureListTest : public testing::Test {
protected:
    void Fill(std::initializer_list<std::int32_t> numbers)
    {
        for (std::int32_t number : numbers)
            list.Append(number, PictureBytes(number));
    }

    std::vector<std::int32_t> Numbers() const
    {
        std::vector<std::int32_t> numbers;
        for (int i = 0; i < list.GetCount(); ++i)
            numbers.push_back(list.NumberAt(i));
        return numbers;
    }

    IMAGE_BUFFER list;
};

TEST_F(PictureListTest, AppendOnAnEmptyListMakesTheOnlyEntry)
{
    const Bytes bytes { 0xFF, 0xD8, 0x01, 0x02, 0xFF, 0xD9 };
    list.Append(-7, bytes);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.NumberAt(0), -7);
    const PictureStream stream = list.StreamAt(0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(*stream, bytes);
}

TEST_F(PictureListTest, AnEmptyListHasNoEntryAtAnyIndex)
{
    for (int index : { -1, 0, 1 }) {
        SCOPED_TRACE(index);
        EXPECT_EQ(list.NumberAt(index), 0);
        EXPECT_EQ(list.StreamAt(index), nullptr);
    }
    list.RemoveAt(0);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(PictureListTest, IndexRules)
{
    Fill({ 10, 20, 30 });
    struct Case {
        int Index;
        std::int32_t Number; // 0: no entry
    } const cases[] = {
        { -1, 10 },
        { -1000, 10 },
        { 0, 10 },
        { 1, 20 },
        { 2, 30 },
        { 3, 0 },
        { 1000, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Index);
        EXPECT_EQ(list.NumberAt(c.Index), c.Number);
        const PictureStream stream = list.StreamAt(c.Index);
        if (c.Number == 0) {
            EXPECT_EQ(stream, nullptr);
        } else {
            ASSERT_NE(stream, nullptr);
            EXPECT_EQ(*stream, PictureBytes(c.Number));
        }
    }
}

// After each removal an Append must land at the end: a stale last entry would lose it.
TEST_F(PictureListTest, RemoveAtKeepsTheOrderAndTheEnd)
{
    struct Case {
        int Index;
        std::vector<std::int32_t> Left;
    } const cases[] = {
        { 0, { 20, 30, 40 } },
        { -5, { 20, 30, 40 } },
        { 1, { 10, 30, 40 } },
        { 2, { 10, 20, 40 } }, // the last entry
        { 3, { 10, 20, 30, 40 } }, // index == count: nothing changes
        { 9, { 10, 20, 30, 40 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Index);
        list.Clear();
        Fill({ 10, 20, 30 });
        list.RemoveAt(c.Index);
        Fill({ 40 });
        EXPECT_EQ(Numbers(), c.Left);
        EXPECT_EQ(list.GetCount(), int(c.Left.size()));
    }
}

TEST_F(PictureListTest, RemovingTheOnlyEntryThenAppendingStartsAfresh)
{
    Fill({ 5 });
    list.RemoveAt(0);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.StreamAt(0), nullptr);
    Fill({ 6, 7 });
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t> { 6, 7 }));
}

TEST_F(PictureListTest, ClearEmptiesTheList)
{
    Fill({ 1, 2, 3 });
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.NumberAt(0), 0);
    EXPECT_EQ(list.StreamAt(0), nullptr);
    Fill({ 4 });
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t> { 4 }));
}

// A picture that never came keeps its place: its entry has a number but no stream, and removing
// an entry before it moves it along like any other.
TEST_F(PictureListTest, AssignReplacesEveryEntryAndKeepsMissingPictures)
{
    Fill({ 1, 2, 3 });
    const PictureStream kept = list.StreamAt(2);
    list.Assign({ { 3, kept }, { 8, nullptr }, { 9, list.StreamAt(0) } });
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t> { 3, 8, 9 }));
    EXPECT_EQ(list.StreamAt(0), kept);
    EXPECT_EQ(list.StreamAt(1), nullptr);
    ASSERT_NE(list.StreamAt(2), nullptr);
    EXPECT_EQ(*list.StreamAt(2), PictureBytes(1));

    list.RemoveAt(0);
    EXPECT_EQ(list.NumberAt(0), 8);
    EXPECT_EQ(list.StreamAt(0), nullptr);
    Fill({ 4 });
    EXPECT_EQ(Numbers(), (std::vector<std::int32_t> { 8, 9, 4 }));

    list.Assign({});
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(PictureListTest, AStreamHandedOutOutlivesItsEntry)
{
    Fill({ 1, 2 });
    const PictureStream first = list.StreamAt(0);
    const PictureStream second = list.StreamAt(1);
    list.RemoveAt(0);
    list.Clear();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(*first, PictureBytes(1));
    EXPECT_EQ(*second, PictureBytes(2));
}

// A microscope's pictures hold both lists, apart from each other and from another microscope's.
TEST(PictureLists, BothInstancesExistAndAreApart)
{
    TPictureReceiver pictures;
    TPictureReceiver others;
    pictures.PictureList.Append(1, PictureBytes(1));
    EXPECT_EQ(pictures.PictureList.GetCount(), 1);
    EXPECT_EQ(pictures.SnapshotList.GetCount(), 0);
    EXPECT_EQ(others.PictureList.GetCount(), 0);
}

// Each picture's bytes count up from its first byte, so a reader can tell a whole picture from
// a torn or mixed-up one without knowing its number.
bool IsWhole(const Bytes& bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != std::uint8_t(bytes[0] + i))
            return false;
    return !bytes.empty();
}

// The receive thread appends while the UI thread reads and the command thread removes and
// clears. Every picture a reader gets must be whole; ThreadSanitizer checks the rest.
TEST(PictureListThreads, AppendWhileReadingRemovingAndClearing)
{
    IMAGE_BUFFER list;
    constexpr std::int32_t MinimumPictures = 2000;
    constexpr long MinimumReads = 2000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::atomic<bool> appending { true };
    std::atomic<long> seen { 0 };

    // Goes on until the reader has met enough pictures, so the three really overlap.
    std::thread receiver([&] {
        for (std::int32_t number = 1; (number <= MinimumPictures || seen < MinimumReads)
             && std::chrono::steady_clock::now() < deadline;
             ++number)
            list.Append(number, PictureBytes(number));
        appending = false;
    });
    std::thread commands([&] {
        for (int round = 0; appending; ++round) {
            if (round % 50 == 49)
                list.Clear();
            else
                list.RemoveAt(round % 7);
        }
    });
    // The test thread reads as the UI does.
    int torn = 0, badNumbers = 0;
    while (appending) {
        const int count = list.GetCount();
        for (int index = -1; index <= count; ++index) {
            const PictureStream stream = list.StreamAt(index);
            if (list.NumberAt(index) < 0)
                ++badNumbers;
            if (!stream)
                continue;
            ++seen;
            if (!IsWhole(*stream))
                ++torn;
        }
    }
    receiver.join();
    commands.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(badNumbers, 0);
    EXPECT_GE(seen, MinimumReads);
}

} // namespace
