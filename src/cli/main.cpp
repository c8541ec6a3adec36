// SPDX-License-Identifier: GPL-3.0-or-later
// loupex-cli: the microscope from a terminal or a script, on the microscope object the window
// uses, without widgets. See CliUsage (--help) and the manual page for the commands and the exit
// codes.
#include <QCoreApplication>
#include <QJsonObject>

#include <cstdio>
#include <exception>

#include "cli/cli_languages.h"
#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "cli/cli_session.h"
#include "platform/console.h"

namespace {

// In JSON mode, writes a final object with event "exit" and the numeric code before that code
// becomes the process status, so a script reading the stream sees how the run ended. Text mode
// adds nothing.
int Finish(TCliOutput& out, TExitCode code)
{
    if (out.Json())
        out.Result({ { QStringLiteral("event"), QStringLiteral("exit") },
                       { QStringLiteral("exit_code"), int(code) } },
            {});
    return int(code);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("loupex-cli"));
    // mid(1) drops the program name. A parse error goes straight to stderr with the Usage code,
    // before any TCliOutput exists, so no JSON exit event is written.
    const CLI_PARSED parsed = ParseCliArguments(QCoreApplication::arguments().mid(1));
    if (!parsed.Ok) {
        std::fprintf(stderr, "loupex-cli: %s\nTry 'loupex-cli --help'.\n", parsed.Error.c_str());
        return int(TExitCode::Usage);
    }
    const CLI_OPTIONS& options = parsed.Options;
    // Help and version print and return without a session, so no device is touched.
    if (options.Command == TCliCommand::Help) {
        std::fputs(CliUsage().c_str(), stdout);
        return int(TExitCode::Done);
    }
    if (options.Command == TCliCommand::Version) {
        std::puts("loupex-cli " LOUPEX_VERSION);
        return int(TExitCode::Done);
    }
    TCliOutput out(options.Json, stdout, stderr, platform::IsTerminal(stderr));
    QString problem;
    // A language file that cannot be read is reported but does not stop the run.
    if (!LoadCliLanguages(QCoreApplication::applicationDirPath(), problem))
        out.Message(QStringLiteral("error"),
            QStringLiteral("cannot read %1: the microscope's messages stay empty").arg(problem));
    // Installed before the session exists, so a Ctrl-C during connection already reaches its
    // waits.
    platform::InstallInterruptHandlers();
    try {
        TCliSession session(options, out);
        // Finish runs before the session is destroyed, so the exit event comes before the
        // disconnect and shutdown.
        return Finish(out, session.Run());
    } catch (const std::exception& error) {
        // An exception out of the session is reported as DeviceFailed, and the exit event still
        // follows.
        out.Error(int(TExitCode::DeviceFailed), QString::fromUtf8(error.what()));
    }
    return Finish(out, TExitCode::DeviceFailed);
}
