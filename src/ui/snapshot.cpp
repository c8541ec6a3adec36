// SPDX-License-Identifier: GPL-3.0-or-later
// The snapshot sequence that Timer1 steps, the live frames it shows, and Timer3, which keeps the
// stream posted.
#include "ui/device_controls.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <utility>

#include "commands/commands.h"
#include "commands/download.h"
#include "link/protocol.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/overlays.h"
#include "pictures/picture_saving.h"
#include "pictures/stored_picture.h"
#include "texts/message_boxes.h"
#include "ui/main_form.h"
#include "ui/window_bridge.h"

namespace {

// Stage 1 lasts this many ticks plus one (about a second), in which the stream procedure ends.
constexpr std::uint16_t SnapshotDelayLimit = 50;

// Removes a file when it goes out of scope, whatever path the handler takes.
class TRemoveFileOnExit {
public:
    explicit TRemoveFileOnExit(QString path)
        : path_(std::move(path))
    {
    }
    ~TRemoveFileOnExit() { QFile::remove(path_); }
    TRemoveFileOnExit(const TRemoveFileOnExit&) = delete;
    TRemoveFileOnExit& operator=(const TRemoveFileOnExit&) = delete;

private:
    QString path_;
};

} // namespace

void TDeviceControls::Timer1Timer()
{
    ShowNextLiveFrame();
    SnapshotStep();
    if (!Timer1HasWork())
        window_.Timer1->stop();
}

bool TDeviceControls::Timer1HasWork() const
{
    return snapshotStage_ != 0 || Scope().FrameWaiting();
}

void TDeviceControls::StartTimer1()
{
    if (!window_.Timer1->isActive())
        window_.Timer1->start();
}

void TDeviceControls::ShowNextLiveFrame()
{
    window_.View().ShowNextFrame();
    // Frames that came faster than they were asked for are shown on the next ticks.
    if (Scope().FrameWaiting())
        StartTimer1();
}

void TDeviceControls::SnapshotStep()
{
    switch (snapshotStage_) {
    case 1:
        if (++snapshotDelayTicks_ > SnapshotDelayLimit) {
            snapshotDelayTicks_ = 0;
            snapshotStage_ = 2;
        }
        break;
    case 2:
        snapshotTakenAt_ = QDateTime::currentDateTime();
        snapshotNumberTaken_ = Scope().ArmSnapshot(snapshotUnattended_);
        snapshotStage_ = 3;
        break;
    case 3:
        if (!Scope().SnapshotBusy())
            FinishSnapshot();
        break;
    default:
        break;
    }
}

void TDeviceControls::FinishSnapshot()
{
    // Whatever happens to the picture, the live view comes back.
    const SNAPSHOT_RESULT result = Scope().TakeSnapshotResult();
    const TSnapshotSaved saved = result.SaveWanted
        ? SaveSnapshot(QString::fromStdString(result.FileName))
        : TSnapshotSaved::NotAsked;
    snapshotPending_ = false;
    Scope().RestartLiveView();
    window_.ListView1->setEnabled(false);
    window_.SnapShotBtn->setEnabled(true);
    snapshotStage_ = 0;
    const bool unattended = snapshotUnattended_;
    snapshotUnattended_ = false;
    window_.TimeLapse().TimeLapseShotEnded(saved, unattended);
}

TSnapshotSaved TDeviceControls::SaveSnapshot(const QString& fileName)
{
    // Only the picture of this snapshot (never an older one when this request brought none),
    // kept in memory only until it is saved.
    const std::optional<SNAPSHOT_PICTURE> snapshot
        = Scope().TakeSnapshotPicture(snapshotNumberTaken_);
    if (!snapshot) {
        ErrorBox(*bridge_, LanguageMessage(TMessage::SnapshotWithoutPicture).toStdString());
        return TSnapshotSaved::NoPicture;
    }
    const PictureStream& stream = snapshot->Stream;
    // Its own zoom, as the device sent it, whatever was on show before.
    const std::uint32_t deviceTag = snapshot->Tag;
    const QString workingFile = Scope().Pictures().Folder.SnapshotWorkingFile();
    TRemoveFileOnExit removeWorkingFile(workingFile);
    // A time-lapse's picture gets its name when it is written.
    const QString target
        = snapshotUnattended_ ? TTimeLapseControls::TimeLapseFileName(snapshotTakenAt_) : fileName;
    try {
        window_.View().ShowStored(*stream, deviceTag, workingFile);
        PICTURE_TO_SAVE picture = SnapshotToSave(
            *stream, deviceTag, snapshotNumberTaken_, workingFile, snapshotTakenAt_);
        picture.Calibrations = &window_.Measuring().Calibrations();
        if (snapshotUnattended_) {
            TTimeLapseControls::SaveTimeLapsePicture(snapshotFolder_, snapshotTakenAt_,
                SavedPictureBytes(picture, TPictureFormat::Jpeg,
                    window_.PictureList().SavedRendition(), DefaultJpegQuality));
            window_.TimeLapse().TimeLapsePictureSaved(deviceTag, *stream);
        } else {
            // The dialog gave the name the suffix of the file type chosen.
            SavePicture(picture, target, PictureFormatOfName(target).value_or(TPictureFormat::Jpeg),
                window_.PictureList().SavedRendition(), DefaultJpegQuality);
        }
    } catch (const TPictureNotDecoded&) {
        // A damaged picture from the device: said once, by the name it would have had.
        ErrorBox(*bridge_,
            LanguageMessage(TMessage::PicturesNotShown)
                .arg(QFileInfo(target).fileName())
                .toStdString());
        return TSnapshotSaved::Damaged;
    } catch (const std::exception& error) {
        // Nothing could be written: a time-lapse ends before the box, so no other follows it.
        if (snapshotUnattended_)
            window_.TimeLapse().StopTimeLapse();
        window_.ShowErrorBox(TForm1::ErrorText(error));
        return TSnapshotSaved::NotWritten;
    }
    return TSnapshotSaved::Saved;
}

void TDeviceControls::TakeUnattendedSnapshot(const QString& folder)
{
    snapshotUnattended_ = true;
    snapshotFolder_ = folder;
    SnapShotBtnClick();
}

void TDeviceControls::SnapShotBtnClick()
{
    snapshotStage_ = 1;
    snapshotPending_ = true;
    // Without resuming: the running stream procedure sees the slot change and ends.
    Scope().Post(CMD_STREAM_STOP, false);
    window_.SnapShotBtn->setEnabled(false);
    StartTimer1();
}

void TDeviceControls::Timer3Timer()
{
    if (!Scope().Running() || !Scope().CameraOn()) {
        window_.Timer3->stop();
        return;
    }
    // The stream again unless a snapshot is pending; a key posted a moment ago is kept.
    Scope().KeepStreamPosted(snapshotPending_);
}
