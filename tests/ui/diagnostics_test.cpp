// SPDX-License-Identifier: GPL-3.0-or-later
// Help > Copy diagnostics: what a bug report needs goes to the clipboard, the log's last lines
// included, and the user is told.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "platform/trace.h"
#include "texts/log_book.h"
#include "window_fixture.h"

namespace {

using DiagnosticsTest = TWindowTest;

TEST_F(DiagnosticsTest, TheReportHasTheVersionsThePortTheSettingsAndTheLog)
{
    QTemporaryDir logFolder;
    // The log book lives in a temporary folder, so the report's log path and last lines are known
    // to the test.
    TLogBook log(logFolder.path());
    // Traced before the window exists; the report must still show it, prefixed with its area name.
    platform::Trace(platform::TTraceArea::Link, "port COM3 opened");
    TForm1& form = MakeForm();
    // Cleared first, so text left on the clipboard from before cannot pass the checks.
    QGuiApplication::clipboard()->clear();
    form.CopyDiagnostics1->trigger();

    const QString report = QGuiApplication::clipboard()->text();
    for (const QString& part : { QStringLiteral("Loupex 1.0"), QStringLiteral("Qt "),
             QStringLiteral("System: "), QStringLiteral("Serial ports: "),
             QStringLiteral("not connected"), QStringLiteral("; connecting on plug-in on\n"),
             QStringLiteral("Per-user settings: ")
                 + QDir::toNativeSeparators(form.UserSettings().Path()),
             QStringLiteral("Data files: ") + QDir::toNativeSeparators(form.StartFolder()),
             QStringLiteral("Log: ") + QDir::toNativeSeparators(log.FilePath()),
             QStringLiteral("loupex.link: port COM3 opened") })
        EXPECT_TRUE(report.contains(part)) << part.toStdString() << "\n" << report.toStdString();
    // Exactly one box, telling the user the diagnostics were copied.
    ASSERT_EQ(answerer.BoxTexts().size(), 1u);
    EXPECT_EQ(answerer.BoxTexts()[0], LanguageMessage(TMessage::DiagnosticsCopied));
}

} // namespace
