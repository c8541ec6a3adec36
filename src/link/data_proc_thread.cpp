// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/data_proc_thread.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "link/recv_buffer.h"
#include "link/serial_port.h"
#include "platform/trace.h"

namespace {

using Clock = std::chrono::steady_clock;

// A payload is taken off the ring once it is whole, or in pieces of this size when it is longer,
// so that a message longer than the ring still streams through it.
constexpr std::uint32_t PayloadPiece = RECV_BUFFER_SIZE / 2;

// A line that carries nothing but noise is noted once per this many bytes skipped, not per byte.
constexpr std::uint64_t SkipsNotedEvery = 0x10000;

void TraceLink(const std::string& text)
{
    platform::Trace(platform::TTraceArea::Link, text);
}

// Stop's wake-up for an idle thread waiting for bytes. The lock is taken once: the thread either
// waits already, and is woken, or has still to test Terminated under the lock, and sees it.
void WakeIdleReceiver(TLinkState& link)
{
    {
        std::lock_guard guard(link.RecvLock);
    }
    link.RecvDataArrived.notify_all();
}

void SkipUnderLock(TLinkState& link, std::uint32_t length)
{
    std::lock_guard guard(link.RecvLock);
    Skip(link.RecvBuffer, length);
}

} // namespace

TDataProcThread::TDataProcThread(
    TLinkState& link, TSerialPort& port, TPictureSink* sink, std::function<void()> memoryFull)
    : TThread("DataProcThread", [&link] { WakeIdleReceiver(link); })
    , link_(link)
    , port_(port)
    , sink_(sink)
    , memoryFull_(std::move(memoryFull))
{
}

TDataProcThread::~TDataProcThread()
{
    Stop();
}

void TDataProcThread::Execute()
{
    while (!Terminated()) {
        if (!ParseOne())
            WaitForNewBytes();
    }
}

void TDataProcThread::WaitForNewBytes()
{
    std::unique_lock guard(link_.RecvLock);
    // No clock: a connected, idle program would wake up for nothing. The reader wakes the thread
    // with bytes, a discard or Stop with theirs.
    link_.RecvDataArrived.wait(guard, [this] {
        return Count(link_.RecvBuffer) >= FRAME_HEADER_SIZE || Terminated()
            || link_.DiscardRequested();
    });
}

bool TDataProcThread::ParseOne()
{
    // Whatever was discarded is gone from the ring already; what is there now is new.
    if (link_.DiscardRequested())
        link_.AcknowledgeDiscard();
    // A header alone is a whole message for the header-only codes, so look at 4 bytes.
    if (Count(link_.RecvBuffer) < FRAME_HEADER_SIZE)
        return false;
    const std::span<std::uint8_t> header = std::span(message_).first(FRAME_HEADER_SIZE);
    {
        std::lock_guard guard(link_.RecvLock);
        if (Peek(link_.RecvBuffer, header) != header.size())
            return false;
    }
    FRAME frame = FindFrame(header);
    if (frame.Verdict == TFrameVerdict::Skip) {
        SkipUnderLock(link_, frame.Count);
        skipped_ += frame.Count;
        if (skipped_ >= SkipsNotedEvery)
            NoteSkipped("and still no frame");
        return true;
    }
    if (skipped_ != 0)
        NoteSkipped("before a frame");
    // The header leaves the ring at once; its payload streams in behind it.
    SkipUnderLock(link_, FRAME_HEADER_SIZE);
    if (frame.Verdict == TFrameVerdict::NeedMore) {
        if (!TakePayload(frame.Count))
            return true;
        frame = FindFrame(std::span(message_).first(FRAME_HEADER_SIZE + frame.Count));
    }
    if (frame.Verdict == TFrameVerdict::Message)
        Dispatch(frame);
    return true;
}

void TDataProcThread::NoteSkipped(const char* where)
{
    TraceLink("resync: skipped " + std::to_string(skipped_) + " bytes " + where);
    skipped_ = 0;
}

