// SPDX-License-Identifier: GPL-3.0-or-later
#include "microscope_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>

#include "frame_stamp.h"
#include "link/framer.h"

namespace {

// Zoom codes handed out to stored pictures in turn: both modes, low to high steps.
constexpr std::array<std::uint8_t, 10> ZoomPattern { 0x00, 0x04, 0x08, 0x0C, 0x0F, 0x20, 0x24, 0x28,
    0x2C, 0x2F };

// Junk the host must drop byte by byte: a stray sync byte, an unknown code, a sync byte followed
// by a host-to-device code (which the host does not act on).
constexpr std::array<std::uint8_t, 10> GarbageBytes { 0x00, 0xF8, 0x55, 0x00, 0x00, 0xF8, 0xF8,
    0x12, 0x7F, 0x3C };

// Under the OversizedCatalogue fault the catalogue is padded with made-up entries until it holds
// this many; with 3 stored pictures, 67 are added, numbered from 0xF00000 upward, each announcing
// 1000 bytes.
constexpr std::size_t OversizedCatalogueEntries = 70;
// Entries the count names beyond those that follow it.
constexpr std::uint16_t MissingCatalogueEntries = 5;
// The catalogue's param (8 * count + 1) is 16-bit.
constexpr std::size_t CatalogueWireLimit = (0xFFFF - 1) / CATALOGUE_ENTRY_SIZE;
// Under the LengthTooLong fault a picture's announced JPEG length exceeds the bytes actually sent
// by this many.
constexpr std::uint32_t LengthTooLongExtra = 100;
// The largest 24-bit value; once the next picture number would pass it, uploads are refused with a
// memory-full answer.
constexpr std::uint32_t HighestPictureNumber = 0xFFFFFF;

// Names used in log lines; any code not listed here gives nullptr.
const char* MessageName(std::uint8_t code)
{
    switch (code) {
    case MSG_CONNECT:
        return "MSG_CONNECT";
    case MSG_DISCONNECT:
        return "MSG_DISCONNECT";
    case MSG_GET_CATALOGUE:
        return "MSG_GET_CATALOGUE";
    case MSG_GET_PICTURE:
        return "MSG_GET_PICTURE";
    case MSG_DELETE_PICTURE:
        return "MSG_DELETE_PICTURE";
    case MSG_DELETE_ALL:
        return "MSG_DELETE_ALL";
    case MSG_PUT_PICTURE:
        return "MSG_PUT_PICTURE";
    case MSG_GET_SNAPSHOT:
        return "MSG_GET_SNAPSHOT";
    case MSG_STREAM_START:
        return "MSG_STREAM_START";
    case MSG_STREAM_STOP:
        return "MSG_STREAM_STOP";
    case MSG_KEY_UP:
        return "MSG_KEY_UP";
    case MSG_KEY_LEFT:
        return "MSG_KEY_LEFT";
    case MSG_KEY_CENTRAL:
        return "MSG_KEY_CENTRAL";
    case MSG_KEY_RIGHT:
        return "MSG_KEY_RIGHT";
    case MSG_KEY_DOWN:
        return "MSG_KEY_DOWN";
    case MSG_KEY_ZOOM_OUT:
        return "MSG_KEY_ZOOM_OUT";
    case MSG_KEY_LOCK:
        return "MSG_KEY_LOCK";
    case MSG_KEY_ZOOM_IN:
        return "MSG_KEY_ZOOM_IN";
    case MSG_PING:
        return "MSG_PING";
    case MSG_PING_ACK:
        return "MSG_PING_ACK";
    case MSG_CATALOGUE:
        return "MSG_CATALOGUE";
    case MSG_PICTURE:
        return "MSG_PICTURE";
    case MSG_MEMORY_FULL:
        return "MSG_MEMORY_FULL";
    case MSG_COMPLETE:
        return "MSG_COMPLETE";
    case MSG_DISCARD:
        return "MSG_DISCARD";
    default:
        return nullptr;
    }
}

// Formats as "0x" and eight upper-case hex digits, e.g. 42 gives 0x0000002A; the 10 characters and
// terminator fit the 16-byte buffer.
std::string Hex32(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Same length as a picture, but starts with no JPEG marker and holds none.
std::vector<std::uint8_t> NotAJpeg(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    // Every value is below 251, so no byte is 0xFF and no JPEG marker can appear anywhere in the
    // result.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251);
    return bytes;
}

// The specimen as a JPEG of the given size. A picture that would not fit one frame at quality is
// encoded at a lower one, as the camera does when its memory runs short.
std::vector<std::uint8_t> SpecimenJpeg(const SPECIMEN_VIEW& view, int quality,
    std::optional<std::uint16_t> stamp = {}, int width = PICTURE_WIDTH,
    int height = PICTURE_HEIGHT)
{
    // The frame number is drawn into the pixels before encoding, so it survives in the JPEG the
    // host decodes.
    RGB_PICTURE picture = RenderSpecimen(view, width, height);
    if (stamp)
        StampFrameNumber(picture, *stamp);
    // Quality drops by 10 per try, e.g. 85, 75, ... 5; if even the lowest does not fit, or the
    // encoder fails, an empty vector is returned.
    for (; quality > 0; quality -= 10) {
        auto encoded = EncodeJpeg(
            picture.Pixels, picture.Width, picture.Height, std::size_t(picture.Width) * 3, quality);
        if (!encoded.Ok)
            break;
        if (encoded.Bytes.size() <= PICTURE_MAX_JPEG)
            return std::move(encoded.Bytes);
    }
    return {};
}

} // namespace

// Short names for the faults; a value outside the enumeration gives "?".
const char* FaultName(TFault fault)
{
    switch (fault) {
    case TFault::StallPayload:
        return "stall";
    case TFault::SkipAnswer:
        return "skip";
    case TFault::Garbage:
        return "garbage";
    case TFault::CorruptJpeg:
        return "corrupt-jpeg";
    case TFault::LengthTooLong:
        return "n-too-long";
    case TFault::LengthTooShort:
        return "n-too-short";
    case TFault::OversizedCatalogue:
        return "big-catalogue";
    case TFault::CatalogueCountTooHigh:
        return "count-too-high";
    }
    return "?";
}

// A log file that cannot be opened is only recorded in logError_; Log then writes nothing because
// the stream is not open.
TMicroscopeModel::TMicroscopeModel(MICROSCOPE_SETTINGS settings)
    : settings_(std::move(settings))
    , logEpoch_(SimClock::now())
{
    streaming_ = settings_.StreamingAtStart;
    if (!settings_.LogPath.empty()) {
        log_.open(settings_.LogPath, std::ios::out | std::ios::trunc);
        if (!log_)
            logError_ = "cannot write the log file " + settings_.LogPath;
    }
}

// Picture i gets zoom ZoomPattern[3i mod 10], so pictures 0 to 4 get 0x00, 0x0C, 0x24, 0x2F and
// 0x08; numbers run 1 to count, each view is offset further along, and all are encoded at quality
// 85.
std::vector<STORED_PICTURE> TMicroscopeModel::GeneratedPictures(int count, int width, int height)
{
    std::vector<STORED_PICTURE> pictures;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t zoom = ZoomPattern[(i * 3) % ZoomPattern.size()];
        const SPECIMEN_VIEW view { 0.7 * i, 0.45 * i - 0.3, zoom, std::uint32_t(1000 + i) };
        pictures.push_back({ MakePictureTag(std::uint32_t(i + 1), zoom),
            SpecimenJpeg(view, 85, std::nullopt, width, height) });
    }
    return pictures;
}

