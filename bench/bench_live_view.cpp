// SPDX-License-Identifier: GPL-3.0-or-later
// The live view end to end, against its goals, in one run:
// - latency from the microscope writing the last byte of a frame to that frame being painted in
//   the main view (median and 95th percentile), and how many of the frames sent at the real
//   line rate reach the screen;
// - CPU time of Loupex over 10 s connected and idle, and over 10 s streaming;
// - peak memory.
// Loupex's real window, with its threads and timers, runs in this process on the offscreen
// platform, from a temporary working folder holding the shipped data files. The virtual
// microscope runs as a process of its own (loupex-sim, paced like the 115200 bit/s line), so
// getrusage(RUSAGE_SELF) and VmHWM measure Loupex and this driver, not the device. The device
// logs when each frame's last byte was written and stamps the frame's number into the picture;
// the driver reads the number back from the main view each time it is painted.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "frame_stamp.h"
#include "pictures/frame_ring.h"
#include "pictures/main_view.h"
#include "pictures/picture_receiver.h"
#include "ui/main_form.h"
#include "window_bench.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto IdleWindow = 10s;
constexpr auto CpuStreamingWindow = 10s;
// Frames are counted and timed over this whole window, whose first 10 s give the streaming CPU
// figure: a frame of the simulated slide takes about 1.6 s on the line, and the 95th percentile
// wants more than the six or so frames of 10 s.
constexpr auto StreamingWindow = 60s;
constexpr auto Settle = 2s;
// After the streaming window, so the frames sent at its very end can reach the screen.
constexpr auto Drain = 500ms;

constexpr double LatencyGoalMilliseconds = 3;
constexpr double IdleCpuGoalPercent = 1;
constexpr double StreamingCpuGoalPercent = 5;
constexpr double PeakMemoryGoalMegabytes = 80; // 10^6 bytes

const char* const DataFiles[] = { "System.ini", "System_TC.ini", "System_JPN.ini", "System_SC.ini",
    "System_TR.ini", "System_RUS.ini", "Loupex.ico", "Startup.bmp", "Logo.bmp", "Small_Logo.bmp",
    "Connect.bmp", "Disconnect.bmp" };

const char* Verdict(bool met)
{
    return met ? "met" : "not met";
}

void SetEnvironment(const char* name, const QString& value)
{
    if (::setenv(name, value.toLocal8Bit().constData(), 1) != 0)
        throw std::runtime_error(std::string("cannot set ") + name);
}

QTemporaryDir MakeFolder(const char* what)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error(std::string("cannot make a temporary folder for ") + what);
    return folder;
}

using bench::RunFor;
using bench::RunUntil;
using bench::TBoxAnswerer;
using bench::TSimulatorProcess;
using bench::WaitForLink;

struct SEEN_FRAME {
    std::uint16_t Stamp;
    Clock::time_point At;
};

// Reads the stamp of the frame in the main view each time the view is painted; notes every
// change of frame with the time. Costs nothing between paints.
class TMainViewWatcher : public QObject {
public:
    explicit TMainViewWatcher(QLabel& view)
        : view_(view)
    {
        view_.installEventFilter(this);
    }
    ~TMainViewWatcher() override { view_.removeEventFilter(this); }

