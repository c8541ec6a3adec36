// SPDX-License-Identifier: GPL-3.0-or-later
// Thumbnails of cached pictures: Loupex's real window and threads (offscreen) download 64
// camera-like 320 x 240 pictures from loupex-sim once (sent as fast as the pty takes, to fill the
// picture cache), then connect again to loupex-sim paced like the 115200 bit/s line and download
// the same pictures again, which the cache gives without a transfer. The figure is the time from
// the rows being listed to every one of the 64 rows showing its thumbnail (goal: 100 ms), and,
// beside it, from the click on Download to the last thumbnail (the catalogue's own time on the
// line included).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include "link/protocol.h"
#include "pictures/jpeg_codec.h"
#include "pictures/picture_list.h"
#include "specimen.h"
#include "ui/main_form.h"
#include "window_bench.h"

namespace {

using namespace std::chrono_literals;
using bench::Clock;

constexpr int Pictures = 64;
constexpr int Quality = 75;
constexpr double GoalMilliseconds = 100;
constexpr int Runs = 5;

std::vector<std::uint8_t> CameraLikePicture(int i)
{
    const SPECIMEN_VIEW view { 0.9 * i, 0.5 * i - 0.4, 0x21, std::uint32_t(500 + i) };
    const RGB_PICTURE picture = RenderSpecimen(view);
    JPEG_ENCODE_RESULT encoded = EncodeJpeg(
        picture.Pixels, picture.Width, picture.Height, std::size_t(picture.Width) * 3, Quality);
    if (!encoded.Ok)
        throw std::runtime_error("cannot encode the pictures");
    return std::move(encoded.Bytes);
}

int RowsWithThumbnails(const TForm1& form)
{
    int shown = 0;
    for (int row = 0; row < form.ListView1->topLevelItemCount(); ++row)
        shown += form.ListView1->topLevelItem(row)->icon(0).isNull() ? 0 : 1;
    return shown;
}

void Connect(TForm1& form)
{
    bench::TBoxAnswerer answerer;
    form.ConnectBtn->click();
    bench::RunUntil(
        [&] { return form.Connected() && form.DownloadBtn->isEnabled(); }, "the connection");
    bench::RunFor(1s);
    answerer.Stop();
}

void Disconnect(TForm1& form)
{
    bench::TBoxAnswerer answerer;
    form.ConnectBtn->click();
    bench::RunUntil([&] { return !form.Connected(); }, "the disconnection");
}

struct RUN {
    double ListedToShownMs = 0; // rows listed to every thumbnail shown
    double ClickToShownMs = 0;
};

RUN Download(TForm1& form)
{
    // The rows of the last download are marked, so the new ones are told apart.
    for (int row = 0; row < form.ListView1->topLevelItemCount(); ++row)
        form.ListView1->topLevelItem(row)->setData(0, Qt::UserRole, true);
    const auto newRows = [&] {
        return form.ListView1->topLevelItemCount() == Pictures
            && !form.ListView1->topLevelItem(Pictures - 1)->data(0, Qt::UserRole).isValid();
    };
    const Clock::time_point start = Clock::now();
    Clock::time_point listed {};
    Clock::time_point shown {};
    QString report;
    form.DownloadBtn->click();
    // The report box is answered when it shows; the thumbnails are all there before it.
    bench::RunUntil(
        [&] {
            const Clock::time_point now = Clock::now();
            if (listed == Clock::time_point {} && newRows())
                listed = now;
            if (listed != Clock::time_point {} && shown == Clock::time_point {}
                && RowsWithThumbnails(form) == Pictures)
                shown = now;
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                report = box->text();
                box->button(QMessageBox::Ok)->click();
            }
            return !report.isEmpty() && form.DownloadBtn->isEnabled();
        },
        "the download's report", 1);
    if (shown == Clock::time_point {})
        throw std::runtime_error(
            "not every row had its thumbnail at the report: " + report.toStdString());
    if (form.Microscope().Pictures().PictureList.GetCount() != Pictures)
        throw std::runtime_error("the download did not bring every picture");
    return { std::chrono::duration<double, std::milli>(shown - listed).count(),
        std::chrono::duration<double, std::milli>(shown - start).count() };
}

