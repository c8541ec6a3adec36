// SPDX-License-Identifier: GPL-3.0-or-later
#include "procedure_fixture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "commands/commands.h"
#include "texts/languages.h"

void UseNumberedMessages()
{
    // Slot 0 stays an empty string, and every other slot N reads "Message N" in every language;
    // for example, slot 12 gives the "Message 12" seen in the upload's box call.
    for (std::uint8_t language = 0; language < LanguageCount; ++language)
        for (std::size_t number = 0; number < MessageSlots; ++number)
            Messages[language][number]
                = number == 0 ? QString() : QStringLiteral("Message %1").arg(number);
    LanguageMode = 0;
}

Bytes FrameBytes(const HOST_MESSAGE& message)
{
    // The frame is the header from code and argument followed by the payload: the form
    // FramesReceived compares against, such as the snapshot test's four-byte request.
    return Concat({ MessageHeader(message.Code, message.Param), message.Payload });
}

void TProcedureTest::SetUp()
{
    UseNumberedMessages();
    // mkdtemp rewrites the XXXXXX in place, so it gets the string's writable buffer, and a failure
    // reports errno.
    std::string folderTemplate
        = (std::filesystem::temp_directory_path() / "loupex-procedure-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folderTemplate.data()), nullptr) << std::strerror(errno);
    folder_ = folderTemplate;
    // COM numbers now resolve into this folder, e.g. port 3 to <folder>/COM3: the same path
    // ComPath gives the virtual device. It is set before the microscope object exists and starts.
    ASSERT_EQ(::setenv("LOUPEX_COM_PATTERN", (folder_ + "/COM%u").c_str(), 1), 0);
    std::filesystem::create_directory(folder_ + "/temp_pic");
    host_ = std::make_unique<TMicroscope>(bridge);
    host_->SetWorkingFolder(QString::fromStdString(folder_ + "/temp_pic"));
    host_->Start();
}

void TProcedureTest::TearDown()
{
    // A procedure still waiting ends at once; then the threads are joined and the port closed.
    host_.reset();
    // The devices are cleared only after the host is gone, so its threads and port are stopped
    // before the pty ends disappear.
    devices_.Clear();
    ::unsetenv("LOUPEX_COM_PATTERN");
    // folder_ stays empty when SetUp failed before mkdtemp succeeded; then there is nothing to
    // remove.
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
    ASSERT_TRUE(Port().OpenPort(MicroscopePort, BaudIndexMicroscope));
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

void TProcedureTest::ShortenStallLimit(int rounds, std::chrono::milliseconds round)
{
    host_->SetStallLimit(rounds, round);
}

bool TProcedureTest::WaitUntilIdle(std::chrono::milliseconds timeout)
{
    // Both conditions are needed. A code just posted may still sit in the slot while the thread
    // looks idle, and the slot may already be cleared while the thread is still running.
    return WaitUntil(
        [this] { return State().PendingCommand.load() == 0 && Host().CommandIdle(); }, timeout);
}

void TProcedureTest::RunToEnd(std::uint16_t code, std::chrono::milliseconds timeout)
{
    // This first wait keeps the post from landing while an earlier command is still running, which
    // would make the second wait end on the wrong command.
    ASSERT_TRUE(WaitUntilIdle()) << "the command thread was busy before the post";
    Post(code);
    ASSERT_TRUE(WaitUntilIdle(timeout)) << "the procedure did not end";
}

std::vector<HOST_MESSAGE> TProcedureTest::ReceivedSoFar()
{
    // Markers that arrived in earlier calls are counted first, so an old marker is not taken for
    // the new one.
    const std::size_t markers = Microscope().CountReceived(MSG_PING_ACK);
    EXPECT_EQ(Port().WriteMessage(MSG_PING_ACK), 4) << "the marker could not be written";
    EXPECT_TRUE(Microscope().WaitFor(
        [&] { return Microscope().CountReceived(MSG_PING_ACK) > markers; }, GenerousDeadline))
        << "the marker never arrived";
    std::vector<HOST_MESSAGE> messages;
    std::size_t markersSeen = 0;
    for (HOST_MESSAGE& message : Microscope().Received()) {
        // With one marker from an earlier call, collecting stops at the second marker. Every
        // marker is dropped from the result, and frames after the new one are not returned.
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
