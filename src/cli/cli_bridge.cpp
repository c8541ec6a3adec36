// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_bridge.h"

#include <QDir>
#include <QFileInfo>

#include "texts/message_boxes.h"

// The setters take the lock because the command thread reads these values while procedures run.
void TCliBridge::SetQuestions(TQuestions questions)
{
    std::lock_guard guard(lock_);
    questions_ = questions;
}

void TCliBridge::SetSelectedRow(int row)
{
    std::lock_guard guard(lock_);
    selectedRow_ = row;
}

void TCliBridge::SetOpenPicture(const std::string& path)
{
    std::lock_guard guard(lock_);
    openPicture_ = path;
}

void TCliBridge::SetSaveFolder(const std::string& folder, const std::string& suffix)
{
    std::lock_guard guard(lock_);
    saveFolder_ = folder;
    saveSuffix_ = suffix;
}

void TCliBridge::Push(EVENT event)
{
    std::lock_guard guard(lock_);
    events_.push_back(std::move(event));
    // Setting called_ wakes WaitForCall, so the main thread prints the event promptly.
    called_ = true;
    changed_.notify_all();
}

std::deque<TCliBridge::EVENT> TCliBridge::TakeEvents()
{
    std::lock_guard guard(lock_);
    // Swaps the whole queue out under one lock, so each event is printed exactly once.
    return std::exchange(events_, {});
}

std::optional<std::string> TCliBridge::TakeQuestion()
{
    std::lock_guard guard(lock_);
    // Each question is handed out once; MessageBox resets questionTaken_ when it posts a new one.
    if (!question_ || questionTaken_)
        return std::nullopt;
    questionTaken_ = true;
    return question_;
}

void TCliBridge::Answer(int button)
{
    std::lock_guard guard(lock_);
    answer_ = button;
    changed_.notify_all();
}

void TCliBridge::Release()
{
    std::lock_guard guard(lock_);
    released_ = true;
    changed_.notify_all();
}

void TCliBridge::Wake()
{
    std::lock_guard guard(lock_);
    called_ = true;
    changed_.notify_all();
}

void TCliBridge::WaitForCall(std::chrono::milliseconds timeout)
{
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, timeout, [this] { return called_; });
    // Cleared whether the wait was woken or timed out, so calls before this wait count once.
    called_ = false;
}

bool TCliBridge::Connected() const
{
    std::lock_guard guard(lock_);
    return connected_;
}

int TCliBridge::ErrorBoxes() const
{
    std::lock_guard guard(lock_);
    return errorBoxes_;
}

bool TCliBridge::DownloadFinishedCalled() const
{
    std::lock_guard guard(lock_);
    return downloadFinished_;
}

int TCliBridge::MessageBox(const std::string& text, const std::string&, unsigned flags)
{
    // A box without OK/Cancel only informs: it is queued, counted if it is an error, and answered
    // IDOK at once.
    if ((flags & MB_OKCANCEL) == 0) {
        std::lock_guard guard(lock_);
        if (flags & MB_ICONERROR)
            ++errorBoxes_;
        events_.push_back({ EVENT::TKind::Box, text, flags, 0 });
        called_ = true;
        changed_.notify_all();
        return IDOK;
    }
    std::unique_lock guard(lock_);
    if (released_)
        return IDCANCEL;
    if (questions_ == TQuestions::Yes)
        return IDOK;
    question_ = text;
    questionTaken_ = false;
    answer_.reset();
    called_ = true;
    changed_.notify_all();
    // The wait releases the lock, so the main thread can take the question and answer it. Release
    // without an answer yields IDCANCEL.
    changed_.wait(guard, [this] { return answer_.has_value() || released_; });
    const int answer = answer_.value_or(IDCANCEL);
    // Cleared, so TakeQuestion finds nothing once the call has returned.
    question_.reset();
    answer_.reset();
    return answer;
}

std::string TCliBridge::RunSavePictureDialog(const TProposedNames& names)
{
    std::lock_guard guard(lock_);
    if (released_ || saveFolder_.empty())
        return {};
    const QDir folder(QString::fromStdString(saveFolder_));
    // As the window's dialog does: the first proposal that is not a file yet.
    for (std::uint32_t later = 0; later < 100000; ++later) {
        const QFileInfo proposed(QString::fromStdString(names(later)));
        const QString path = folder.filePath(
            proposed.completeBaseName() + QLatin1Char('.') + QString::fromStdString(saveSuffix_));
        if (!QFileInfo::exists(path))
            return path.toStdString();
    }
    return {};
}

OPEN_PICTURE_CHOICE TCliBridge::RunOpenPictureDialog()
{
    std::lock_guard guard(lock_);
    return { released_ ? std::string() : openPicture_ };
}

int TCliBridge::SelectedRow()
{
    std::lock_guard guard(lock_);
    // Returns -1 after release, as if no row were selected.
    return released_ ? -1 : selectedRow_;
}

void TCliBridge::DownloadFinished()
{
    std::lock_guard guard(lock_);
    downloadFinished_ = true;
    called_ = true;
    changed_.notify_all();
}

void TCliBridge::SetConnected(bool connected)
{
    std::lock_guard guard(lock_);
    connected_ = connected;
    called_ = true;
    changed_.notify_all();
}

void TCliBridge::SetProgress(int position)
{
    // Progress goes through the event queue, so it prints in order with the boxes.
    Push({ EVENT::TKind::Progress, {}, 0, position });
}
