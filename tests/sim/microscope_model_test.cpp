// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual microscope's device model on canned host bytes: no pty, no threads, a fake clock.
#include "microscope_model.h"

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <unistd.h>

#include "pictures/jpeg_codec.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Builds a host frame: the header from FrameHeader(code, param), then, only when an argument is
// given, four more bytes holding it little-endian at offset 4. The param is passed separately and
// is not checked against the argument, so Frame(MSG_GET_PICTURE, 5, x) yields a header announcing
// five bytes followed by only four.
Bytes Frame(std::uint8_t code, std::uint16_t param = 0, std::optional<std::uint32_t> argument = {})
{
    const FrameHeaderBytes header = FrameHeader(code, param);
    Bytes bytes(header.begin(), header.end());
    if (argument) {
        bytes.resize(8);
        WriteU32LE(std::span(bytes).subspan(4), *argument);
    }
    return bytes;
}

// Concatenates the parts in the order given, so several frames, or a frame followed by raw upload
// bytes, reach the model in one Feed call.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A device frame as the host would take it: the catalogue's payload is one byte longer than
// its param; header-only messages carry nothing.
struct DEVICE_FRAME {
    // Byte 1 of the header, as SplitFrames reads it.
    std::uint8_t Code = 0;
    // The little-endian word at bytes 2 and 3 of the header; PayloadLength turns it into the
    // number of bytes that follow.
    std::uint16_t Param = 0;
    // Only the bytes after the header; for a picture this still includes the subheader in front of
    // the JPEG.
    Bytes Payload;
};

// Number of bytes following a device header of this code. Example: a catalogue of three pictures
// has param 0x19 = 25 = 8 * 3 + 1, so 26 bytes follow: a two-byte count plus three eight-byte
// entries. Codes not listed, such as the ping answer, count as header-only.
std::size_t PayloadLength(std::uint8_t code, std::uint16_t param)
{
    switch (code) {
    case MSG_CATALOGUE:
        return std::size_t(param) + 1;
    case MSG_PICTURE:
    case MSG_COMPLETE:
    case MSG_DISCARD:
        return param;
    default:
        return 0;
    }
}

