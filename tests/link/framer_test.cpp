// SPDX-License-Identifier: GPL-3.0-or-later
// The framer on canned bytes, for both directions: what it finds at the front of a span.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "link/framer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Header(std::uint8_t code, std::uint16_t param = 0)
{
    // FrameHeader yields a fixed-size byte array, which is copied into a vector here so that it
    // can be joined with payload bytes.
    const FrameHeaderBytes header = FrameHeader(code, param);
    return Bytes(header.begin(), header.end());
}

// Concatenates the parts in order. For example, Join({ { 0x00 }, Header(MSG_PING_ACK) }) gives
// five bytes: one stray byte and then a whole four-byte header.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Only the length of these bytes matters to the cases that use them, so every byte gets the same
// value, 0x5A.
Bytes Filler(std::size_t count)
{
    return Bytes(count, 0x5A);
}

// The meaning of Count depends on Verdict. For Message it is the whole frame length, for Skip it
// is the number of bytes to drop, and for NeedMore it is the number of bytes still lacking. For
// example, a catalogue header with param 25 and 25 payload bytes has 29 of 30 bytes, so it lacks
// 1.
struct FRAME_CASE {
    const char* Name;
    const FRAME_RULES* Rules;
    Bytes Input;
    TFrameVerdict Verdict;
    std::uint32_t Count;
    std::uint8_t Code = 0; // Message only
    std::uint16_t Param = 0;
};

// Each case runs on its own input, and the test checks only what lies at the front of that input.
// Bytes after the first frame, such as the second ping header, do not change the verdict.
const FRAME_CASE FrameCases[] = {
    { "nothing yet needs a header", &DeviceFrames, {}, TFrameVerdict::NeedMore, 4 },
    { "three header bytes are not examined", &DeviceFrames, { 0xF8, 0x91, 0x00 },
        TFrameVerdict::NeedMore, 1 },
    { "three bytes of garbage are not examined either", &DeviceFrames, { 0x00, 0x00, 0x00 },
        TFrameVerdict::NeedMore, 1 },
    { "a ping answer is whole at 4 bytes", &DeviceFrames, Header(MSG_PING_ACK),
        TFrameVerdict::Message, 4, MSG_PING_ACK },
    { "a header-only message ignores its param", &DeviceFrames, Header(MSG_MEMORY_FULL, 0x1234),
        TFrameVerdict::Message, 4, MSG_MEMORY_FULL, 0x1234 },
    { "a device ping", &DeviceFrames, Join({ Header(MSG_PING), Header(MSG_PING) }),
        TFrameVerdict::Message, 4, MSG_PING },
    { "a byte that is not the sync byte is dropped", &DeviceFrames,
        Join({ { 0x00 }, Header(MSG_PING_ACK) }), TFrameVerdict::Skip, 1 },
    { "a doubled sync byte drops the first", &DeviceFrames,
        Join({ { 0xF8 }, Header(MSG_PING_ACK) }), TFrameVerdict::Skip, 1 },
    { "an unknown code drops one byte", &DeviceFrames, { 0xF8, 0x55, 0x00, 0x00 },
        TFrameVerdict::Skip, 1 },
    { "a host code from the device drops one byte", &DeviceFrames, Header(MSG_KEY_UP),
        TFrameVerdict::Skip, 1 },
    { "the catalogue's payload is one byte longer than its param", &DeviceFrames,
        Join({ Header(MSG_CATALOGUE, 25), Filler(26) }), TFrameVerdict::Message, 30, MSG_CATALOGUE,
        25 },
    { "a catalogue one byte short", &DeviceFrames, Join({ Header(MSG_CATALOGUE, 25), Filler(25) }),
        TFrameVerdict::NeedMore, 1 },
    { "the largest catalogue asks for 65536 payload bytes", &DeviceFrames,
        Header(MSG_CATALOGUE, 0xFFFF), TFrameVerdict::NeedMore, 0x10000 },
    { "a picture takes exactly its param", &DeviceFrames,
        Join({ Header(MSG_PICTURE, 10), Filler(12) }), TFrameVerdict::Message, 14, MSG_PICTURE,
        10 },
    { "a picture header alone asks for its whole payload", &DeviceFrames,
        Header(MSG_PICTURE, 0xFFFF), TFrameVerdict::NeedMore, 0xFFFF },
    { "a picture of L = 0 is whole at its header", &DeviceFrames, Header(MSG_PICTURE, 0),
        TFrameVerdict::Message, 4, MSG_PICTURE },
    { "MSG_COMPLETE consumes its L bytes", &DeviceFrames,
        Join({ Header(MSG_COMPLETE, 4), Header(MSG_PING_ACK) }), TFrameVerdict::Message, 8,
        MSG_COMPLETE, 4 },
    { "MSG_DISCARD with L = 0 is the header alone", &DeviceFrames, Header(MSG_DISCARD, 0),
        TFrameVerdict::Message, 4, MSG_DISCARD },
    { "MSG_DISCARD waits for its payload", &DeviceFrames,
        Join({ Header(MSG_DISCARD, 9), Filler(1) }), TFrameVerdict::NeedMore, 8 },
    { "the host's picture request carries a 4-byte argument", &HostFrames,
        Join({ Header(MSG_GET_PICTURE, 4), { 1, 0, 0, 0 } }), TFrameVerdict::Message, 8,
        MSG_GET_PICTURE, 4 },
    { "an argument not yet all there", &HostFrames, Join({ Header(MSG_DELETE_PICTURE, 4), { 1 } }),
        TFrameVerdict::NeedMore, 3 },
    { "an argument of the wrong length is not a message", &HostFrames,
        Join({ Header(MSG_GET_PICTURE, 5), Filler(5) }), TFrameVerdict::Skip, 1 },
    { "an upload's header is a message of its own; its data follow", &HostFrames,
        Join({ Header(MSG_PUT_PICTURE, 300), { 0xFF, 0xD8 } }), TFrameVerdict::Message, 4,
        MSG_PUT_PICTURE, 300 },
    { "the snapshot request's selector is no length", &HostFrames,
        Header(MSG_GET_SNAPSHOT, SNAPSHOT_SIZE_SELECTOR), TFrameVerdict::Message, 4,
        MSG_GET_SNAPSHOT, SNAPSHOT_SIZE_SELECTOR },
    { "a device-only code from the host drops one byte", &HostFrames,
        Join({ Header(MSG_PICTURE, 0) }), TFrameVerdict::Skip, 1 },
    { "both ends know the ping", &HostFrames, Header(MSG_PING), TFrameVerdict::Message, 4,
        MSG_PING },
};

