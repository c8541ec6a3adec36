// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/microscope.h"

#include <thread>
#include <utility>

#include "commands/cmd_proc_thread.h"
#include "commands/commands.h"
#include "commands/snapshot.h"
#include "link/data_proc_thread.h"
#include "texts/message_boxes.h"

namespace {

// The wait after MSG_DISCONNECT, so it leaves the port before the port closes.
constexpr auto DisconnectPause = std::chrono::milliseconds(100);
// The longest the down and zoom keys wait for the stream procedure to end; it ends the moment
// the slot changes.
constexpr auto StreamEndWait = std::chrono::milliseconds(300);

} // namespace

TMicroscope::TMicroscope(TUiBridge& ui, QObject* parent)
    : QObject(parent)
    , ui_(ui)
{
    pictures_.SetMainView(this);
    receiver_ = std::make_unique<TDataProcThread>(
        link_, port_, &pictures_, [this] { MemoryFullBox(ui_); });
    // Whether a lost device matters is the listener's to say: while a scan tries ports, a port
    // that hangs up is simply one that did not answer.
    portReader_ = std::make_unique<TPortReader>(port_, [this] {
        OnUiThread([this] {
            if (link_.PortGone.load())
                emit DeviceLost();
        });
    });
    commands_ = std::make_unique<TCmdProcThread>(*this);
    pictures_.Recorder.SetEndedCallback([this] { OnUiThread([this] { emit RecordingEnded(); }); });
}

TMicroscope::~TMicroscope()
{
    Shutdown();
}

void TMicroscope::Start()
{
    if (started_ || shutDown_.load())
        return;
    started_ = true;
    receiver_->Resume();
    portReader_->Resume();
}

void TMicroscope::Shutdown()
{
    if (shutDown_.exchange(true))
        return;
    // Every wait of a running procedure ends at once, so the command thread can be joined even
    // while a procedure waits for the device.
    state_.CancelCommands();
    commands_.reset();
    receiver_.reset();
    portReader_.reset();
    pictures_.SetMainView(nullptr);
    // No frame comes any more; the recording's file is finished before the object goes.
    pictures_.Recorder.Stop();
    pictures_.Recorder.WaitUntilFinished();
}

void TMicroscope::SetStallLimit(int rounds, std::chrono::milliseconds round)
{
    if (receiver_)
        receiver_->SetStallLimit(rounds, round);
}

void TMicroscope::OnUiThread(std::function<void()> call)
{
    calls_.Post([this, call = std::move(call)] {
        if (!shutDown_.load())
            call();
    });
}

void TMicroscope::RestoreLiveGeometry()
{
    OnUiThread([this] { emit LiveGeometryWanted(); });
}

void TMicroscope::FrameFinished()
{
    // One waiting signal is enough, however fast frames come: each shows one frame, as a timer
    // tick does, and the timer shows any that are left.
    if (frameSignalQueued_.exchange(true))
        return;
    OnUiThread([this] {
        frameSignalQueued_ = false;
        emit FrameReady();
    });
}

void TMicroscope::Post(std::uint16_t code, bool resume)
{
    if (!Running())
        return;
    state_.PendingCommand.store(code);
    if (resume)
        commands_->Resume();
}

void TMicroscope::PressKeyAfterStream(std::uint16_t key)
{
    if (!Running())
        return;
    if (CameraOn()) {
        Post(CMD_STREAM_STOP);
        // The stream procedure has ended once the thread has cleared the slot; a post from then
        // on runs, even before the thread has gone back to waiting.
        (void)link_.WaitForFlags([this] { return state_.PendingCommand.load() == 0; },
            std::chrono::steady_clock::now() + StreamEndWait);
    }
    Post(key);
}

bool TMicroscope::CommandIdle() const
{
    return !Running() || commands_->Suspended();
}

void TMicroscope::SayGoodbye()
{
    // The microscope streams on after the goodbye, into whatever opens its port next. The stream
    // procedure ends first and sends the stop itself (no restart can follow it then); the stop
    // goes out once more for a stream that no procedure holds at the moment.
    if (CameraOn() && PortOpen()) {
        std::uint16_t streaming = CMD_STREAM;
        if (state_.PendingCommand.compare_exchange_strong(streaming, CMD_STREAM_STOP))
            (void)link_.WaitForFlags([this] { return state_.PendingCommand.load() == 0; },
                std::chrono::steady_clock::now() + StreamEndWait);
        (void)port_.WriteMessage(MSG_STREAM_STOP);
    }
    // Sends nothing while no port is open.
    (void)port_.WriteMessage(MSG_DISCONNECT);
    std::this_thread::sleep_for(DisconnectPause);
}

void TMicroscope::Disconnect()
{
    SayGoodbye();
    port_.ClosePort();
    pictures_.SetCacheVerified({});
    // The live view ends with the connection, and so does its recording.
    state_.CameraOn = false;
    pictures_.Recorder.Stop();
}