// Splits well-formed device output into frames; fails the test on anything else.
std::vector<DEVICE_FRAME> SplitFrames(const Bytes& output)
{
    // On malformed output, ADD_FAILURE marks the test failed but lets it continue, and the frames
    // parsed up to that point are still returned.
    std::vector<DEVICE_FRAME> frames;
    std::size_t pos = 0;
    while (pos < output.size()) {
        // Checked before reading code and param, so a tail shorter than FRAME_HEADER_SIZE is
        // reported and never read past the end.
        if (output.size() - pos < FRAME_HEADER_SIZE || output[pos] != FRAME_SYNC) {
            ADD_FAILURE() << "no frame header at byte " << pos;
            break;
        }
        DEVICE_FRAME frame { output[pos + 1], ReadU16LE(std::span(output).subspan(pos + 2)), {} };
        const std::size_t length = PayloadLength(frame.Code, frame.Param);
        pos += FRAME_HEADER_SIZE;
        // The subtraction cannot wrap because pos has already passed a complete header, so pos <=
        // output.size().
        if (output.size() - pos < length) {
            ADD_FAILURE() << "frame payload cut short";
            break;
        }
        frame.Payload.assign(output.begin() + pos, output.begin() + pos + length);
        pos += length;
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Three small stored pictures whose bytes are easy to recognise.
std::vector<STORED_PICTURE> ThreePictures()
{
    // In each tag the top byte is the zoom code and the low part is the picture number, as
    // ZoomCode and PictureNumber read them in the tests below: numbers 1 to 3 with zoom codes
    // 0x00, 0x0A and 0x20.
    std::vector<STORED_PICTURE> pictures;
    const std::uint32_t tags[] = { 0x00000001, 0x0A000002, 0x20000003 };
    for (int i = 0; i < 3; ++i) {
        // Sizes 10, 20 and 30 bytes. Byte b of picture i is 0x10 * (i + 1) + b, so the second
        // picture runs 0x20..0x33. These are recognisable bytes, not decodable JPEGs.
        Bytes jpeg(10 * (i + 1));
        for (std::size_t b = 0; b < jpeg.size(); ++b)
            jpeg[b] = std::uint8_t(0x10 * (i + 1) + b);
        pictures.push_back({ tags[i], jpeg });
    }
    return pictures;
}

MICROSCOPE_SETTINGS QuietSettings()
{
    MICROSCOPE_SETTINGS settings;
    // A zero ping interval keeps device pings out of the answers that most tests compare byte for
    // byte; the ping tests set 7 s themselves.
    settings.PingEvery = SimClock::duration::zero();
    settings.FrameRate = 0;
    return settings;
}

class MicroscopeModel : public testing::Test {
protected:
    // Every test on this fixture starts with the three pictures above already stored.
    explicit MicroscopeModel(MICROSCOPE_SETTINGS settings = QuietSettings())
        : model(settings)
    {
        model.SetPictures(ThreePictures());
    }

    // Feeds host bytes and returns everything the device queued in answer.
    Bytes Send(const Bytes& bytes)
    {
        // Each Feed is stamped with the fixture clock, which Send never moves. SIZE_MAX takes the
        // whole queue, so nothing is left over for the next call.
        model.Feed(bytes, now);
        return model.TakeOutput(SIZE_MAX);
    }
    Bytes TickAndTake(SimClock::duration later)
    {
        // Moves the fake clock forward before the tick, so time-driven output (live frames, pings)
        // is produced for the new time.
        now += later;
        model.Tick(now);
        return model.TakeOutput(SIZE_MAX);
    }
    std::uint16_t CatalogueCount()
    {
        // Sends a catalogue request and reads the two-byte count at the start of its payload. If
        // no frame comes back, it fails the expectation and returns 0.
        const auto frames = SplitFrames(Send(Frame(MSG_GET_CATALOGUE)));
        EXPECT_EQ(frames.size(), 1u);
        return frames.empty() ? 0 : ReadU16LE(frames[0].Payload);
    }

    TMicroscopeModel model;
    // The clock starts one hour past the SimClock epoch, and tests move it only forward.
    SimClock::time_point now = SimClock::time_point {} + 1h;
};

TEST_F(MicroscopeModel, PingIsAnsweredWithTheBareFourByteAck)
{
    // The answer is a bare header: sync, code, zero param and no payload.
    EXPECT_EQ(Send(Frame(MSG_PING)), (Bytes { 0xF8, 0x91, 0x00, 0x00 }));
    // Received records each host frame the parser accepted, in order.
    ASSERT_EQ(model.Received().size(), 1u);
    EXPECT_EQ(model.Received()[0].Code, MSG_PING);
}

TEST_F(MicroscopeModel, CatalogueListsEveryPictureWithItsSize)
{
    const Bytes expected = {
        0xF8, 0x82, 0x19, 0x00, // L = 8 * 3 + 1
        0x03, 0x00, // count
        0x01, 0x00, 0x00, 0x00, 10, 0, 0, 0, // tag, size
        0x02, 0x00, 0x00, 0x0A, 20, 0, 0, 0, //
        0x03, 0x00, 0x00, 0x20, 30, 0, 0, 0, //
    };
    // The payload is param + 1 = 26 bytes: the count word, then tag and size for each picture in
    // stored order, all little-endian. Tag 0x0A000002 therefore appears as 02 00 00 0A.
    EXPECT_EQ(Send(Frame(MSG_GET_CATALOGUE)), expected);
}

TEST_F(MicroscopeModel, PictureRequestSendsThatPictureWithItsFullTag)
{
    // The request carries only the number 2, yet the answer carries the full stored tag
    // 0x0A000002. L = 28 is the 8-byte subheader (tag, length 20) plus the 20 JPEG bytes.
    const Bytes answer = Send(Frame(MSG_GET_PICTURE, 4, 2));
    Bytes expected = { 0xF8, 0x83, 28, 0x00, 0x02, 0x00, 0x00, 0x0A, 20, 0, 0, 0 };
    const Bytes jpeg = ThreePictures()[1].Jpeg;
    expected.insert(expected.end(), jpeg.begin(), jpeg.end());
    EXPECT_EQ(answer, expected);

    // No picture has number 9, so the request is dropped without any answer frame.
    EXPECT_TRUE(Send(Frame(MSG_GET_PICTURE, 4, 9)).empty()) << "unknown number: no answer";
}

TEST_F(MicroscopeModel, DeleteOneThenAll)
{
    // The host sends the delete three times; a tag with another zoom code names nothing.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Send(Frame(MSG_DELETE_PICTURE, 4, 0x0A000002)).empty());
    // Picture 3 is stored with zoom code 0x20, so tag 0x00000003 matches nothing and picture 3
    // stays.
    Send(Frame(MSG_DELETE_PICTURE, 4, 0x00000003));
    const auto pictures = model.Pictures();
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].Tag, 0x00000001u);
    EXPECT_EQ(pictures[1].Tag, 0x20000003u);
    EXPECT_EQ(CatalogueCount(), 2);
    // Picture 2 has been deleted, so asking for its number now gets no answer.
    EXPECT_TRUE(Send(Frame(MSG_GET_PICTURE, 4, 2)).empty());

    EXPECT_TRUE(Send(Frame(MSG_DELETE_ALL)).empty());
    // After delete-all the catalogue is just a zero count: param 1, two payload bytes.
    EXPECT_EQ(Send(Frame(MSG_GET_CATALOGUE)), (Bytes { 0xF8, 0x82, 0x01, 0x00, 0x00, 0x00 }));
}

TEST_F(MicroscopeModel, UploadIsReassembledFromPiecesAndStored)
{
    // Because i * 13 wraps through every byte value, the data holds sync bytes (0xF8) that the
    // model must treat as upload data rather than frame starts.
    Bytes upload(1000);
    for (std::size_t i = 0; i < upload.size(); ++i)
        upload[i] = std::uint8_t(i * 13);
    upload[0] = 0xFF;
    upload[1] = 0xD8;
    // The lock key switches the zoom code to 0x20, and the stored upload takes that code into its
    // tag.
    Send(Frame(MSG_KEY_LOCK)); // zoom code 0x20
    // The announcement carries the length in its param and gets no answer; the next 1000 bytes are
    // raw data, not frames.
    EXPECT_TRUE(Send(Frame(MSG_PUT_PICTURE, 1000)).empty());
    // Pieces of 32 bytes; the last is 1000 - 992 = 8 bytes. No piece may draw an answer, so no
    // sync byte inside is parsed as a frame.
    for (std::size_t at = 0; at < upload.size(); at += 32) {
        const std::size_t piece = std::min<std::size_t>(32, upload.size() - at);
        EXPECT_TRUE(Send(Bytes(upload.begin() + at, upload.begin() + at + piece)).empty());
    }
    EXPECT_EQ(model.LastUpload(), upload);
    const auto pictures = model.Pictures();
    ASSERT_EQ(pictures.size(), 4u);
    // Number 4 follows the three stored pictures.
    EXPECT_EQ(pictures[3].Tag, 0x20000004u) << "next number, current zoom code";
    EXPECT_EQ(pictures[3].Jpeg, upload);
    // The line is back to frames.
    EXPECT_EQ(Send(Frame(MSG_PING)), (Bytes { 0xF8, 0x91, 0x00, 0x00 }));
}

