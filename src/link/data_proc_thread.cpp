#include "link/data_proc_thread.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "link/recv_buffer.h"
#include "link/serial_port.h"
#include "link/shared_flags.h"

namespace {

using Clock = std::chrono::steady_clock;

// A payload is taken off the ring once it is whole, or in pieces of this size when it is longer,
// so that a message longer than the ring still streams through it.
constexpr std::uint32_t PayloadPiece = RECV_BUFFER_SIZE / 2;

// Stop's wake-up for an idle thread waiting for bytes. The lock is taken once: the thread either
// waits already, and is woken, or has still to test Terminated under the lock, and sees it.
void WakeIdleReceiver()
{
    {
        std::lock_guard guard(RecvLock);
    }
    RecvDataArrived.notify_all();
}

void SkipUnderLock(std::uint32_t length)
{
    std::lock_guard guard(RecvLock);
    Skip(RecvBuffer, length);
}

} // namespace

TDataProcThread::TDataProcThread(TPictureSink* sink, std::function<void()> memoryFull)
    : TThread("DataProcThread", WakeIdleReceiver)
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
    std::unique_lock guard(RecvLock);
    // No clock: a connected, idle program would wake up for nothing. The reader wakes the thread
    // with bytes, a discard or Stop with theirs.
    RecvDataArrived.wait(guard, [this] {
        return Count(RecvBuffer) >= FRAME_HEADER_SIZE || Terminated() || DiscardRequested();
    });
}

bool TDataProcThread::ParseOne()
{
    // Whatever was discarded is gone from the ring already; what is there now is new.
    if (DiscardRequested())
        AcknowledgeDiscard();
    // A header alone is a whole message for the header-only codes, so look at 4 bytes.
    if (Count(RecvBuffer) < FRAME_HEADER_SIZE)
        return false;
    const std::span<std::uint8_t> header = std::span(message_).first(FRAME_HEADER_SIZE);
    {
        std::lock_guard guard(RecvLock);
        if (Peek(RecvBuffer, header) != header.size())
            return false;
    }
    FRAME frame = FindFrame(header);
    if (frame.Verdict == TFrameVerdict::Skip) {
        SkipUnderLock(frame.Count);
        return true;
    }
    // The header leaves the ring at once; its payload streams in behind it.
    SkipUnderLock(FRAME_HEADER_SIZE);
    if (frame.Verdict == TFrameVerdict::NeedMore) {
        if (!TakePayload(frame.Count))
            return true;
        frame = FindFrame(std::span(message_).first(FRAME_HEADER_SIZE + frame.Count));
    }
    if (frame.Verdict == TFrameVerdict::Message)
        Dispatch(frame);
    return true;
}

bool TDataProcThread::TakePayload(std::uint32_t count)
{
    std::uint32_t taken = 0;
    std::unique_lock guard(RecvLock);
    std::uint32_t seen = Count(RecvBuffer);
    Clock::time_point deadline = Clock::now() + stallLimit_;
    while (taken < count) {
        if (DiscardRequested())
            return false;
        const std::uint32_t piece = std::min(count - taken, PayloadPiece);
        if (Count(RecvBuffer) >= piece) {
            Pop(RecvBuffer, std::span(message_).subspan(FRAME_HEADER_SIZE + taken, piece));
            taken += piece;
            seen = Count(RecvBuffer);
            deadline = Clock::now() + stallLimit_;
            continue;
        }
        if (Terminated()) {
            TransferResult = TRANSFER_FAILED;
            return false;
        }
        // The limit counts from the last byte that came, not from the header.
        RecvDataArrived.wait_until(guard, deadline, [this, seen] {
            return Count(RecvBuffer) != seen || DiscardRequested() || Terminated();
        });
        if (Count(RecvBuffer) != seen) {
            seen = Count(RecvBuffer);
            deadline = Clock::now() + stallLimit_;
        } else if (!DiscardRequested() && !Terminated() && Clock::now() >= deadline) {
            Clear(RecvBuffer);
            TransferResult = TRANSFER_FAILED;
            return false;
        }
    }
    return true;
}

void TDataProcThread::Dispatch(const FRAME& frame)
{
    switch (frame.Code) {
    case MSG_PING_ACK:
        PingAcknowledged = true;
        break;
    case MSG_PING:
        WriteMessage(MSG_PING_ACK);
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
        TransferResult = TRANSFER_DONE;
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
    if (!UploadUnderWay.load())
        return;
    DeviceMemoryFull = true;
    if (memoryFull_)
        memoryFull_();
}

void TDataProcThread::HandleCatalogue(std::span<const std::uint8_t> payload)
{
    const CATALOGUE_PAYLOAD catalogue = ReadCataloguePayload(payload);
    if (!catalogue.Whole) {
        TransferResult = TRANSFER_FAILED;
        return;
    }
    const std::size_t stored = std::min<std::size_t>(catalogue.Entries, CATALOGUE_MAX_ENTRIES);
    {
        std::lock_guard guard(CatalogueLock);
        for (std::size_t i = 0; i < stored; ++i)
            CatalogueEntries[i] = ReadCatalogueEntry(
                catalogue.Records.subspan(i * CATALOGUE_ENTRY_SIZE, CATALOGUE_ENTRY_SIZE));
        CatalogueCount = static_cast<std::uint16_t>(stored);
    }
    TransferResult = TRANSFER_DONE;
}

void TDataProcThread::HandlePicture(std::span<const std::uint8_t> payload)
{
    const PICTURE_PAYLOAD picture = ReadPicturePayload(payload);
    if (!picture.HasTag) {
        TransferResult = TRANSFER_FAILED;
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
    const bool storeAsSnapshot = StoreNextFrame.exchange(false);
    try {
        if (sink_ && ShowFrames)
            sink_->ShowLiveFrame(PictureTag, jpeg);
        if (sink_ && StoreFrames)
            sink_->AppendToPictureList(PictureTag, jpeg);
        if (sink_ && storeAsSnapshot)
            sink_->AppendToSnapshotList(SnapshotNumber, PictureTag, jpeg);
    } catch (...) {
        // One picture that cannot be shown or stored is dropped; the stream goes on.
        SetPictureVerdict(PictureTag, TRANSFER_FAILED);
        return;
    }
    SetPictureVerdict(PictureTag, TRANSFER_DONE);
}

void TDataProcThread::SetPictureVerdict(std::uint32_t tag, std::uint8_t result)
{
    const std::uint32_t awaited = AwaitedPicture.load();
    if (awaited == AnyPicture || awaited == PictureNumber(tag))
        TransferResult = result;
}
