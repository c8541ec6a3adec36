// SPDX-License-Identifier: GPL-3.0-or-later
// Time-lapse: snapshots at a fixed interval through the device controls' snapshot sequence, each
// saved unasked under a name that sorts by time; the menu items, the status line and the Stop
// button.
#include "ui/time_lapse_controls.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

#include "pictures/working_file.h"
#include "platform/file_write.h"
#include "platform/trace.h"
#include "texts/languages.h"
#include "ui/main_form.h"

TTimeLapseControls::TTimeLapseControls(TForm1& window)
    : window_(window)
{
    // The writer thread's notice, handed to the UI thread; dropped once the window is gone.
    video_.SetEndedCallback([this] {
        QMetaObject::invokeMethod(
            &window_, [this] { VideoEnded(); }, Qt::QueuedConnection);
    });
}

TMicroscope& TTimeLapseControls::Scope() const
{
    return window_.Microscope();
}

void TTimeLapseControls::ConnectHandlers()
{
    // Offered only where it can start: a microscope connected and no time-lapse running.
    QObject::connect(window_.F1, &QMenu::aboutToShow, &window_, [this] {
        window_.TimeLapse1->setEnabled(window_.Connected() && !TimeLapseRunning());
        window_.TimeLapseStop1->setEnabled(TimeLapseRunning());
    });
    window_.ConnectGuarded(
        window_.TimeLapse1, &QAction::triggered, *this, &TTimeLapseControls::TimeLapse1Click);
    window_.ConnectGuarded(window_.TimeLapseStop1, &QAction::triggered, *this,
        &TTimeLapseControls::TimeLapseStopClick);
    window_.ConnectGuarded(window_.TimeLapseStopBtn, &QPushButton::clicked, *this,
        &TTimeLapseControls::TimeLapseStopClick);
    window_.ConnectGuarded(
        window_.TimeLapseTimer, &QTimer::timeout, *this, &TTimeLapseControls::TimeLapseTimerTimer);
}
void TTimeLapseControls::ApplyTimeLapseLanguage()
{
    window_.TimeLapse1->setText(LanguageMessage(TMessage::TimeLapseItem) + QStringLiteral("..."));
    window_.TimeLapseStop1->setText(LanguageMessage(TMessage::TimeLapseStop));
    window_.TimeLapseStopBtn->setText(LanguageMessage(TMessage::TimeLapseStop));
    if (!window_.TimeLapseStatus->text().isEmpty())
        ShowTimeLapseStatus();
}

