#include "e2e_fixture.h"

#include <QCoreApplication>
#include <QToolButton>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "languages.h"
#include "serial_port.h"

void TEndToEndTest::SetUp()
{
    TWindowTest::SetUp();
    if (HasFatalFailure())
        return;
    MakeForm(true);
    ASSERT_TRUE(Form().WorkersRunning());
}

void TEndToEndTest::TearDown()
{
    TWindowTest::TearDown();
    for (DEVICE& device : devices_)
        if (device.Runner)
            device.Runner->Stop();
    devices_.clear();
    microscope_ = nullptr;
}

TMicroscopeModel& TEndToEndTest::StartMicroscope(MICROSCOPE_SETTINGS settings, std::uint8_t port)
{
    DEVICE device;
    std::string error;
    device.Pty = TPty::Open(&error);
    EXPECT_NE(device.Pty, nullptr) << error;
    EXPECT_TRUE(device.Pty->LinkAt(ComPath(port), &error)) << error;
    device.Model = std::make_unique<TMicroscopeModel>(std::move(settings));
    device.Runner = std::make_unique<TSimRunner>(*device.Model, *device.Pty, true);
    microscope_ = device.Model.get();
    devices_.push_back(std::move(device));
    return *microscope_;
}

TPty& TEndToEndTest::AddSilentDevice(std::uint8_t port)
{
    DEVICE device;
    std::string error;
    device.Pty = TPty::Open(&error);
    EXPECT_NE(device.Pty, nullptr) << error;
    EXPECT_TRUE(device.Pty->LinkAt(ComPath(port), &error)) << error;
    devices_.push_back(std::move(device));
    return *devices_.back().Pty;
}

Bytes TEndToEndTest::DrainSilentDevice(TPty& device)
{
    ::fcntl(device.MasterFd(), F_SETFL, ::fcntl(device.MasterFd(), F_GETFL) | O_NONBLOCK);
    Bytes got;
    std::uint8_t chunk[256];
    for (ssize_t n; (n = ::read(device.MasterFd(), chunk, sizeof chunk)) > 0;)
        got.insert(got.end(), chunk, chunk + n);
    return got;
}

bool TEndToEndTest::Pump(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool TEndToEndTest::BoxSeen(const QString& text) const
{
    for (const QString& seen : answerer.BoxTexts())
        if (seen == text)
            return true;
    return false;
}

void TEndToEndTest::ConnectThroughWindow()
{
    Form().ConnectBtn->click();
    ASSERT_TRUE(Pump([this] {
        return Form().Connected() && Form().DownloadBtn->isEnabled() && Microscope().Connected();
    })) << "no connection";
}

void TEndToEndTest::DownloadThroughWindow(std::chrono::milliseconds timeout)
{
    const std::size_t reportsBefore = answerer.Boxes().size();
    Form().DownloadBtn->click();
    ASSERT_TRUE(Pump(
        [&] {
            return answerer.Boxes().size() > reportsBefore && BoxSeen(LanguageMessage(7))
                && Form().DownloadBtn->isEnabled();
        },
        timeout))
        << "the download did not finish";
}

std::vector<HOST_MESSAGE> TEndToEndTest::Received(std::uint8_t code) const
{
    std::vector<HOST_MESSAGE> messages;
    for (HOST_MESSAGE& message : microscope_->Received())
        if (message.Code == code)
            messages.push_back(std::move(message));
    return messages;
}
