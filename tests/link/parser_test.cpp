// SPDX-License-Identifier: GPL-3.0-or-later
// The receive parser on canned bytes: ParseOne is called on the test thread, the receive thread
// itself is never started.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "link/data_proc_thread.h"
#include "link/recv_buffer.h"
#include "link/serial_port.h"
#include "link/shared_flags.h"
#include "link_fixture.h"
#include "recording_ui_bridge.h"

namespace {

Bytes U16(std::uint16_t value)
{
    return { std::uint8_t(value), std::uint8_t(value >> 8) };
}

Bytes U32(std::uint32_t value)
{
    Bytes bytes(4);
    WriteU32LE(bytes, value);
    return bytes;
}

// A MSG_PICTURE frame with param L carrying a sub-header that claims n JPEG bytes.
Bytes PictureFrame(std::uint16_t length, std::uint32_t tag, std::uint32_t n, const Bytes& rest)
{
    return Concat({ MessageHeader(MSG_PICTURE, length), U32(tag), U32(n), rest });
}

Bytes CatalogueEntryBytes(std::uint32_t index)
{
    return Concat({ U32(MakePictureTag(index + 1, 0x20 + (index % 16))), U32(1000 + index) });
}

// A catalogue announcing count pictures and carrying entries records.
Bytes Catalogue(std::uint16_t count, std::uint16_t entries)
{
    Bytes frame = Concat(
        { MessageHeader(MSG_CATALOGUE, static_cast<std::uint16_t>(8 * entries + 1)), U16(count) });
    for (std::uint16_t i = 0; i < entries; ++i) {
        const Bytes entry = CatalogueEntryBytes(i);
        frame.insert(frame.end(), entry.begin(), entry.end());
    }
    return frame;
}

struct SINK_CALL {
    std::string Where;
    std::uint32_t Key; // the tag, or the snapshot number
    std::uint32_t Tag; // the tag the picture came with
    Bytes Jpeg;
    std::uint8_t TransferResultSeen;
};

class TRecordingSink : public TPictureSink {
public:
    std::vector<SINK_CALL> Calls;
    int ThrowOnShow = 0; // the next this many ShowLiveFrame calls throw
    // The link whose TransferResult each call notes.
    const TLinkState* Link = nullptr;

    void ShowLiveFrame(std::uint32_t tag, std::span<const std::uint8_t> jpeg) override
    {
        Record("show", tag, tag, jpeg);
        if (ThrowOnShow > 0) {
            --ThrowOnShow;
            throw std::runtime_error("not a JPEG");
        }
    }
    void AppendToPictureList(std::uint32_t tag, std::span<const std::uint8_t> jpeg) override
    {
        Record("list", tag, tag, jpeg);
    }
    void AppendToSnapshotList(
        std::uint32_t number, std::uint32_t tag, std::span<const std::uint8_t> jpeg) override
    {
        Record("snapshot", number, tag, jpeg);
    }

private:
    void Record(
        const char* where, std::uint32_t key, std::uint32_t tag, std::span<const std::uint8_t> jpeg)
    {
        Calls.push_back(
            { where, key, tag, Bytes(jpeg.begin(), jpeg.end()), Link->TransferResult.load() });
    }
};

class ParserTest : public TLinkStateTest {
protected:
    void SetUp() override
    {
        TLinkStateTest::SetUp();
        FreshParser();
    }

    // A new link and a parser on it, as a new microscope has.
    void FreshParser()
    {
        parser.reset();
        FreshLink();
        sink.Link = &Link();
        parser = std::make_unique<TDataProcThread>(
            Link(), Port(), &sink, [this] { MemoryFullBox(bridge); });
        // As a command procedure does before its request, so that 1 or 2 shows up.
        Link().TransferResult = TRANSFER_WAITING;
    }

    void Feed(const Bytes& bytes) { ASSERT_TRUE(PushToRecvBuffer(bytes)); }