void SetEnvironment(const char* name, const QString& value)
{
    if (setenv(name, value.toLocal8Bit().constData(), 1) != 0)
        throw std::runtime_error(std::string("cannot set ") + name);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A user of its own: the cache, the record and the settings are the bench's, never the
    // real user's.
    QTemporaryDir user;
    if (!user.isValid())
        return 1;
    SetEnvironment("XDG_CACHE_HOME", user.filePath(QStringLiteral("cache")));
    SetEnvironment("XDG_DATA_HOME", user.filePath(QStringLiteral("data")));
    SetEnvironment("XDG_CONFIG_HOME", user.filePath(QStringLiteral("config")));
    QApplication app(argc, argv);
    try {
        QTemporaryDir pictureFolder;
        if (!pictureFolder.isValid())
            throw std::runtime_error("cannot make a folder for the pictures");
        std::size_t jpegBytes = 0;
        for (int i = 0; i < Pictures; ++i) {
            const std::vector<std::uint8_t> jpeg = CameraLikePicture(i);
            bench::WritePicture(pictureFolder.path(), i + 1, jpeg);
            jpegBytes += jpeg.size();
        }

        bench::TWindowFolders folders;
        const QString link = folders.PortLink(3);
        std::vector<std::string> arguments { bench::SimulatorPath().toStdString(), "--link",
            link.toStdString(), "--pictures", pictureFolder.path().toStdString(), "--ping-every",
            "0" };
        TForm1 form;
        if (form.EndRequested() || !form.WorkersRunning())
            throw std::runtime_error("Loupex did not start");
        form.show();

        // The cache filled by a first download, as fast as the pty takes.
        {
            std::vector<std::string> fast = arguments;
            fast.push_back("--fast");
            bench::TSimulatorProcess device(fast);
            bench::WaitForLink(device, link);
            Connect(form);
            Download(form);
            Disconnect(form);
        }
        bench::RunUntil([&] { return !QFileInfo::exists(link); }, "the first device to go");

        // The same microscope paced like the real line: after the connection, one picture is
        // asked for to show the cache is this microscope's; the downloads after it ask for none.
        bench::TSimulatorProcess device(arguments);
        bench::WaitForLink(device, link);
        Connect(form);
        Download(form);
        std::vector<RUN> runs;
        for (int run = 0; run < Runs; ++run) {
            runs.push_back(Download(form));
            bench::RunFor(200ms);
        }
        std::vector<double> listed;
        std::vector<double> clicked;
        for (const RUN& run : runs) {
            listed.push_back(run.ListedToShownMs);
            clicked.push_back(run.ClickToShownMs);
        }
        std::sort(listed.begin(), listed.end());
        std::sort(clicked.begin(), clicked.end());
        std::printf("thumbnails: %d cached pictures of %.0f bytes on average, %d downloads from "
                    "loupex-sim at 115200 bit/s\n",
            Pictures, double(jpegBytes) / Pictures, Runs);
        std::printf("  rows listed to %d thumbnails shown: median %.1f ms (runs %.1f to %.1f "
                    "ms); goal at most %.0f ms: %s\n",
            Pictures, listed[Runs / 2], listed.front(), listed.back(), GoalMilliseconds,
            listed[Runs / 2] <= GoalMilliseconds ? "met" : "not met");
        std::printf("  click on Download to the last thumbnail (the catalogue on the line "
                    "included): median %.1f ms (runs %.1f to %.1f ms)\n",
            clicked[Runs / 2], clicked.front(), clicked.back());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_thumbnails: %s\n", error.what());
        return 1;
    }
    return 0;
}
