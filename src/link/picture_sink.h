// SPDX-License-Identifier: GPL-3.0-or-later
// Where the receive thread hands each picture it has taken off the wire. Called on the receive
// thread, in the order display, PictureList, SnapshotList; any of them may throw to drop the
// picture.
#pragma once

#include <cstdint>
#include <span>

class TPictureSink {
public:
    virtual ~TPictureSink() = default;
    virtual void ShowLiveFrame(std::uint32_t tag, std::span<const std::uint8_t> jpeg) = 0;
    virtual void AppendToPictureList(std::uint32_t tag, std::span<const std::uint8_t> jpeg) = 0;
    // number: the snapshot's count; tag: what the device sent it with.
    virtual void AppendToSnapshotList(
        std::uint32_t number, std::uint32_t tag, std::span<const std::uint8_t> jpeg)
        = 0;
};
