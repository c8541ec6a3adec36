// Live frames, on the receive thread: each received frame drawn into the frame ring's write slot
// with its overlays, and the window told that it waits.
#pragma once

#include <cstdint>
#include <span>

#include "pictures/main_view.h"

// Decodes a live frame into the frame ring's write slot (fitted smoothly into 320 x 240 with its
// proportions kept unless it already has that size), draws the overlays the check boxes ask for,
// sets CurrentPictureTag, moves the ring on and tells the main view. A frame that cannot be decoded
// throws std::runtime_error; its slot is then drawn over by the next frame.
void ShowLiveFrame(std::uint32_t tag, std::span<const std::uint8_t> jpeg);
