// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks that drive Loupex's real window share: loupex-sim as a child process, a
// temporary working folder holding the shipped data files, and running the event loop for a time
// or until a condition holds.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/types.h>

namespace bench {

using Clock = std::chrono::steady_clock;

// loupex-sim as a child process; stopped with SIGTERM (it then removes its link) and reaped.
class TSimulatorProcess {
public:
    explicit TSimulatorProcess(std::vector<std::string> arguments);
    ~TSimulatorProcess();
    TSimulatorProcess(const TSimulatorProcess&) = delete;
    TSimulatorProcess& operator=(const TSimulatorProcess&) = delete;
    bool Running();

private:
    pid_t pid_ = 0;
    bool reaped_ = false;
};

// The folders a window needs: a working folder with the data files, a profile, a port folder.
// Sets LOUPEX_COM_PATTERN and USERPROFILE and enters the working folder.
class TWindowFolders {
public:
    TWindowFolders();
    ~TWindowFolders();
    QString PortLink(int number) const; // where loupex-sim is to link COM<number>
    QString PortFile(const QString& name) const;

private:
    QString startFolder_;
    QTemporaryDir work_;
    QTemporaryDir profile_;
    QTemporaryDir ports_;
};

// Runs the event loop for this long; the process sleeps in it as Loupex does.
void RunFor(Clock::duration duration);
// Runs the event loop until condition holds, looking every pollMs; throws with what when the
// deadline passes first.
void RunUntil(const std::function<bool()>& condition, const char* what, int pollMs = 5);

// Runs the event loop until device has made its link; throws when it ended first.
void WaitForLink(TSimulatorProcess& device, const QString& link);

// Writes jpeg into folder as its number-th picture (from 1), named as loupex-sim's --pictures
// reads them in order.
void WritePicture(const QString& folder, int number, std::span<const std::uint8_t> jpeg);

// Presses OK in every message box, as the user does, looking every pollMs; counts the boxes.
class TBoxAnswerer {
public:
    explicit TBoxAnswerer(int pollMs = 10);
    void Stop() { poll_.stop(); }
    int Answered() const { return answered_; }

private:
    QTimer poll_;
    int answered_ = 0;
};

// The path of loupex-sim beside the application.
QString SimulatorPath();

} // namespace bench
