// SPDX-License-Identifier: GPL-3.0-or-later
// Rewrites the frame size a JPEG declares, to feed the decoders pictures that lie about it.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

// Rewrites the frame size in the SOF0 marker: FF C0, length (2), precision (1), height, width.
inline std::vector<std::uint8_t> WithDeclaredSize(
    std::vector<std::uint8_t> jpeg, int width, int height)
{
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = std::uint8_t(height >> 8);
            jpeg[i + 6] = std::uint8_t(height);
            jpeg[i + 7] = std::uint8_t(width >> 8);
            jpeg[i + 8] = std::uint8_t(width);
            return jpeg;
        }
    ADD_FAILURE() << "no SOF0 marker";
    return jpeg;
}
