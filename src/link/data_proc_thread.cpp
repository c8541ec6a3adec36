#include "link/data_proc_thread.h"

#include <chrono>
#include <utility>

#include "link/recv_buffer.h"
#include "link/serial_port.h"
#include "link/shared_flags.h"

namespace {

// Empty parse attempts before the thread waits for the pump instead of spinning.
constexpr int IdleSpins = 1000;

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
        if (ParseOne()) {
            idleCounter_ = 0;
            continue;
        }
        if (++idleCounter_ > IdleSpins) {
            WaitForNewBytes();
            idleCounter_ = 0;
        }
    }
}

void TDataProcThread::WaitForNewBytes()
{
    std::unique_lock guard(RecvLock);
    const std::uint32_t seen = Count(RecvBuffer);
    // No clock: a connected, idle program would wake up for nothing many times a second. The
    // pump wakes the thread with bytes, Stop with the end.
    RecvDataArrived.wait(guard,
        [this, seen] { return Count(RecvBuffer) != seen || Terminated() || DiscardRequested(); });
}

bool TDataProcThread::ParseOne()
{
    // Whatever was discarded is gone from the ring already; what is there now is new.
    if (DiscardRequested())
        AcknowledgeDiscard();
    // A header alone is a whole message for the header-only codes, so look at 4 bytes.
    if (Count(RecvBuffer) < FRAME_HEADER_SIZE)
        return false;
    FrameHeaderBytes header;
    {
        std::lock_guard guard(RecvLock);
        if (Peek(RecvBuffer, header) != header.size())
            return false;
    }
    const std::uint16_t word = ReadU16LE(header);
    const std::uint16_t param = ReadU16LE(std::span(header).subspan(2));
    switch (word) {
    case HeaderWord(MSG_PING_ACK):
        HandlePingAck();
        break;
    case HeaderWord(MSG_PING):
        HandlePing();
        break;
    case HeaderWord(MSG_CATALOGUE):
        HandleCatalogue(param);
        break;
    case HeaderWord(MSG_PICTURE):
        HandlePicture(param);
        break;
    case HeaderWord(MSG_MEMORY_FULL):
        HandleMemoryFull();
        break;
    case HeaderWord(MSG_COMPLETE):
        HandleComplete(param);
        break;
    case HeaderWord(MSG_DISCARD):
        HandleDiscard(param);
        break;
    default:
        SkipUnderLock(1);
        break;
    }
    return true;
}

void TDataProcThread::SkipHeader()
{
    SkipUnderLock(FRAME_HEADER_SIZE);
}

TDataProcThread::TPayloadWait TDataProcThread::WaitForBytes(std::uint32_t count)
{
    int idleRounds = 0;
    std::uint32_t lastSeen = 0;
    std::unique_lock guard(RecvLock);
    while (Count(RecvBuffer) < count) {
        if (DiscardRequested())
            return TPayloadWait::Discarded;
        if (Terminated())
            return TPayloadWait::Stalled;
        const std::uint32_t before = Count(RecvBuffer);
        // Wakes early when the pump brings bytes; a round without any is a full 10 ms.
        RecvDataArrived.wait_for(guard, stallRound_,
            [before] { return Count(RecvBuffer) != before || DiscardRequested(); });
        const std::uint32_t now = Count(RecvBuffer);
        if (now == lastSeen) {
            ++idleRounds;
        } else {
            lastSeen = now;
            idleRounds = 0;
        }
        if (idleRounds > stallRounds_) {
            Clear(RecvBuffer);
            return TPayloadWait::Stalled;
        }
    }
    return TPayloadWait::Ready;
}

void TDataProcThread::HandlePingAck()
{
    SkipHeader();
    PingAcknowledged = true;
}

void TDataProcThread::HandlePing()
{
    SkipHeader();
    WriteMessage(MSG_PING_ACK);
}

void TDataProcThread::HandleMemoryFull()
{
    SkipHeader();
    DeviceMemoryFull = true;
    if (memoryFull_)
        memoryFull_();
}

