// SPDX-License-Identifier: GPL-3.0-or-later
// One run of loupex-cli: a microscope object of its own, connected, asked to do one command,
// disconnected and shut down. Everything runs on the main thread except the procedures, which
// run on the microscope's command thread as they do behind the window; every wait here has a
// deadline and ends early on Ctrl-C or a vanished device.
#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "cli/cli_bridge.h"
#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "commands/microscope.h"

class TCliSession : public QObject {
    Q_OBJECT

public:
    TCliSession(const CLI_OPTIONS& options, TCliOutput& output);
    ~TCliSession() override;

    // The exit code.
    TExitCode Run();

private:
    enum class TWaitEnd { Met, TimedOut, Lost, Interrupted };

    // Runs the microscope's queued calls, prints what the procedures showed and answers their
    // questions until condition holds, the deadline passes, the device is lost or Ctrl-C (one
    // not heeded yet).
    TWaitEnd WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
    // Waits for the command thread to finish what was posted.
    TWaitEnd WaitForProcedure(std::chrono::milliseconds timeout);
    // The exit code a wait that did not end as wanted leads to, and the message.
    TExitCode Failure(TWaitEnd end, const QString& what);
    void ShowEvents();
    void AnswerQuestion(const std::string& question);
    // The worse of the two, for a command that goes on after a failure.
    void Note(TExitCode code);

    TExitCode Start();
    TExitCode Connect();
    TExitCode ReadCatalogue(std::vector<CATALOGUE_ENTRY>& catalogue);
    // A COM number from --port: its number, or the number whose device name it is.
    std::optional<int> PortNumber(const QString& port) const;
    bool MakeFolder();

    TExitCode Ports();
    TExitCode List();
    TExitCode Download();
    TExitCode Delete();
    TExitCode Upload();
    TExitCode Snapshot();
    TExitCode Key();
    TExitCode Frames();

    const CLI_OPTIONS& options_;
    TCliOutput& out_;
    TCliBridge bridge_;
    QTemporaryDir workingParent_;
    TMicroscope microscope_ { bridge_ };
    bool lost_ = false;
    bool declined_ = false;
    int declinedAnswers_ = 0;
    // The Ctrl-Cs a wait has already answered (a download ending gently after the first).
    unsigned interruptsHeeded_ = 0;
    TExitCode worst_ = TExitCode::Done;
};
