// SPDX-License-Identifier: GPL-3.0-or-later
// Finds the next whole message at the front of a byte span. A plain function: no state, no
// lock, no thread; the receive thread, the fuzzer, the parser benchmark and the virtual
// microscope all frame bytes with it.
#pragma once

#include <cstdint>
#include <span>

#include "link/protocol.h"

enum class TFrameVerdict : std::uint8_t {
    Message, // a whole message starts at the front
    NeedMore, // a message may start at the front; more bytes are needed to tell or to finish it
    Skip, // the front bytes start no message: drop them and look again
};

// Which codes a receiver knows and how long each one's payload is.
enum class TPayloadRule : std::uint8_t {
    Unknown, // not a message: the header's first byte is dropped
    None, // header only, param ignored
    Param, // param bytes
    ParamPlusOne, // param + 1 bytes (the catalogue)
    Argument, // exactly 4 bytes, and param must say 4; any other param is not a message
};

struct FRAME_RULES {
    TPayloadRule ByCode[256] {};
};

// What the host receives from the microscope, and what the microscope receives from the host (an
// upload's data are not part of its header message: the device may refuse them).
extern const FRAME_RULES DeviceFrames;
extern const FRAME_RULES HostFrames;

struct FRAME {
    TFrameVerdict Verdict = TFrameVerdict::NeedMore;
    // Message: bytes the whole message takes. NeedMore: bytes still missing, at least (exact once
    // a known header is complete). Skip: bytes to drop.
    std::uint32_t Count = 0;
    std::uint8_t Code = 0;
    std::uint16_t Param = 0;
    std::span<const std::uint8_t> Payload; // Message only: the bytes after the header
};

// Looks at the front of bytes only: fewer than a header's 4 bytes are never examined, and an
// unknown header drops one byte, so a message is found at any byte offset.
FRAME FindFrame(std::span<const std::uint8_t> bytes, const FRAME_RULES& rules = DeviceFrames);

// A MSG_PICTURE payload read against its param: Whole when it holds a sub-header and the N JPEG
// bytes the sub-header claims (bytes beyond N are unused). A payload shorter than a sub-header
// has no tag; one that claims more than it holds has a tag but no JPEG.
struct PICTURE_PAYLOAD {
    bool Whole = false;
    bool HasTag = false;
    std::uint32_t Tag = 0;
    std::span<const std::uint8_t> Jpeg;
};
PICTURE_PAYLOAD ReadPicturePayload(std::span<const std::uint8_t> payload);

// A MSG_CATALOGUE payload: a 16-bit count, then records. Whole when it holds at least the count;
// Entries is the smaller of the count and the records present.
struct CATALOGUE_PAYLOAD {
    bool Whole = false;
    std::uint16_t Entries = 0;
    std::span<const std::uint8_t> Records; // Entries * CATALOGUE_ENTRY_SIZE bytes
};
CATALOGUE_PAYLOAD ReadCataloguePayload(std::span<const std::uint8_t> payload);
