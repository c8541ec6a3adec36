#include "procedure_fixture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "commands/command_state.h"
#include "commands/commands.h"
#include "commands/snapshot.h"
#include "link/serial_port.h"
#include "pictures/frame_ring.h"
#include "pictures/picture_list.h"
#include "pictures/working_file.h"
#include "texts/languages.h"

namespace {

// Every message a procedure shows reads "Message N", so a test sees which one it was.
void UseNumberedMessages()
{
    for (std::uint8_t language = 0; language < LanguageCount; ++language)
        for (std::size_t number = 0; number < MessageSlots; ++number)
            Messages[language][number]
                = number == 0 ? QString() : QStringLiteral("Message %1").arg(number);
    LanguageMode = 0;
}

} // namespace

Bytes FrameBytes(const HOST_MESSAGE& message)
{
    return Concat({ MessageHeader(message.Code, message.Param), message.Payload });
}

void TProcedureTest::SetUp()
{
    ResetLinkState();
    ResetCommandState();
    PictureList.Clear();
    SnapshotList.Clear();
    CreateFrameRing();
    UseNumberedMessages();
    std::string folderTemplate
        = (std::filesystem::temp_directory_path() / "loupex-procedure-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folderTemplate.data()), nullptr) << std::strerror(errno);
    folder_ = folderTemplate;
    ASSERT_EQ(::setenv("LOUPEX_COM_PATTERN", (folder_ + "/COM%u").c_str(), 1), 0);
    std::filesystem::create_directory(folder_ + "/temp_pic");
    SetTempPicDir(QString::fromStdString(folder_ + "/temp_pic"));
    SetUiBridge(&bridge);
    pump_ = std::make_unique<TPumpThread>();
    receiver = TThread::Create<TDataProcThread>(false, &pictureReceiver_, MemoryFullBox);
    commands = TThread::Create<TCmdProcThread>(true);
}

void TProcedureTest::TearDown()
{
    // A procedure still waiting ends at once; then the threads are joined.
    CancelCommands();
    commands.reset();
    SetProcedureTimings({});
    receiver.reset();
    pump_.reset();
    ClosePort();
    devices_.Clear();
    ResetLinkState();
    ResetCommandState();
    SetSnapshotClock(nullptr);
    PictureList.Clear();
    SnapshotList.Clear();
    SetTempPicDir({});
    ::unsetenv("LOUPEX_COM_PATTERN");
    if (!folder_.empty())
        std::filesystem::remove_all(folder_);
}

MICROSCOPE_SETTINGS TProcedureTest::QuietSettings()
{
    MICROSCOPE_SETTINGS settings;
    settings.PingEvery = SimClock::duration::zero();
    settings.FrameRate = 25;
    return settings;
}

std::string TProcedureTest::ComPath(std::uint8_t port) const
{
    return folder_ + "/COM" + std::to_string(port);
}

TMicroscopeModel& TProcedureTest::AddMicroscope(std::uint8_t port, MICROSCOPE_SETTINGS settings)
{
    return devices_.AddMicroscope(ComPath(port), std::move(settings));
}

TPty& TProcedureTest::AddSilentDevice(std::uint8_t port)
{
    return devices_.AddSilentDevice(ComPath(port));
}

void TProcedureTest::OpenMicroscopePort()
{
    ASSERT_TRUE(OpenPort(MicroscopePort, BaudIndexMicroscope));
}

TProcedureTimings TProcedureTest::ShortPauses()
{
    TProcedureTimings timings;
    timings.KeyPause = std::chrono::milliseconds(1);
    timings.DeletePicturePause = std::chrono::milliseconds(1);
    timings.UploadPiecePause = std::chrono::milliseconds(1);
    timings.UploadEndPause = std::chrono::milliseconds(1);
    return timings;
}

void TProcedureTest::RestartReceiver(int rounds, std::chrono::milliseconds round)
{
    receiver.reset();
    receiver = TThread::Create<TDataProcThread>(true, &pictureReceiver_, MemoryFullBox);
    receiver->SetStallLimit(rounds, round);
    receiver->Resume();
}

void TProcedureTest::Post(std::uint16_t code, bool resume)
{
    PostCommand(*commands, code, resume);
}

bool TProcedureTest::WaitUntilIdle(std::chrono::milliseconds timeout)
{
    return WaitUntil(
        [this] { return PendingCommand.load() == 0 && commands->Suspended(); }, timeout);
}

void TProcedureTest::RunToEnd(std::uint16_t code, std::chrono::milliseconds timeout)
{
    ASSERT_TRUE(WaitUntilIdle()) << "the command thread was busy before the post";
    Post(code);
    ASSERT_TRUE(WaitUntilIdle(timeout)) << "the procedure did not end";
}

std::vector<HOST_MESSAGE> TProcedureTest::ReceivedSoFar()
{
    const std::size_t markers = Microscope().CountReceived(MSG_PING_ACK);
    EXPECT_EQ(WriteMessage(MSG_PING_ACK), 4) << "the marker could not be written";
    EXPECT_TRUE(Microscope().WaitFor(
        [&] { return Microscope().CountReceived(MSG_PING_ACK) > markers; }, GenerousDeadline))
        << "the marker never arrived";
    std::vector<HOST_MESSAGE> messages;
    std::size_t markersSeen = 0;
    for (HOST_MESSAGE& message : Microscope().Received()) {
        if (message.Code == MSG_PING_ACK && ++markersSeen > markers)
            break;
        if (message.Code != MSG_PING_ACK)
            messages.push_back(std::move(message));
    }
    return messages;
}

std::vector<Bytes> TProcedureTest::FramesReceived(std::uint8_t code)
{
    std::vector<Bytes> frames;
    for (const HOST_MESSAGE& message : ReceivedSoFar())
        if (message.Code == code)
            frames.push_back(FrameBytes(message));
    return frames;
}

std::vector<std::uint8_t> TProcedureTest::CodesReceived()
{
    std::vector<std::uint8_t> codes;
    for (const HOST_MESSAGE& message : ReceivedSoFar())
        codes.push_back(message.Code);
    return codes;
}
