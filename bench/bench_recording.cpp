// SPDX-License-Identifier: GPL-3.0-or-later
// What recording adds to the live view: the CPU time of Loupex (its window, its threads and the
// recorder's) over windows of streaming without and with a recording running, taken in turns so
// that the machine's own load falls on both alike. Goal: recording adds at most 1 % of one core.
//
// Loupex's real window runs in this process on the offscreen platform; the virtual microscope
// (loupex-sim) runs as a process of its own, so getrusage(RUSAGE_SELF) measures Loupex and this
// driver only. Two lines: paced like the real 115200 bit/s line, and as fast as the pseudo-
// terminal takes at 30 frames a second, far more than the device sends.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <sys/resource.h>

#include "ui/main_form.h"
#include "window_bench.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto Turn = 10s;
constexpr int Turns = 3; // of each kind
constexpr auto Settle = 2s;
constexpr double GoalPercent = 1;

double CpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds
        = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Percent of one core over the next `window` of the event loop.
double MeasureTurn(Clock::duration window)
{
    const double cpuBefore = CpuSeconds();
    const Clock::time_point wallBefore = Clock::now();
    bench::RunFor(window);
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    return 100.0 * (CpuSeconds() - cpuBefore) / wall;
}

// Answers the record button's file dialog with path, as the user would.
class TRecordDialogAnswerer {
public:
    explicit TRecordDialogAnswerer(QString path)
        : path_(std::move(path))
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                dialog->selectFile(path_);
                static_cast<QDialog*>(dialog)->accept();
            }
        });
        poll_.start(5);
    }

private:
    QString path_;
    QTimer poll_;
};

struct FIGURES {
    std::vector<double> Plain;
    std::vector<double> Recording;
    long long Frames = 0;
    unsigned long long Bytes = 0;
    double Seconds = 0;
};

double Mean(const std::vector<double>& values)
{
    double sum = 0;
    for (const double value : values)
        sum += value;
    return values.empty() ? 0 : sum / double(values.size());
}

FIGURES Measure(const std::vector<std::string>& simulatorOptions)
{
    bench::TWindowFolders folders;
    std::vector<std::string> arguments { bench::SimulatorPath().toStdString(), "--link",
        folders.PortLink(3).toStdString() };
    arguments.insert(arguments.end(), simulatorOptions.begin(), simulatorOptions.end());
    bench::TSimulatorProcess device(arguments);
    bench::WaitForLink(device, folders.PortLink(3));

    TForm1 form;
    if (form.EndRequested() || !form.WorkersRunning())
        throw std::runtime_error("Loupex did not start");
    form.show();
    {
        bench::TBoxAnswerer answerer;
        form.ConnectBtn->click();
        bench::RunUntil(
            [&] { return form.Connected() && form.DownloadBtn->isEnabled(); }, "the connection");
        answerer.Stop();
    }
    form.CheckBox1->click();
    form.CheckBox2->click();
    form.CameraBtn->click();
    bench::RunUntil([&] { return !form.CameraOff->isHidden(); }, "the live view");
    bench::RunFor(Settle);

    const QTemporaryDir recordings;
    if (!recordings.isValid())
        throw std::runtime_error("cannot make a folder for the recordings");
    FIGURES figures;
    for (int turn = 0; turn < Turns; ++turn) {
        figures.Plain.push_back(MeasureTurn(Turn));

        const QString file = recordings.filePath(QStringLiteral("turn%1.avi").arg(turn));
        {
            const TRecordDialogAnswerer answer(file);
            form.RecordBtn->click();
        }
        if (!form.Microscope().Recording())
            throw std::runtime_error("the recording did not start");
        figures.Recording.push_back(MeasureTurn(Turn));
        form.RecordStopBtn->click();
        bench::RunUntil([&] { return form.RecordBtn->isVisible(); }, "the recording to end");
        const RECORDING_STATUS status = form.Microscope().RecordingStatus();
        figures.Frames += status.Frames;
        figures.Bytes += status.Bytes;
        figures.Seconds += std::chrono::duration<double>(Turn).count();
        // Each recording's file is dropped at once; the disk is not what is measured.
        QFile::remove(file);
    }
    form.CameraOff->click();
    return figures;
}

void Print(const char* line, const FIGURES& figures)
{
    const double plain = Mean(figures.Plain);
    const double recording = Mean(figures.Recording);
    const double added = recording - plain;
    std::printf("%s: %d turns of %.0f s each way\n", line, Turns,
        std::chrono::duration<double>(Turn).count());
    std::printf("  recorded %lld frames, %.1f per second, %.0f kB per second\n", figures.Frames,
        double(figures.Frames) / figures.Seconds, double(figures.Bytes) / 1000 / figures.Seconds);
    std::printf("  CPU, live view alone:   ");
    for (const double value : figures.Plain)
        std::printf(" %.2f", value);
    std::printf("  (mean %.2f %% of one core)\n", plain);
    std::printf("  CPU, live view recorded:");
    for (const double value : figures.Recording)
        std::printf(" %.2f", value);
    std::printf("  (mean %.2f %% of one core)\n", recording);
    std::printf("  recording adds %.2f %% of one core; goal at most %.0f %%: %s\n", added,
        GoalPercent, added <= GoalPercent ? "met" : "not met");
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    try {
        Print("live view recorded, line paced like the real 115200 bit/s line, frames back to back",
            Measure({ "--frame-rate", "0" }));
        Print("live view recorded, as fast as the pseudo-terminal takes, 30 frames a second",
            Measure({ "--fast", "--frame-rate", "30" }));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_recording: %s\n", error.what());
        return 1;
    }
    return 0;
}