// Returns false only when the folder cannot be listed, and then leaves pictures untouched; files
// that cannot be used are appended to skipped, which is not cleared first.
bool TMicroscopeModel::LoadPictures(const std::string& folder,
    std::vector<STORED_PICTURE>& pictures, std::vector<std::string>& skipped, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code failure;
    std::vector<fs::path> files;
    // The error_code overloads report a listing failure through failure instead of throwing, and
    // the loop stops at the first one.
    for (fs::directory_iterator it(folder, failure), end; !failure && it != end;
         it.increment(failure)) {
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
            [](unsigned char c) { return char(std::tolower(c)); });
        if ((extension == ".jpg" || extension == ".jpeg") && it->is_regular_file())
            files.push_back(it->path());
    }
    if (failure) {
        error = "cannot read the folder " + folder + ": " + failure.message();
        return false;
    }
    // Directory order is unspecified, so sorting by file name keeps numbers and zoom codes the
    // same from run to run.
    std::sort(files.begin(), files.end(),
        [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    pictures.clear();
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> bytes(
            (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that failed to open has failbit set but not eofbit, so it is reported as
        // unreadable.
        if (!in.good() && !in.eof()) {
            skipped.push_back(file.string() + " (unreadable)");
            continue;
        }
        // A picture frame cannot carry an empty JPEG or one larger than PICTURE_MAX_JPEG.
        if (bytes.empty() || bytes.size() > PICTURE_MAX_JPEG) {
            skipped.push_back(file.string() + " (" + std::to_string(bytes.size())
                + " bytes; a picture frame carries 1 to " + std::to_string(PICTURE_MAX_JPEG) + ")");
            continue;
        }
        // Numbers and zoom codes follow the position among kept files, so a skipped file leaves no
        // gap: the third kept file is number 3 with zoom 0x08.
        const std::uint8_t zoom = ZoomPattern[pictures.size() % ZoomPattern.size()];
        pictures.push_back(
            { MakePictureTag(std::uint32_t(pictures.size() + 1), zoom), std::move(bytes) });
    }
    return true;
}

// nextPictureNumber_ becomes one past the highest number among the tags, e.g. numbers 1, 2 and 7
// give 8; an empty list gives 1.
void TMicroscopeModel::SetPictures(std::vector<STORED_PICTURE> pictures)
{
    std::lock_guard guard(lock_);
    pictures_ = std::move(pictures);
    nextPictureNumber_ = 1;
    for (const STORED_PICTURE& picture : pictures_)
        nextPictureNumber_ = std::max(nextPictureNumber_, PictureNumber(picture.Tag) + 1);
    Changed();
}

std::vector<STORED_PICTURE> TMicroscopeModel::Pictures() const
{
    std::lock_guard guard(lock_);
    return pictures_;
}

// The first call to Feed or Tick fixes epoch_, which the live view's drift is timed from; bytes
// that do not yet complete a frame stay in input_ for the next call.
void TMicroscopeModel::Feed(std::span<const std::uint8_t> bytes, SimClock::time_point now)
{
    std::lock_guard guard(lock_);
    if (!started_) {
        epoch_ = now;
        started_ = true;
    }
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    ParseInput(now);
    Changed();
}

// Walks input_ as a small state machine (frames, upload data, skipped upload data) and erases only
// the bytes consumed, so a partial frame waits for more input.
void TMicroscopeModel::ParseInput(SimClock::time_point now)
{
    std::size_t pos = 0;
    while (pos < input_.size()) {
        const std::size_t available = input_.size() - pos;
        if (inputState_ == TInput::Upload) {
            // E.g. 5000 bytes expected, 1200 already held and 4000 available: 3800 are taken and
            // the remaining 200 are parsed as frames.
            const std::size_t take = std::min(uploadExpected_ - upload_.size(), available);
            upload_.insert(upload_.end(), input_.begin() + pos, input_.begin() + pos + take);
            pos += take;
            if (upload_.size() == uploadExpected_) {
                // Bytes after the upload in the same buffer are read as frames on the next pass of
                // the loop.
                StoreUpload();
                inputState_ = TInput::Frames;
            }
            continue;
        }
        if (inputState_ == TInput::SkipUpload) {
            // The host sends no data once it has seen the memory-full answer in time; data it
            // does send is a JPEG (FF D8 ...), while its next request starts with the sync byte.
            if (uploadSkipLeft_ == uploadExpected_ && input_[pos] == FRAME_SYNC) {
                inputState_ = TInput::Frames;
                continue;
            }
            const std::size_t take = std::min(uploadSkipLeft_, available);
            uploadSkipLeft_ -= take;
            pos += take;
            if (uploadSkipLeft_ == 0) {
                Log("host upload data ignored");
                inputState_ = TInput::Frames;
            }
            continue;
        }
        // Not a frame this device understands (an argument of the wrong length included): drop
        // one byte and look again, as the host does.
        const FRAME frame = FindFrame(std::span(input_).subspan(pos), HostFrames);
        // An incomplete frame stays at pos; the erase below keeps it for the next Feed.
        if (frame.Verdict == TFrameVerdict::NeedMore)
            break;
        if (frame.Verdict == TFrameVerdict::Skip) {
            pos += frame.Count;
            continue;
        }
        // The payload is copied because input_ is erased once parsing ends.
        HOST_MESSAGE message { frame.Code, frame.Param, {} };
        message.Payload.assign(frame.Payload.begin(), frame.Payload.end());
        pos += frame.Count;
        Handle(message, now);
    }
    input_.erase(input_.begin(), input_.begin() + pos);
}

// Every host message is recorded and logged before it is acted on; key presses and deletes get no
// answer frame.
void TMicroscopeModel::Handle(const HOST_MESSAGE& message, SimClock::time_point now)
{
    received_.push_back(message);
    std::string line = std::string("host   ") + MessageName(message.Code) + " param "
        + std::to_string(message.Param);
    // The argument is shown as the first four payload bytes read little-endian.
    if (!message.Payload.empty())
        line += " arg " + Hex32(ReadU32LE(message.Payload));
    Log(line);

    switch (message.Code) {
    // The first device ping is due one PingEvery after the connect.
    case MSG_CONNECT:
        connected_ = true;
        nextPingAt_ = now + settings_.PingEvery;
        break;
    case MSG_DISCONNECT:
        // The stream goes on: only MSG_STREAM_STOP ends it, so a host that says goodbye during
        // the live view, or dies in it, leaves the device streaming into the next connection.
        connected_ = false;
        // Clearing it keeps a ping sent before the goodbye from being counted as unanswered in the
        // next connection.
        pingOutstanding_ = false;
        break;
    case MSG_GET_CATALOGUE:
        if (!AnswerSkipped(message.Code))
            AnswerCatalogue();
        break;
    case MSG_GET_PICTURE:
        if (!AnswerSkipped(message.Code))
            AnswerPicture(ReadU32LE(message.Payload));
        break;
    // Matches the whole tag, number and zoom code; a tag that matches nothing changes nothing.
    case MSG_DELETE_PICTURE: {
        const std::uint32_t tag = ReadU32LE(message.Payload);
        std::erase_if(pictures_, [tag](const STORED_PICTURE& p) { return p.Tag == tag; });
        break;
    }
    case MSG_DELETE_ALL:
        pictures_.clear();
        break;
    // A zero length has no data to follow, so the parser stays in frame mode.
    case MSG_PUT_PICTURE:
        if (message.Param == 0)
            break;
        uploadExpected_ = message.Param;
        // When capacity is reached or numbers run out, memory-full is answered (unless skipped)
        // and the Param bytes of data that may follow are skipped; otherwise they are collected as
        // an upload.
        if (pictures_.size() >= settings_.Capacity || nextPictureNumber_ > HighestPictureNumber) {
            if (!AnswerSkipped(message.Code))
                QueueFrame(MSG_MEMORY_FULL, 0, {}, 0);
            uploadSkipLeft_ = uploadExpected_;
            inputState_ = TInput::SkipUpload;
        } else {
            upload_.clear();
            inputState_ = TInput::Upload;
        }
        break;
    case MSG_GET_SNAPSHOT:
        if (!AnswerSkipped(message.Code)) {
            // Snapshots share frameNumber_ with live frames, so a snapshot's number continues the
            // live sequence.
            const std::uint32_t tag = MakePictureTag(++frameNumber_, ZoomCodeLocked());
            // A still is taken at the size of the pictures the microscope stores.
            QueuePicture(tag,
                LiveJpeg(frameNumber_, now, settings_.PictureWidth, settings_.PictureHeight));
        }
        break;
    case MSG_STREAM_START:
        // A start while already streaming keeps the frame schedule as it is.
        if (!streaming_) {
            streaming_ = true;
            nextFrameAt_ = now;
        }
        break;
    case MSG_STREAM_STOP:
        streaming_ = false;
        break;
    case MSG_PING:
        if (!AnswerSkipped(message.Code))
            QueueFrame(MSG_PING_ACK, 0, {}, 0);
        break;
    case MSG_PING_ACK:
        if (pingOutstanding_) {
            pingOutstanding_ = false;
            ++pingsAnswered_;
        }
        break;
    case MSG_KEY_ZOOM_IN:
        // zoomStep_ stays within 0 to 15 and forms the low four bits of the zoom code; the lock
        // key toggles the mode between 0 and 2 in the high bits, so mode 2 at step 4 gives 0x24.
        zoomStep_ = std::min(zoomStep_ + 1, 15);
        break;
    case MSG_KEY_ZOOM_OUT:
        zoomStep_ = std::max(zoomStep_ - 1, 0);
        break;
    case MSG_KEY_LOCK:
        zoomMode_ = zoomMode_ == 0 ? 2 : 0;
        break;
    case MSG_KEY_UP:
    case MSG_KEY_DOWN:
    case MSG_KEY_LEFT:
    case MSG_KEY_RIGHT: {
        // A key moves the slide by a quarter of what is in view.
        const double step = FieldWidthMm(ZoomCodeLocked()) / 4;
        // E.g. a 2 mm field gives a 0.5 mm step: right adds 0.5 to panX_, up subtracts 0.5 from
        // panY_.
        panX_ += message.Code == MSG_KEY_RIGHT ? step : message.Code == MSG_KEY_LEFT ? -step : 0;
        panY_ += message.Code == MSG_KEY_DOWN ? step : message.Code == MSG_KEY_UP ? -step : 0;
        break;
    }
    case MSG_KEY_CENTRAL:
        panX_ = panY_ = 0;
        break;
    default:
        break;
    }
}

// With skipCode_ 0 the SkipAnswer fault applies to any request that has an answer; otherwise only
// to requests with that code, and each skip uses up one count.
bool TMicroscopeModel::AnswerSkipped(std::uint8_t requestCode)
{
    const int index = static_cast<int>(TFault::SkipAnswer);
    if (faults_[index] == 0 || (skipCode_ != 0 && skipCode_ != requestCode))
        return false;
    TakeFault(TFault::SkipAnswer);
    Log(std::string("device (no answer to ") + MessageName(requestCode) + ")");
    return true;
}

// Entries are built from the stored pictures, padded or miscounted by faults, cut to what the
// 16-bit param allows, then written as a 16-bit count followed by tag and size pairs.
void TMicroscopeModel::AnswerCatalogue()
{
    std::vector<CATALOGUE_ENTRY> entries;
    for (const STORED_PICTURE& picture : pictures_)
        entries.push_back({ picture.Tag, std::uint32_t(picture.Jpeg.size()) });
    if (TakeFault(TFault::OversizedCatalogue))
        for (std::uint32_t i = 0; entries.size() < OversizedCatalogueEntries; ++i)
            entries.push_back({ MakePictureTag(0xF00000 + i, 0), 1000 });
    // Cutting here keeps the param below 0x10000 even under the oversized fault.
    entries.resize(std::min(entries.size(), CatalogueWireLimit));

    std::vector<std::uint8_t> payload(2 + entries.size() * CATALOGUE_ENTRY_SIZE);
    std::uint16_t count = std::uint16_t(entries.size());
    // Only the count field grows; the entries and the param still describe the real list, so the
    // count names 5 entries that never arrive.
    if (TakeFault(TFault::CatalogueCountTooHigh))
        count += MissingCatalogueEntries;
    WriteU16LE(payload, count);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::span<std::uint8_t> at = std::span(payload).subspan(2 + i * CATALOGUE_ENTRY_SIZE);
        WriteU32LE(at, entries[i].Tag);
        WriteU32LE(at.subspan(4), entries[i].Size);
    }
    // The param counts the entries sent and one byte of the count: one less than the payload.
    const auto param = std::uint16_t(entries.size() * CATALOGUE_ENTRY_SIZE + 1);
    // E.g. 3 entries: a 26-byte payload (2 + 3 × 8) and param 25.
    QueueFrame(MSG_CATALOGUE, param, payload, payload.size());
}

// Looks up the first picture whose tag carries this number; an unknown number is only logged and
// no frame is sent.
void TMicroscopeModel::AnswerPicture(std::uint32_t number)
{
    const auto found = std::find_if(pictures_.begin(), pictures_.end(),
        [number](const STORED_PICTURE& p) { return PictureNumber(p.Tag) == number; });
    if (found == pictures_.end()) {
        Log("device (no picture " + std::to_string(number) + ")");
        return;
    }
    QueuePicture(found->Tag, found->Jpeg);
}

// lastUpload_ and uploadsStored_ are updated even for an upload too large to keep; a kept one
// takes the next number and the current zoom code.
void TMicroscopeModel::StoreUpload()
{
    lastUpload_ = upload_;
    ++uploadsStored_;
    if (upload_.size() > PICTURE_MAX_JPEG) {
        // Too large to ever send back in one frame.
        Log("device (upload of " + std::to_string(upload_.size()) + " bytes not kept)");
        return;
    }
    const std::uint32_t tag = MakePictureTag(nextPictureNumber_++, ZoomCodeLocked());
    pictures_.push_back({ tag, std::move(upload_) });
    // Left empty after the move so the next upload starts from a known state.
    upload_.clear();
    Log("device (stored upload as " + Hex32(tag) + ")");
}

// Nothing is queued after a hang-up; otherwise optional garbage, then the header, then only the
// first payloadBytesSent payload bytes are appended, and the hang-up countdown is advanced by one
// frame.
void TMicroscopeModel::QueueFrame(std::uint8_t code, std::uint16_t param,
    std::span<const std::uint8_t> payload, std::size_t payloadBytesSent)
{
    if (hangUpDue_)
        return;
    const std::size_t before = output_.size();
    if (TakeFault(TFault::Garbage)) {
        output_.insert(output_.end(), GarbageBytes.begin(), GarbageBytes.end());
        Log("device " + std::to_string(GarbageBytes.size()) + " garbage bytes");
    }
    const FrameHeaderBytes header = FrameHeader(code, param);
    output_.insert(output_.end(), header.begin(), header.end());
    // The header still announces the full param, so a shortened payload leaves the host waiting
    // for bytes that never come.
    const auto sent = payload.first(std::min(payloadBytesSent, payload.size()));
    output_.insert(output_.end(), sent.begin(), sent.end());
    // outputQueued_ is the running total of bytes ever queued, garbage included; live-frame end
    // offsets are measured against it.
    outputQueued_ += output_.size() - before;
    std::string line
        = std::string("device ") + MessageName(code) + " param " + std::to_string(param);
    if (!payload.empty())
        line += ", " + std::to_string(sent.size()) + " of " + std::to_string(payload.size())
            + " payload bytes";
    Log(line);
    // When the countdown reaches zero, this frame is the last one queued before the device stops
    // sending.
    if (framesUntilHangUp_ > 0 && --framesUntilHangUp_ == 0) {
        hangUpDue_ = true;
        Log("device hangs up");
    }
}

// Returns false only when the payload was stalled; a picture too big for a frame queues nothing
// but returns true.
bool TMicroscopeModel::QueuePicture(std::uint32_t tag, std::span<const std::uint8_t> jpeg)
{
    // The frame's param is 16-bit, so subheader and JPEG together must fit 0xFFFF bytes.
    if (PICTURE_SUBHEADER_SIZE + jpeg.size() > 0xFFFF) {
        Log("device (picture of " + std::to_string(jpeg.size()) + " bytes does not fit a frame)");
        return true;
    }
    std::vector<std::uint8_t> payload(PICTURE_SUBHEADER_SIZE + jpeg.size());
    std::uint32_t announced = std::uint32_t(jpeg.size());
    if (TakeFault(TFault::CorruptJpeg)) {
        const auto junk = NotAJpeg(jpeg.size());
        std::copy(junk.begin(), junk.end(), payload.begin() + PICTURE_SUBHEADER_SIZE);
    } else {
        std::copy(jpeg.begin(), jpeg.end(), payload.begin() + PICTURE_SUBHEADER_SIZE);
    }
    // At most one length fault applies per picture, the too-long one first; the too-short one
    // halves it, e.g. 3000 becomes 1500.
    if (TakeFault(TFault::LengthTooLong))
        announced += LengthTooLongExtra;
    else if (TakeFault(TFault::LengthTooShort))
        announced /= 2;
    WriteU32LE(payload, tag);
    WriteU32LE(std::span(payload).subspan(4), announced);
    const bool stalled = TakeFault(TFault::StallPayload);
    std::size_t sent = payload.size();
    // Sends StallAfterBytes capped one short of the payload, so at least one byte is always
    // missing, or else the subheader plus half the JPEG, e.g. 2000 of a 4000-byte JPEG.
    if (stalled) {
        sent = settings_.StallAfterBytes > 0
            ? std::min(settings_.StallAfterBytes, payload.size() - 1)
            : PICTURE_SUBHEADER_SIZE + jpeg.size() / 2;
    }
    Log("device picture " + Hex32(tag) + " N " + std::to_string(announced) + " of "
        + std::to_string(jpeg.size()) + " bytes" + (stalled ? " (stalled)" : ""));
    QueueFrame(MSG_PICTURE, std::uint16_t(payload.size()), payload, sent);
    return !stalled;
}

std::vector<std::vector<std::uint8_t>> TMicroscopeModel::LiveJpegsSent() const
{
    std::lock_guard guard(lock_);
    return liveJpegsSent_;
}

// The drift swings by 0.04 in x and 0.03 in y with periods of about 30 s and 37 s, measured from
// epoch_.
std::vector<std::uint8_t> TMicroscopeModel::LiveJpeg(
    std::uint32_t frame, SimClock::time_point now, int width, int height)
{
    // The slide drifts slowly, as a specimen on a warm stage does.
    const double t = std::chrono::duration<double>(now - epoch_).count();
    const SPECIMEN_VIEW view { panX_ + 0.04 * std::sin(t * 0.21),
        panY_ + 0.03 * std::sin(t * 0.17 + 1.0), ZoomCodeLocked(), frame };
    return SpecimenJpeg(view, settings_.StreamQuality,
        settings_.StampFrames ? std::optional(std::uint16_t(frame)) : std::nullopt, width, height);
}

// Drives the time-based output: live frames while streaming and device pings while connected;
// nothing is made after a hang-up.
void TMicroscopeModel::Tick(SimClock::time_point now)
{
    std::lock_guard guard(lock_);
    if (!started_) {
        epoch_ = now;
        started_ = true;
    }
    if (hangUpDue_)
        return;
    // One live frame at a time: the next is made only when the line has taken the last, so a
    // slow line lowers the frame rate instead of filling a queue.
    if (streaming_ && output_.empty() && now >= nextFrameAt_) {
        const std::uint32_t tag = MakePictureTag(++frameNumber_, ZoomCodeLocked());
        std::vector<std::uint8_t> jpeg = LiveJpeg(frameNumber_, now);
        const bool whole = QueuePicture(tag, jpeg);
        if (whole)
            liveFrameEnds_.push_back({ frameNumber_, outputQueued_ });
        if (whole && settings_.KeepLiveJpegs)
            liveJpegsSent_.push_back(std::move(jpeg));
        nextFrameAt_ = now;
        // E.g. FrameRate 10 spaces frames at least 100 ms apart; 0 makes the next frame due as
        // soon as the output has drained.
        if (settings_.FrameRate > 0)
            nextFrameAt_ += std::chrono::duration_cast<SimClock::duration>(
                std::chrono::duration<double>(1.0 / settings_.FrameRate));
        // After a stalled frame the stream waits StallPause before trying again.
        if (!whole)
            nextFrameAt_ = now + settings_.StallPause;
    }
    // Not while an upload comes in: the host's answer would land between the picture's bytes.
    if (connected_ && settings_.PingEvery > SimClock::duration::zero() && now >= nextPingAt_
        && inputState_ == TInput::Frames) {
        // A new ping is sent anyway; only the log shows that the previous one went unanswered.
        if (pingOutstanding_)
            Log("device (last ping was not answered)");
        QueueFrame(MSG_PING, 0, {}, 0);
        ++pingsSent_;
        pingOutstanding_ = true;
        nextPingAt_ = now + settings_.PingEvery;
    }
    Changed();
}

// Takes up to maxBytes from the front of the output; waiters are woken only if something was
// taken.
std::vector<std::uint8_t> TMicroscopeModel::TakeOutput(std::size_t maxBytes)
{
    std::lock_guard guard(lock_);
    const std::size_t count = std::min(maxBytes, output_.size());
    std::vector<std::uint8_t> bytes(output_.begin(), output_.begin() + count);
    output_.erase(output_.begin(), output_.begin() + count);
    if (count)
        Changed();
    return bytes;
}

std::size_t TMicroscopeModel::QueuedOutput() const
{
    std::lock_guard guard(lock_);
    return output_.size();
}

bool TMicroscopeModel::HangUpDue() const
{
    std::lock_guard guard(lock_);
    return hangUpDue_;
}

std::vector<HOST_MESSAGE> TMicroscopeModel::Received() const
{
    std::lock_guard guard(lock_);
    return received_;
}

std::size_t TMicroscopeModel::CountReceived(std::uint8_t code) const
{
    std::lock_guard guard(lock_);
    return std::size_t(std::count_if(received_.begin(), received_.end(),
        [code](const HOST_MESSAGE& m) { return m.Code == code; }));
}

std::vector<std::uint8_t> TMicroscopeModel::LastUpload() const
{
    std::lock_guard guard(lock_);
    return lastUpload_;
}

std::size_t TMicroscopeModel::UploadsStored() const
{
    std::lock_guard guard(lock_);
    return uploadsStored_;
}

int TMicroscopeModel::PingsSent() const
{
    std::lock_guard guard(lock_);
    return pingsSent_;
}

int TMicroscopeModel::PingsAnswered() const
{
    std::lock_guard guard(lock_);
    return pingsAnswered_;
}

// Each pass notes changeCount_, tests the condition, then sleeps until the count moves or the
// fixed deadline passes; on timeout the condition is tested once more so a change just before the
// deadline is not missed.
bool TMicroscopeModel::WaitFor(
    const std::function<bool()>& condition, SimClock::duration timeout) const
{
    const auto deadline = SimClock::now() + timeout;
    for (;;) {
        std::uint64_t seen;
        {
            std::lock_guard guard(lock_);
            seen = changeCount_;
        }
        // Evaluated without the lock: the condition calls the locking accessors.
        if (condition())
            return true;
        std::unique_lock guard(lock_);
        if (!changed_.wait_until(guard, deadline, [&] { return changeCount_ != seen; })) {
            guard.unlock();
            return condition();
        }
    }
}

bool TMicroscopeModel::Connected() const
{
    std::lock_guard guard(lock_);
    return connected_;
}

bool TMicroscopeModel::Streaming() const
{
    std::lock_guard guard(lock_);
    return streaming_;
}

std::uint8_t TMicroscopeModel::ZoomCode() const
{
    std::lock_guard guard(lock_);
    return ZoomCodeLocked();
}

// Caller must hold lock_; the mode goes in the high nibble, the step in the low one.
std::uint8_t TMicroscopeModel::ZoomCodeLocked() const
{
    return static_cast<std::uint8_t>(zoomMode_ << 4 | zoomStep_);
}

double TMicroscopeModel::PanX() const
{
    std::lock_guard guard(lock_);
    return panX_;
}

double TMicroscopeModel::PanY() const
{
    std::lock_guard guard(lock_);
    return panY_;
}

std::uint32_t TMicroscopeModel::FramesSent() const
{
    std::lock_guard guard(lock_);
    return frameNumber_;
}

// bytesTaken is the total the host has taken since the start; e.g. frames ending at 5000 and 9000
// with 7000 taken report only the first, which is removed so it is reported once.
std::vector<std::uint32_t> TMicroscopeModel::LiveFramesEndingWithin(std::uint64_t bytesTaken)
{
    std::lock_guard guard(lock_);
    std::vector<std::uint32_t> numbers;
    while (!liveFrameEnds_.empty() && liveFrameEnds_.front().EndOffset <= bytesTaken) {
        numbers.push_back(liveFrameEnds_.front().Number);
        liveFrameEnds_.pop_front();
    }
    return numbers;
}

// A negative count stores FaultAlways; zero turns the fault off.
void TMicroscopeModel::SetFault(TFault fault, int times)
{
    std::lock_guard guard(lock_);
    faults_[static_cast<int>(fault)] = times < 0 ? FaultAlways : times;
    Changed();
}

int TMicroscopeModel::FaultLeft(TFault fault) const
{
    std::lock_guard guard(lock_);
    return faults_[static_cast<int>(fault)];
}

// Code 0 applies the skip fault to every answered request.
void TMicroscopeModel::SkipAnswersTo(std::uint8_t code)
{
    std::lock_guard guard(lock_);
    skipCode_ = code;
}

// Zero or a negative value turns the countdown off, since QueueFrame only counts down from above
// zero.
void TMicroscopeModel::HangUpAfterFrames(int frames)
{
    std::lock_guard guard(lock_);
    framesUntilHangUp_ = std::max(frames, 0);
}

// outputQueued_ is wound back by the discarded bytes, and recorded frames ending beyond the new
// total are dropped so they are never reported.
void TMicroscopeModel::HangUpNow()
{
    std::lock_guard guard(lock_);
    // What is thrown away is never taken, so no frame in it ever ends.
    outputQueued_ -= output_.size();
    while (!liveFrameEnds_.empty() && liveFrameEnds_.back().EndOffset > outputQueued_)
        liveFrameEnds_.pop_back();
    output_.clear();
    hangUpDue_ = true;
    Log("device hangs up");
    Changed();
}

// The payload repeats the bytes of a device ping header, e.g. length 10 holds whole headers
// followed by a partial one.
void TMicroscopeModel::SendDiscard(std::uint16_t length)
{
    std::lock_guard guard(lock_);
    // Filled with what looks like device pings: a host that parsed the payload would answer.
    std::vector<std::uint8_t> payload(length);
    const FrameHeaderBytes ping = FrameHeader(MSG_PING);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = ping[i % ping.size()];
    QueueFrame(MSG_DISCARD, length, payload, payload.size());
    Changed();
}

// A completion frame with a 4-byte payload of zeros.
void TMicroscopeModel::SendComplete()
{
    std::lock_guard guard(lock_);
    const std::array<std::uint8_t, 4> unused {};
    QueueFrame(MSG_COMPLETE, 4, unused, unused.size());
    Changed();
}

// Zero means off; a positive count is used up one per call; a negative count is never changed, so
// that fault fires every time.
bool TMicroscopeModel::TakeFault(TFault fault)
{
    int& left = faults_[static_cast<int>(fault)];
    if (left == 0)
        return false;
    if (left > 0)
        --left;
    return true;
}

// Each line is stamped with seconds since construction to the millisecond and flushed at once, so
// the file is current while the simulation runs.
void TMicroscopeModel::Log(const std::string& line)
{
    if (!log_.is_open())
        return;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%10.3f  ",
        std::chrono::duration<double>(SimClock::now() - logEpoch_).count());
    log_ << stamp << line << '\n';
    log_.flush();
}

// Callers hold lock_; bumping the counter is what lets WaitFor tell a real change from a spurious
// wakeup.
void TMicroscopeModel::Changed()
{
    ++changeCount_;
    changed_.notify_all();
}
