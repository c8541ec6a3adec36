// SPDX-License-Identifier: GPL-3.0-or-later
// The tables behind the magnification label and the scale bar, by zoom mode and step. No Qt: the
// virtual microscope sizes its field of view from them too.
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::array<std::uint8_t, 16> StepPositionTable
    = { 3, 11, 18, 24, 26, 28, 30, 33, 36, 37, 38, 40, 41, 42, 43, 44 };

// Rows: zoom mode 0, zoom mode 2. Columns: StepPositionTable positions.
inline constexpr std::array<std::array<std::uint8_t, 45>, 2> MagnificationTable = { {
    { 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 9, 9, 9, 9, 9, 9, 9, 10, 10, 10, 10, 10, 10, 11, 11,
        12, 12, 13, 13, 13, 14, 14, 14, 15, 16, 18, 18, 19, 20, 22, 24, 25 },
    { 27, 27, 27, 27, 27, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 37, 37, 37, 42, 42, 42, 42,
        42, 42, 47, 47, 52, 52, 57, 57, 62, 62, 62, 67, 67, 67, 72, 77, 77, 82, 87, 92, 97, 108 },
} };

// Millimetres that the 185-pixel bar spans. Rows: zoom mode 0, zoom mode 2. Columns: 15 - step.
inline constexpr std::array<std::array<float, 16>, 2> RulerLengthTable = { {
    { 0.9f, 0.95f, 1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 1.7f, 1.9f, 2.0f, 2.2f, 2.5f, 2.8f,
        3.2f },
    { 0.22f, 0.23f, 0.24f, 0.25f, 0.27f, 0.29f, 0.31f, 0.33f, 0.36f, 0.39f, 0.43f, 0.47f, 0.53f,
        0.6f, 0.7f, 0.83f },
} };