TEST(MicroscopeModelMemory, FullMemoryAnswersRightAfterTheHeaderAndIgnoresTheData)
{
    // Upload data hides what looks like requests; none of it may be acted on.
    Bytes data = { 0xFF, 0xD8 };
    // 2 + 40 * 8 = 322 bytes; its param below is this length.
    for (int i = 0; i < 40; ++i)
        data.insert(data.end(), { 0xF8, 0x31, 0x00, 0x00, 0xF8, 0x24, 0x00, 0x00 });
    struct Case {
        const char* Name;
        bool HostSendsData;
    } const cases[]
        = { { "host sends the data anyway", true }, { "host holds the data back", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MICROSCOPE_SETTINGS settings = QuietSettings();
        // Three pictures already fill a capacity of 3, so the upload is refused.
        settings.Capacity = 3;
        TMicroscopeModel model(settings);
        model.SetPictures(ThreePictures());
        const auto now = SimClock::time_point {} + 1h;
        model.Feed(Frame(MSG_PUT_PICTURE, std::uint16_t(data.size())), now);
        // The memory-full answer comes at once, before any data arrives.
        EXPECT_EQ(model.TakeOutput(SIZE_MAX), (Bytes { 0xF8, 0xA1, 0x00, 0x00 }));
        // Whether the host then sends all 322 bytes or none, the model must act on none of them,
        // as the checks after this branch require for both cases.
        if (c.HostSendsData)
            for (std::size_t at = 0; at < data.size(); at += 32)
                model.Feed(
                    std::span(data).subspan(at, std::min<std::size_t>(32, data.size() - at)), now);
        EXPECT_TRUE(model.TakeOutput(SIZE_MAX).empty());
        EXPECT_EQ(model.Pictures().size(), 3u);
        // None of the ping-like words inside the data was taken as a ping.
        EXPECT_EQ(model.CountReceived(MSG_PING), 0u);
        // In both cases a real ping that follows is parsed as a frame and answered.
        model.Feed(Frame(MSG_PING), now);
        EXPECT_EQ(model.TakeOutput(SIZE_MAX), (Bytes { 0xF8, 0x91, 0x00, 0x00 }));
        // Room again after a delete.
        model.Feed(Join({ Frame(MSG_DELETE_PICTURE, 4, 0x00000001), Frame(MSG_PUT_PICTURE, 2),
                       Bytes { 0xFF, 0xD8 } }),
            now);
        EXPECT_TRUE(model.TakeOutput(SIZE_MAX).empty());
        EXPECT_EQ(model.Pictures().size(), 3u);
        EXPECT_EQ(model.LastUpload(), (Bytes { 0xFF, 0xD8 }));
    }
}

// A microscope that stores 640 x 480 takes its stills at that size; its live frames stay
// 320 x 240.
TEST(MicroscopeModelPictures, SnapshotsTakeTheStoredPicturesSize)
{
    MICROSCOPE_SETTINGS settings = QuietSettings();
    settings.PictureWidth = 640;
    settings.PictureHeight = 480;
    TMicroscopeModel model(settings);
    const SimClock::time_point now = SimClock::time_point {} + 1h;
    // SNAPSHOT_SIZE_SELECTOR is sent as the param of the snapshot request.
    model.Feed(Frame(MSG_GET_SNAPSHOT, SNAPSHOT_SIZE_SELECTOR), now);
    const auto frames = SplitFrames(model.TakeOutput(SIZE_MAX));
    ASSERT_EQ(frames.size(), 1u);
    // The JPEG starts after the PICTURE_SUBHEADER_SIZE-byte subheader.
    const auto decoded = DecodeJpeg(std::span(frames[0].Payload).subspan(PICTURE_SUBHEADER_SIZE));
    ASSERT_TRUE(decoded.Ok) << decoded.Error;
    EXPECT_EQ(decoded.Picture.Width, 640);
    EXPECT_EQ(decoded.Picture.Height, 480);
}

TEST_F(MicroscopeModel, SnapshotSendsOneLivePictureAndStoresNothing)
{
    const auto frames = SplitFrames(Send(Frame(MSG_GET_SNAPSHOT, SNAPSHOT_SIZE_SELECTOR)));
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].Code, MSG_PICTURE);
    const auto subheader = ReadPictureSubheader(frames[0].Payload);
    // The subheader's length plus the subheader size equals the frame's L, so the two lengths
    // agree.
    EXPECT_EQ(subheader.Length + PICTURE_SUBHEADER_SIZE, frames[0].Param);
    const auto decoded = DecodeJpeg(std::span(frames[0].Payload).subspan(PICTURE_SUBHEADER_SIZE));
    ASSERT_TRUE(decoded.Ok) << decoded.Error;
    // With default settings the snapshot is 320 x 240.
    EXPECT_EQ(decoded.Picture.Width, 320);
    EXPECT_EQ(decoded.Picture.Height, 240);
    // The snapshot is not added to memory.
    EXPECT_EQ(model.Pictures().size(), 3u);
    EXPECT_TRUE(TickAndTake(1s).empty()) << "a snapshot starts no stream";
}

// The zoom code and frame number a live frame carries.
struct LIVE_FRAME {
    // Top byte of the frame's tag.
    std::uint8_t ZoomCode;
    // Low part of the tag; it rises by one for each live frame sent.
    std::uint32_t Number;
};

class MicroscopeStream : public MicroscopeModel {
protected:
    MicroscopeStream()
        : MicroscopeModel([] {
            MICROSCOPE_SETTINGS settings = QuietSettings();
            settings.FrameRate = 10;
            return settings;
        }())
    {
    }

