// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_bench.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The child is given this process's environment, so variables set with setenv before the spawn,
// such as the ones TWindowFolders sets, reach loupex-sim.
extern char** environ;

namespace bench {

namespace {

// Copied from LOUPEX_APP_DIR into the working folder by TWindowFolders; the constructor throws if
// any one of them cannot be copied.
const char* const DataFiles[] = { "System.ini", "System_TC.ini", "System_JPN.ini", "System_SC.ini",
    "System_TR.ini", "System_RUS.ini", "Loupex.ico", "Startup.bmp", "Logo.bmp", "Small_Logo.bmp",
    "Connect.bmp", "Disconnect.bmp" };

void SetEnvironment(const char* name, const QString& value)
{
    if (::setenv(name, value.toLocal8Bit().constData(), 1) != 0)
        throw std::runtime_error(std::string("cannot set ") + name);
}

void CheckFolder(const QTemporaryDir& folder)
{
    if (!folder.isValid())
        throw std::runtime_error("cannot make a temporary folder");
}

} // namespace

// arguments is taken by value because argv points into its strings' buffers, which must live until
// posix_spawn returns.
TSimulatorProcess::TSimulatorProcess(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // posix_spawn needs argv to end in a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its greeting would mix with the figures; errors still go to stderr.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // argv[0] is used as the path itself, with no search of PATH; failure comes back as the return
    // value, and on success pid_ holds the child's id.
    const int failure = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
}

// A child already reaped by Running is not signalled, since its id may be reused; otherwise
// waitpid blocks until it ends, so no zombie outlives the object.
TSimulatorProcess::~TSimulatorProcess()
{
    if (reaped_)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

// Polls without blocking; once waitpid returns the child's id, reaped_ stays true and Running
// keeps returning false.
bool TSimulatorProcess::Running()
{
    int status = 0;
    if (!reaped_ && ::waitpid(pid_, &status, WNOHANG) == pid_)
        reaped_ = true; // its number may belong to another process from now on
    return !reaped_;
}

// startFolder_ is declared first, so it is read before any folder is entered; the three temporary
// folders are made as members, so they are only checked here.
TWindowFolders::TWindowFolders()
    : startFolder_(QDir::currentPath())
{
    for (const QTemporaryDir* folder : { &work_, &profile_, &ports_ })
        CheckFolder(*folder);
    for (const char* name : DataFiles) {
        const QString from = QStringLiteral(LOUPEX_APP_DIR "/") + QLatin1String(name);
        if (!QFile::copy(from, work_.filePath(QLatin1String(name))))
            throw std::runtime_error("cannot copy " + from.toStdString());
    }
    // PortLink fills COM%1 in the same folder, so PortLink(3) gives the COM3 file this pattern
    // names for port 3.
    SetEnvironment("LOUPEX_COM_PATTERN", ports_.filePath(QStringLiteral("COM%u")));
    SetEnvironment("USERPROFILE", profile_.path());
    // Entered last, so a throw from a copy leaves the current folder unchanged.
    if (!QDir::setCurrent(work_.path()))
        throw std::runtime_error("cannot enter the working folder");
}

TWindowFolders::~TWindowFolders()
{
    // Runs before the members are destroyed, so the process leaves the working folder before that
    // temporary folder is removed.
    QDir::setCurrent(startFolder_);
}

QString TWindowFolders::PortLink(int number) const
{
    return ports_.filePath(QStringLiteral("COM%1").arg(number));
}

QString TWindowFolders::PortFile(const QString& name) const
{
    return ports_.filePath(name);
}

void RunFor(Clock::duration duration)
{
    QEventLoop loop;
    // The timer is parented to loop and ends with it; the thread sleeps in exec until it fires.
    QTimer::singleShot(
        std::chrono::duration_cast<std::chrono::milliseconds>(duration), &loop, &QEventLoop::quit);
    loop.exec();
}

void RunUntil(const std::function<bool()>& condition, const char* what, int pollMs)
{
    // A fixed 60-second limit; each pollMs tick quits the loop once condition holds or the limit
    // has passed.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition() || Clock::now() >= deadline)
            loop.quit();
    });
    poll.start(pollMs);
    // A condition that already holds returns without waiting for the first tick.
    if (!condition())
        loop.exec();
    // The loop also quits at the deadline, so condition is checked again to tell the two apart.
    if (!condition())
        throw std::runtime_error(std::string("gave up waiting: ") + what);
}

void WaitForLink(TSimulatorProcess& device, const QString& link)
{
    // Also ends when the child exits, so a loupex-sim that fails does not wait out the 60 s.
    RunUntil([&] { return QFileInfo::exists(link) || !device.Running(); }, "loupex-sim's port");
    if (!device.Running())
        throw std::runtime_error("loupex-sim ended at once");
}

void WritePicture(const QString& folder, int number, std::span<const std::uint8_t> jpeg)
{
    char name[32];
    // Two digits at least: number 7 gives picture07.jpg, so names sort in number order up to 99.
    std::snprintf(name, sizeof name, "picture%02d.jpg", number);
    std::ofstream(QDir(folder).filePath(QLatin1String(name)).toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
}

TBoxAnswerer::TBoxAnswerer(int pollMs)
{
    // Each tick clicks OK in the active modal message box; a box without an OK button stays open
    // and is not counted.
    QObject::connect(&poll_, &QTimer::timeout, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                ++answered_;
                ok->click();
            }
        }
    });
    // The timer only fires while an event loop runs, as in RunFor or RunUntil.
    poll_.start(pollMs);
}

QString SimulatorPath()
{
    return QStringLiteral(LOUPEX_APP_DIR "/loupex-sim");
}

} // namespace bench
