// SPDX-License-Identifier: GPL-3.0-or-later
// A live frame's number drawn into the picture's top-left corner, for tools that must tell which
// frame a screen shows: 16 bits, most significant first, each as a pair of 16 x 16 blocks (white
// then black for 1, black then white for 0), four bits to a row of eight blocks. Blocks on the
// JPEG block grid come through compression unchanged, and the host draws its overlays top right
// and at the bottom, never here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "pictures/jpeg_codec.h"

inline constexpr int FrameStampBlock = 16;
inline constexpr int FrameStampWidth = 8 * FrameStampBlock;
inline constexpr int FrameStampHeight = 4 * FrameStampBlock;

// Pictures smaller than the stamp are left as they are.
void StampFrameNumber(RGB_PICTURE& picture, std::uint16_t number);

// The number stamped into a picture, given its brightness (0 to 255) at a pixel of the stamp's
// corner; nothing when any pair of blocks is not one clearly white and one clearly black.
std::optional<std::uint16_t> ReadFrameStamp(const std::function<int(int x, int y)>& brightnessAt);