    const std::vector<SEEN_FRAME>& Seen() const { return seen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &view_ && event->type() == QEvent::Paint) {
            const auto at = Clock::now();
            const QImage picture = view_.pixmap().toImage();
            if (picture.width() >= FrameStampWidth && picture.height() >= FrameStampHeight) {
                const std::optional<std::uint16_t> stamp = ReadFrameStamp(
                    [&picture](int x, int y) { return qGray(picture.pixel(x, y)); });
                if (stamp && (seen_.empty() || seen_.back().Stamp != *stamp))
                    seen_.push_back({ *stamp, at });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLabel& view_;
    std::vector<SEEN_FRAME> seen_;
};

// Stands between the receive thread and the window: notes when each frame is finished in the
// frame ring (read, decoded, overlays drawn), then passes the word on. It splits the latency into
// the part before the frame is in the ring and the hand-over to the painted view.
class TFinishedFrameWatcher : public TMainView {
public:
    explicit TFinishedFrameWatcher(TPictureReceiver& pictures)
        : pictures_(pictures)
        , window_(pictures.MainView())
    {
        pictures_.SetMainView(this);
    }
    ~TFinishedFrameWatcher() override { pictures_.SetMainView(window_); }
    TFinishedFrameWatcher(const TFinishedFrameWatcher&) = delete;
    TFinishedFrameWatcher& operator=(const TFinishedFrameWatcher&) = delete;

    void RestoreLiveGeometry() override
    {
        if (window_)
            window_->RestoreLiveGeometry();
    }
    // Receive thread: the frame just finished is the slot before the write index (the ring never
    // fills at this frame rate), which only this thread writes.
    void FrameFinished() override
    {
        const auto at = Clock::now();
        const TFrameRing& ring = pictures_.Frames;
        const QImage& slot = ring.FrameRing[std::size_t(
            (ring.FrameWriteIndex.load() + FRAME_RING_SLOTS - 1) % FRAME_RING_SLOTS)];
        const std::optional<std::uint16_t> stamp
            = ReadFrameStamp([&slot](int x, int y) { return qGray(slot.pixel(x, y)); });
        if (stamp) {
            const std::lock_guard guard(lock_);
            finished_.try_emplace(*stamp, at);
        }
        if (window_)
            window_->FrameFinished();
    }

    std::map<std::uint16_t, Clock::time_point> Finished()
    {
        const std::lock_guard guard(lock_);
        return finished_;
    }

private:
    TPictureReceiver& pictures_;
    TMainView* window_;
    std::mutex lock_;
    std::map<std::uint16_t, Clock::time_point> finished_;
};

struct SENT_FRAME {
    std::uint32_t Number;
    Clock::time_point At;
};

// The simulator's lines "NUMBER NANOSECONDS"; a line it is still writing is left out.
std::vector<SENT_FRAME> ReadFrameLog(const QString& path)
{
    std::ifstream in(path.toStdString());
    std::vector<SENT_FRAME> frames;
    std::string line;
    while (std::getline(in, line)) {
        if (in.eof())
            break; // no newline yet
        unsigned number = 0;
        long long nanoseconds = 0;
        if (std::sscanf(line.c_str(), "%u %lld", &number, &nanoseconds) == 2)
            frames.push_back({ number, Clock::time_point(std::chrono::nanoseconds(nanoseconds)) });
    }
    return frames;
}

struct CPU_SAMPLE {
    Clock::time_point Wall;
    double Seconds = 0; // user + system, every thread of the process
};

CPU_SAMPLE SampleCpu()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds
        = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return { Clock::now(), seconds(usage.ru_utime) + seconds(usage.ru_stime) };
}

// Percent of one core between the two samples.
double CpuPercent(const CPU_SAMPLE& from, const CPU_SAMPLE& to)
{
    const double wall = std::chrono::duration<double>(to.Wall - from.Wall).count();
    return 100.0 * (to.Seconds - from.Seconds) / wall;
}

// What waking up 50 times a second costs on this machine by itself, with nothing done in between:
// the floor under Loupex's idle figure, since Timer1 has to tick every 20 ms. A child process
// polls for the given time; its CPU time comes back with it.
double BareWakeUpsPercent(std::chrono::milliseconds window)
{
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("cannot fork the wake-up baseline");
    if (child == 0) {
        const auto end = Clock::now() + window;
        while (Clock::now() < end)
            ::poll(nullptr, 0, 20);
        ::_exit(0);
    }
    int status = 0;
    rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child)
        throw std::runtime_error("the wake-up baseline was lost");
    const auto seconds
        = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    const double busy = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return 100.0 * busy / std::chrono::duration<double>(window).count();
}

double PeakMemoryMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        long long kilobytes = 0;
        if (std::sscanf(line.c_str(), "VmHWM: %lld kB", &kilobytes) == 1)
            return double(kilobytes) * 1024 / 1e6;
    }
    throw std::runtime_error("no VmHWM in /proc/self/status");
}

// The value below which the given share of the sorted values lies (nearest rank).
double Percentile(const std::vector<double>& sorted, double share)
{
    const auto rank = std::size_t(std::ceil(share * double(sorted.size())));
    return sorted[std::min(sorted.size() - 1, rank > 0 ? rank - 1 : 0)];
}