TEST(Framer, FindsWhatIsAtTheFront)
{
    for (const FRAME_CASE& frameCase : FrameCases) {
        SCOPED_TRACE(frameCase.Name);
        // The rule set decides which codes are known in this direction. A host code read with
        // DeviceFrames, or a device code read with HostFrames, gets Skip with a count of 1.
        const FRAME frame = FindFrame(frameCase.Input, *frameCase.Rules);
        EXPECT_EQ(frame.Verdict, frameCase.Verdict);
        EXPECT_EQ(frame.Count, frameCase.Count);
        // Skip and NeedMore carry only a count, so code, param and payload are compared only for a
        // Message.
        if (frame.Verdict != TFrameVerdict::Message)
            continue;
        EXPECT_EQ(frame.Code, frameCase.Code);
        EXPECT_EQ(frame.Param, frameCase.Param);
        // The payload is the bytes right behind the header, inside the input.
        EXPECT_EQ(frame.Payload.data(), frameCase.Input.data() + FRAME_HEADER_SIZE);
        // This ties the payload length to Count. A catalogue with param 25 has a 26-byte payload
        // and a Count of 30. An upload header with param 300 has an empty payload and a Count of
        // 4, because its data are not part of the frame.
        EXPECT_EQ(frame.Payload.size() + FRAME_HEADER_SIZE, frame.Count);
    }
}

// A message split anywhere asks for exactly the bytes it lacks, once its header is there.
TEST(Framer, ASplitMessageAsksForWhatItLacks)
{
    // The message is a 4-byte header plus 18 payload bytes (param 17 + 1), so it is 22 bytes long.
    // Every prefix from 0 to 21 bytes is tried.
    const Bytes message = Join({ Header(MSG_CATALOGUE, 17), Filler(18) });
    for (std::size_t have = 0; have < message.size(); ++have) {
        SCOPED_TRACE(testing::Message() << have << " bytes there");
        // FindFrame is called here without a rule set.
        const FRAME frame = FindFrame(std::span(message).first(have));
        EXPECT_EQ(frame.Verdict, TFrameVerdict::NeedMore);
        // Before the header is complete, the framer asks only for the rest of the header. After
        // that, it asks for the rest of the whole message. For example, with 2 bytes it lacks 2,
        // and with 10 bytes it lacks 22 - 10 = 12.
        const std::size_t lacking
            = have < FRAME_HEADER_SIZE ? FRAME_HEADER_SIZE - have : message.size() - have;
        EXPECT_EQ(frame.Count, lacking);
    }
    // Only the full 22 bytes turn the verdict into a Message.
    EXPECT_EQ(FindFrame(message).Verdict, TFrameVerdict::Message);
}