    // Advances the clock by later, ticks, and parses what came out. Returns nullopt when nothing
    // was sent; otherwise expects exactly one picture frame and splits its tag.
    std::optional<LIVE_FRAME> NextLiveFrame(SimClock::duration later = 100ms)
    {
        const auto frames = SplitFrames(TickAndTake(later));
        if (frames.empty())
            return std::nullopt;
        EXPECT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].Code, MSG_PICTURE);
        const std::uint32_t tag = ReadPictureSubheader(frames[0].Payload).Tag;
        return LIVE_FRAME { ZoomCode(tag), PictureNumber(tag) };
    }
};

TEST_F(MicroscopeStream, StartsStopsAndNumbersItsFrames)
{
    EXPECT_FALSE(NextLiveFrame()) << "no stream before the start";
    Send(Frame(MSG_STREAM_START));
    // The first frame comes on the very tick after the start, with no wait.
    const auto first = NextLiveFrame(0ms);
    ASSERT_TRUE(first);
    // A second start while streaming changes nothing: the numbering runs on.
    Send(Frame(MSG_STREAM_START));
    // Half of the 100 ms interval gives no frame; the second half completes it.
    EXPECT_FALSE(NextLiveFrame(50ms)) << "10 frames a second at most";
    const auto second = NextLiveFrame(50ms);
    ASSERT_TRUE(second);
    // The repeated start did not reset the count.
    EXPECT_EQ(second->Number, first->Number + 1);

    // One frame at a time: nothing new while the line still holds the last.
    now += 1s;
    // A tick queues a frame that the test deliberately leaves untaken.
    model.Tick(now);
    const std::size_t queued = model.QueuedOutput();
    EXPECT_GT(queued, 0u);
    // A second later the old frame is still queued, so no new one is added and the queue size is
    // unchanged.
    model.Tick(now + 1s);
    EXPECT_EQ(model.QueuedOutput(), queued);
    // Drains the queue so the stop below is checked against an empty queue.
    model.TakeOutput(SIZE_MAX);

    Send(Frame(MSG_STREAM_STOP));
    EXPECT_FALSE(model.Streaming());
    EXPECT_FALSE(NextLiveFrame(1s));
}

// As the real device: a host that says goodbye during the live view (or goes without a word)
// leaves it streaming; only the stop ends the stream.
TEST_F(MicroscopeStream, OnlyTheStopEndsTheStreamNotTheGoodbye)
{
    // Connect and start in a single Feed.
    Send(Join({ Frame(MSG_CONNECT), Frame(MSG_STREAM_START) }));
    const auto first = NextLiveFrame(0ms);
    ASSERT_TRUE(first);
    Send(Frame(MSG_DISCONNECT));
    // The disconnect clears Connected but not Streaming.
    EXPECT_FALSE(model.Connected());
    EXPECT_TRUE(model.Streaming());
    const auto after = NextLiveFrame(1s);
    ASSERT_TRUE(after);
    // The frame after the disconnect continues the numbering.
    EXPECT_EQ(after->Number, first->Number + 1);
    Send(Frame(MSG_STREAM_STOP));
    EXPECT_FALSE(NextLiveFrame(1s));
}

// loupex-sim --streaming: a microscope that an earlier run left in the live view.
TEST(MicroscopeLeftStreaming, StreamsWithoutAStartUntilTheStop)
{
    MICROSCOPE_SETTINGS settings = QuietSettings();
    // Streaming is already on at construction, so no start frame is needed.
    settings.StreamingAtStart = true;
    TMicroscopeModel model(settings);
    const auto now = SimClock::time_point {} + 1h;
    // The very first tick sends a live frame.
    model.Tick(now);
    const auto frames = SplitFrames(model.TakeOutput(SIZE_MAX));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Code, MSG_PICTURE);
    model.Feed(Frame(MSG_STREAM_STOP), now);
    // After the stop, a tick a second later sends nothing.
    model.Tick(now + 1s);
    EXPECT_TRUE(model.TakeOutput(SIZE_MAX).empty());
}

TEST_F(MicroscopeStream, KeysChangeTheZoomCodeOfTheNextFrame)
{
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Keys;
        std::uint8_t ZoomCode;
    } const cases[] = {
        { "no key", {}, 0x00 },
        { "zoom in three times", { MSG_KEY_ZOOM_IN, MSG_KEY_ZOOM_IN, MSG_KEY_ZOOM_IN }, 0x03 },
        { "zoom out at step 0 stays", { MSG_KEY_ZOOM_OUT }, 0x00 },
        { "in, in, out", { MSG_KEY_ZOOM_IN, MSG_KEY_ZOOM_IN, MSG_KEY_ZOOM_OUT }, 0x01 },
        { "lock switches to mode 2", { MSG_KEY_LOCK }, 0x20 },
        { "lock twice is mode 0", { MSG_KEY_LOCK, MSG_KEY_LOCK }, 0x00 },
        { "lock keeps the step", { MSG_KEY_ZOOM_IN, MSG_KEY_ZOOM_IN, MSG_KEY_LOCK }, 0x22 },
        { "panning keeps the zoom", { MSG_KEY_ZOOM_IN, MSG_KEY_UP, MSG_KEY_LEFT, MSG_KEY_CENTRAL },
            0x01 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh model for each case, so zoom state from one case does not carry into the next.
        // The key frames go in after the start, and a single tick then reports the zoom code in
        // the frame's tag; ZoomCode() must agree with it.
        TMicroscopeModel fresh(QuietSettings());
        fresh.Feed(Frame(MSG_STREAM_START), now);
        for (std::uint8_t key : c.Keys)
            fresh.Feed(Frame(key), now);
        fresh.Tick(now);
        const auto frames = SplitFrames(fresh.TakeOutput(SIZE_MAX));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(ZoomCode(ReadPictureSubheader(frames[0].Payload).Tag), c.ZoomCode);
        EXPECT_EQ(fresh.ZoomCode(), c.ZoomCode);
    }

    // Clamped at step 15, and the view follows: each zoom step changes the picture.
    Send(Frame(MSG_STREAM_START));
    Bytes lastPicture;
    for (int i = 0; i < 20; ++i) {
        Send(Frame(MSG_KEY_ZOOM_IN));
        // A full second per loop passes the 100 ms frame interval, so each tick yields exactly one
        // frame.
        now += 1s;
        model.Tick(now);
        const auto frames = SplitFrames(model.TakeOutput(SIZE_MAX));
        ASSERT_EQ(frames.size(), 1u);
        const std::uint8_t expected = std::uint8_t(std::min(i + 1, 15));
        EXPECT_EQ(ZoomCode(ReadPictureSubheader(frames[0].Payload).Tag), expected);
    }
}

