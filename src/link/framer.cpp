// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/framer.h"

#include <algorithm>

namespace {

// Builds the table of codes the host accepts from the device and the one the device accepts from
// the host, then finds one message at the front of a byte span and reads the payloads of pictures
// and catalogues. FindFrame reads the sync byte, code and param, takes the payload rule from the
// chosen table, and then either drops one byte, asks for more bytes, or returns the whole message.
// The payload readers take the Payload of a found message. Every span they return points into the
// caller's bytes and copies nothing.
constexpr FRAME_RULES MakeDeviceFrames()
{
    // Codes left unset keep the zero value, Unknown, so any code not listed here is never taken as
    // a message.
    FRAME_RULES rules;
    rules.ByCode[MSG_PING_ACK] = TPayloadRule::None;
    rules.ByCode[MSG_PING] = TPayloadRule::None;
    rules.ByCode[MSG_MEMORY_FULL] = TPayloadRule::None;
    rules.ByCode[MSG_CATALOGUE] = TPayloadRule::ParamPlusOne;
    rules.ByCode[MSG_PICTURE] = TPayloadRule::Param;
    rules.ByCode[MSG_COMPLETE] = TPayloadRule::Param;
    rules.ByCode[MSG_DISCARD] = TPayloadRule::Param;
    return rules;
}

constexpr FRAME_RULES MakeHostFrames()
{
    FRAME_RULES rules;
    // Every host request is header-only except the two that name a picture, which carry a 4-byte
    // argument.
    for (const std::uint8_t code : { MSG_CONNECT, MSG_DISCONNECT, MSG_GET_CATALOGUE, MSG_DELETE_ALL,
             MSG_PUT_PICTURE, MSG_GET_SNAPSHOT, MSG_STREAM_START, MSG_STREAM_STOP, MSG_KEY_UP,
             MSG_KEY_LEFT, MSG_KEY_CENTRAL, MSG_KEY_RIGHT, MSG_KEY_DOWN, MSG_KEY_ZOOM_OUT,
             MSG_KEY_LOCK, MSG_KEY_ZOOM_IN, MSG_PING, MSG_PING_ACK })
        rules.ByCode[code] = TPayloadRule::None;
    rules.ByCode[MSG_GET_PICTURE] = TPayloadRule::Argument;
    rules.ByCode[MSG_DELETE_PICTURE] = TPayloadRule::Argument;
    return rules;
}

// An Argument header counts only when its param equals this.
constexpr std::uint32_t ArgumentSize = 4;

FRAME Verdict(TFrameVerdict verdict, std::uint32_t count, std::uint8_t code = 0,
    std::uint16_t param = 0, std::span<const std::uint8_t> payload = {})
{
    FRAME frame;
    frame.Verdict = verdict;
    frame.Count = count;
    frame.Code = code;
    frame.Param = param;
    frame.Payload = payload;
    return frame;
}

} // namespace

const FRAME_RULES DeviceFrames = MakeDeviceFrames();
const FRAME_RULES HostFrames = MakeHostFrames();

FRAME FindFrame(std::span<const std::uint8_t> bytes, const FRAME_RULES& rules)
{
    // Too short to judge: given 1 byte, NeedMore with Count 3 and no code.
    if (bytes.size() < FRAME_HEADER_SIZE)
        return Verdict(
            TFrameVerdict::NeedMore, static_cast<std::uint32_t>(FRAME_HEADER_SIZE - bytes.size()));
    const std::uint8_t code = bytes[1];
    const std::uint16_t param = ReadU16LE(bytes.subspan(2));
    // A wrong sync byte is handled like an unknown code: both drop one byte and look again.
    const TPayloadRule rule = bytes[0] == FRAME_SYNC ? rules.ByCode[code] : TPayloadRule::Unknown;
    std::uint32_t payload = 0;
    switch (rule) {
    case TPayloadRule::Unknown:
        return Verdict(TFrameVerdict::Skip, 1);
    case TPayloadRule::None:
        break;
    case TPayloadRule::Param:
        payload = param;
        break;
    case TPayloadRule::ParamPlusOne:
        // Widened first, so param 0xFFFF gives 65536 rather than 0. Param 17 gives 18 bytes: the
        // 2-byte count and two 8-byte records.
        payload = std::uint32_t(param) + 1;
        break;
    case TPayloadRule::Argument:
        // Any other param drops one byte, as an unknown code does.
        if (param != ArgumentSize)
            return Verdict(TFrameVerdict::Skip, 1);
        payload = ArgumentSize;
        break;
    }
    const std::uint32_t whole = static_cast<std::uint32_t>(FRAME_HEADER_SIZE) + payload;
    // With a known header the shortfall is exact and code and param are kept. MSG_PICTURE with
    // param 108 and 50 bytes in hand gives whole 112 and NeedMore 62.
    if (bytes.size() < whole)
        return Verdict(
            TFrameVerdict::NeedMore, whole - static_cast<std::uint32_t>(bytes.size()), code, param);
    return Verdict(
        TFrameVerdict::Message, whole, code, param, bytes.subspan(FRAME_HEADER_SIZE, payload));
}

PICTURE_PAYLOAD ReadPicturePayload(std::span<const std::uint8_t> payload)
{
    PICTURE_PAYLOAD picture;
    if (payload.size() < PICTURE_SUBHEADER_SIZE)
        return picture;
    const PICTURE_SUBHEADER subheader = ReadPictureSubheader(payload);
    picture.HasTag = true;
    picture.Tag = subheader.Tag;
    // A sub-header that claims more than the frame holds drops the frame; one that claims fewer
    // leaves the rest unused.
    if (subheader.Length > payload.size() - PICTURE_SUBHEADER_SIZE)
        return picture;
    picture.Whole = true;
    picture.Jpeg = payload.subspan(PICTURE_SUBHEADER_SIZE, subheader.Length);
    return picture;
}

CATALOGUE_PAYLOAD ReadCataloguePayload(std::span<const std::uint8_t> payload)
{
    CATALOGUE_PAYLOAD catalogue;
    if (payload.size() < 2)
        return catalogue;
    // An 18-byte payload holds (18 - 2) / 8 = 2 records. A count of 5 gives 2 Entries, and a
    // trailing partial record is ignored.
    const std::size_t present = (payload.size() - 2) / CATALOGUE_ENTRY_SIZE;
    catalogue.Whole = true;
    catalogue.Entries
        = static_cast<std::uint16_t>(std::min<std::size_t>(ReadU16LE(payload), present));
    catalogue.Records = payload.subspan(2, catalogue.Entries * CATALOGUE_ENTRY_SIZE);
    return catalogue;
}
