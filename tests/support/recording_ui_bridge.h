// SPDX-License-Identifier: GPL-3.0-or-later
// A UI bridge that writes down every call in order, as text, and answers the boxes and dialogs
// from scripts the test sets up (OK, a cancelled dialog and no selection when nothing is
// scripted).
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "texts/message_boxes.h"
#include "texts/ui_bridge.h"

class TRecordingUiBridge : public TUiBridge {
public:
    // Runs on the calling thread when a box is shown; its result is the button pressed. Without
    // it, scripted answers are used in order, then IDOK.
    using TBoxHandler = std::function<int(const std::string& text, const std::string& caption)>;

    void SetBoxHandler(TBoxHandler handler)
    {
        std::lock_guard guard(lock_);
        boxHandler_ = std::move(handler);
    }
    // Runs on the calling thread after each call is written down, as a user acting at that
    // moment would.
    using TCallHook = std::function<void(const std::string& call)>;
    void SetCallHook(TCallHook hook)
    {
        std::lock_guard guard(lock_);
        callHook_ = std::move(hook);
    }
    void AnswerBoxes(std::initializer_list<int> answers)
    {
        std::lock_guard guard(lock_);
        boxAnswers_.insert(boxAnswers_.end(), answers);
    }
    void AnswerSaveDialog(const std::string& path)
    {
        std::lock_guard guard(lock_);
        savePaths_.push_back(path);
    }
    void AnswerOpenDialog(const OPEN_PICTURE_CHOICE& choice)
    {
        std::lock_guard guard(lock_);
        openChoices_.push_back(choice);
    }
    void SelectRow(int row)
    {
        std::lock_guard guard(lock_);
        selectedRow_ = row;
    }

    // Every call so far, e.g. "SetProgress 40", "Box Warning 0x1 Save?", "AddRow a b c".
    std::vector<std::string> Calls() const
    {
        std::lock_guard guard(lock_);
        return calls_;
    }
    // The calls without the progress bar's, and the progress bar's alone.
    std::vector<std::string> CallsBesidesProgress() const
    {
        std::vector<std::string> kept;
        for (const std::string& call : Calls())
            if (call.rfind("SetProgress ", 0) != 0)
                kept.push_back(call);
        return kept;
    }
    std::vector<int> Progress() const
    {
        std::lock_guard guard(lock_);
        return progress_;
    }
    QImage LastShownPicture() const
    {
        std::lock_guard guard(lock_);
        return shownPicture_;
    }
    void ForgetCalls()
    {
        std::lock_guard guard(lock_);
        calls_.clear();
        progress_.clear();
        thumbnails_.clear();
    }

    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override
    {
        char hexFlags[16];
        std::snprintf(hexFlags, sizeof hexFlags, "0x%X", flags);
        TBoxHandler handler;
        int answer = IDOK;
        {
            std::lock_guard guard(lock_);
            calls_.push_back("Box " + caption + " " + hexFlags + " " + text);
            handler = boxHandler_;
            if (!handler && !boxAnswers_.empty()) {
                answer = boxAnswers_.front();
                boxAnswers_.pop_front();
            }
        }
        return handler ? handler(text, caption) : answer;
    }
    // Records the first name offered.
    std::string RunSavePictureDialog(const TProposedNames& names) override
    {
        const std::string proposed = names(0);
        std::lock_guard guard(lock_);
        calls_.push_back("SaveDialog " + proposed);
        return Take(savePaths_, std::string());
    }
    OPEN_PICTURE_CHOICE RunOpenPictureDialog() override
    {
        std::lock_guard guard(lock_);
        calls_.push_back("OpenDialog");
        return Take(openChoices_, OPEN_PICTURE_CHOICE {});
    }
    int SelectedRow() override
    {
        std::lock_guard guard(lock_);
        calls_.push_back("SelectedRow");
        return selectedRow_;
    }
    void SetControlsBusy() override { Record("SetControlsBusy"); }
    void SetControlsReady() override { Record("SetControlsReady"); }
    void SetDownloadStoppable(bool stoppable) override
    {
        Record(std::string("SetDownloadStoppable ") + (stoppable ? "1" : "0"));
    }
    void DownloadFinished() override { Record("DownloadFinished"); }
    void SetCameraButtonEnabled(bool enabled) override
    {
        Record(std::string("SetCameraButtonEnabled ") + (enabled ? "1" : "0"));
    }
    void SetConnected(bool connected) override
    {
        Record(std::string("SetConnected ") + (connected ? "1" : "0"));
    }
    void SetProgress(int position) override
    {
        {
            std::lock_guard guard(lock_);
            progress_.push_back(position);
        }
        Record("SetProgress " + std::to_string(position));
    }
    void ClearRows() override { Record("ClearRows"); }
    void AddRow(const std::string& name, const std::string& size, const std::string& zoom) override
    {
        Record("AddRow " + name + " " + size + " " + zoom);
    }
    void DeleteRow(int row) override { Record("DeleteRow " + std::to_string(row)); }
    // Kept apart from Calls(): the rows' thumbnails come beside them in any download.
    void SetRowThumbnail(int row, const QImage& thumbnail) override
    {
        std::lock_guard guard(lock_);
        thumbnails_.emplace_back(row, thumbnail);
    }
    std::vector<std::pair<int, QImage>> Thumbnails() const
    {
        std::lock_guard guard(lock_);
        return thumbnails_;
    }
    void ShowOnMainView(const QImage& picture) override
    {
        std::lock_guard guard(lock_);
        calls_.push_back("ShowOnMainView " + std::to_string(picture.width()) + "x"
            + std::to_string(picture.height()));
        shownPicture_ = picture;
    }

private:
    template <class T> static T Take(std::deque<T>& script, T otherwise)
    {
        if (script.empty())
            return otherwise;
        T next = script.front();
        script.pop_front();
        return next;
    }
    void Record(std::string call)
    {
        TCallHook hook;
        {
            std::lock_guard guard(lock_);
            calls_.push_back(call);
            hook = callHook_;
        }
        if (hook)
            hook(call);
    }

    mutable std::mutex lock_; // guards everything below; calls come from worker threads
    std::vector<std::string> calls_;
    TCallHook callHook_;
    std::vector<int> progress_;
    TBoxHandler boxHandler_;
    std::deque<int> boxAnswers_;
    std::deque<std::string> savePaths_;
    std::deque<OPEN_PICTURE_CHOICE> openChoices_;
    int selectedRow_ = -1;
    QImage shownPicture_;
    std::vector<std::pair<int, QImage>> thumbnails_;
};