void TMicroscope::DropLostDevice()
{
    // Nothing can be said to a device that is gone, so no goodbye goes out. Closed first, so
    // that a connection run next, once the procedure below has ended, opens it afresh.
    port_.ClosePort();
    // The running procedure ends now instead of waiting out its time-outs. A stream that the
    // command thread is about to start ends as soon as it looks at the slot.
    state_.AbortProcedure();
    std::uint16_t streaming = CMD_STREAM;
    state_.PendingCommand.compare_exchange_strong(streaming, CMD_STREAM_STOP);
    // The frames that came are kept in a finished file.
    pictures_.Recorder.Stop(TRecordingEnd::DeviceLost);
    pictures_.SetCacheVerified({});
    link_.ShowFrames = false;
    link_.StoreFrames = false;
    link_.StoreNextFrame = false;
    state_.SnapshotUnattended = false;
    state_.CameraOn = false;
}

bool TMicroscope::StartRecording(const std::filesystem::path& target, platform::TExisting existing)
{
    return pictures_.Recorder.Start(target, existing, pictures_.Calibrations());
}

void TMicroscope::StartLiveView()
{
    link_.ShowFrames = true;
    link_.StoreFrames = false;
    Post(CMD_STREAM);
    state_.CameraOn = true;
}

void TMicroscope::StopLiveView()
{
    // Without resuming: the running stream procedure sees the slot change and ends.
    Post(CMD_STREAM_STOP, false);
    state_.CameraOn = false;
    pictures_.Recorder.Stop();
}

void TMicroscope::KeepStreamPosted(bool snapshotPending)
{
    if (!Running() || !CameraOn())
        return;
    // Only into an empty slot: a key posted a moment ago and not yet taken by the thread would
    // otherwise be replaced and never sent. The stream comes back on the tick after the key.
    std::uint16_t empty = 0;
    if (!snapshotPending)
        state_.PendingCommand.compare_exchange_strong(empty, CMD_STREAM);
    // A thread that runs the stream is not disturbed; one that has ended it starts it again.
    commands_->Resume();
}

std::int32_t TMicroscope::ArmSnapshot(bool unattended)
{
    // The receive thread stores the snapshot under the number it has now; the procedure counts
    // it up only after its request.
    const auto number = std::int32_t(link_.SnapshotNumber.load());
    link_.StoreNextFrame = true;
    link_.ShowFrames = false;
    link_.StoreFrames = false;
    state_.SnapshotBusy = true;
    state_.SnapshotUnattended = unattended;
    Post(CMD_SNAPSHOT);
    return number;
}

SNAPSHOT_RESULT TMicroscope::TakeSnapshotResult()
{
    if (!state_.SnapshotSaveWanted.exchange(false))
        return {};
    return { true, state_.SnapshotFileName() };
}

std::optional<SNAPSHOT_PICTURE> TMicroscope::TakeSnapshotPicture(std::int32_t number)
{
    IMAGE_BUFFER& list = pictures_.SnapshotList;
    // Only the picture of this snapshot: never an older one when its request brought none.
    const int index = list.LastIndexOf(number);
    PictureStream stream = index >= 0 ? list.StreamAt(index) : nullptr;
    if (!stream || stream->empty())
        return std::nullopt;
    const std::uint32_t tag = list.TagAt(index);
    list.RemoveAt(index);
    return SNAPSHOT_PICTURE { std::move(stream), tag };
}

void TMicroscope::RestartLiveView()
{
    link_.ShowFrames = true;
    link_.StoreFrames = false;
    Post(CMD_STREAM);
}

std::uint16_t TMicroscope::SnapshotsLeft() const
{
    return ::SnapshotsLeft(link_.SnapshotNumber.load());
}

void TMicroscope::StartDownload()
{
    link_.ShowFrames = false;
    link_.StoreFrames = true;
    Post(CMD_DOWNLOAD);
}

void TMicroscope::StartDownloadNew()
{
    link_.ShowFrames = false;
    link_.StoreFrames = true;
    Post(CMD_DOWNLOAD_NEW);
}

QString TMicroscope::DeviceKey() const
{
    return ::DeviceKey(port_.PortName());
}

std::optional<ROW_PICTURE> TMicroscope::RowPicture(int row) const
{
    return ::RowPicture(link_, pictures_.PictureList, row);
}

void TMicroscope::StartDownloadOf(std::vector<std::uint32_t> numbers)
{
    state_.SetChosenPictures(std::move(numbers));
    link_.ShowFrames = false;
    link_.StoreFrames = true;
    Post(CMD_DOWNLOAD_CHOSEN);
}

void TMicroscope::ReadCatalogue()
{
    Post(CMD_CATALOGUE);
}

void TMicroscope::ConnectTo(int portNumber)
{
    state_.ChosenPort = portNumber;
    state_.ConnectUnattended = false;
    Post(CMD_CONNECT_PORT);
}

void TMicroscope::ConnectUnattended(int portNumber)
{
    state_.ChosenPort = portNumber;
    state_.ConnectUnattended = true;
    Post(CMD_CONNECT_PORT);
}

void TMicroscope::UnattendedConnectDone(bool connected)
{
    OnUiThread([this, connected] { emit UnattendedConnectEnded(connected); });
}
