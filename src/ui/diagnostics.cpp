// SPDX-License-Identifier: GPL-3.0-or-later
// Help > Copy diagnostics: what a bug report needs, on the clipboard: the program's and the
// toolkit's versions, the system, the port, the settings in use and the log's last lines.
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QSysInfo>

#include <cstdlib>

#include "platform/serial_device.h"
#include "texts/languages.h"
#include "texts/log_book.h"
#include "texts/message_boxes.h"
#include "ui/main_form.h"
#include "ui/window_bridge.h"
#include "ui/user_settings.h"

namespace {

// How many of the log's lines go with the report.
constexpr int LogLinesInReport = 60;

} // namespace

// Builds the report one line per fact, joined with newlines and ending in one; a value that is
// missing shows as empty text or "none", so the line itself is always there.
QString TForm1::DiagnosticsText() const
{
    QStringList lines;
    lines << QStringLiteral("Loupex %1 (System.ini: %2)")
                 .arg(QStringLiteral(LOUPEX_VERSION), settings_.versionInfo);
    lines << QStringLiteral("Qt %1 (built with %2)")
                 .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
    lines << QStringLiteral("System: %1, kernel %2 %3, %4")
                 .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(),
                     QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture());
    const char* pattern = std::getenv("LOUPEX_COM_PATTERN");
    // An environment variable that is set but empty counts as unset, so the line shows the default
    // pattern marked "(default)".
    const bool patternSet = pattern && *pattern;
    lines << QStringLiteral("Serial ports: %1%2; %3")
                 .arg(patternSet ? QString::fromUtf8(pattern)
                                 : QString::fromUtf8(platform::DefaultComPattern.data(),
                                     qsizetype(platform::DefaultComPattern.size())),
                     QLatin1String(patternSet ? " (LOUPEX_COM_PATTERN)" : " (default)"),
                     connected_ ? QStringLiteral("connected on %1")
                                      .arg(QString::fromStdString(microscope_.Port().PortName()))
                                : QStringLiteral("not connected"));
    lines << QStringLiteral("Plugging in: %1").arg(plug_.Diagnostics());
    lines << QStringLiteral("Data files: %1%2")
                 .arg(QDir::toNativeSeparators(startFolder_),
                     QLatin1String(startFolderInstalled_ ? " (installed)" : ""));
    lines << QStringLiteral("Per-user settings: %1")
                 .arg(QDir::toNativeSeparators(userSettings_.Path()));
    // The modulo keeps the index inside Languages even if the stored mode is out of range; a mode
    // equal to LanguageCount, for example, is reported as language 0.
    lines << QStringLiteral("Language: %1 (%2)")
                 .arg(QString::fromUtf8(Languages[LanguageMode.load() % LanguageCount].menuCaption),
                     userSettings_.Language() ? QStringLiteral("chosen")
                                              : QStringLiteral("the system's"));
    // With LANG unset, the line reads "Locale: " with nothing after it.
    const char* locale = std::getenv("LANG");
    lines << QStringLiteral("Locale: %1").arg(QString::fromUtf8(locale ? locale : ""));
    // Null when no log book is running, as under --check-start, where main makes none; then the
    // log's section is left out.
    const TLogBook* log = TLogBook::Running();
    lines << QStringLiteral("Log: %1").arg(
        log ? QDir::toNativeSeparators(log->FilePath()) : QStringLiteral("none"));
    if (log) {
        lines << QStringLiteral("--- the log's last lines ---");
        // Asks for the last LogLinesInReport (60) lines and puts them after a marker line, so they
        // stay apart from the facts above.
        lines << log->LastLines(LogLinesInReport);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void TForm1::CopyDiagnostics1Click()
{
    // Replaces whatever the clipboard held, then confirms through the bridge's info box.
    QGuiApplication::clipboard()->setText(DiagnosticsText());
    InfoBox(device_.Bridge(),
        LanguageMessageOr(TMessage::DiagnosticsCopied,
            "The diagnostics are on the clipboard: paste them into your report.")
            .toStdString());
}