void TTimeLapseControls::TimeLapse1Click()
{
    if (!window_.Connected() || TimeLapseRunning())
        return;
    // The last run's folder, else where snapshots were last saved, else the user's pictures.
    QString folder = window_.UserSettings().TimeLapseFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = window_.UserSettings().DialogFolder(QStringLiteral("SavePictureDialog1"));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::currentPath();
    TTimeLapseDlg dialog(folder, Scope().SnapshotsLeft(), &window_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const TIME_LAPSE_PLAN plan = dialog.Plan();
    // Not being able to keep it for the next start costs only the folder.
    (void)window_.UserSettings().SetTimeLapseFolder(plan.Folder);
    StartTimeLapse(plan);
}

void TTimeLapseControls::TimeLapseStopClick()
{
    StopTimeLapse();
}

void TTimeLapseControls::StartTimeLapse(const TIME_LAPSE_PLAN& plan)
{
    if (!window_.Connected() || TimeLapseRunning() || Scope().SnapshotsLeft() == 0)
        return;
    if (!Scope().CameraOn()) {
        if (window_.CameraBtn->isHidden() || !window_.CameraBtn->isEnabled())
            return;
        window_.Device().CameraBtnClick();
    }
    plan_ = plan;
    taken_ = 0;
    // The last run's video, should a lost device have left it open, is finished first.
    video_.Stop();
    video_.WaitUntilFinished();
    if (plan.Video)
        (void)video_.Start(
            FileSystemPath(
                QDir(plan.Folder).filePath(TimeLapseVideoName(QDateTime::currentDateTime()))),
            platform::TExisting::Keep,
            std::make_shared<const TCalibrations>(window_.Measuring().Calibrations()));
    due_ = false;
    window_.TimeLapseTimer->setInterval(int(plan.Interval.count()));
    window_.TimeLapseTimer->start();
    window_.TimeLapseStopBtn->show();
    // The first picture at once.
    TimeLapseTimerTimer();
}

std::optional<TIME_LAPSE_PLAN> TTimeLapseControls::RemainingPlan() const
{
    if (!plan_)
        return std::nullopt;
    TIME_LAPSE_PLAN rest = *plan_;
    if (rest.Count > 0) {
        rest.Count -= taken_;
        if (rest.Count <= 0)
            return std::nullopt;
    }
    return rest;
}

void TTimeLapseControls::StopTimeLapse()
{
    if (!TimeLapseRunning())
        return;
    plan_.reset();
    due_ = false;
    window_.TimeLapseTimer->stop();
    window_.TimeLapseStopBtn->hide();
    ShowTimeLapseStatus();
    // A snapshot under way still comes, and goes into the video too.
    if (!window_.Device().SnapshotUnderWay())
        EndVideo();
}

void TTimeLapseControls::EndVideo()
{
    video_.Stop();
}

void TTimeLapseControls::VideoEnded()
{
    // A run that saved no picture has no video, and nothing to say about it.
    const std::optional<RECORDING_END> end = video_.TakeEnd();
    if (end && (end->Frames > 0 || !end->Result))
        TRecordingControls::Report(window_, *end);
}

void TTimeLapseControls::TimeLapsePictureSaved(
    std::uint32_t tag, std::span<const std::uint8_t> jpeg)
{
    video_.AddFrame(tag, jpeg);
}

QString TTimeLapseControls::TimeLapseVideoName(const QDateTime& startedAt)
{
    return QStringLiteral("P") + startedAt.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"))
        + QStringLiteral(".avi");
}

void TTimeLapseControls::TimeLapseTimerTimer()
{
    if (!TimeLapseRunning())
        return;
    next_ = QDateTime::currentDateTime().addMSecs(plan_->Interval.count());
    if (window_.Device().SnapshotUnderWay()) {
        // A snapshot is under way (one of the user's own, or a slow one of ours).
        due_ = true;
        ShowTimeLapseStatus();
        return;
    }
    due_ = false;
    window_.Device().TakeUnattendedSnapshot(plan_->Folder);
    ShowTimeLapseStatus();
}

void TTimeLapseControls::TimeLapseShotEnded(TSnapshotSaved saved, bool ours)
{
    if (ours) {
        // A picture that could not be written has ended the run already, with its one box; a
        // damaged picture costs only itself.
        if (saved == TSnapshotSaved::Saved)
            ++taken_;
    }
    if (!TimeLapseRunning()) {
        // A picture of a run that Stop ended while it was under way still counts.
        if (ours)
            ShowTimeLapseStatus();
        EndVideo();
        return;
    }
    // A run until stopped ends with the last snapshot this run can number, before the one that
    // would be refused.
    if ((plan_->Count > 0 && taken_ >= plan_->Count) || Scope().SnapshotsLeft() == 0) {
        StopTimeLapse();
        return;
    }
    ShowTimeLapseStatus();
    if (due_)
        TimeLapseTimerTimer();
}

void TTimeLapseControls::ShowTimeLapseStatus()
{
    const QString taken = plan_ && plan_->Count > 0
        ? QStringLiteral("%1/%2").arg(taken_).arg(plan_->Count)
        : QString::number(taken_);
    window_.TimeLapseStatus->setText(TimeLapseRunning()
            ? LanguageMessage(TMessage::TimeLapseRunning)
                  .arg(taken, next_.toString(QStringLiteral("HH:mm:ss")))
            : LanguageMessage(TMessage::TimeLapseEnded).arg(taken));
    window_.UpdateStatusBar();
}

QString TTimeLapseControls::TimeLapseFileName(const QDateTime& takenAt)
{
    return QStringLiteral("P") + takenAt.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"))
        + QStringLiteral(".jpg");
}

QString TTimeLapseControls::SaveTimeLapsePicture(
    const QString& folder, const QDateTime& takenAt, std::span<const std::uint8_t> bytes)
{
    const QDir dir(folder);
    const QString name = TimeLapseFileName(takenAt);
    const QString stem = QFileInfo(name).completeBaseName();
    // Another copy's time-lapse may save into the same folder at the same second: each name is
    // claimed by the write itself, so neither replaces the other's picture.
    for (int suffix = 1;; ++suffix) {
        const QString path
            = dir.filePath(suffix == 1 ? name : QStringLiteral("%1_%2.jpg").arg(stem).arg(suffix));
        const platform::FILE_WRITE_RESULT result
            = platform::WriteFileWhole(FileSystemPath(path), bytes, platform::TExisting::Keep);
        if (result) {
            platform::Trace(platform::TTraceArea::Ui,
                "time-lapse picture saved " + QDir::toNativeSeparators(path).toStdString());
            return path;
        }
        if (result.Kind != platform::TWriteError::Exists) {
            platform::Trace(platform::TTraceArea::Ui,
                "time-lapse picture not saved " + QDir::toNativeSeparators(path).toStdString()
                    + ": " + result.Reason);
            throw platform::TFileWriteError(QDir::toNativeSeparators(path).toStdString(), result);
        }
    }
}
