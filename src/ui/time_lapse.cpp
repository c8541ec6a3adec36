// Time-lapse: snapshots at a fixed interval through the window's snapshot sequence, each saved
// unasked under a name that sorts by time; the menu items, the status line and the Stop button.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include "pictures/working_file.h"
#include "platform/file_write.h"
#include "platform/trace.h"
#include "texts/languages.h"
#include "ui/main_form.h"

void TForm1::CreateKeysMenus()
{
    TimeLapse1 = new QAction(QStringLiteral("Time-lapse..."), this);
    TimeLapse1->setObjectName(QStringLiteral("TimeLapse1"));
    TimeLapseStop1 = new QAction(QStringLiteral("Stop time-lapse"), this);
    TimeLapseStop1->setObjectName(QStringLiteral("TimeLapseStop1"));
    TimeLapseStop1->setEnabled(false);
    F1->insertActions(Exit1, { TimeLapse1, TimeLapseStop1 });
    F1->insertSeparator(Exit1);
    // Offered only where it can start: a microscope connected and no time-lapse running.
    connect(F1, &QMenu::aboutToShow, this, [this] {
        TimeLapse1->setEnabled(connected_ && !TimeLapseRunning());
        TimeLapseStop1->setEnabled(TimeLapseRunning());
    });

    ShortcutsItem = new QAction(QStringLiteral("Keyboard shortcuts"), this);
    ShortcutsItem->setObjectName(QStringLiteral("ShortcutsItem"));
    Help1->insertAction(About1, ShortcutsItem);
    CopyDiagnostics1 = new QAction(QStringLiteral("Copy diagnostics"), this);
    CopyDiagnostics1->setObjectName(QStringLiteral("CopyDiagnostics1"));
    Help1->insertAction(About1, CopyDiagnostics1);

    TimeLapseTimer = MakeTimer("TimeLapseTimer", 0);
    TimeLapseStatus = new QLabel(this);
    TimeLapseStatus->setObjectName(QStringLiteral("TimeLapseStatus"));
    TimeLapseStopBtn = new QPushButton(QStringLiteral("Stop time-lapse"), this);
    TimeLapseStopBtn->setObjectName(QStringLiteral("TimeLapseStopBtn"));
    // Only while a time-lapse runs; the status bar shows for measurements too.
    TimeLapseStopBtn->hide();
    statusBar()->addWidget(TimeLapseStatus, 1);
    statusBar()->addPermanentWidget(TimeLapseStopBtn);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->hide();

    const auto guarded = [this](void (TForm1::*handler)()) {
        return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(TimeLapse1, &QAction::triggered, this, guarded(&TForm1::TimeLapse1Click));
    connect(TimeLapseStop1, &QAction::triggered, this, guarded(&TForm1::TimeLapseStopClick));
    connect(TimeLapseStopBtn, &QPushButton::clicked, this, guarded(&TForm1::TimeLapseStopClick));
    connect(ShortcutsItem, &QAction::triggered, this, guarded(&TForm1::ShortcutsItemClick));
    connect(CopyDiagnostics1, &QAction::triggered, this, guarded(&TForm1::CopyDiagnostics1Click));
    connect(TimeLapseTimer, &QTimer::timeout, this, guarded(&TForm1::TimeLapseTimerTimer));
    CreateShortcuts();
}

void TForm1::ApplyTimeLapseLanguage()
{
    TimeLapse1->setText(LanguageMessage(TMessage::TimeLapseItem) + QStringLiteral("..."));
    TimeLapseStop1->setText(LanguageMessage(TMessage::TimeLapseStop));
    TimeLapseStopBtn->setText(LanguageMessage(TMessage::TimeLapseStop));
    ApplyShortcutHints();
    if (!TimeLapseStatus->text().isEmpty())
        ShowTimeLapseStatus();
}

void TForm1::TimeLapse1Click()
{
    if (!connected_ || TimeLapseRunning())
        return;
    // The last run's folder, else where snapshots were last saved, else the user's pictures.
    QString folder = userSettings_.TimeLapseFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = userSettings_.DialogFolder(QStringLiteral("SavePictureDialog1"));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::currentPath();
    TTimeLapseDlg dialog(folder, microscope_.SnapshotsLeft(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const TIME_LAPSE_PLAN plan = dialog.Plan();
    // Not being able to keep it for the next start costs only the folder.
    (void)userSettings_.SetTimeLapseFolder(plan.Folder);
    StartTimeLapse(plan);
}

void TForm1::TimeLapseStopClick()
{
    StopTimeLapse();
}

void TForm1::StartTimeLapse(const TIME_LAPSE_PLAN& plan)
{
    if (!connected_ || TimeLapseRunning() || microscope_.SnapshotsLeft() == 0)
        return;
    if (!microscope_.CameraOn()) {
        if (CameraBtn->isHidden() || !CameraBtn->isEnabled())
            return;
        CameraBtnClick();
    }
    timeLapse_ = plan;
    timeLapseTaken_ = 0;
    timeLapseDue_ = false;
    TimeLapseTimer->setInterval(int(plan.Interval.count()));
    TimeLapseTimer->start();
    TimeLapseStopBtn->show();
    // The first picture at once.
    TimeLapseTimerTimer();
}

void TForm1::StopTimeLapse()
{
    if (!TimeLapseRunning())
        return;
    timeLapse_.reset();
    timeLapseDue_ = false;
    TimeLapseTimer->stop();
    TimeLapseStopBtn->hide();
    ShowTimeLapseStatus();
}

void TForm1::TimeLapseTimerTimer()
{
    if (!TimeLapseRunning())
        return;
    timeLapseNext_ = QDateTime::currentDateTime().addMSecs(timeLapse_->Interval.count());
    if (snapshotStage_ != 0) {
        // A snapshot is under way (one of the user's own, or a slow one of ours).
        timeLapseDue_ = true;
        ShowTimeLapseStatus();
        return;
    }
    timeLapseDue_ = false;
    snapshotUnattended_ = true;
    snapshotFolder_ = timeLapse_->Folder;
    SnapShotBtnClick();
    ShowTimeLapseStatus();
}

void TForm1::TimeLapseShotEnded(TSnapshotSaved saved)
{
    const bool ours = snapshotUnattended_;
    if (ours) {
        snapshotUnattended_ = false;
        // A picture that could not be written has ended the run already, with its one box; a
        // damaged picture costs only itself.
        if (saved == TSnapshotSaved::Saved)
            ++timeLapseTaken_;
    }
    if (!TimeLapseRunning()) {
        // A picture of a run that Stop ended while it was under way still counts.
        if (ours)
            ShowTimeLapseStatus();
        return;
    }
    // A run until stopped ends with the last snapshot this run can number, before the one that
    // would be refused.
    if ((timeLapse_->Count > 0 && timeLapseTaken_ >= timeLapse_->Count)
        || microscope_.SnapshotsLeft() == 0) {
        StopTimeLapse();
        return;
    }
    ShowTimeLapseStatus();
    if (timeLapseDue_)
        TimeLapseTimerTimer();
}

void TForm1::ShowTimeLapseStatus()
{
    const QString taken = timeLapse_ && timeLapse_->Count > 0
        ? QStringLiteral("%1/%2").arg(timeLapseTaken_).arg(timeLapse_->Count)
        : QString::number(timeLapseTaken_);
    TimeLapseStatus->setText(TimeLapseRunning()
            ? LanguageMessage(TMessage::TimeLapseRunning)
                  .arg(taken, timeLapseNext_.toString(QStringLiteral("HH:mm:ss")))
            : LanguageMessage(TMessage::TimeLapseEnded).arg(taken));
    UpdateStatusBar();
}

QString TForm1::TimeLapseFileName(const QDateTime& takenAt)
{
    return QStringLiteral("P") + takenAt.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"))
        + QStringLiteral(".jpg");
}

QString TForm1::SaveTimeLapsePicture(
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
