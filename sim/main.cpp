// SPDX-License-Identifier: GPL-3.0-or-later
// loupex-sim: the virtual microscope on a pseudo-terminal, for running Loupex without hardware.
#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pthread.h>

#include "microscope_model.h"
#include "pty.h"
#include "sim_runner.h"

namespace {

// Printed as it stands by --help; the limits ParseOptions enforces on each value are not all
// spelled out here.
constexpr const char* Usage = R"(Usage: loupex-sim --link PATH [options]

The virtual microscope: creates a pseudo-terminal, links it at PATH and answers the wire
protocol there until SIGINT or SIGTERM, then removes the link. Point Loupex at it with LOUPEX_COM_PATTERN, e.g.
PATH /tmp/scope/COM3 and LOUPEX_COM_PATTERN=/tmp/scope/COM%u.

Options:
  --link PATH         where the port appears (a symbolic link; the folder is created)
  --pictures DIR      stored pictures: the *.jpg / *.jpeg files of DIR, sorted by name
                      (default: 5 generated pictures of the specimen)
  --picture-size WxH  the size of snapshots and of the generated stored pictures, such as
                      640x480 (default 320x240; live frames stay 320 x 240)
  --fast              send as fast as the pty takes instead of at 115200 bit/s
  --capacity N        pictures the memory holds before an upload is refused (default 32)
  --ping-every SEC    the device pings the host this often while connected; 0 never
                      (default 7)
  --frame-rate FPS    live frames per second at most; 0 as fast as the line takes (default 10)
  --log FILE          write every message in and out to FILE
  --frame-log FILE    write a line "NUMBER NANOSECONDS" to FILE for each live frame, as soon
                      as the write() of its last byte has returned; NANOSECONDS is the
                      system-wide monotonic clock (CLOCK_MONOTONIC)
  --streaming         stream live frames from the start, as a microscope left in the live
                      view by an earlier run (only MSG_STREAM_STOP ends a stream; the
                      goodbye MSG_DISCONNECT does not)
  --stamp-frames      draw each camera picture's frame number (its low 16 bits) into the
                      top-left corner as black and white blocks, for measuring tools
  --fault NAME[=N]    misbehave on the next N fitting frames (without =N: every time);
                      may be repeated. NAME is one of:
                        stall          picture frames stop part way through the payload
                        skip           requests go unanswered (see --skip-code)
                        garbage        junk bytes before each frame
                        corrupt-jpeg   picture bytes that are not a JPEG
                        n-too-long     a picture's N larger than its frame holds
                        n-too-short    a picture's N smaller than its frame holds
                        big-catalogue  a catalogue of more than 64 entries
                        count-too-high a catalogue whose count names more entries than
                                       it carries
  --stall-after N     the stall fault stops a picture frame after N bytes of its payload
                      (default: half way through the picture)
  --skip-code CODE    the skip fault hits only answers to this host message code
                      (e.g. 0x22 for picture requests)
  --hang-up-after N   pull the cable after N more frames from the device
                      (SIGUSR1 pulls it at once; the program runs on until stopped)
  --help              show this text
)";

// What ParseOptions fills in. Settings goes to the model's constructor; the fault list, skip code
// and hang-up count reach the model through separate calls in main; the other fields stay in main.
struct SIM_OPTIONS {
    std::string Link;
    std::string Pictures;
    std::string FrameLog;
    bool Fast = false;
    MICROSCOPE_SETTINGS Settings;
    std::vector<std::pair<TFault, int>> Faults;
    std::uint8_t SkipCode = 0;
    int HangUpAfter = 0;
    bool Help = false;
};

// Accepts decimal, or hexadecimal after a 0x or 0X prefix, and only when the whole text is a
// number from low to high: "0x22" gives 34, while "34 " fails, and so does "0x" on its own.
std::optional<long> ParseInteger(std::string_view text, long low, long high)
{
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// Rejects empty text, trailing characters, negatives, NaN (the !(value >= 0) test is false for it)
// and anything above high, infinity included; fractions such as 0.5 pass.
std::optional<double> ParseDecimal(const std::string& text, double high)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value >= 0) || value > high)
        return std::nullopt;
    return value;
}

// Matches the name exactly against FaultName of each value from 0 up to FaultKinds - 1.
std::optional<TFault> FaultNamed(std::string_view name)
{
    for (int i = 0; i < FaultKinds; ++i)
        if (name == FaultName(static_cast<TFault>(i)))
            return static_cast<TFault>(i);
    return std::nullopt;
}

