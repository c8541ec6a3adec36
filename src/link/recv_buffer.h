// SPDX-License-Identifier: GPL-3.0-or-later
// The byte ring between the port reader (producer) and the receive thread (consumer).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

inline constexpr std::uint32_t RECV_BUFFER_SIZE = 0x20000;

// Holds at most RECV_BUFFER_SIZE - 1 bytes. Push, Pop and Peek are all-or-nothing; a length of 0
// moves nothing and returns 0, like a refusal. The ring takes no lock itself: every caller that
// changes it holds the lock its owner keeps with it (TLinkState::RecvLock). Count may be
// read without it.
struct RECV_BUFFER {
    std::array<std::uint8_t, RECV_BUFFER_SIZE> Data {};
    std::uint32_t WriteIndex = 0;
    std::uint32_t ReadIndex = 0;
    std::atomic<std::uint32_t> Used { 0 };
};

void Clear(RECV_BUFFER& ring);
std::uint32_t Push(RECV_BUFFER& ring, std::span<const std::uint8_t> source);
std::uint32_t Pop(RECV_BUFFER& ring, std::span<std::uint8_t> destination);
std::uint32_t Peek(const RECV_BUFFER& ring, std::span<std::uint8_t> destination);
std::uint32_t Count(const RECV_BUFFER& ring);
void Skip(RECV_BUFFER& ring, std::uint32_t length);