TEST_F(MicroscopeStream, PanKeysMoveTheSlideAndCentralRecentres)
{
    // One key press moves the slide a quarter of the field width at zoom code 0x00. No stream is
    // started: panning works without one.
    const double quarter = FieldWidthMm(0x00) / 4;
    Send(Join({ Frame(MSG_KEY_RIGHT), Frame(MSG_KEY_RIGHT), Frame(MSG_KEY_UP) }));
    EXPECT_DOUBLE_EQ(model.PanX(), 2 * quarter);
    // Up makes PanY negative.
    EXPECT_DOUBLE_EQ(model.PanY(), -quarter);
    Send(Join({ Frame(MSG_KEY_LEFT), Frame(MSG_KEY_DOWN), Frame(MSG_KEY_DOWN) }));
    EXPECT_DOUBLE_EQ(model.PanX(), quarter);
    // Left once and down twice: 2q - q = q across, -q + 2q = q down.
    EXPECT_DOUBLE_EQ(model.PanY(), quarter);
    Send(Frame(MSG_KEY_CENTRAL));
    // The central key sets both pans to exactly zero, not just close to it.
    EXPECT_EQ(model.PanX(), 0);
    EXPECT_EQ(model.PanY(), 0);
}

TEST(MicroscopeModelParsing, HostBytesSplitAnywhereParseTheSame)
{
    // FF D8 then 38 bytes of 0xF8, the sync value, so a parser that looked for frames inside the
    // upload would go wrong here.
    Bytes upload = { 0xFF, 0xD8 };
    upload.resize(40, 0xF8);
    // Nine frames in all (CONNECT, PING, GET_CATALOGUE, GET_PICTURE, KEY_ZOOM_IN, PUT_PICTURE,
    // DELETE_PICTURE, GET_CATALOGUE, PING), plus the 40 upload bytes, which are not frames.
    const Bytes script = Join({ Frame(MSG_CONNECT), Frame(MSG_PING), Frame(MSG_GET_CATALOGUE),
        Frame(MSG_GET_PICTURE, 4, 2), Frame(MSG_KEY_ZOOM_IN), Frame(MSG_PUT_PICTURE, 40), upload,
        Frame(MSG_DELETE_PICTURE, 4, 0x00000001), Frame(MSG_GET_CATALOGUE), Frame(MSG_PING) });
    const auto now = SimClock::time_point {} + 1h;
    // Runs the script on a fresh model, fed in pieces that end at each cut, with one last piece
    // for the rest. Cuts must be ascending. Returns the number of frames the model recorded and
    // puts the whole output in output.
    auto run = [&](const std::vector<std::size_t>& cuts, Bytes& output) {
        TMicroscopeModel model(QuietSettings());
        model.SetPictures(ThreePictures());
        std::size_t from = 0;
        for (std::size_t cut : cuts) {
            model.Feed(std::span(script).subspan(from, cut - from), now);
            from = cut;
        }
        model.Feed(std::span(script).subspan(from), now);
        output = model.TakeOutput(SIZE_MAX);
        return model.Received().size();
    };
    Bytes whole;
    ASSERT_EQ(run({}, whole), 9u);
    // Includes cut 0 and cut script.size(), so an empty Feed at either end must also change
    // nothing.
    for (std::size_t cut = 0; cut <= script.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "split at " << cut);
        Bytes output;
        EXPECT_EQ(run({ cut }, output), 9u);
        EXPECT_EQ(output, whole);
    }
    std::vector<std::size_t> everyByte;
    // Cuts at every byte: each Feed carries exactly one byte.
    for (std::size_t cut = 1; cut < script.size(); ++cut)
        everyByte.push_back(cut);
    Bytes output;
    EXPECT_EQ(run(everyByte, output), 9u);
    EXPECT_EQ(output, whole);
}

TEST_F(MicroscopeModel, BytesItDoesNotUnderstandAreDroppedOneAtATime)
{
    struct Case {
        const char* Name;
        Bytes Junk;
    } const cases[] = {
        { "stray sync and an unknown code", { 0x00, 0xF8, 0x55, 0x00, 0x00 } },
        { "a device-to-host code", Frame(MSG_PICTURE, 3) },
        { "a picture request of the wrong length", Frame(MSG_GET_PICTURE, 5, 0x0A000002) },
        { "sync sync", { 0xF8, 0xF8 } },
    };
    // The cases share the fixture's model, so the count is taken before each one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::size_t before = model.Received().size();
        // Junk and ping go in one Feed, with the ping right after the junk. If the model dropped
        // more than the junk, it would swallow the ping's sync and this single ping answer would
        // be missing.
        EXPECT_EQ(Send(Join({ c.Junk, Frame(MSG_PING) })), (Bytes { 0xF8, 0x91, 0x00, 0x00 }));
        // Exactly one new frame, the ping; none of the junk was recorded.
        ASSERT_EQ(model.Received().size(), before + 1);
        EXPECT_EQ(model.Received().back().Code, MSG_PING);
    }
}

