// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_bridge.h"

#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>

#include "texts/message_boxes.h"
#include "ui/main_form.h"

namespace {

// How often a waiting worker looks whether the window is closing.
constexpr auto WaitRound = std::chrono::milliseconds(20);

} // namespace

TWindowBridge::TWindowBridge(TForm1& window)
    : window_(window)
{
}

void TWindowBridge::SetClosing()
{
    // Every later check reads this flag: Wait before it posts, the posted call before it runs, the
    // waiting loop each round, and each queued call as it comes up.
    closing_ = true;
}

template <class Result, class Call> Result TWindowBridge::Wait(Call call, Result cancelled)
{
    if (closing_.load())
        return cancelled;
    // On the UI thread the call runs directly; posting it and then waiting would block the very
    // thread that has to run it, so it would finish only once the window closes.
    if (QThread::currentThread() == window_.thread())
        return call();
    // Shared with the queued call, which may run after the caller has given up waiting.
    auto answer = std::make_shared<std::promise<Result>>();
    std::future<Result> future = answer->get_future();
    // The promise and the call are captured by value, so the posted call still has them after the
    // waiting worker has returned cancelled.
    calls_.Post([this, answer, call, cancelled] {
        if (closing_.load()) {
            answer->set_value(cancelled);
            return;
        }
        try {
            // The promise is set exactly once on each path, whether the call runs, is skipped for
            // closing, or throws.
            answer->set_value(call());
        } catch (...) {
            // Nothing crosses the thread edge; the worker takes it as a cancel.
            answer->set_value(cancelled);
        }
    });
    // Waits in 20 ms rounds rather than outright, so a worker notices closing within about one
    // round even while a dialog is still open.
    while (future.wait_for(WaitRound) != std::future_status::ready) {
        if (closing_.load())
            return cancelled;
    }
    return future.get();
}

template <class Call> void TWindowBridge::Queue(Call call)
{
    // Closing is checked when the call comes up on the UI thread, not when it is queued, so calls
    // posted before SetClosing do nothing.
    calls_.Post([this, call] {
        if (!closing_.load())
            window_.Guarded(call);
    });
}

int TWindowBridge::MessageBox(const std::string& text, const std::string& caption, unsigned flags)
{
    // A closing window, or a call that threw, answers IDCANCEL, as if the user had cancelled the
    // box.
    return Wait(
        [this, text, caption, flags] {
            return window_.ShowMessageBox(
                QString::fromStdString(text), QString::fromStdString(caption), flags);
        },
        IDCANCEL);
}

std::string TWindowBridge::RunSavePictureDialog(const TProposedNames& names)
{
    // The cancelled answer is an empty path. The worker's names function is wrapped so the dialog
    // gets QStrings.
    return Wait(
        [this, names] {
            return window_.PictureList()
                .RunSavePictureDialog(
                    [names](std::uint32_t later) { return QString::fromStdString(names(later)); })
                .toStdString();
        },
        std::string());
}

OPEN_PICTURE_CHOICE TWindowBridge::RunOpenPictureDialog()
{
    return Wait(
        [this] {
            return OPEN_PICTURE_CHOICE {
                window_.PictureList().RunOpenPictureDialog().toStdString()
            };
        },
        OPEN_PICTURE_CHOICE {});
}

int TWindowBridge::SelectedRow()
{
    // Cancelled gives -1, so callers that test for a row below zero treat a closing window as
    // having no row selected.
    return Wait([this] { return window_.PictureList().SelectedRow(); }, -1);
}

// A procedure's control states count only while connected: one that was overtaken by a lost
// device must not bring the device controls back, nor take Connect away.
void TWindowBridge::SetControlsBusy()
{
    Queue([this] {
        // Connected is read on the UI thread as the call runs, so a disconnect queued ahead of it
        // wins.
        if (window_.Connected())
            window_.SetControlsBusy();
    });
}

void TWindowBridge::SetControlsReady()
{
    Queue([this] {
        if (window_.Connected())
            window_.SetControlsReady();
    });
}

void TWindowBridge::SetCameraButtonEnabled(bool enabled)
{
    Queue([this, enabled] {
        if (window_.Connected())
            window_.Device().SetCameraButtonEnabled(enabled);
    });
}

void TWindowBridge::SetDownloadStoppable(bool stoppable)
{
    // Unlike the three calls above, this one and those below run whether or not the device is
    // connected.
    Queue([this, stoppable] { window_.Device().SetDownloadStoppable(stoppable); });
}

void TWindowBridge::DownloadFinished()
{
    Queue([this] { window_.PictureList().FinishDownload(); });
}

void TWindowBridge::SetConnected(bool connected)
{
    Queue([this, connected] { window_.SetConnected(connected); });
}

void TWindowBridge::SetProgress(int position)
{
    Queue([this, position] { window_.Device().SetProgress(position); });
}

void TWindowBridge::ClearRows()
{
    Queue([this] { window_.PictureList().ClearRows(); });
}

void TWindowBridge::AddRow(
    const std::string& name, const std::string& size, const std::string& zoom)
{
    Queue([this, name, size, zoom] {
        window_.PictureList().AddRow(QString::fromStdString(name), QString::fromStdString(size),
            QString::fromStdString(zoom));
    });
}

void TWindowBridge::DeleteRow(int row)
{
    Queue([this, row] { window_.PictureList().DeleteRow(row); });
}

void TWindowBridge::SetRowThumbnail(int row, const QImage& thumbnail)
{
    Queue([this, row, thumbnail] { window_.PictureList().SetRowThumbnail(row, thumbnail); });
}

void TWindowBridge::ShowOnMainView(const QImage& picture)
{
    Queue([this, picture] { window_.View().ShowOnMainView(picture); });
}
