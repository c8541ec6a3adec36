// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame_stamp.h"

#include <algorithm>

namespace {

// Sixteen bits at four to a row give four rows; each bit takes two blocks, so a row is eight
// blocks wide.
constexpr int Bits = 16;
constexpr int BitsPerRow = 4;
// Only the middle of a block is read, away from what compression does at its edges.
constexpr int ReadMargin = 4;
// A block's mean must be at least 176 to count as white or at most 80 to count as black; a mean in
// between makes the whole read fail.
constexpr int WhiteAtLeast = 176;
constexpr int BlackAtMost = 80;

// Paints one 16 x 16 block of the grid with value in all three channels; rows are width * 3 bytes
// apart with no padding, and the caller has already checked that the block lies inside the
// picture.
void FillBlock(RGB_PICTURE& picture, int column, int row, std::uint8_t value)
{
    for (int y = row * FrameStampBlock; y < (row + 1) * FrameStampBlock; ++y) {
        auto* pixel = picture.Pixels.data()
            + (std::size_t(y) * std::size_t(picture.Width) + std::size_t(column * FrameStampBlock))
                * 3;
        std::fill_n(pixel, FrameStampBlock * 3, value);
    }
}

// With 16-pixel blocks and a margin of 4 on each side, only the inner 8 x 8 pixels are averaged,
// so count is 64 and never zero.
int BlockBrightness(const std::function<int(int, int)>& brightnessAt, int column, int row)
{
    int sum = 0;
    int count = 0;
    for (int y = row * FrameStampBlock + ReadMargin; y < (row + 1) * FrameStampBlock - ReadMargin;
         ++y)
        for (int x = column * FrameStampBlock + ReadMargin;
             x < (column + 1) * FrameStampBlock - ReadMargin; ++x) {
            sum += brightnessAt(x, y);
            ++count;
        }
    return sum / count;
}

} // namespace

void StampFrameNumber(RGB_PICTURE& picture, std::uint16_t number)
{
    if (picture.Width < FrameStampWidth || picture.Height < FrameStampHeight
        || picture.Pixels.size() < std::size_t(picture.Width) * std::size_t(picture.Height) * 3)
        return;
    for (int bit = 0; bit < Bits; ++bit) {
        // Bit 0 is the most significant. For 0x8001, bit 0 makes row 0's column 0 white and column
        // 1 black, and bit 15 does the same for row 3's columns 6 and 7.
        const bool one = (number >> (Bits - 1 - bit)) & 1;
        const int row = bit / BitsPerRow;
        const int column = 2 * (bit % BitsPerRow);
        FillBlock(picture, column, row, one ? 255 : 0);
        FillBlock(picture, column + 1, row, one ? 0 : 255);
    }
}

std::optional<std::uint16_t> ReadFrameStamp(const std::function<int(int x, int y)>& brightnessAt)
{
    std::uint16_t number = 0;
    for (int bit = 0; bit < Bits; ++bit) {
        const int row = bit / BitsPerRow;
        const int column = 2 * (bit % BitsPerRow);
        const int first = BlockBrightness(brightnessAt, column, row);
        const int second = BlockBrightness(brightnessAt, column + 1, row);
        // Each pair shifts one bit in from the right, so the bits come back in the order
        // StampFrameNumber wrote them.
        if (first >= WhiteAtLeast && second <= BlackAtMost)
            number = std::uint16_t(number << 1 | 1);
        else if (first <= BlackAtMost && second >= WhiteAtLeast)
            number = std::uint16_t(number << 1);
        else
            return std::nullopt;
    }
    return number;
}