// False with a message when the command line is wrong.
bool ParseOptions(int argc, char** argv, SIM_OPTIONS& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // --help ends parsing at once and wins over anything after it on the line, even an unknown
        // option or a missing --link.
        if (option == "--help" || option == "-h") {
            options.Help = true;
            return true;
        }
        if (option == "--fast") {
            options.Fast = true;
            continue;
        }
        if (option == "--streaming") {
            options.Settings.StreamingAtStart = true;
            continue;
        }
        if (option == "--stamp-frames") {
            options.Settings.StampFrames = true;
            continue;
        }
        // Every other argument must be one of these; one starting with a dash is reported as an
        // unknown option, anything else as an unexpected argument.
        static const std::string_view valueOptions[]
            = { "--link", "--pictures", "--log", "--frame-log", "--capacity", "--ping-every",
                  "--frame-rate", "--fault", "--skip-code", "--hang-up-after", "--stall-after",
                  "--picture-size" };
        if (std::find(std::begin(valueOptions), std::end(valueOptions), option)
            == std::end(valueOptions)) {
            error = option.rfind("-", 0) == 0 ? "unknown option " + option
                                              : "unexpected argument " + option;
            return false;
        }
        if (i + 1 >= argc) {
            error = option + " needs a value";
            return false;
        }
        // The value is simply the next argument, even when it looks like an option: --link --fast
        // sets the link to "--fast".
        const std::string value = argv[++i];
        if (option == "--link") {
            options.Link = value;
        } else if (option == "--pictures") {
            options.Pictures = value;
        } else if (option == "--log") {
            options.Settings.LogPath = value;
        } else if (option == "--frame-log") {
            options.FrameLog = value;
        } else if (option == "--capacity") {
            // At most 1 << 20, that is 1048576 pictures; 0 is allowed.
            const auto n = ParseInteger(value, 0, 1 << 20);
            if (!n) {
                error = "--capacity takes a number of pictures, not " + value;
                return false;
            }
            options.Settings.Capacity = std::size_t(*n);
        } else if (option == "--ping-every") {
            const auto seconds = ParseDecimal(value, 86400);
            if (!seconds) {
                error = "--ping-every takes seconds (0 for never), not " + value;
                return false;
            }
            // Fractional seconds are kept: 0.5 becomes half a second in SimClock's own duration.
            options.Settings.PingEvery = std::chrono::duration_cast<SimClock::duration>(
                std::chrono::duration<double>(*seconds));
        } else if (option == "--frame-rate") {
            const auto rate = ParseDecimal(value, 1000);
            if (!rate) {
                error = "--frame-rate takes frames per second (0 for no limit), not " + value;
                return false;
            }
            options.Settings.FrameRate = *rate;
        } else if (option == "--fault") {
            // The name is the text before the first '='. With no '=' the fault applies FaultAlways
            // times; with one, N must be from 1 to 1 << 30, so "stall=" and "stall=0" are both
            // refused. Repeats are kept in order and applied one by one in main.
            const std::size_t equals = value.find('=');
            const auto fault = FaultNamed(std::string_view(value).substr(0, equals));
            std::optional<long> times = FaultAlways;
            if (equals != std::string::npos)
                times = ParseInteger(std::string_view(value).substr(equals + 1), 1, 1 << 30);
            if (!fault || !times) {
                error = "unknown fault " + value + " (see --help)";
                return false;
            }
            options.Faults.emplace_back(*fault, int(*times));
        } else if (option == "--skip-code") {
            // Code 0 cannot be given here; it remains only as the default when the option is
            // absent.
            const auto code = ParseInteger(value, 1, 255);
            if (!code) {
                error = "--skip-code takes a message code such as 0x22, not " + value;
                return false;
            }
            options.SkipCode = std::uint8_t(*code);
        } else if (option == "--hang-up-after") {
            const auto frames = ParseInteger(value, 1, 1 << 30);
            if (!frames) {
                error = "--hang-up-after takes a number of frames, not " + value;
                return false;
            }
            options.HangUpAfter = int(*frames);
        } else if (option == "--picture-size") {
            // Split at the first 'x': 640x480 gives 640 and 480, and each must be from 1 to 8192.
            // Text with no 'x' fails.
            const std::size_t x = value.find('x');
            const auto width
                = x == std::string::npos ? std::nullopt : ParseInteger(value.substr(0, x), 1, 8192);
            const auto height = x == std::string::npos
                ? std::nullopt
                : ParseInteger(std::string_view(value).substr(x + 1), 1, 8192);
            if (!width || !height) {
                error = "--picture-size takes WIDTHxHEIGHT such as 640x480, not " + value;
                return false;
            }
            options.Settings.PictureWidth = int(*width);
            options.Settings.PictureHeight = int(*height);
        } else if (option == "--stall-after") {
            // From 1 to 65535 payload bytes.
            const auto bytes = ParseInteger(value, 1, 0xFFFF);
            if (!bytes) {
                error = "--stall-after takes a number of payload bytes, not " + value;
                return false;
            }
            options.Settings.StallAfterBytes = std::size_t(*bytes);
        }
    }
    // Checked only after every argument is read, so a bad option is reported before a missing
    // link.
    if (options.Link.empty()) {
        error = "--link PATH is required";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit status 2 means a bad command line or an input that cannot be used; 1 means the
    // pseudo-terminal or its link could not be made.
    SIM_OPTIONS options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "loupex-sim: %s\nTry loupex-sim --help.\n", error.c_str());
        return 2;
    }
    if (options.Help) {
        std::fputs(Usage, stdout);
        return 0;
    }

    // Without --pictures, five pictures are generated at the snapshot size. With it, files that
    // LoadPictures leaves out are only reported, and only a failure of the whole load stops the
    // program.
    std::vector<STORED_PICTURE> pictures;
    if (options.Pictures.empty()) {
        pictures = TMicroscopeModel::GeneratedPictures(
            5, options.Settings.PictureWidth, options.Settings.PictureHeight);
    } else {
        std::vector<std::string> skipped;
        if (!TMicroscopeModel::LoadPictures(options.Pictures, pictures, skipped, error)) {
            std::fprintf(stderr, "loupex-sim: %s\n", error.c_str());
            return 2;
        }
        for (const std::string& file : skipped)
            std::fprintf(stderr, "loupex-sim: left out %s\n", file.c_str());
    }

    // SIGUSR1 pulls the cable. Blocked before any thread starts, so every thread inherits the mask
    // and only sigwait below sees the signals.
    sigset_t stopSignals;
    // SIGUSR1 shares the set with the stop signals so that the same sigwait below returns for it.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    TMicroscopeModel model(options.Settings);
    // A non-empty LogError after construction ends the program before the pseudo-terminal is made.
    if (!model.LogError().empty()) {
        std::fprintf(stderr, "loupex-sim: %s\n", model.LogError().c_str());
        return 2;
    }
    // Pictures, faults, the skip code and the hang-up count are all given to the model before the
    // runner is constructed.
    model.SetPictures(std::move(pictures));
    for (const auto& [fault, times] : options.Faults)
        model.SetFault(fault, times);
    model.SkipAnswersTo(options.SkipCode);
    model.HangUpAfterFrames(options.HangUpAfter);

    // frameLog is declared outside the runner's block, so it closes only after the runner, which
    // is given the raw FILE pointer through onFrameSent, has been destroyed; an early return
    // closes it too.
    struct CLOSE_FILE {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, CLOSE_FILE> frameLog;
    // Left empty when there is no --frame-log.
    TSimRunner::FrameSentHook onFrameSent;
    if (!options.FrameLog.empty()) {
        frameLog.reset(std::fopen(options.FrameLog.c_str(), "w"));
        if (!frameLog) {
            std::fprintf(
                stderr, "loupex-sim: cannot write the frame log %s\n", options.FrameLog.c_str());
            return 2;
        }
        // Only the runner's thread writes it; each line goes out at once, for readers that
        // follow the file.
        onFrameSent = [file = frameLog.get()](std::uint32_t number, SimClock::time_point sentAt) {
            // Written as the frame number and sentAt's time since its clock's epoch in
            // nanoseconds, such as "42 123456789".
            const auto nanoseconds
                = std::chrono::duration_cast<std::chrono::nanoseconds>(sentAt.time_since_epoch());
            std::fprintf(
                file, "%u %lld\n", unsigned(number), static_cast<long long>(nanoseconds.count()));
            std::fflush(file);
        };
    }

    auto pty = TPty::Open(&error);
    if (!pty) {
        std::fprintf(stderr, "loupex-sim: cannot create a pseudo-terminal: %s\n", error.c_str());
        return 1;
    }
    // A path with no folder part, such as COM3, is linked in the working directory and no folder
    // is made. A failure to make the folder is reported without trying the link.
    const std::filesystem::path link(options.Link);
    std::error_code folderError;
    if (link.has_parent_path())
        std::filesystem::create_directories(link.parent_path(), folderError);
    if (folderError || !pty->LinkAt(options.Link, &error)) {
        std::fprintf(stderr, "loupex-sim: cannot link %s: %s\n", options.Link.c_str(),
            folderError ? folderError.message().c_str() : error.c_str());
        return 1;
    }
    // Printed and flushed at once, so a process reading stdout sees the line as soon as the link
    // exists.
    std::printf("loupex-sim: microscope listening on %s (%s), %zu stored pictures, %s\n",
        options.Link.c_str(), pty->SlavePath().c_str(), model.Pictures().size(),
        options.Fast ? "fast" : "115200 bit/s");
    std::fflush(stdout);

    {
        // The runner lives only in this block, so it is destroyed once a stop signal arrives and
        // before pty.reset() below releases the pseudo-terminal it was given.
        TSimRunner runner(model, *pty, options.Fast, onFrameSent);
        for (;;) {
            int signal = 0;
            // Waits for one of the blocked signals. SIGINT or SIGTERM leaves the loop, while
            // SIGUSR1 hangs the line up and waits again, so the program keeps running after a
            // pulled cable.
            sigwait(&stopSignals, &signal);
            if (signal != SIGUSR1)
                break;
            std::printf("loupex-sim: pulling the cable\n");
            std::fflush(stdout);
            model.HangUpNow();
        }
    }
    pty.reset(); // removes the link
    return 0;
}
