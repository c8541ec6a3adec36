// SPDX-License-Identifier: GPL-3.0-or-later
// The worker threads' way to the main window: every call is carried out on the UI thread, in the
// order the calls are made.
#pragma once

#include <atomic>

#include "commands/ui_thread_calls.h"
#include "texts/ui_bridge.h"

class TForm1;

class TWindowBridge : public TUiBridge {
public:
    explicit TWindowBridge(TForm1& window);

    // From now on the waiting calls answer "cancelled" at once, and calls still queued do
    // nothing, so the workers can be joined. Called by the UI thread as the window closes.
    void SetClosing();
    bool Closing() const { return closing_.load(); }

    // Waiting calls: the caller waits for the UI thread (and the user). Called on the UI thread
    // itself, they run at once.
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    std::string RunSavePictureDialog(const TProposedNames& names) override;
    OPEN_PICTURE_CHOICE RunOpenPictureDialog() override;
    int SelectedRow() override;

    // Queued calls: return at once.
    void SetControlsBusy() override;
    void SetControlsReady() override;
    void SetCameraButtonEnabled(bool enabled) override;
    void SetDownloadStoppable(bool stoppable) override;
    void DownloadFinished() override;
    void SetConnected(bool connected) override;
    void SetProgress(int position) override;
    void ClearRows() override;
    void AddRow(const std::string& name, const std::string& size, const std::string& zoom) override;
    void DeleteRow(int row) override;
    void SetRowThumbnail(int row, const QImage& thumbnail) override;
    void ShowOnMainView(const QImage& picture) override;

private:
    template <class Result, class Call> Result Wait(Call call, Result cancelled);
    template <class Call> void Queue(Call call);

    TForm1& window_;
    std::atomic<bool> closing_ { false };
    TUiThreadCalls calls_;
};
