// SPDX-License-Identifier: GPL-3.0-or-later
#include "e2e_fixture.h"

#include <QCoreApplication>
#include <QToolButton>

#include <thread>

#include "link/serial_port.h"
#include "pictures/picture_list.h"
#include "texts/languages.h"

// If the base setup already failed fatally, no form is made and the test body is skipped.
void TEndToEndTest::SetUp()
{
    TWindowTest::SetUp();
    if (HasFatalFailure())
        return;
    // The form's receive and command workers must be running before any test clicks, so setup
    // fails here instead of in a later wait.
    MakeForm(true);
    ASSERT_TRUE(Form().WorkersRunning());
}

void TEndToEndTest::TearDown()
{
    TWindowTest::TearDown();
    devices_.Clear();
}

TMicroscopeModel& TEndToEndTest::StartMicroscope(
    MICROSCOPE_SETTINGS settings, std::uint8_t port, TComDevices::TPace pace)
{
    return devices_.AddMicroscope(ComPath(port), std::move(settings), pace);
}

TPty& TEndToEndTest::AddSilentDevice(std::uint8_t port)
{
    return devices_.AddSilentDevice(ComPath(port));
}

bool TEndToEndTest::BoxSeen(const QString& text) const
{
    return BoxCount(text) > 0;
}

int TEndToEndTest::BoxCount(const QString& text) const
{
    int count = 0;
    // Only boxes whose whole text equals the given text are counted; a box that merely contains it
    // does not count.
    for (const QString& seen : answerer.BoxTexts())
        count += seen == text ? 1 : 0;
    return count;
}

void TEndToEndTest::ConnectThroughWindow()
{
    Form().ConnectBtn->click();
    // All three must hold together: the window says connected, Download is usable and the device
    // side has seen the connect.
    const bool connected = PumpUntil([this] {
        return Form().Connected() && Form().DownloadBtn->isEnabled() && Microscope().Connected();
    });
    // The answered boxes are copied for the failure message and joined with " | ".
    const std::vector<QString> said = answerer.BoxTexts();
    ASSERT_TRUE(connected)
        << "no connection; said: "
        << QStringList(said.begin(), said.end()).join(QStringLiteral(" | ")).toStdString();
}

void TEndToEndTest::DownloadThroughWindow(std::chrono::milliseconds timeout)
{
    // Boxes seen so far are counted so that a DownloadDone left from an earlier download cannot
    // end this wait; a new box must appear.
    const std::size_t reportsBefore = answerer.Boxes().size();
    Form().DownloadBtn->click();
    ASSERT_TRUE(PumpUntil(
        [&] {
            return answerer.Boxes().size() > reportsBefore
                && BoxSeen(LanguageMessage(TMessage::DownloadDone))
                && Form().DownloadBtn->isEnabled();
        },
        timeout))
        << "the download did not finish";
}

std::vector<HOST_MESSAGE> TEndToEndTest::Received(std::uint8_t code) const
{
    std::vector<HOST_MESSAGE> messages;
    // Filters the device's received messages by code and keeps their order.
    for (HOST_MESSAGE& message : Microscope().Received())
        if (message.Code == code)
            messages.push_back(std::move(message));
    return messages;
}

void TEndToEndTest::ExpectOneConnectWorksAgain(const std::vector<STORED_PICTURE>& pictures)
{
    StartMicroscope().SetPictures(pictures);
    ConnectThroughWindow();
    DownloadThroughWindow();
    ASSERT_EQ(Pictures().PictureList.GetCount(), int(pictures.size()));
    const PictureStream last
        = Pictures().PictureList.StreamAt(Pictures().PictureList.GetCount() - 1);
    ASSERT_TRUE(last) << "the last picture did not come";
    EXPECT_EQ(*last, pictures.back().Jpeg);
    // The loss must have been reported exactly once over the whole test, including this reconnect.
    EXPECT_EQ(BoxCount(LanguageMessage(TMessage::Disconnected)), 1);
}
