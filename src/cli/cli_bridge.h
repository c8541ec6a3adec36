// SPDX-License-Identifier: GPL-3.0-or-later
// The microscope's user interface on a command line. The procedures call it on the command
// thread; what they show is queued for the main thread, which prints it (TakeEvents), and a
// question waits until the main thread has answered it (TakeQuestion, Answer) or the bridge is
// released at shutdown.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "texts/ui_bridge.h"

class TCliBridge : public TUiBridge {
public:
    // How the procedures' questions are answered.
    enum class TQuestions {
        Yes, // the command itself is the user's yes (a snapshot to save)
        Ask, // each goes to the main thread, which asks on the terminal or says no
    };

    struct EVENT {
        enum class TKind { Box, Progress } Kind = TKind::Box;
        std::string Text; // Box
        unsigned Flags = 0; // Box
        int Progress = 0; // Progress
    };

    // Set by the main thread before a command is posted.
    void SetQuestions(TQuestions questions);
    void SetSelectedRow(int row);
    void SetOpenPicture(const std::string& path);
    // The save dialog takes the first proposed name that is not a file in folder, with suffix
    // (jpg, tif, png) in place of the proposal's.
    void SetSaveFolder(const std::string& folder, const std::string& suffix);

    // Main thread.
    std::deque<EVENT> TakeEvents();
    // A question waiting for its answer: its text.
    std::optional<std::string> TakeQuestion();
    void Answer(int button);
    // Every waiting call returns its "cancelled" answer now and from now on.
    void Release();
    // Wakes WaitForCall at once (a signal handler's flag changed, say).
    void Wake();
    // Waits until a call came in since the last wait, or timeout.
    void WaitForCall(std::chrono::milliseconds timeout);

    bool Connected() const;
    int ErrorBoxes() const;
    bool DownloadFinishedCalled() const;

    // TUiBridge, from any thread.
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    std::string RunSavePictureDialog(const TProposedNames& names) override;
    OPEN_PICTURE_CHOICE RunOpenPictureDialog() override;
    int SelectedRow() override;
    void SetControlsBusy() override { }
    void SetControlsReady() override { }
    void SetCameraButtonEnabled(bool) override { }
    void SetDownloadStoppable(bool) override { }
    void DownloadFinished() override;
    void SetConnected(bool connected) override;
    void SetProgress(int position) override;
    void ClearRows() override { }
    void AddRow(const std::string&, const std::string&, const std::string&) override { }
    void DeleteRow(int) override { }
    void SetRowThumbnail(int, const QImage&) override { }
    void ShowOnMainView(const QImage&) override { }

private:
    void Push(EVENT event);

    mutable std::mutex lock_; // guards everything below
    std::condition_variable changed_;
    bool called_ = false;
    std::deque<EVENT> events_;
    TQuestions questions_ = TQuestions::Ask;
    int selectedRow_ = -1;
    std::string openPicture_;
    std::string saveFolder_;
    std::string saveSuffix_ = "jpg";
    std::optional<std::string> question_;
    bool questionTaken_ = false;
    std::optional<int> answer_;
    bool released_ = false;
    bool connected_ = false;
    int errorBoxes_ = 0;
    bool downloadFinished_ = false;
};