bool TDataProcThread::TakePayload(std::uint32_t count)
{
    std::uint32_t taken = 0;
    const Clock::duration stallLimit(stallLimit_.load(std::memory_order_relaxed));
    std::unique_lock guard(link_.RecvLock);
    std::uint32_t seen = Count(link_.RecvBuffer);
    Clock::time_point deadline = Clock::now() + stallLimit;
    while (taken < count) {
        if (link_.DiscardRequested())
            return false;
        const std::uint32_t piece = std::min(count - taken, PayloadPiece);
        if (Count(link_.RecvBuffer) >= piece) {
            Pop(link_.RecvBuffer, std::span(message_).subspan(FRAME_HEADER_SIZE + taken, piece));
            taken += piece;
            seen = Count(link_.RecvBuffer);
            deadline = Clock::now() + stallLimit;
            continue;
        }
        if (Terminated()) {
            link_.TransferResult = TRANSFER_FAILED;
            return false;
        }
        // The limit counts from the last byte that came, not from the header.
        link_.RecvDataArrived.wait_until(guard, deadline, [this, seen] {
            return Count(link_.RecvBuffer) != seen || link_.DiscardRequested() || Terminated();
        });
        if (Count(link_.RecvBuffer) != seen) {
            seen = Count(link_.RecvBuffer);
            deadline = Clock::now() + stallLimit;
        } else if (!link_.DiscardRequested() && !Terminated() && Clock::now() >= deadline) {
            const std::uint32_t came = taken + Count(link_.RecvBuffer);
            Clear(link_.RecvBuffer);
            link_.TransferResult = TRANSFER_FAILED;
            TraceLink("a message stalled: " + std::to_string(came) + " of its " + std::to_string(count)
                + " payload bytes came, then none for "
                + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(stallLimit).count())
                + " ms; given up");
            return false;
        }
    }
    return true;
}

void TDataProcThread::Dispatch(const FRAME& frame)
{
    switch (frame.Code) {
    case MSG_PING_ACK:
        link_.PingAcknowledged = true;
        break;
    case MSG_PING:
        port_.WriteMessage(MSG_PING_ACK);
        break;
    case MSG_MEMORY_FULL:
        HandleMemoryFull();
        break;
    case MSG_CATALOGUE:
        HandleCatalogue(frame.Payload);
        break;
    case MSG_PICTURE:
        HandlePicture(frame.Payload);
        break;
    case MSG_COMPLETE:
        link_.TransferResult = TRANSFER_DONE;
        break;
    case MSG_DISCARD:
        // The whole payload is gone, so none of it is later mistaken for a header.
        break;
    default:
        break;
    }
}

void TDataProcThread::HandleMemoryFull()
{
    // Only an upload's answer: anything else is a false header in a frame joined in the middle.
    if (!link_.UploadUnderWay.load())
        return;
    link_.DeviceMemoryFull = true;
    if (memoryFull_)
        memoryFull_();
}

void TDataProcThread::HandleCatalogue(std::span<const std::uint8_t> payload)
{
    const CATALOGUE_PAYLOAD catalogue = ReadCataloguePayload(payload);
    if (!catalogue.Whole) {
        link_.TransferResult = TRANSFER_FAILED;
        return;
    }
    const std::size_t stored = std::min<std::size_t>(catalogue.Entries, CATALOGUE_MAX_ENTRIES);
    {
        std::lock_guard guard(link_.CatalogueLock);
        for (std::size_t i = 0; i < stored; ++i)
            link_.CatalogueEntries[i] = ReadCatalogueEntry(
                catalogue.Records.subspan(i * CATALOGUE_ENTRY_SIZE, CATALOGUE_ENTRY_SIZE));
        link_.CatalogueCount = static_cast<std::uint16_t>(stored);
    }
    link_.TransferResult = TRANSFER_DONE;
}

void TDataProcThread::HandlePicture(std::span<const std::uint8_t> payload)
{
    const PICTURE_PAYLOAD picture = ReadPicturePayload(payload);
    if (!picture.HasTag) {
        link_.TransferResult = TRANSFER_FAILED;
        return;
    }
    if (!picture.Whole) {
        SetPictureVerdict(picture.Tag, TRANSFER_FAILED);
        return;
    }
    std::copy(picture.Jpeg.begin(), picture.Jpeg.end(), PictureData.begin());
    PictureTag = picture.Tag;
    PictureSize = static_cast<std::uint32_t>(picture.Jpeg.size());
    const std::span<const std::uint8_t> jpeg = std::span(PictureData).first(PictureSize);
    // Taken now, so a picture that fails to show cannot leave the one-shot armed for the next.
    const bool storeAsSnapshot = link_.StoreNextFrame.exchange(false);
    try {
        if (sink_ && link_.ShowFrames)
            sink_->ShowLiveFrame(PictureTag, jpeg);
        if (sink_ && link_.StoreFrames)
            sink_->AppendToPictureList(PictureTag, jpeg);
        if (sink_ && storeAsSnapshot)
            sink_->AppendToSnapshotList(link_.SnapshotNumber, PictureTag, jpeg);
    } catch (...) {
        // One picture that cannot be shown or stored is dropped; the stream goes on.
        SetPictureVerdict(PictureTag, TRANSFER_FAILED);
        return;
    }
    SetPictureVerdict(PictureTag, TRANSFER_DONE);
}

void TDataProcThread::SetPictureVerdict(std::uint32_t tag, std::uint8_t result)
{
    const std::uint32_t awaited = link_.AwaitedPicture.load();
    if (awaited == AnyPicture || awaited == PictureNumber(tag))
        link_.TransferResult = result;
}