TEST(MicroscopeModelPing, DevicePingsWhileConnectedAndCountsTheAnswers)
{
    MICROSCOPE_SETTINGS settings = QuietSettings();
    settings.PingEvery = 7s;
    TMicroscopeModel model(settings);
    auto now = SimClock::time_point {} + 1h;
    // Thirty seconds pass before the connect, yet no ping is sent.
    model.Tick(now + 30s);
    EXPECT_TRUE(model.TakeOutput(SIZE_MAX).empty()) << "no ping before MSG_CONNECT";

    now += 30s;
    model.Feed(Frame(MSG_CONNECT), now);
    EXPECT_TRUE(model.Connected());
    // Six seconds after the connect is under the 7 s interval.
    model.Tick(now + 6s);
    EXPECT_TRUE(model.TakeOutput(SIZE_MAX).empty());
    model.Tick(now + 7s);
    // The device's own ping is a bare header.
    EXPECT_EQ(model.TakeOutput(SIZE_MAX), (Bytes { 0xF8, 0x31, 0x00, 0x00 }));
    // The ack answers the ping at +7 s; the ping at +14 s is left unanswered.
    model.Feed(Frame(MSG_PING_ACK), now + 7s);
    model.Tick(now + 14s);
    EXPECT_EQ(model.TakeOutput(SIZE_MAX), (Bytes { 0xF8, 0x31, 0x00, 0x00 }));
    EXPECT_EQ(model.PingsSent(), 2);
    EXPECT_EQ(model.PingsAnswered(), 1);
    // An ack nobody asked for is not counted.
    model.Feed(Join({ Frame(MSG_PING_ACK), Frame(MSG_PING_ACK) }), now + 15s);
    EXPECT_EQ(model.PingsAnswered(), 2);

    model.Feed(Frame(MSG_DISCONNECT), now + 15s);
    model.Tick(now + 60s);
    EXPECT_TRUE(model.TakeOutput(SIZE_MAX).empty()) << "no ping after MSG_DISCONNECT";
}

// The host would answer a ping between the picture's bytes, so none goes out during an upload.
TEST(MicroscopeModelPing, NoPingWhileAnUploadComesIn)
{
    MICROSCOPE_SETTINGS settings = QuietSettings();
    settings.PingEvery = 7s;
    TMicroscopeModel model(settings);
    const auto now = SimClock::time_point {} + 1h;
    // The upload announces 4 bytes but only 2 arrive, so the model is still waiting for data.
    model.Feed(Join({ Frame(MSG_CONNECT), Frame(MSG_PUT_PICTURE, 4), Bytes { 0xFF, 0xD8 } }), now);
    // 8 s is past the 7 s interval, yet the unfinished upload holds the ping back.
    model.Tick(now + 8s);
    EXPECT_TRUE(model.TakeOutput(SIZE_MAX).empty());
    model.Feed(Bytes { 0xFF, 0xD9 }, now + 8s);
    EXPECT_EQ(model.UploadsStored(), 1u);
    // Once the last two bytes arrive the upload is stored, and the same tick now sends the ping
    // that was held back.
    model.Tick(now + 8s);
    EXPECT_EQ(model.TakeOutput(SIZE_MAX), (Bytes { 0xF8, 0x31, 0x00, 0x00 }));
}

// The device-to-host words the host acts on.
bool IsDeviceHeader(const Bytes& bytes, std::size_t at)
{
    // A header needs both the sync byte and the code after it, so a sync as the last byte does not
    // count.
    if (at + 1 >= bytes.size() || bytes[at] != FRAME_SYNC)
        return false;
    for (std::uint8_t code : { MSG_PING, MSG_CATALOGUE, MSG_PICTURE, MSG_PING_ACK, MSG_MEMORY_FULL,
             MSG_COMPLETE, MSG_DISCARD })
        if (bytes[at + 1] == code)
            return true;
    return false;
}

