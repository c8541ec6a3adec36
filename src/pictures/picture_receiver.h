// Where the receive thread hands every picture in the running program: the frame display and
// the two picture lists.
#pragma once

#include "link/picture_sink.h"

class TPictureReceiver : public TPictureSink {
public:
    // ShowLiveFrame into the frame ring.
    void ShowLiveFrame(std::uint32_t tag, std::span<const std::uint8_t> jpeg) override;
    // PictureList, numbered with the tag.
    void AppendToPictureList(std::uint32_t tag, std::span<const std::uint8_t> jpeg) override;
    // SnapshotList, numbered with SnapshotNumber, keeping the device's tag.
    void AppendToSnapshotList(
        std::uint32_t number, std::uint32_t tag, std::span<const std::uint8_t> jpeg) override;
};