struct FIGURES {
    double IdleCpu = 0;
    double BareWakeUpsCpu = 0;
    double StreamingCpu = 0;
    std::size_t FramesSent = 0;
    std::size_t FramesShown = 0;
    std::vector<double> Latencies; // milliseconds, sorted
    std::vector<double> ToRing; // last byte written to the frame finished in the ring
    std::vector<double> RingToPainted; // finished in the ring to painted
    double PeakMegabytes = 0;
};

FIGURES Measure(const QString& simulator)
{
    const QTemporaryDir work = MakeFolder("the working folder");
    const QTemporaryDir profile = MakeFolder("the user profile");
    const QTemporaryDir ports = MakeFolder("the serial ports");
    for (const char* name : DataFiles) {
        const QString from = QStringLiteral(LOUPEX_APP_DIR "/") + QLatin1String(name);
        if (!QFile::copy(from, work.filePath(QLatin1String(name))))
            throw std::runtime_error("cannot copy " + from.toStdString());
    }
    const QString frameLog = ports.filePath(QStringLiteral("frames.log"));
    const QString link = ports.filePath(QStringLiteral("COM3"));
    TSimulatorProcess device({ simulator.toStdString(), "--link", link.toStdString(),
        "--frame-rate", "0", "--stamp-frames", "--frame-log", frameLog.toStdString() });
    WaitForLink(device, link);

    SetEnvironment("LOUPEX_COM_PATTERN", ports.filePath(QStringLiteral("COM%u")));
    SetEnvironment("USERPROFILE", profile.path());
    if (!QDir::setCurrent(work.path()))
        throw std::runtime_error("cannot enter the working folder");
    TForm1 form;
    if (form.EndRequested() || !form.WorkersRunning())
        throw std::runtime_error("Loupex did not start");
    form.show();

    FIGURES figures;
    {
        TBoxAnswerer answerer;
        form.ConnectBtn->click();
        RunUntil(
            [&] { return form.Connected() && form.DownloadBtn->isEnabled(); }, "the connection");
        RunFor(Settle);
        answerer.Stop();
    }

    const CPU_SAMPLE idleStart = SampleCpu();
    RunFor(IdleWindow);
    figures.IdleCpu = CpuPercent(idleStart, SampleCpu());
    figures.BareWakeUpsCpu
        = BareWakeUpsPercent(std::chrono::duration_cast<std::chrono::milliseconds>(IdleWindow));

    // Both overlays ticked: the heavier live path.
    form.CheckBox1->click();
    form.CheckBox2->click();
    const TMainViewWatcher watcher(*form.Image3);
    TFinishedFrameWatcher finishedWatcher(form.Microscope().Pictures());
    form.CameraBtn->click();
    RunUntil([&] { return !watcher.Seen().empty(); }, "the first live frame");
    RunFor(Settle);
    const CPU_SAMPLE streamingStart = SampleCpu();
    RunFor(CpuStreamingWindow);
    figures.StreamingCpu = CpuPercent(streamingStart, SampleCpu());
    RunFor(StreamingWindow - CpuStreamingWindow);
    const Clock::time_point windowEnd = Clock::now();
    RunFor(Drain);
    form.CameraOff->click();

    const std::map<std::uint16_t, Clock::time_point> finished = finishedWatcher.Finished();
    std::map<std::uint16_t, Clock::time_point> firstSeen;
    for (const SEEN_FRAME& seen : watcher.Seen())
        firstSeen.try_emplace(seen.Stamp, seen.At);
    for (const SENT_FRAME& sent : ReadFrameLog(frameLog)) {
        if (sent.At < streamingStart.Wall || sent.At > windowEnd)
            continue;
        ++figures.FramesSent;
        const auto shown = firstSeen.find(std::uint16_t(sent.Number));
        if (shown == firstSeen.end())
            continue;
        ++figures.FramesShown;
        figures.Latencies.push_back(
            std::chrono::duration<double, std::milli>(shown->second - sent.At).count());
        const auto inRing = finished.find(std::uint16_t(sent.Number));
        if (inRing != finished.end()) {
            figures.ToRing.push_back(
                std::chrono::duration<double, std::milli>(inRing->second - sent.At).count());
            figures.RingToPainted.push_back(
                std::chrono::duration<double, std::milli>(shown->second - inRing->second).count());
        }
    }
    std::sort(figures.Latencies.begin(), figures.Latencies.end());
    std::sort(figures.ToRing.begin(), figures.ToRing.end());
    std::sort(figures.RingToPainted.begin(), figures.RingToPainted.end());
    RunUntil([&] { return !form.CameraBtn->isHidden(); }, "the camera to go off");
    figures.PeakMegabytes = PeakMemoryMegabytes();
    return figures;
}