TEST_F(MicroscopeModel, EachFaultDoesWhatItSays)
{
    // L for this picture is 8 + 30 = 38.
    const Bytes picture3 = ThreePictures()[2].Jpeg; // 30 bytes, tag 0x20000003
    const Bytes getPicture3 = Frame(MSG_GET_PICTURE, 4, 3);
    struct Case {
        const char* Name;
        // Sets the fault on the fresh model before the request is fed.
        std::function<void(TMicroscopeModel&)> Arm;
        Bytes Request;
        // Gets the whole output and the model, for checks on its state.
        std::function<void(const Bytes& output, TMicroscopeModel&)> Check;
    } const cases[] = {
        { "stall: header and part of the payload",
            [](TMicroscopeModel& m) { m.SetFault(TFault::StallPayload, 1); }, getPicture3,
            [&](const Bytes& out, TMicroscopeModel&) {
                // At least the 4-byte header and the 8-byte subheader must arrive.
                ASSERT_GE(out.size(), 12u);
                EXPECT_EQ(ReadU16LE(std::span(out).subspan(2)), 38) << "L announces it all";
                EXPECT_LT(out.size(), 4u + 38u);
                // Output lies strictly between the 12 bytes of headers and the 42 that L
                // announces, and what does arrive is the start of the real JPEG.
                EXPECT_GT(out.size(), 12u) << "some JPEG bytes do come";
                EXPECT_TRUE(std::equal(out.begin() + 12, out.end(), picture3.begin()));
            } },
        { "skip the next answer", [](TMicroscopeModel& m) { m.SetFault(TFault::SkipAnswer, 1); },
            Frame(MSG_PING),
            [](const Bytes& out, TMicroscopeModel&) { EXPECT_TRUE(out.empty()); } },
        { "skip answers to one code only",
            [](TMicroscopeModel& m) {
                // The SkipAnswer fault is set with FaultAlways and limited to picture requests, so
                // the ping in between is still answered.
                m.SetFault(TFault::SkipAnswer, FaultAlways);
                m.SkipAnswersTo(MSG_GET_PICTURE);
            },
            Join({ getPicture3, Frame(MSG_PING), getPicture3 }),
            [](const Bytes& out, TMicroscopeModel& m) {
                EXPECT_EQ(out, (Bytes { 0xF8, 0x91, 0x00, 0x00 }));
                // A FaultAlways fault is never used up.
                EXPECT_EQ(m.FaultLeft(TFault::SkipAnswer), FaultAlways);
            } },
        { "garbage before the frame", [](TMicroscopeModel& m) { m.SetFault(TFault::Garbage, 1); },
            Frame(MSG_PING),
            [](const Bytes& out, TMicroscopeModel&) {
                ASSERT_GT(out.size(), 4u);
                EXPECT_EQ(Bytes(out.end() - 4, out.end()), (Bytes { 0xF8, 0x91, 0x00, 0x00 }));
                // Checks every position before the final 4-byte ack, so no sync-and-device-code
                // pair appears anywhere in the garbage.
                for (std::size_t i = 0; i + 4 < out.size(); ++i)
                    EXPECT_FALSE(IsDeviceHeader(out, i)) << "garbage holds a header at " << i;
            } },
        { "corrupt JPEG with consistent lengths",
            [](TMicroscopeModel& m) { m.SetFault(TFault::CorruptJpeg, 1); }, getPicture3,
            [&](const Bytes& out, TMicroscopeModel&) {
                const auto frames = SplitFrames(out);
                ASSERT_EQ(frames.size(), 1u);
                const auto sub = ReadPictureSubheader(frames[0].Payload);
                EXPECT_EQ(sub.Tag, 0x20000003u);
                EXPECT_EQ(sub.Length, 30u);
                // Frame L, subheader length and the byte count all still describe a 30-byte
                // picture; only the JPEG bytes differ.
                EXPECT_EQ(frames[0].Param, 38);
                const Bytes jpeg(frames[0].Payload.begin() + 8, frames[0].Payload.end());
                EXPECT_NE(jpeg, picture3);
                EXPECT_FALSE(DecodeJpeg(jpeg).Ok);
            } },
        { "N larger than L - 8", [](TMicroscopeModel& m) { m.SetFault(TFault::LengthTooLong, 1); },
            getPicture3,
            [](const Bytes& out, TMicroscopeModel&) {
                const auto frames = SplitFrames(out);
                ASSERT_EQ(frames.size(), 1u);
                EXPECT_EQ(frames[0].Param, 38);
                // L stays 38 while the subheader claims more than 30 bytes.
                EXPECT_GT(ReadPictureSubheader(frames[0].Payload).Length, 30u);
            } },
        { "N smaller than L - 8",
            [](TMicroscopeModel& m) { m.SetFault(TFault::LengthTooShort, 1); }, getPicture3,
            [](const Bytes& out, TMicroscopeModel&) {
                const auto frames = SplitFrames(out);
                ASSERT_EQ(frames.size(), 1u);
                EXPECT_EQ(frames[0].Param, 38);
                EXPECT_EQ(frames[0].Payload.size(), 38u) << "all L bytes still sent";
                EXPECT_LT(ReadPictureSubheader(frames[0].Payload).Length, 30u);
            } },
        { "catalogue of more than 64 entries",
            [](TMicroscopeModel& m) { m.SetFault(TFault::OversizedCatalogue, 1); },
            Frame(MSG_GET_CATALOGUE),
            [](const Bytes& out, TMicroscopeModel&) {
                const auto frames = SplitFrames(out);
                ASSERT_EQ(frames.size(), 1u);
                const std::uint16_t count = ReadU16LE(frames[0].Payload);
                // Past 64 entries, with L and the payload size grown to match the count, and
                // picture 1's tag first.
                EXPECT_GT(count, 64);
                EXPECT_EQ(frames[0].Param, 8 * count + 1);
                EXPECT_EQ(frames[0].Payload.size(), std::size_t(8 * count + 2));
                EXPECT_EQ(ReadU32LE(std::span(frames[0].Payload).subspan(2)), 0x00000001u)
                    << "the real pictures come first";
            } },
        { "catalogue count above the entries it carries",
            [](TMicroscopeModel& m) { m.SetFault(TFault::CatalogueCountTooHigh, 1); },
            Frame(MSG_GET_CATALOGUE),
            [](const Bytes& out, TMicroscopeModel&) {
                const auto frames = SplitFrames(out);
                ASSERT_EQ(frames.size(), 1u);
                EXPECT_GT(ReadU16LE(frames[0].Payload), 3);
                // Only the count is raised. L and the payload cover the three real entries, and
                // the third entry's tag sits at offset 2 + 2 * 8.
                EXPECT_EQ(frames[0].Param, 8 * 3 + 1) << "L counts the three entries sent";
                EXPECT_EQ(frames[0].Payload.size(), 8u * 3 + 2);
                EXPECT_EQ(ReadU32LE(std::span(frames[0].Payload).subspan(2 + 16)), 0x20000003u);
            } },
        { "hang up after two frames", [](TMicroscopeModel& m) { m.HangUpAfterFrames(2); },
            Join({ Frame(MSG_PING), Frame(MSG_PING), Frame(MSG_PING) }),
            [](const Bytes& out, TMicroscopeModel& m) {
                // Three pings but only two answers; after them the model reports the hang-up as
                // due.
                EXPECT_EQ(out, (Bytes { 0xF8, 0x91, 0x00, 0x00, 0xF8, 0x91, 0x00, 0x00 }));
                EXPECT_TRUE(m.HangUpDue());
            } },
        { "hang up on command drops what was queued",
            [](TMicroscopeModel& m) {
                // HangUpNow also drops the discard frame queued before it, and the ping fed
                // afterwards gets no answer.
                m.SendDiscard(10);
                m.HangUpNow();
            },
            Frame(MSG_PING),
            [](const Bytes& out, TMicroscopeModel& m) {
                EXPECT_TRUE(out.empty());
                EXPECT_TRUE(m.HangUpDue());
            } },
        { "discard frame on request", [](TMicroscopeModel& m) { m.SendDiscard(3); }, {},
            [](const Bytes& out, TMicroscopeModel&) {
                // Header F8 FE with L = 3, then the three payload bytes PayloadLength expects.
                ASSERT_EQ(out.size(), 7u);
                EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes { 0xF8, 0xFE, 0x03, 0x00 }));
            } },
        { "complete frame on request", [](TMicroscopeModel& m) { m.SendComplete(); }, {},
            [](const Bytes& out, TMicroscopeModel&) {
                // L = 4 followed by four zero bytes.
                EXPECT_EQ(out, (Bytes { 0xF8, 0xA2, 0x04, 0x00, 0, 0, 0, 0 }));
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TMicroscopeModel fresh(QuietSettings());
        fresh.SetPictures(ThreePictures());
        // Each case uses a fresh model with the three pictures, so no fault carries over to
        // another case.
        c.Arm(fresh);
        fresh.Feed(c.Request, now);
        c.Check(fresh.TakeOutput(SIZE_MAX), fresh);
        // A fault armed for one frame is spent; the next answer is whole again.
        if (!fresh.HangUpDue() && fresh.FaultLeft(TFault::SkipAnswer) != FaultAlways) {
            fresh.Feed(getPicture3, now);
            const auto frames = SplitFrames(fresh.TakeOutput(SIZE_MAX));
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(Bytes(frames[0].Payload.begin() + 8, frames[0].Payload.end()), picture3);
        }
    }
}

