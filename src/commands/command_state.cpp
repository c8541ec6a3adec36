// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/command_state.h"

#include <utility>

// The pending code and both stop flags are built on the link's FlagWaiters, the same link whose
// WaitForFlags the waits below use. The pending code starts at 0.
TCommandState::TCommandState(TLinkState& link)
    : PendingCommand(link.FlagWaiters, 0)
    , link_(link)
    , cancelled_(link.FlagWaiters, false)
    , aborted_(link.FlagWaiters, false)
{
}

void TCommandState::SetSnapshotFileName(const std::string& path)
{
    snapshotFileName_.Set(path);
}

std::string TCommandState::SnapshotFileName() const
{
    return snapshotFileName_.Get();
}

void TCommandState::SetProcedureTimings(const TProcedureTimings& timings)
{
    timings_.Set(timings);
}

TProcedureTimings TCommandState::ProcedureTimings() const
{
    return timings_.Get();
}

// Inverts WaitForFlags: true when the whole time passed, false when a cancel or abort cut the
// sleep short.
bool TCommandState::CommandSleep(std::chrono::milliseconds ms)
{
    return !link_.WaitForFlags(
        [this] { return ProcedureStopping(); }, std::chrono::steady_clock::now() + ms);
}

bool TCommandState::CommandWaitFor(
    const std::function<bool()>& ready, std::chrono::milliseconds timeout)
{
    // A stop request also satisfies the wait so it returns at once, and the next line then reports
    // it as false.
    const bool done = link_.WaitForFlags([this, &ready] { return ProcedureStopping() || ready(); },
        std::chrono::steady_clock::now() + timeout);
    return done && !ProcedureStopping();
}

void TCommandState::AbortProcedure()
{
    aborted_ = true;
}

// Only the abort is cleared per procedure. Nothing here clears cancelled_, so after CancelCommands
// every later wait stops at once.
void TCommandState::BeginProcedure()
{
    aborted_ = false;
}

void TCommandState::CancelCommands()
{
    cancelled_ = true;
}

bool TCommandState::CommandsCancelled() const
{
    return cancelled_.load();
}

bool TCommandState::ProcedureStopping() const
{
    return cancelled_.load() || aborted_.load();
}

TTransferWait TCommandState::WaitForTransfer(std::chrono::milliseconds timeout)
{
    // A closed port cannot answer. A gone device is the window's to notice: it closes the port
    // or aborts the procedure, and either ends this wait.
    const bool ready = CommandWaitFor(
        [this] {
            return link_.TransferResult.load() != TRANSFER_WAITING || !link_.PortOpen.load();
        },
        timeout);
    // An arrived result wins even if a stop came too. Otherwise a stop or closed port gives
    // Stopping, and only a full timeout gives TimedOut. For example, if the port closes 2 s into a
    // 5 s wait, ready is true and the result is Stopping.
    if (link_.TransferResult.load() != TRANSFER_WAITING)
        return TTransferWait::Arrived;
    if (ready || ProcedureStopping() || !link_.PortOpen.load())
        return TTransferWait::Stopping;
    return TTransferWait::TimedOut;
}

void TCommandState::SetSnapshotClock(std::function<QDate()> today)
{
    std::lock_guard guard(clockLock_);
    today_ = std::move(today);
}

QDate TCommandState::SnapshotDate() const
{
    std::lock_guard guard(clockLock_);
    // Without an injected clock, the system date is used. The lock keeps SetSnapshotClock from
    // swapping today_ during the call.
    return today_ ? today_() : QDate::currentDate();
}

void TCommandState::SetSnapshotName(std::uint32_t number, const std::string& name)
{
    std::lock_guard guard(snapshotNamesLock_);
    snapshotNames_[number] = name;
}

std::string TCommandState::SnapshotNameAt(std::uint32_t number) const
{
    std::lock_guard guard(snapshotNamesLock_);
    const auto found = snapshotNames_.find(number);
    // An unknown number gives an empty string rather than an error.
    return found == snapshotNames_.end() ? std::string() : found->second;
}

void TCommandState::SetChosenPictures(std::vector<std::uint32_t> numbers)
{
    std::lock_guard guard(chosenPicturesLock_);
    chosenPictures_ = std::move(numbers);
}

std::vector<std::uint32_t> TCommandState::ChosenPictures() const
{
    std::lock_guard guard(chosenPicturesLock_);
    // Returns a copy taken under the lock, so the caller can use it while another thread replaces
    // the list.
    return chosenPictures_;
}