    TRecordingSink sink;
    TRecordingUiBridge bridge;
    std::unique_ptr<TDataProcThread> parser;
};

struct PARSE_CASE {
    const char* Name;
    Bytes Input;
    // Count of RecvBuffer after each ParseOne that consumed something; then ParseOne finds
    // nothing to examine.
    std::vector<std::uint32_t> CountAfterEachStep;
    bool PingAcknowledged = false;
    std::uint8_t TransferResult = TRANSFER_WAITING;
    bool DeviceMemoryFull = false;
    std::uint16_t CatalogueCount = 0;
};

const Bytes PingAck = MessageHeader(MSG_PING_ACK);

const PARSE_CASE ParseCases[] = {
    { "a ping answer alone is handled at 4 bytes", PingAck, { 0 }, true },
    { "three bytes of a header are not examined", { 0xF8, 0x91, 0x00 }, {} },
    { "a ping answer's param is ignored", { 0xF8, 0x91, 0x34, 0x12 }, { 0 }, true },
    { "a stray byte before a ping answer is dropped first", Concat({ { 0x00 }, PingAck }), { 4, 0 },
        true },
    { "a doubled sync byte is dropped first", Concat({ { 0xF8 }, PingAck }), { 4, 0 }, true },
    { "an unknown code is dropped byte by byte", Concat({ { 0xF8, 0x55, 0x00, 0x00 }, PingAck }),
        { 7, 6, 5, 4, 0 }, true },
    { "a host-to-device code from the device is dropped",
        Concat({ MessageHeader(MSG_KEY_UP), PingAck }), { 7, 6, 5, 4, 0 }, true },
    // Outside an upload the device never says its memory is full: a false header, dropped.
    { "header-only messages back to back", Concat({ PingAck, MessageHeader(MSG_MEMORY_FULL) }),
        { 4, 0 }, true, TRANSFER_WAITING, false },
    { "a device ping with no port open is taken without an answer", MessageHeader(MSG_PING),
        { 0 } },
    { "MSG_COMPLETE with L = 4 consumes 8 bytes",
        Concat({ MessageHeader(MSG_COMPLETE, 4), { 1, 2, 3, 4 }, { 0x00 } }), { 1 }, false,
        TRANSFER_DONE },
    { "MSG_COMPLETE consumes its whole payload, a header inside it included",
        Concat({ MessageHeader(MSG_COMPLETE, 6), PingAck, { 0, 0 } }), { 0 }, false,
        TRANSFER_DONE },
    { "MSG_DISCARD with L = 3 consumes 7 bytes and sets no flag",
        Concat({ MessageHeader(MSG_DISCARD, 3), { 0xF8, 0x91, 0x00 } }), { 0 } },
    { "MSG_DISCARD payload is not parsed",
        Concat({ MessageHeader(MSG_DISCARD, 4), PingAck, PingAck }), { 4, 0 }, true },
    { "MSG_DISCARD with L = 0 is the header alone",
        Concat({ MessageHeader(MSG_DISCARD, 0), PingAck }), { 4, 0 }, true },
    { "the catalogue example: 3 pictures in 26 payload bytes", Catalogue(3, 3), { 0 }, false,
        TRANSFER_DONE, false, 3 },
    { "a catalogue announcing more pictures than it carries stores what it carries",
        Catalogue(5, 2), { 0 }, false, TRANSFER_DONE, false, 2 },
    { "a catalogue of more than 64 entries keeps 64 and drops the rest of the payload",
        Concat({ Catalogue(70, 70), PingAck }), { 4, 0 }, true, TRANSFER_DONE, false, 64 },
    { "a picture of no bytes", PictureMessage(0x12000005, {}), { 0 }, false, TRANSFER_DONE },
    { "a picture whose N exceeds L - 8 is dropped with its L bytes",
        Concat({ PictureFrame(10, 7, 5, { 1, 2 }), PingAck }), { 4, 0 }, true, TRANSFER_FAILED },
    { "a picture whose N is far beyond any buffer is dropped",
        Concat({ PictureFrame(8, 7, 0xFFFFFFFF, {}), PingAck }), { 4, 0 }, true, TRANSFER_FAILED },
    { "a picture with L below the sub-header is dropped with its L bytes",
        Concat({ MessageHeader(MSG_PICTURE, 5), { 0xF8, 0x91, 0x00, 0x00, 0x00 } }), { 0 }, false,
        TRANSFER_FAILED },
    { "a picture whose N is below L - 8 discards the rest unparsed",
        Concat({ PictureFrame(14, 7, 2, Concat({ { 0xAA, 0xBB }, PingAck })) }), { 0 }, false,
        TRANSFER_DONE },
};

TEST_F(ParserTest, CannedBytes)
{
    for (const PARSE_CASE& parseCase : ParseCases) {
        SCOPED_TRACE(parseCase.Name);
        FreshParser();
        Feed(parseCase.Input);
        std::vector<std::uint32_t> counts;
        // Bounded, so a parser that never consumes cannot hang the test.
        for (std::size_t step = 0; step <= parseCase.Input.size() && parser->ParseOne(); ++step)
            counts.push_back(Count(Link().RecvBuffer));
        EXPECT_EQ(counts, parseCase.CountAfterEachStep);
        EXPECT_EQ(Link().PingAcknowledged.load(), parseCase.PingAcknowledged);
        EXPECT_EQ(int(Link().TransferResult.load()), int(parseCase.TransferResult));
        EXPECT_EQ(Link().DeviceMemoryFull.load(), parseCase.DeviceMemoryFull);
        EXPECT_EQ(Link().CatalogueCount.load(), parseCase.CatalogueCount);
    }
}

TEST_F(ParserTest, CatalogueEntriesAreStoredInOrder)
{
    Feed(Concat({ Catalogue(70, 70), PingAck }));
    ASSERT_TRUE(parser->ParseOne());
    ASSERT_EQ(Link().CatalogueCount.load(), CATALOGUE_MAX_ENTRIES);
    std::lock_guard guard(Link().CatalogueLock);
    for (std::uint32_t i = 0; i < CATALOGUE_MAX_ENTRIES; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const CATALOGUE_ENTRY expected = ReadCatalogueEntry(CatalogueEntryBytes(i));
        EXPECT_EQ(Link().CatalogueEntries[i].Tag, expected.Tag);
        EXPECT_EQ(Link().CatalogueEntries[i].Size, expected.Size);
    }
}

// The first ParseOne skips the header and waits for the payload; the last entry byte comes from
// another thread once the wait has begun.
TEST_F(ParserTest, CatalogueWaitsForItsLastByte)
{
    const Bytes frame = Catalogue(3, 3);
    Feed(Bytes(frame.begin(), frame.end() - 1));
    std::thread device([this, &frame] {
        // Header gone: the parser is in (or on its way into) the wait for 26 payload bytes.
        if (WaitUntil([this, &frame] { return Count(Link().RecvBuffer) == frame.size() - 5; }))
            PushToRecvBuffer(Bytes { frame.back() });
    });
    const bool consumed = parser->ParseOne();
    device.join();
    ASSERT_TRUE(consumed);
    EXPECT_EQ(Count(Link().RecvBuffer), 0u);
    EXPECT_EQ(int(Link().TransferResult.load()), TRANSFER_DONE);
    ASSERT_EQ(Link().CatalogueCount.load(), 3);
    std::lock_guard guard(Link().CatalogueLock);
    EXPECT_EQ(Link().CatalogueEntries[2].Size, ReadCatalogueEntry(CatalogueEntryBytes(2)).Size);
}

// The largest catalogue the param allows streams in behind its header in pieces, each pushed once
// the parser has taken the header and waits.
TEST_F(ParserTest, LargestCatalogueStreamsInWhileTheParserWaits)
{
    const std::uint16_t entries = (0xFFFF - 1) / CATALOGUE_ENTRY_SIZE;
    const Bytes frame = Concat({ Catalogue(entries, entries), PingAck });
    Feed(Bytes(frame.begin(), frame.begin() + FRAME_HEADER_SIZE));
    std::thread device([this, &frame] {
        if (!WaitUntil([this] { return Count(Link().RecvBuffer) == 0; }))
            return;
        for (std::size_t at = FRAME_HEADER_SIZE; at < frame.size(); at += 1000) {
            const std::size_t end = std::min(frame.size(), at + 1000);
            PushToRecvBuffer(Bytes(frame.begin() + at, frame.begin() + end));
        }
    });
    const bool consumed = parser->ParseOne();
    device.join();
    ASSERT_TRUE(consumed);
    EXPECT_EQ(int(Link().TransferResult.load()), TRANSFER_DONE);
    EXPECT_EQ(Link().CatalogueCount.load(), CATALOGUE_MAX_ENTRIES);
    // Exactly the payload was taken: what follows it parses as a message of its own.
    WaitUntil([this] { return Count(Link().RecvBuffer) >= FRAME_HEADER_SIZE; });
    EXPECT_EQ(Count(Link().RecvBuffer), FRAME_HEADER_SIZE);
    ASSERT_TRUE(parser->ParseOne());
    EXPECT_TRUE(Link().PingAcknowledged.load());
}

TEST_F(ParserTest, PictureBytesAreKept)
{
    Feed(PictureFrame(14, 0x2A00002A, 2, { 0xAA, 0xBB, 0xF8, 0x91, 0x00, 0x00 }));
    ASSERT_TRUE(parser->ParseOne());
    EXPECT_EQ(parser->PictureTag, 0x2A00002Au);
    ASSERT_EQ(parser->PictureSize, 2u);
    EXPECT_EQ(parser->PictureData[0], 0xAA);
    EXPECT_EQ(parser->PictureData[1], 0xBB);
}

// Where a picture goes depends on ShowFrames, StoreFrames and StoreNextFrame; the order is display,
// PictureList, SnapshotList, and TransferResult turns 1 only after all of them.
TEST_F(ParserTest, PictureRouting)
{
    struct ROUTE_CASE {
        bool Show, Store, StoreNext;
        std::vector<std::string> Expected;
    };
    const ROUTE_CASE cases[] = {
        { false, false, false, {} },
        { true, false, false, { "show" } },
        { false, true, false, { "list" } },
        { false, false, true, { "snapshot" } },
        { true, true, false, { "show", "list" } },
        { true, true, true, { "show", "list", "snapshot" } },
    };
    const Bytes jpeg { 0xFF, 0xD8, 0x01, 0x02, 0xFF, 0xD9 };
    const std::uint32_t tag = MakePictureTag(42, 0x23);
    for (const ROUTE_CASE& route : cases) {
        SCOPED_TRACE(testing::Message() << "show " << route.Show << ", store " << route.Store
                                        << ", store next " << route.StoreNext);
        FreshParser();
        sink.Calls.clear();
        Link().ShowFrames = route.Show;
        Link().StoreFrames = route.Store;
        Link().StoreNextFrame = route.StoreNext;
        Link().SnapshotNumber = 9;
        Link().TransferResult = TRANSFER_WAITING;
        Feed(PictureMessage(tag, jpeg));
        ASSERT_TRUE(parser->ParseOne());
        std::vector<std::string> where;
        for (const SINK_CALL& call : sink.Calls) {
            where.push_back(call.Where);
            EXPECT_EQ(call.Key, call.Where == "snapshot" ? 9u : tag);
            // A snapshot keeps the zoom it was taken with.
            EXPECT_EQ(call.Tag, tag);
            EXPECT_EQ(call.Jpeg, jpeg);
            EXPECT_EQ(int(call.TransferResultSeen), TRANSFER_WAITING);
        }
        EXPECT_EQ(where, route.Expected);
        EXPECT_EQ(int(Link().TransferResult.load()), TRANSFER_DONE);
        EXPECT_FALSE(Link().StoreNextFrame.load());
        EXPECT_EQ(Link().ShowFrames.load(), route.Show);
        EXPECT_EQ(Link().StoreFrames.load(), route.Store);
        EXPECT_EQ(parser->PictureTag, tag);
        EXPECT_EQ(
            Bytes(parser->PictureData.begin(), parser->PictureData.begin() + parser->PictureSize),
            jpeg);
    }
}

TEST_F(ParserTest, StoreNextFrameTakesExactlyOnePicture)
{
    Link().StoreNextFrame = true;
    Link().SnapshotNumber = 3;
    Feed(Concat(
        { PictureMessage(1, { 0x11 }), PictureMessage(2, { 0x22 }), PictureMessage(3, { 0x33 }) }));
    while (parser->ParseOne()) { }
    ASSERT_EQ(sink.Calls.size(), 1u);
    EXPECT_EQ(sink.Calls[0].Where, "snapshot");
    EXPECT_EQ(sink.Calls[0].Key, 3u);
    EXPECT_EQ(sink.Calls[0].Jpeg, Bytes { 0x11 });
}

TEST_F(ParserTest, PictureTheSinkRejectsIsDroppedAndParsingGoesOn)
{
    Link().ShowFrames = true;
    Link().StoreFrames = true;
    sink.ThrowOnShow = 1;
    Feed(Concat({ PictureMessage(1, { 0x11 }), PictureMessage(2, { 0x22 }) }));

    ASSERT_TRUE(parser->ParseOne());
    EXPECT_EQ(int(Link().TransferResult.load()), TRANSFER_FAILED);
    ASSERT_EQ(sink.Calls.size(), 1u); // shown (and thrown), never listed

    Link().TransferResult = TRANSFER_WAITING;
    ASSERT_TRUE(parser->ParseOne());
    EXPECT_EQ(int(Link().TransferResult.load()), TRANSFER_DONE);
    ASSERT_EQ(sink.Calls.size(), 3u);
    EXPECT_EQ(sink.Calls[2].Where, "list");
    EXPECT_EQ(sink.Calls[2].Key, 2u);
    EXPECT_EQ(Count(Link().RecvBuffer), 0u);
}

// During an upload the device's memory-full shows an error box; at any other time it can only be
// a false header in a frame joined in the middle (as when Connect meets a streaming microscope),
// and is dropped: no box, and the next upload is not refused for it.
TEST_F(ParserTest, MemoryFullShowsAnErrorBoxOnlyDuringAnUpload)
{
    for (const bool uploading : { true, false }) {
        SCOPED_TRACE(uploading ? "uploading" : "not uploading");
        FreshParser();
        Link().UploadUnderWay = uploading;
        Feed(MessageHeader(MSG_MEMORY_FULL));
        ASSERT_TRUE(parser->ParseOne());
        EXPECT_EQ(Link().DeviceMemoryFull.load(), uploading);
        // An error box: MB_OK | MB_ICONERROR | MB_TOPMOST.
        EXPECT_EQ(bridge.Calls(),
            uploading ? (std::vector<std::string> { "Box Digital Microscope 0x40010 Memory full" })
                      : std::vector<std::string> {});
        bridge.ForgetCalls();
    }
}

// A payload that stops arriving empties the ring and fails the transfer, whatever the message.
TEST_F(ParserTest, StalledPayloadEmptiesTheRing)
{
    struct STALL_CASE {
        const char* Name;
        Bytes Partial;
    };
    const STALL_CASE cases[] = {
        { "picture", Concat({ MessageHeader(MSG_PICTURE, 40), U32(1), U32(32), { 1, 2, 3 } }) },
        { "catalogue", Concat({ MessageHeader(MSG_CATALOGUE, 25), U16(3), { 1, 2, 3 } }) },
        { "complete", Concat({ MessageHeader(MSG_COMPLETE, 4), { 1, 2 } }) },
        { "discard", Concat({ MessageHeader(MSG_DISCARD, 9), { 1 } }) },
    };
    for (const STALL_CASE& stall : cases) {
        SCOPED_TRACE(stall.Name);
        FreshParser();
        parser->SetStallLimit(3, std::chrono::milliseconds(5));
        Feed(stall.Partial);
        ASSERT_TRUE(parser->ParseOne());
        EXPECT_EQ(Count(Link().RecvBuffer), 0u);
        EXPECT_EQ(int(Link().TransferResult.load()), TRANSFER_FAILED);
        // The next message parses as usual.
        Feed(PingAck);
        ASSERT_TRUE(parser->ParseOne());
        EXPECT_TRUE(Link().PingAcknowledged.load());
    }
}

class ParserOnPortTest : public TPtyDeviceTest { };

TEST_F(ParserOnPortTest, DevicePingIsAnswered)
{
    TDataProcThread parser(Link(), Port());
    ASSERT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
    ASSERT_TRUE(PushToRecvBuffer(MessageHeader(MSG_PING)));
    ASSERT_TRUE(parser.ParseOne());
    EXPECT_EQ(Count(Link().RecvBuffer), 0u);
    EXPECT_EQ(DeviceRead(4), (Bytes { 0xF8, 0x91, 0x00, 0x00 }));
    EXPECT_TRUE(DeviceReadAll().empty());
}

} // namespace
