// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim_runner.h"

#include <array>
#include <cerrno>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "line_pacer.h"

namespace {

// Short, so Stop is prompt and the model's clock moves often enough for its frame rate.
constexpr int PollMs = 5;
constexpr std::size_t FastChunk = 4096;
constexpr auto HangUpDrainLimit = std::chrono::seconds(2);

} // namespace

TSimRunner::TSimRunner(TMicroscopeModel& model, TPty& pty, bool fast, FrameSentHook onFrameSent)
    : model_(model)
    , pty_(pty)
    , fast_(fast)
    , onFrameSent_(std::move(onFrameSent))
    , thread_([this] { Run(); })
{
}

TSimRunner::~TSimRunner()
{
    Stop();
}

void TSimRunner::Stop()
{
    stop_.store(true, std::memory_order_release);
    if (thread_.joinable())
        thread_.join();
}

void TSimRunner::Run()
{
    const int master = pty_.MasterFd();
    // Non-blocking, so a host that does not read (or has not opened the port yet) never holds
    // the thread: the write just waits for room.
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    TLinePacer pacer;
    std::vector<std::uint8_t> pending;
    std::size_t written = 0;
    std::uint64_t writtenInAll = 0;
    std::array<std::uint8_t, 4096> readBuffer;
    std::optional<SimClock::time_point> hangUpBy;
    int drainedRounds = 0;

    while (!stop_.load(std::memory_order_acquire)) {
        const auto now = SimClock::now();
        model_.Tick(now);
        if (written == pending.size() && model_.HangUpDue() && model_.QueuedOutput() == 0) {
            // Closing the master throws away what the host has not read yet, while a real
            // cable pulled after the last frame has delivered it. So wait until the host has
            // read it all (seen twice, as bytes reach the host's queue a moment after the
            // write), or until it evidently never will.
            if (!hangUpBy)
                hangUpBy = now + HangUpDrainLimit;
            drainedRounds = pty_.UnreadByHost() == 0 ? drainedRounds + 1 : 0;
            if (drainedRounds >= 2 || now >= *hangUpBy) {
                pty_.HangUp();
                hungUp_.store(true, std::memory_order_release);
                break;
            }
        }
        if (written == pending.size()) {
            pending.clear();
            written = 0;
            const std::size_t allowed = fast_ ? FastChunk : pacer.Allowance(now);
            if (allowed > 0) {
                pending = model_.TakeOutput(allowed);
                if (!fast_)
                    pacer.Spend(pending.size());
            }
        }
        pollfd events { master, POLLIN, 0 };
        if (written < pending.size())
            events.events |= POLLOUT;
        if (::poll(&events, 1, PollMs) < 0) {
            if (errno != EINTR)
                ::usleep(PollMs * 1000);
            continue;
        }
        if (events.revents & POLLIN) {
            const ssize_t got = ::read(master, readBuffer.data(), readBuffer.size());
            if (got > 0)
                model_.Feed(std::span(readBuffer).first(std::size_t(got)), SimClock::now());
        }
        if ((events.revents & POLLOUT) && written < pending.size()) {
            const ssize_t put = ::write(master, pending.data() + written, pending.size() - written);
            if (put > 0) {
                const auto sentAt = SimClock::now();
                written += std::size_t(put);
                writtenInAll += std::uint64_t(put);
                // Asked even without a hook, so the model forgets the frames it has sent.
                for (const std::uint32_t number : model_.LiveFramesEndingWithin(writtenInAll))
                    if (onFrameSent_)
                        onFrameSent_(number, sentAt);
            }
        }
        // Nobody holds the slave (cannot happen while the pty keeps its own end open): do not spin.
        if (events.revents & (POLLHUP | POLLERR | POLLNVAL))
            ::usleep(PollMs * 1000);
    }
}