// The sub-header starts as zeros and is then filled in: the tag goes little-endian at offset 0 and
// n at offset 4. After it, rest is appended as the bytes that follow the sub-header.
Bytes PicturePayload(std::uint32_t tag, std::uint32_t n, const Bytes& rest)
{
    Bytes payload(PICTURE_SUBHEADER_SIZE);
    WriteU32LE(payload, tag);
    WriteU32LE(std::span(payload).subspan(4), n);
    payload.insert(payload.end(), rest.begin(), rest.end());
    return payload;
}

TEST(Framer, PicturePayloadAgainstItsLength)
{
    struct PICTURE_CASE {
        const char* Name;
        Bytes Payload;
        bool HasTag, Whole;
        Bytes Jpeg;
    };
    // Here L is the payload length, and the case names take the sub-header as 8 bytes. A payload
    // is whole only when n is at most L - 8, and in that case Jpeg is its first n bytes. A payload
    // too short for the sub-header has no tag at all.
    const PICTURE_CASE cases[] = {
        { "N equal to L - 8", PicturePayload(7, 2, { 0xAA, 0xBB }), true, true, { 0xAA, 0xBB } },
        { "N below L - 8 leaves the rest unused", PicturePayload(7, 1, { 0xAA, 0xBB }), true, true,
            { 0xAA } },
        { "no JPEG bytes at all", PicturePayload(7, 0, {}), true, true, {} },
        { "N above L - 8 has a tag but no picture", PicturePayload(7, 3, { 0xAA, 0xBB }), true,
            false, {} },
        { "N far beyond any buffer", PicturePayload(7, 0xFFFFFFFF, {}), true, false, {} },
        { "L below the sub-header has no tag", Bytes { 0xF8, 0x91, 0, 0, 0 }, false, false, {} },
        { "an empty payload has no tag", Bytes {}, false, false, {} },
    };
    for (const PICTURE_CASE& pictureCase : cases) {
        SCOPED_TRACE(pictureCase.Name);
        const PICTURE_PAYLOAD picture = ReadPicturePayload(pictureCase.Payload);
        EXPECT_EQ(picture.HasTag, pictureCase.HasTag);
        EXPECT_EQ(picture.Whole, pictureCase.Whole);
        // Every tagged case writes tag 7. A payload without a tag must report 0.
        EXPECT_EQ(picture.Tag, pictureCase.HasTag ? 7u : 0u);
        EXPECT_EQ(Bytes(picture.Jpeg.begin(), picture.Jpeg.end()), pictureCase.Jpeg);
    }
}

TEST(Framer, CataloguePayloadKeepsWhatItCarries)
{
    struct CATALOGUE_CASE {
        const char* Name;
        std::uint16_t Announced;
        std::size_t RecordBytes;
        bool Whole;
        std::uint16_t Entries;
    };
    // Each record is CATALOGUE_ENTRY_SIZE bytes, and the cases use 8. Entries is the smaller of
    // the announced count and the number of complete records carried. For example, 23 record bytes
    // hold two complete records, and the third is cut off. The 70-entry case shows that this
    // reader keeps all 70 entries.
    const CATALOGUE_CASE cases[] = {
        { "three announced, three carried", 3, 24, true, 3 },
        { "more announced than carried", 5, 16, true, 2 },
        { "fewer announced than carried", 1, 24, true, 1 },
        { "a record cut short is not counted", 3, 23, true, 2 },
        { "an empty catalogue", 0, 0, true, 0 },
        { "more than the host keeps is still read whole", 70, 560, true, 70 },
    };
    for (const CATALOGUE_CASE& catalogueCase : cases) {
        SCOPED_TRACE(catalogueCase.Name);
        // Every byte starts as 0x33. The first two bytes are then overwritten with the announced
        // count, little-endian, and the records follow them.
        Bytes payload(2 + catalogueCase.RecordBytes, 0x33);
        WriteU16LE(payload, catalogueCase.Announced);
        const CATALOGUE_PAYLOAD catalogue = ReadCataloguePayload(payload);
        EXPECT_EQ(catalogue.Whole, catalogueCase.Whole);
        EXPECT_EQ(catalogue.Entries, catalogueCase.Entries);
        // Records must point into the given payload, just after the 2-byte count.
        EXPECT_EQ(catalogue.Records.data(), payload.data() + 2);
        EXPECT_EQ(catalogue.Records.size(), catalogueCase.Entries * CATALOGUE_ENTRY_SIZE);
    }
    // A payload of one byte, as L = 0 gives, holds no count.
    const Bytes oneByte { 0x01 };
    EXPECT_FALSE(ReadCataloguePayload(oneByte).Whole);
}

} // namespace