TEST_F(MicroscopeStream, StalledLiveFramePausesTheStream)
{
    // The stall hits the first live frame.
    model.SetFault(TFault::StallPayload, 1);
    Send(Frame(MSG_STREAM_START));
    const Bytes stalled = TickAndTake(0ms);
    ASSERT_GT(stalled.size(), 12u);
    // Less than the header plus the L it announces arrived.
    EXPECT_LT(stalled.size(), FRAME_HEADER_SIZE + ReadU16LE(std::span(stalled).subspan(2)));
    // Five more seconds pass with no output at all.
    EXPECT_TRUE(TickAndTake(5s).empty()) << "the host must see the line go quiet";
    // Seven seconds after the stall the stream sends again.
    EXPECT_FALSE(TickAndTake(2s).empty());
}

// The generated pictures of either size: each decodes at its size and fits one frame.
TEST(MicroscopeModelPictures, GeneratedSetLooksLikeAMicroscopesMemory)
{
    for (const auto& [width, height] : { std::pair(320, 240), std::pair(640, 480) }) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const auto pictures = TMicroscopeModel::GeneratedPictures(5, width, height);
        ASSERT_EQ(pictures.size(), 5u);
        bool modes[3] = {};
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(PictureNumber(pictures[i].Tag), i + 1);
            // Zoom code >> 4 is the mode. Anything above 2 shares slot 2, and the check below
            // requires modes 0 and 2.
            modes[std::min(ZoomCode(pictures[i].Tag) >> 4, 2)] = true;
            // Each picture is over 2000 bytes and at most PICTURE_MAX_JPEG, and must decode at the
            // requested size.
            EXPECT_GT(pictures[i].Jpeg.size(), 2000u);
            EXPECT_LE(pictures[i].Jpeg.size(), PICTURE_MAX_JPEG);
            const auto decoded = DecodeJpeg(pictures[i].Jpeg);
            ASSERT_TRUE(decoded.Ok) << decoded.Error;
            EXPECT_EQ(decoded.Picture.Width, width);
            EXPECT_EQ(decoded.Picture.Height, height);
        }
        EXPECT_TRUE(modes[0] && modes[2]) << "both zoom modes";
    }
}

TEST(MicroscopeModelPictures, FolderIsReadInNameOrderAndOversizedFilesLeftOut)
{
    const std::filesystem::path folder
        = testing::TempDir() + "loupex-sim-pictures-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    auto write = [&](const char* name, std::size_t size) {
        std::ofstream out(folder / name, std::ios::binary);
        out << std::string(size, 'x');
    };
    // Written out of name order. a.JPG has an upper-case extension and c.jpeg a four-letter one;
    // notes.txt, huge.jpg and empty.jpg must not become pictures.
    write("b.jpg", 200);
    write("a.JPG", 100);
    write("c.jpeg", 300);
    write("notes.txt", 10);
    write("huge.jpg", 70000);
    write("empty.jpg", 0);

    std::vector<STORED_PICTURE> pictures;
    std::vector<std::string> skipped;
    std::string error;
    ASSERT_TRUE(TMicroscopeModel::LoadPictures(folder.string(), pictures, skipped, error)) << error;
    // Sizes 100, 200 and 300 show the order a, b, c, whatever the order of writing.
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[0].Jpeg.size(), 100u);
    EXPECT_EQ(pictures[1].Jpeg.size(), 200u);
    EXPECT_EQ(pictures[2].Jpeg.size(), 300u);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(PictureNumber(pictures[i].Tag), i + 1);
        const int mode = ZoomCode(pictures[i].Tag) >> 4;
        // The tags are numbered 1 to 3, and each has zoom mode 0 or 2.
        EXPECT_TRUE(mode == 0 || mode == 2);
    }
    // Two entries are reported in skipped.
    EXPECT_EQ(skipped.size(), 2u);
    std::filesystem::remove_all(folder);

    // The folder has just been removed, so loading must fail with an error naming its path.
    EXPECT_FALSE(TMicroscopeModel::LoadPictures(folder.string(), pictures, skipped, error));
    EXPECT_NE(error.find(folder.string()), std::string::npos) << error;
}

} // namespace