void TDataProcThread::HandleCatalogue(std::uint16_t length)
{
    // The payload is one byte longer than its param: a 16-bit count, then L - 1 entry bytes.
    const std::uint32_t payload = std::uint32_t(length) + 1;
    if (!TakeHeaderAwaitPayload(payload))
        return;
    std::array<std::uint8_t, 2 + CATALOGUE_MAX_ENTRIES * CATALOGUE_ENTRY_SIZE> kept {};
    const std::uint32_t keptBytes = std::min<std::uint32_t>(payload, kept.size());
    {
        std::lock_guard guard(RecvLock);
        // Discarded between the wait and now: the ring holds something else.
        if (Count(RecvBuffer) < payload)
            return;
        Pop(RecvBuffer, std::span(kept).first(keptBytes));
        Skip(RecvBuffer, payload - keptBytes);
    }
    if (keptBytes < 2) {
        TransferResult = TRANSFER_FAILED;
        return;
    }
    const std::uint16_t announced = ReadU16LE(kept);
    const std::size_t present = (keptBytes - 2) / CATALOGUE_ENTRY_SIZE;
    const std::size_t stored = std::min<std::size_t>(announced, present);
    {
        std::lock_guard guard(CatalogueLock);
        for (std::size_t i = 0; i < stored; ++i)
            CatalogueEntries[i] = ReadCatalogueEntry(
                std::span(kept).subspan(2 + i * CATALOGUE_ENTRY_SIZE, CATALOGUE_ENTRY_SIZE));
        CatalogueCount = static_cast<std::uint16_t>(stored);
    }
    TransferResult = TRANSFER_DONE;
}

void TDataProcThread::HandlePicture(std::uint16_t length)
{
    if (!TakeHeaderAwaitPayload(length))
        return;
    // Always take exactly the L bytes announced; a sub-header that claims more JPEG bytes than
    // the frame holds drops the frame, one that claims fewer leaves the rest unused.
    std::array<std::uint8_t, PICTURE_SUBHEADER_SIZE> subheaderBytes;
    PICTURE_SUBHEADER subheader;
    {
        std::lock_guard guard(RecvLock);
        if (Count(RecvBuffer) < length)
            return;
        if (length < PICTURE_SUBHEADER_SIZE) {
            Skip(RecvBuffer, length);
            TransferResult = TRANSFER_FAILED;
            return;
        }
        Pop(RecvBuffer, subheaderBytes);
        subheader = ReadPictureSubheader(subheaderBytes);
        const std::uint32_t room = length - PICTURE_SUBHEADER_SIZE;
        if (subheader.Length > room) {
            Skip(RecvBuffer, room);
            SetPictureVerdict(subheader.Tag, TRANSFER_FAILED);
            return;
        }
        if (subheader.Length > 0)
            Pop(RecvBuffer, std::span(PictureData).first(subheader.Length));
        Skip(RecvBuffer, room - subheader.Length);
    }
    PictureTag = subheader.Tag;
    PictureSize = subheader.Length;
    const std::span<const std::uint8_t> jpeg = std::span(PictureData).first(PictureSize);
    // Taken now, so a picture that fails to show cannot leave the one-shot armed for the next.
    const bool storeAsSnapshot = StoreNextFrame.exchange(false);
    try {
        if (sink_ && ShowFrames)
            sink_->ShowLiveFrame(PictureTag, jpeg);
        if (sink_ && StoreFrames)
            sink_->AppendToPictureList(PictureTag, jpeg);
        if (sink_ && storeAsSnapshot)
            sink_->AppendToSnapshotList(SnapshotNumber, jpeg);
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

bool TDataProcThread::TakeHeaderAwaitPayload(std::uint32_t payload)
{
    SkipHeader();
    switch (WaitForBytes(payload)) {
    case TPayloadWait::Ready:
        return true;
    case TPayloadWait::Stalled:
        TransferResult = TRANSFER_FAILED;
        return false;
    case TPayloadWait::Discarded:
        break;
    }
    return false;
}

bool TDataProcThread::DropPayload(std::uint16_t length)
{
    if (!TakeHeaderAwaitPayload(length))
        return false;
    // The whole announced payload goes, so none of it is later mistaken for a header.
    SkipUnderLock(length);
    return true;
}

void TDataProcThread::HandleComplete(std::uint16_t length)
{
    if (DropPayload(length))
        TransferResult = TRANSFER_DONE;
}

void TDataProcThread::HandleDiscard(std::uint16_t length)
{
    DropPayload(length);
}
