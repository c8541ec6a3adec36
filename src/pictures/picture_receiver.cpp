#include "pictures/picture_receiver.h"

#include "pictures/live_frame.h"
#include "pictures/picture_list.h"

void TPictureReceiver::ShowLiveFrame(std::uint32_t tag, std::span<const std::uint8_t> jpeg)
{
    ::ShowLiveFrame(tag, jpeg);
}

// The lists number their entries in signed 32 bits; a tag with a zoom code of 0x80 or more comes
// out negative, and is taken back bit for bit.
void TPictureReceiver::AppendToPictureList(std::uint32_t tag, std::span<const std::uint8_t> jpeg)
{
    PictureList.Append(std::int32_t(tag), jpeg);
}

void TPictureReceiver::AppendToSnapshotList(
    std::uint32_t number, std::uint32_t tag, std::span<const std::uint8_t> jpeg)
{
    SnapshotList.Append(std::int32_t(number), jpeg, tag);
}
