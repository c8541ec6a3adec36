// SPDX-License-Identifier: GPL-3.0-or-later
// A download's use of the line: Loupex's real window and threads (offscreen) download 12
// camera-like 320 x 240 pictures of about 7.4 KB from loupex-sim, which runs in its own process
// paced like the 115200 bit/s line. The figure is the time the device's bytes need on the line
// (10 bits per byte) divided by the time from the click on Download to the box that reports it
// done.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QToolButton>

#include "link/protocol.h"
#include "pictures/jpeg_codec.h"
#include "pictures/picture_list.h"
#include "specimen.h"
#include "ui/main_form.h"
#include "window_bench.h"

namespace {

using namespace std::chrono_literals;
using bench::Clock;

constexpr int Pictures = 12;
constexpr std::size_t TargetJpegBytes = 7400;
constexpr double LineBitsPerSecond = 115200;
constexpr double BitsPerByte = 10; // start bit, 8 data bits, stop bit
constexpr double GoalPercent = 97;
constexpr int Runs = 3;

// The specimen at view i, at the JPEG quality whose size comes closest to the target.
std::vector<std::uint8_t> CameraLikePicture(int i)
{
    const SPECIMEN_VIEW view { 0.9 * i, 0.5 * i - 0.4, 0x21, std::uint32_t(500 + i) };
    const RGB_PICTURE picture = RenderSpecimen(view);
    std::vector<std::uint8_t> best;
    for (int quality = 20; quality <= 95; quality += 1) {
        JPEG_ENCODE_RESULT encoded = EncodeJpeg(
            picture.Pixels, picture.Width, picture.Height, std::size_t(picture.Width) * 3, quality);
        if (!encoded.Ok)
            continue;
        const auto distance
            = [](std::size_t size) { return std::abs(double(size) - double(TargetJpegBytes)); };
        if (best.empty() || distance(encoded.Bytes.size()) < distance(best.size()))
            best = std::move(encoded.Bytes);
    }
    if (best.empty())
        throw std::runtime_error("cannot encode the pictures");
    return best;
}

// One window, one connection, several downloads in a row (each starts from an empty list).
std::vector<double> DownloadSeconds(const QString& pictureFolder, int runs)
{
    bench::TWindowFolders folders;
    const QString link = folders.PortLink(3);
    bench::TSimulatorProcess device({ bench::SimulatorPath().toStdString(), "--link",
        link.toStdString(), "--pictures", pictureFolder.toStdString(), "--ping-every", "0" });
    bench::WaitForLink(device, link);

    TForm1 form;
    if (form.EndRequested() || !form.WorkersRunning())
        throw std::runtime_error("Loupex did not start");
    form.show();
    {
        bench::TBoxAnswerer answerer;
        form.ConnectBtn->click();
        bench::RunUntil(
            [&] { return form.Connected() && form.DownloadBtn->isEnabled(); }, "the connection");
        bench::RunFor(2s);
        answerer.Stop();
    }

    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        // The report box ends the download; it is answered as soon as it is seen.
        Clock::time_point end {};
        const Clock::time_point start = Clock::now();
        form.DownloadBtn->click();
        bench::RunUntil(
            [&] {
                if (end != Clock::time_point {})
                    return true; // asked again once the box is gone
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box)
                    return false;
                end = Clock::now();
                box->button(QMessageBox::Ok)->click();
                return true;
            },
            "the download's report", 1);
        if (form.Microscope().Pictures().PictureList.GetCount() != Pictures)
            throw std::runtime_error("the download did not bring every picture");
        seconds.push_back(std::chrono::duration<double>(end - start).count());
        bench::RunUntil([&] { return form.DownloadBtn->isEnabled(); }, "Download to come back");
        bench::RunFor(500ms);
    }
    return seconds;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        QTemporaryDir pictureFolder;
        if (!pictureFolder.isValid())
            throw std::runtime_error("cannot make a folder for the pictures");
        // What the device sends: the catalogue, then each picture with its header and sub-header.
        std::size_t deviceBytes = FRAME_HEADER_SIZE + 2 + Pictures * CATALOGUE_ENTRY_SIZE;
        std::size_t jpegBytes = 0;
        for (int i = 0; i < Pictures; ++i) {
            const std::vector<std::uint8_t> jpeg = CameraLikePicture(i);
            bench::WritePicture(pictureFolder.path(), i + 1, jpeg);
            jpegBytes += jpeg.size();
            deviceBytes += FRAME_HEADER_SIZE + PICTURE_SUBHEADER_SIZE + jpeg.size();
        }
        const double lineSeconds = double(deviceBytes) * BitsPerByte / LineBitsPerSecond;
        std::vector<double> percents;
        double seconds = 0;
        for (const double took : DownloadSeconds(pictureFolder.path(), Runs)) {
            percents.push_back(100 * lineSeconds / took);
            seconds += took;
        }
        std::sort(percents.begin(), percents.end());
        const double median = percents[Runs / 2];
        std::printf(
            "download: %d pictures of %.0f bytes on average from loupex-sim at 115200 bit/s, "
            "%zu bytes from the device, %.2f s on the line, %.2f s per download on average "
            "over %d runs\n",
            Pictures, double(jpegBytes) / Pictures, deviceBytes, lineSeconds, seconds / Runs, Runs);
        std::printf("  line efficiency: median %.1f %% (runs %.1f to %.1f %%); goal at least %.0f "
                    "%%: %s\n",
            median, percents.front(), percents.back(), GoalPercent,
            median >= GoalPercent ? "met" : "not met");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_download: %s\n", error.what());
        return 1;
    }
    return 0;
}
