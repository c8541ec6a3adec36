// SPDX-License-Identifier: GPL-3.0-or-later
// A download's use of the line through loupex-cli: the program runs as a script runs it,
// `loupex-cli --json download --dir <empty folder>`, against loupex-sim in a process of its own
// paced like the 115200 bit/s line, holding 12 generated 320 x 240 pictures. The figure is the
// time the device's bytes for the download need on the line (10 bits per byte: the catalogue,
// then each picture with its header and sub-header) divided by the time from the "connected"
// line to the "downloaded" line of its output: the catalogue, every picture and every file
// written and synced to disk.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "link/protocol.h"
#include "microscope_model.h"
#include "window_bench.h"

namespace {

using bench::Clock;

constexpr int Pictures = 12;
constexpr double LineBitsPerSecond = 115200;
constexpr double BitsPerByte = 10; // start bit, 8 data bits, stop bit
constexpr double GoalPercent = 99;
constexpr int Runs = 3;

QString CliPath()
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("../app/loupex-cli"));
}

// One run of loupex-cli into an empty folder: seconds from "connected" to "downloaded".
double DownloadSeconds(const QString& port)
{
    QTemporaryDir target;
    QProcess cli;
    cli.setStandardInputFile(QProcess::nullDevice());
    cli.start(CliPath(),
        { QStringLiteral("--port"), port, QStringLiteral("--json"), QStringLiteral("download"),
            QStringLiteral("--dir"), target.path() });
    if (!cli.waitForStarted())
        throw std::runtime_error("loupex-cli did not start");
    Clock::time_point connected {};
    Clock::time_point downloaded {};
    int saved = -1;
    while (cli.state() != QProcess::NotRunning || cli.canReadLine()) {
        if (!cli.canReadLine() && !cli.waitForReadyRead(60000)
            && cli.state() != QProcess::NotRunning)
            throw std::runtime_error("loupex-cli went silent");
        while (cli.canReadLine()) {
            const Clock::time_point now = Clock::now();
            const QJsonObject event = QJsonDocument::fromJson(cli.readLine()).object();
            const QString name = event.value(QStringLiteral("event")).toString();
            if (name == QLatin1String("connected"))
                connected = now;
            if (name == QLatin1String("downloaded")) {
                downloaded = now;
                saved = event.value(QStringLiteral("saved")).toInt();
            }
        }
    }
    cli.waitForFinished();
    if (cli.exitCode() != 0 || saved != Pictures || connected == Clock::time_point {})
        throw std::runtime_error("the download did not bring every picture: exit code "
            + std::to_string(cli.exitCode()) + ", " + cli.readAllStandardError().toStdString());
    if (QDir(target.path()).entryList(QDir::Files).size() != Pictures)
        throw std::runtime_error("not every file was written");
    return std::chrono::duration<double>(downloaded - connected).count();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    try {
        QTemporaryDir pictureFolder;
        if (!pictureFolder.isValid())
            throw std::runtime_error("cannot make a folder for the pictures");
        std::size_t deviceBytes = FRAME_HEADER_SIZE + 2 + Pictures * CATALOGUE_ENTRY_SIZE;
        std::size_t jpegBytes = 0;
        int index = 0;
        for (const STORED_PICTURE& picture : TMicroscopeModel::GeneratedPictures(Pictures)) {
            bench::WritePicture(pictureFolder.path(), ++index, picture.Jpeg);
            jpegBytes += picture.Jpeg.size();
            deviceBytes += FRAME_HEADER_SIZE + PICTURE_SUBHEADER_SIZE + picture.Jpeg.size();
        }
        const double lineSeconds = double(deviceBytes) * BitsPerByte / LineBitsPerSecond;

        bench::TWindowFolders folders;
        const QString link = folders.PortLink(3);
        bench::TSimulatorProcess device(
            { bench::SimulatorPath().toStdString(), "--link", link.toStdString(), "--pictures",
                pictureFolder.path().toStdString(), "--ping-every", "0" });
        bench::WaitForLink(device, link);

        std::vector<double> percents;
        double seconds = 0;
        for (int run = 0; run < Runs; ++run) {
            const double took = DownloadSeconds(QStringLiteral("3"));
            percents.push_back(100 * lineSeconds / took);
            seconds += took;
        }
        std::sort(percents.begin(), percents.end());
        const double median = percents[Runs / 2];
        std::printf("cli download: %d pictures of %.0f bytes on average from loupex-sim at 115200 "
                    "bit/s, %zu bytes from the device, %.2f s on the line, %.2f s per download "
                    "on average over %d runs of loupex-cli\n",
            Pictures, double(jpegBytes) / Pictures, deviceBytes, lineSeconds, seconds / Runs, Runs);
        std::printf("  line efficiency: median %.1f %% (runs %.1f to %.1f %%); goal at least %.0f "
                    "%%: %s\n",
            median, percents.front(), percents.back(), GoalPercent,
            median >= GoalPercent ? "met" : "not met");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_cli_download: %s\n", error.what());
        return 1;
    }
    return 0;
}
