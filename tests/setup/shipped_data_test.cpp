// SPDX-License-Identifier: GPL-3.0-or-later
// The files that ship beside the launcher: every language has its three button texts, and the
// drawn pictures load.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <array>

#include "fake_desktop.h"
#include "setup/main_form.h"

namespace {

// The three button captions as read back from a window.
struct TButtonCaptions {
    QString installApplication;
    QString installUsbDriver;
    QString exit;
};

// Runs the window over the files shipped in the application folder rather than over written test
// files.
class ShippedDataTest : public testing::Test {
protected:
    void SetUp() override
    {
        previousFolder_ = QDir::currentPath();
        // The window reads from the working folder, so the process moves into the application
        // folder given at build time and returns in TearDown.
        ASSERT_TRUE(QDir::setCurrent(QStringLiteral(LOUPEX_APP_DIR)));
    }
    void TearDown() override { QDir::setCurrent(previousFolder_); }

    // Opens the window as a system with that locale would and returns its button captions.
    TButtonCaptions CaptionsFor(const char* languageId)
    {
        TFakeDesktop desktop;
        desktop.languageId = QLatin1String(languageId);
        TForm1 form(desktop);
        // No box may appear, and each picture error is reported as its own failure with its text.
        EXPECT_TRUE(desktop.messages.empty());
        for (const QString& error : desktop.errors)
            ADD_FAILURE() << error.toStdString();
        EXPECT_FALSE(form.windowTitle().isEmpty());
        EXPECT_TRUE(form.findChild<QLabel*>(QStringLiteral("Label1"))
                        ->text()
                        .startsWith(QStringLiteral("Version ")));
        const auto caption = [&form](const char* name) {
            return form.findChild<QPushButton*>(QLatin1String(name))->text();
        };
        return { caption("InstallKelvoTntBtn"), caption("InstallUSBTntBtn"),
            caption("ExitTntBtn") };
    }

private:
    QString previousFolder_;
};

TEST_F(ShippedDataTest, EveryLanguageHasItsOwnButtonTexts)
{
    const TButtonCaptions english = CaptionsFor("0409");
    EXPECT_EQ(english.installApplication, QStringLiteral("Install Microscope Application"));
    EXPECT_EQ(english.installUsbDriver, QStringLiteral("Install USB Driver"));
    EXPECT_EQ(english.exit, QStringLiteral("Exit"));

    // Each language must fill all three captions, but only the application and exit captions must
    // differ from English; the USB caption may match it.
    for (const char* languageId : { "0404", "0411", "0804", "041f", "0419" }) {
        SCOPED_TRACE(languageId);
        const TButtonCaptions translated = CaptionsFor(languageId);
        EXPECT_FALSE(translated.installApplication.isEmpty());
        EXPECT_FALSE(translated.installUsbDriver.isEmpty());
        EXPECT_FALSE(translated.exit.isEmpty());
        EXPECT_NE(translated.installApplication, english.installApplication);
        EXPECT_NE(translated.exit, english.exit);
    }
}

// The build folder is no installation medium: the install button says so in each language.
TEST_F(ShippedDataTest, EveryLanguageSaysWhichProgramIsMissing)
{
    // The absence of setup.exe in the application folder is what makes each language's
    // missing-program message appear, so the test stops if it is present.
    const QString path
        = QDir::toNativeSeparators(QDir::current().filePath(QStringLiteral("setup.exe")));
    ASSERT_FALSE(QFileInfo::exists(path));
    QString english;
    // English comes first, so its text is the one each later language must differ from.
    for (const char* languageId : { "0409", "0404", "0411", "0804", "041f", "0419" }) {
        SCOPED_TRACE(languageId);
        TFakeDesktop desktop;
        desktop.languageId = QLatin1String(languageId);
        TForm1 form(desktop);
        form.findChild<QPushButton*>(QStringLiteral("InstallKelvoTntBtn"))->click();
        ASSERT_EQ(desktop.messages.size(), 1u);
        const QString text = desktop.messages[0].text;
        EXPECT_TRUE(text.contains(path)) << text.toStdString();
        // No %1 is left, so the path was put into the message rather than printed beside it.
        EXPECT_FALSE(text.contains(QStringLiteral("%1")));
        if (english.isEmpty())
            english = text;
        else
            EXPECT_NE(text, english);
        EXPECT_TRUE(desktop.started.empty());
    }
}

} // namespace
