// SPDX-License-Identifier: GPL-3.0-or-later
// The microscope's wire protocol.
//
// Every message, in both directions, opens with a 4-byte header:
//   offset 0  sync   always 0xF8 (FRAME_SYNC)
//   offset 1  code   message code (MSG_*)
//   offset 2  param  unsigned 16-bit little-endian: the payload length for messages that carry
//                    a payload, otherwise a small argument or 0
// All multi-byte numbers are little-endian. There is no checksum, escape or end marker: a
// receiver that does not recognise sync + code drops one byte and looks again.
//
// PictureTag, 32 bits: bits 0-23 the picture's number in the microscope's memory, bits 24-31 the
// zoom code (zoom mode in the high 4 bits, zoom step in the low 4).
//
// Host to device (payload after the header):
//   MSG_GET_PICTURE     param 4, the picture number (high byte 0) as 4 bytes
//   MSG_DELETE_PICTURE  param 4, the full PictureTag as 4 bytes
//   MSG_PUT_PICTURE     param = JPEG byte count (1..65534), then the bytes in 32-byte pieces
//   MSG_GET_SNAPSHOT    param 1 (picture-size selector), no payload
//   all others          param 0, no payload
//
// Device to host:
//   MSG_PING, MSG_PING_ACK, MSG_MEMORY_FULL   header only, param ignored
//   MSG_CATALOGUE  param L = 8 * count + 1; payload of L + 1 bytes: count (16-bit), then count
//                  CATALOGUE_ENTRY records (tag 32-bit, size 32-bit)
//   MSG_PICTURE    param L = 8 + N; payload: tag (32-bit), N (32-bit), N bytes of JPEG
//   MSG_COMPLETE   param 4, 4 bytes not used
//   MSG_DISCARD    param L, L bytes thrown away
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::uint8_t FRAME_SYNC = 0xF8;
inline constexpr std::size_t FRAME_HEADER_SIZE = 4;

// Host to device.
inline constexpr std::uint8_t MSG_CONNECT = 0x11;
inline constexpr std::uint8_t MSG_DISCONNECT = 0x12;
inline constexpr std::uint8_t MSG_GET_CATALOGUE = 0x21;
inline constexpr std::uint8_t MSG_GET_PICTURE = 0x22;
inline constexpr std::uint8_t MSG_DELETE_PICTURE = 0x23;
inline constexpr std::uint8_t MSG_DELETE_ALL = 0x24;
inline constexpr std::uint8_t MSG_PUT_PICTURE = 0x27;
inline constexpr std::uint8_t MSG_GET_SNAPSHOT = 0x28;
inline constexpr std::uint8_t MSG_STREAM_START = 0x29;
inline constexpr std::uint8_t MSG_STREAM_STOP = 0x2A;
inline constexpr std::uint8_t MSG_KEY_UP = 0x41;
inline constexpr std::uint8_t MSG_KEY_LEFT = 0x42;
inline constexpr std::uint8_t MSG_KEY_CENTRAL = 0x43;
inline constexpr std::uint8_t MSG_KEY_RIGHT = 0x44;
inline constexpr std::uint8_t MSG_KEY_DOWN = 0x45;
inline constexpr std::uint8_t MSG_KEY_ZOOM_OUT = 0x46;
inline constexpr std::uint8_t MSG_KEY_LOCK = 0x47;
inline constexpr std::uint8_t MSG_KEY_ZOOM_IN = 0x48;

// Both directions.
inline constexpr std::uint8_t MSG_PING = 0x31;
inline constexpr std::uint8_t MSG_PING_ACK = 0x91;

// Device to host.
inline constexpr std::uint8_t MSG_CATALOGUE = 0x82;
inline constexpr std::uint8_t MSG_PICTURE = 0x83;
inline constexpr std::uint8_t MSG_MEMORY_FULL = 0xA1;
inline constexpr std::uint8_t MSG_COMPLETE = 0xA2;
inline constexpr std::uint8_t MSG_DISCARD = 0xFE;

// Parameter of MSG_GET_SNAPSHOT.
inline constexpr std::uint16_t SNAPSHOT_SIZE_SELECTOR = 1;

// The host keeps at most this many catalogue entries.
inline constexpr std::size_t CATALOGUE_MAX_ENTRIES = 64;
inline constexpr std::size_t CATALOGUE_ENTRY_SIZE = 8;
inline constexpr std::size_t PICTURE_SUBHEADER_SIZE = 8;
// The host's picture buffer, and the largest JPEG a MSG_PICTURE can carry (param is 16-bit).
inline constexpr std::size_t PICTURE_DATA_SIZE = 65536;
inline constexpr std::size_t PICTURE_MAX_JPEG = 0xFFFF - PICTURE_SUBHEADER_SIZE;
// MSG_PUT_PICTURE carries from 1 to this many bytes.
inline constexpr std::size_t UPLOAD_MAX_BYTES = 65534;
// Every picture the microscope sends or takes is this size: live frames, snapshots, stored
// pictures and uploads.
inline constexpr int PICTURE_WIDTH = 320;
inline constexpr int PICTURE_HEIGHT = 240;

// The header's first two bytes read as one little-endian word, as the receiver compares them.
constexpr std::uint16_t HeaderWord(std::uint8_t code)
{
    return static_cast<std::uint16_t>(code * 256 + FRAME_SYNC);
}

constexpr std::uint16_t ReadU16LE(std::span<const std::uint8_t> bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

constexpr std::uint32_t ReadU32LE(std::span<const std::uint8_t> bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8)
        | (static_cast<std::uint32_t>(bytes[2]) << 16)
        | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

constexpr void WriteU16LE(std::span<std::uint8_t> out, std::uint16_t value)
{
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr void WriteU32LE(std::span<std::uint8_t> out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

using FrameHeaderBytes = std::array<std::uint8_t, FRAME_HEADER_SIZE>;

constexpr FrameHeaderBytes FrameHeader(std::uint8_t code, std::uint16_t param = 0)
{
    return { FRAME_SYNC, code, static_cast<std::uint8_t>(param),
        static_cast<std::uint8_t>(param >> 8) };
}

// PictureTag fields.
constexpr std::uint32_t PictureNumber(std::uint32_t tag)
{
    return tag & 0x00FFFFFFu;
}
constexpr std::uint8_t ZoomCode(std::uint32_t tag)
{
    return static_cast<std::uint8_t>(tag >> 24);
}
constexpr std::uint32_t MakePictureTag(std::uint32_t number, std::uint8_t zoomCode)
{
    return PictureNumber(number) | (static_cast<std::uint32_t>(zoomCode) << 24);
}

struct CATALOGUE_ENTRY {
    std::uint32_t Tag = 0;
    std::uint32_t Size = 0;
};

constexpr CATALOGUE_ENTRY ReadCatalogueEntry(std::span<const std::uint8_t> bytes)
{
    return { ReadU32LE(bytes.first(4)), ReadU32LE(bytes.subspan(4, 4)) };
}

// The first 8 bytes of a MSG_PICTURE payload.
struct PICTURE_SUBHEADER {
    std::uint32_t Tag = 0;
    std::uint32_t Length = 0; // N, the JPEG byte count that follows
};

constexpr PICTURE_SUBHEADER ReadPictureSubheader(std::span<const std::uint8_t> bytes)
{
    return { ReadU32LE(bytes.first(4)), ReadU32LE(bytes.subspan(4, 4)) };
}
