// SPDX-License-Identifier: GPL-3.0-or-later
// Wake-ups of the whole process: the voluntary context switches of all its threads over 10 s, with
// Loupex's real window and threads (offscreen), first disconnected and idle, then connected to
// loupex-sim (in its own process, pinging every 7 s as the device does) and idle. The window
// watches the folder of the port's link for the microscope being plugged in, the stand-in for the
// system's device watch, so the idle window waits on a watch's descriptor as it does for udev's,
// and connects when loupex-sim's link appears. Each thread's
// share is printed, so what still wakes up can be named.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QToolButton>

#include "platform/device_watch.h"
#include "ui/main_form.h"
#include "window_bench.h"

namespace {

using namespace std::chrono_literals;

constexpr auto Window = 10s;
constexpr double DisconnectedGoal = 0;
constexpr double ConnectedGoal = 1;

// Voluntary context switches so far, by thread id, with the thread's name.
struct THREAD_SWITCHES {
    std::string Name;
    long long Switches = 0;
};
using SWITCHES = std::map<std::string, THREAD_SWITCHES>;

SWITCHES SampleSwitches()
{
    SWITCHES threads;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        THREAD_SWITCHES thread;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("Name:", 0) == 0)
                thread.Name = line.substr(line.find_first_not_of(" \t", 5));
            else if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                thread.Switches = std::stoll(line.substr(24));
        }
        threads[task.path().filename().string()] = thread;
    }
    return threads;
}

// Wake-ups per second over the window, in all, and printed per thread that woke. The UI thread is
// also this driver's: the one timer that ends the measuring window wakes it once, which is the
// benchmark's own wake-up, not Loupex's, and is taken off.
double Report(const char* what, const SWITCHES& before, const SWITCHES& after, double goal)
{
    const std::string uiThread = std::to_string(::getpid());
    const double seconds = std::chrono::duration<double>(Window).count();
    long long total = 0;
    std::string detail;
    for (const auto& [id, thread] : after) {
        const auto earlier = before.find(id);
        long long woke = thread.Switches - (earlier != before.end() ? earlier->second.Switches : 0);
        if (id == uiThread && woke > 0)
            --woke;
        total += woke;
        if (woke > 0)
            detail += "    " + thread.Name + " (" + id + "): " + std::to_string(woke) + "\n";
    }
    const double perSecond = double(total) / seconds;
    std::printf(
        "  %s: %lld wake-ups in %.0f s, %.1f per second; goal at most %.0f per second: %s\n", what,
        total, seconds, perSecond, goal, perSecond <= goal ? "met" : "not met");
    std::printf("%s", detail.c_str());
    return perSecond;
}

double Measure(const char* what, double goal)
{
    const SWITCHES before = SampleSwitches();
    bench::RunFor(Window);
    const SWITCHES after = SampleSwitches();
    return Report(what, before, after, goal);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        bench::TWindowFolders folders;
        const QString link = folders.PortLink(3);
        TForm1 form;
        if (form.EndRequested() || !form.WorkersRunning())
            throw std::runtime_error("Loupex did not start");
        form.show();
        const QString portFolder = QFileInfo(link).absolutePath();
        QDir().mkpath(portFolder);
        std::string watchError;
        auto watch = platform::OpenFolderDeviceWatch(portFolder.toStdString(), &watchError);
        if (!watch)
            throw std::runtime_error("no watch of the port's folder: " + watchError);
        form.Plug().WatchSource(std::move(watch));
        std::printf("wake-ups: Loupex's window and threads (offscreen), voluntary context switches "
                    "of every thread of the process\n");
        bench::RunFor(2s);
        Measure("disconnected and idle", DisconnectedGoal);

        bench::TSimulatorProcess device(
            { bench::SimulatorPath().toStdString(), "--link", link.toStdString() });
        bench::WaitForLink(device, link);
        {
            // Plugged in: the window connects by itself.
            bench::TBoxAnswerer answerer;
            bench::RunUntil([&] { return form.Connected() && form.DownloadBtn->isEnabled(); },
                "the connection on plug-in");
            bench::RunFor(2s);
            answerer.Stop();
        }
        Measure("connected and idle", ConnectedGoal);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_wakeups: %s\n", error.what());
        return 1;
    }
    return 0;
}