void Print(const FIGURES& figures)
{
    const double seconds = std::chrono::duration<double>(StreamingWindow).count();
    std::printf("live view: Loupex's window and threads (offscreen) against loupex-sim in its own "
                "process at 11520 bytes/s, frames back to back, both overlays ticked\n");
    std::printf("  frames sent in %.0f s: %zu (%.2f per second), shown in the main view: %zu; "
                "goal every one: %s\n",
        seconds, figures.FramesSent, double(figures.FramesSent) / seconds, figures.FramesShown,
        Verdict(figures.FramesSent > 0 && figures.FramesShown == figures.FramesSent));
    if (figures.Latencies.empty()) {
        std::printf("  latency: no frame was shown; goal median at most %.0f ms: not met\n",
            LatencyGoalMilliseconds);
    } else {
        const double median = Percentile(figures.Latencies, 0.5);
        std::printf("  latency, last byte written to the frame painted in the main view: median "
                    "%.1f ms, 95th percentile %.1f ms (best %.1f, worst %.1f); goal median at most "
                    "%.0f ms: %s\n",
            median, Percentile(figures.Latencies, 0.95), figures.Latencies.front(),
            figures.Latencies.back(), LatencyGoalMilliseconds,
            Verdict(median <= LatencyGoalMilliseconds));
    }
    if (!figures.ToRing.empty()) {
        std::printf(
            "    of which: last byte written to the frame finished in the frame ring (the "
            "port read, the frame parsed, decoded, overlays drawn) median %.1f ms, 95th "
            "percentile %.1f ms; finished in the ring to painted (the UI thread asked, "
            "the frame made current, the view painted) median %.1f ms, 95th percentile %.1f ms\n",
            Percentile(figures.ToRing, 0.5), Percentile(figures.ToRing, 0.95),
            Percentile(figures.RingToPainted, 0.5), Percentile(figures.RingToPainted, 0.95));
    }
    std::printf(
        "  CPU, connected and idle for %.0f s: %.2f %% of one core; goal under %.0f %%: %s\n",
        std::chrono::duration<double>(IdleWindow).count(), figures.IdleCpu, IdleCpuGoalPercent,
        Verdict(figures.IdleCpu < IdleCpuGoalPercent));
    std::printf("    (on this machine, 50 bare wake-ups a second, the rate Timer1 ticks at, cost "
                "%.2f %% by themselves)\n",
        figures.BareWakeUpsCpu);
    std::printf("  CPU, streaming for %.0f s: %.2f %% of one core; goal under %.0f %%: %s\n",
        std::chrono::duration<double>(CpuStreamingWindow).count(), figures.StreamingCpu,
        StreamingCpuGoalPercent, Verdict(figures.StreamingCpu < StreamingCpuGoalPercent));
    std::printf("  peak memory (VmHWM): %.1f MB; goal under %.0f MB: %s\n", figures.PeakMegabytes,
        PeakMemoryGoalMegabytes, Verdict(figures.PeakMegabytes < PeakMemoryGoalMegabytes));
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString simulator = QStringLiteral(LOUPEX_APP_DIR "/loupex-sim");
    const QString startFolder = QDir::currentPath();
    try {
        const FIGURES figures = Measure(simulator);
        QDir::setCurrent(startFolder);
        Print(figures);
    } catch (const std::exception& error) {
        QDir::setCurrent(startFolder);
        std::fprintf(stderr, "bench_live_view: %s\n", error.what());
        return 1;
    }
    return 0;
}
