// The worker threads' way to the main window: every call is carried out on the UI thread, in the
// order the calls are made.
#pragma once

#include <QObject>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

#include "pictures/main_view.h"
#include "texts/ui_bridge.h"

class TForm1;

// Runs the calls handed to the UI thread, one per wake-up, in the order they were handed over.
class TUiThreadCalls : public QObject {
    Q_OBJECT

public:
    // Any thread.
    void Post(std::function<void()> call);

    Q_INVOKABLE void RunNext();

private:
    std::mutex lock_; // guards calls_
    std::deque<std::function<void()>> calls_;
};

class TWindowBridge : public TUiBridge, public TMainView {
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
    void ShowOnMainView(const QImage& picture) override;

    // TMainView, from the receive thread: queued too.
    void RestoreLiveGeometry() override;
    // Runs the window's frame ring consumer rule once, as soon as the UI thread is free.
    void FrameFinished() override;

private:
    template <class Result, class Call> Result Wait(Call call, Result cancelled);
    template <class Call> void Queue(Call call);

    TForm1& window_;
    std::atomic<bool> closing_ { false };
    // A frame call is queued and has not started yet.
    std::atomic<bool> frameCallQueued_ { false };
    TUiThreadCalls calls_;
};
