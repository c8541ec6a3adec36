// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/picture_list.h"

#include <utility>

void IMAGE_BUFFER::Append(
    std::int32_t number, std::span<const std::uint8_t> bytes, std::uint32_t tag)
{
    // The copy is made before the lock is taken: the readers never wait for it.
    IMAGE_NODE node { number,
        std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), tag };
    // A push_back that throws leaves the vector as it was, so a failed Append changes nothing.
    std::lock_guard guard(lock_);
    nodes_.push_back(std::move(node));
}

void IMAGE_BUFFER::RemoveAt(int index)
{
    IMAGE_NODE removed;
    {
        std::lock_guard guard(lock_);
        const std::size_t position = Position(index);
        // An empty list, or an index past the end, lands on the size and changes nothing.
        if (position == nodes_.size())
            return;
        removed = std::move(nodes_[position]);
        nodes_.erase(nodes_.begin() + std::ptrdiff_t(position));
    }
    // The bytes are freed here, outside the lock (unless a reader still holds them).
}

void IMAGE_BUFFER::Clear()
{
    std::vector<IMAGE_NODE> removed;
    {
        std::lock_guard guard(lock_);
        // Swapping hands every node to removed; its bytes are released when it goes out of scope,
        // after the guard.
        removed.swap(nodes_);
    }
}

void IMAGE_BUFFER::Assign(std::vector<IMAGE_NODE> entries)
{
    {
        std::lock_guard guard(lock_);
        entries.swap(nodes_);
    }
    // The old entries are freed here, outside the lock.
}

std::int32_t IMAGE_BUFFER::NumberAt(int index) const
{
    std::lock_guard guard(lock_);
    const std::size_t position = Position(index);
    // Index -3 or 0 reads the first entry; on an empty list, every index reads none.
    return position == nodes_.size() ? 0 : nodes_[position].Number;
}

PictureStream IMAGE_BUFFER::StreamAt(int index) const
{
    std::lock_guard guard(lock_);
    const std::size_t position = Position(index);
    // The shared pointer is copied under the lock, so the caller's bytes stay alive through a
    // later RemoveAt or Clear.
    return position == nodes_.size() ? nullptr : nodes_[position].Stream;
}

std::uint32_t IMAGE_BUFFER::TagAt(int index) const
{
    std::lock_guard guard(lock_);
    const std::size_t position = Position(index);
    return position == nodes_.size() ? 0 : nodes_[position].Tag;
}

int IMAGE_BUFFER::LastIndexOf(std::int32_t number) const
{
    std::lock_guard guard(lock_);
    // Counting down with i-- > 0 keeps the unsigned index from wrapping. Numbers may repeat, and
    // the highest index wins.
    for (std::size_t i = nodes_.size(); i-- > 0;)
        if (nodes_[i].Number == number)
            return int(i);
    return -1;
}

int IMAGE_BUFFER::GetCount() const
{
    std::lock_guard guard(lock_);
    return int(nodes_.size());
}

std::size_t IMAGE_BUFFER::Position(int index) const
{
    // With 3 entries, -1 gives 0, 2 gives 2, and both 3 and 7 give 3, the no-entry value.
    if (index <= 0)
        return 0;
    return std::size_t(index) < nodes_.size() ? std::size_t(index) : nodes_.size();
}
