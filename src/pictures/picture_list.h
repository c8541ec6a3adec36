// SPDX-License-Identifier: GPL-3.0-or-later
// Ordered lists of JPEG pictures held in memory, each tagged with a number: the pictures
// downloaded from the microscope and the snapshots of this run.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

// The bytes of one JPEG. Shared, so a reader keeps its picture alive even when the list drops it
// meanwhile.
using PictureStream = std::shared_ptr<const std::vector<std::uint8_t>>;

struct IMAGE_NODE {
    std::int32_t Number = 0;
    PictureStream Stream;
    // The tag the device sent the picture with (a snapshot's Number is its count, not its tag).
    std::uint32_t Tag = 0;
};

// The receive thread appends while the UI and command threads read, remove and clear, so every
// operation takes the list's own lock. Indices are 0-based: an index of 0 or less means the first
// entry; one at or past the end means no entry.
class IMAGE_BUFFER {
public:
    // Copies the bytes. Out of memory throws std::bad_alloc and leaves the list unchanged.
    void Append(std::int32_t number, std::span<const std::uint8_t> bytes, std::uint32_t tag);
    // Numbered with the tag itself.
    void Append(std::int32_t tag, std::span<const std::uint8_t> bytes)
    {
        Append(tag, bytes, std::uint32_t(tag));
    }
    // No entry at index: nothing changes.
    void RemoveAt(int index);
    void Clear();
    // Replaces every entry at once. An entry may have a null Stream: a picture that never came,
    // whose place in the order is kept.
    void Assign(std::vector<IMAGE_NODE> entries);
    // 0 when there is no entry at index.
    std::int32_t NumberAt(int index) const;
    // Null when there is no entry at index, or its picture never came.
    PictureStream StreamAt(int index) const;
    // 0 when there is no entry at index.
    std::uint32_t TagAt(int index) const;
    // The last entry of this number: its index, or -1.
    int LastIndexOf(std::int32_t number) const;
    int GetCount() const;

private:
    // Where index lands, or nodes_.size() for no entry. Called with lock_ held.
    std::size_t Position(int index) const;

    mutable std::mutex lock_; // guards nodes_
    std::vector<IMAGE_NODE> nodes_;
};
