// The window's three timers and the snapshot sequence that Timer1 steps.
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <mutex>
#include <utility>

#include "commands/cmd_proc_thread.h"
#include "commands/command_state.h"
#include "commands/commands.h"
#include "commands/download.h"
#include "link/protocol.h"
#include "link/serial_port.h"
#include "link/shared_flags.h"
#include "pictures/frame_ring.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/overlays.h"
#include "pictures/picture_list.h"
#include "pictures/picture_saving.h"
#include "pictures/row_pictures.h"
#include "pictures/stored_picture.h"
#include "pictures/working_file.h"
#include "texts/message_boxes.h"
#include "ui/main_form.h"

namespace {

// The consumer rule's test: a finished frame waits to be shown.
bool FrameWaiting()
{
    return (FrameReadIndex.load() + 1) % FRAME_RING_SLOTS != FrameWriteIndex.load();
}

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

void TForm1::Timer1Timer()
{
    ShowNextLiveFrame();
    SnapshotStep();
    if (!Timer1HasWork())
        Timer1->stop();
}

bool TForm1::Timer1HasWork() const
{
    return snapshotStage_ != 0 || FrameWaiting();
}

void TForm1::StartTimer1()
{
    if (!Timer1->isActive())
        Timer1->start();
}

void TForm1::ShowNextLiveFrame()
{
    if (ShowNextFrame(mainViewPicture_))
        RefreshMainView(true);
    // Frames that came faster than they were asked for are shown on the next ticks.
    if (FrameWaiting())
        StartTimer1();
}

void TForm1::SnapshotStep()
{
    switch (snapshotStage_) {
    case 1:
        if (++snapshotDelayTicks_ > SnapshotDelayLimit) {
            snapshotDelayTicks_ = 0;
            snapshotStage_ = 2;
        }
        break;
    case 2:
        // The receive thread stores the snapshot under the number it has now; the procedure
        // counts it up only after its request.
        snapshotNumberTaken_ = std::int32_t(SnapshotNumber.load());
        snapshotTakenAt_ = QDateTime::currentDateTime();
        StoreNextFrame = true;
        ShowFrames = false;
        StoreFrames = false;
        SnapshotBusy = true;
        SnapshotUnattended = snapshotUnattended_;
        Post(CMD_SNAPSHOT);
        snapshotStage_ = 3;
        break;
    case 3:
        if (!SnapshotBusy.load())
            FinishSnapshot();
        break;
    default:
        break;
    }
}

void TForm1::FinishSnapshot()
{
    // Whatever happens to the picture, the live view comes back.
    const TSnapshotSaved saved
        = SnapshotSaveWanted.exchange(false) ? SaveSnapshot() : TSnapshotSaved::NotAsked;
    snapshotPending_ = false;
    ShowFrames = true;
    StoreFrames = false;
    Post(CMD_STREAM);
    ListView1->setEnabled(false);
    SnapShotBtn->setEnabled(true);
    snapshotStage_ = 0;
    TimeLapseShotEnded(saved);
}

TSnapshotSaved TForm1::SaveSnapshot()
{
    // Only the picture of this snapshot: never an older one when this request brought none.
    const int index = SnapshotList.LastIndexOf(snapshotNumberTaken_);
    const PictureStream stream = index >= 0 ? SnapshotList.StreamAt(index) : nullptr;
    if (!stream || stream->empty()) {
        ErrorBox(LanguageMessage(TMessage::SnapshotWithoutPicture).toStdString());
        return TSnapshotSaved::NoPicture;
    }
    // Its own zoom, as the device sent it, whatever was on show before.
    const std::uint32_t deviceTag = SnapshotList.TagAt(index);
    // Kept in memory only until it is saved.
    SnapshotList.RemoveAt(index);
    const QString workingFile = SnapshotWorkingFile();
    TRemoveFileOnExit removeWorkingFile(workingFile);
    // A time-lapse's picture gets its name when it is written.
    const QString target = snapshotUnattended_
        ? TimeLapseFileName(snapshotTakenAt_)
        : QString::fromStdString(SnapshotFileName());
    try {
        ShowStoredOnMainView(
            ShowStoredPicture(mainViewPicture_, *stream, deviceTag, workingFile), deviceTag);
        const std::uint32_t tag
            = MakePictureTag(std::uint32_t(snapshotNumberTaken_), ZoomCode(deviceTag));
        const PICTURE_TO_SAVE picture { *stream, tag, workingFile, snapshotTakenAt_ };
        if (snapshotUnattended_) {
            SaveTimeLapsePicture(snapshotFolder_, snapshotTakenAt_,
                SavedPictureBytes(picture, TPictureFormat::Jpeg, SavedRendition(),
                    DefaultJpegQuality));
        } else {
            // The dialog gave the name the suffix of the file type chosen.
            SavePicture(picture, target,
                PictureFormatOfName(target).value_or(TPictureFormat::Jpeg), SavedRendition(),
                DefaultJpegQuality);
        }
    } catch (const TPictureNotDecoded&) {
        // A damaged picture from the device: said once, by the name it would have had.
        ErrorBox(LanguageMessage(TMessage::PicturesNotShown)
                     .arg(QFileInfo(target).fileName())
                     .toStdString());
        return TSnapshotSaved::Damaged;
    } catch (const std::exception& error) {
        // Nothing could be written: a time-lapse ends before the box, so no other follows it.
        if (snapshotUnattended_)
            StopTimeLapse();
        ShowErrorBox(ErrorText(error));
        return TSnapshotSaved::NotWritten;
    }
    return TSnapshotSaved::Saved;
}

void TForm1::Timer2Timer()
{
    // Looked at first: a procedure that has ended set DownloadDone, if at all, before.
    const bool procedureEnded = !commands_ || commands_->Suspended();
    if (!DownloadDone.exchange(false)) {
        // A download that ended without its pictures (no catalogue, none in it, a post that was
        // dropped) leaves nothing to finish.
        if (procedureEnded)
            Timer2->stop();
        return;
    }
    Timer2->stop();
    SetProgress(80);
    const int count = CatalogueCount.load();
    QStringList notShown;
    QString notWritten;
    const int arrived = RenderDownloadedPictures(count, notShown, notWritten);
    SetProgress(100);
    if (!notShown.isEmpty())
        ErrorBox(LanguageMessage(TMessage::PicturesNotShown)
                     .arg(notShown.join(QStringLiteral(", ")))
                     .toStdString());
    if (!notWritten.isEmpty())
        ShowErrorBox(notWritten);
    // A download that a lost device ended has been reported already, and leaves nothing to make
    // ready.
    if (connected_) {
        // Fewer pictures because the user stopped the download, or because they did not come.
        const TMessage shortfall
            = DownloadStopRequested.load() ? TMessage::DownloadStopped : TMessage::DownloadIncomplete;
        InfoBox((arrived == count
                ? LanguageMessage(TMessage::DownloadDone)
                : LanguageMessage(shortfall).arg(arrived).arg(count))
                    .toStdString());
    }
    SetProgress(0);
    if (connected_)
        SetControlsReady();
}

void TForm1::FinishDownload()
{
    if (Timer2->isActive())
        Timer2Timer();
}

int TForm1::RenderDownloadedPictures(int count, QStringList& notShown, QString& notWritten)
{
    int arrived = 0;
    for (int i = 0; i < count; ++i) {
        CATALOGUE_ENTRY entry {};
        {
            std::lock_guard guard(CatalogueLock);
            entry = CatalogueEntries[std::size_t(i)];
        }
        // Only this download's own files are ever shown or saved.
        const QString workingFile = WorkingPictureFile(entry.Tag);
        QFile::remove(workingFile);
        if (const std::optional<ROW_PICTURE> picture = RowPicture(i)) {
            ++arrived;
            try {
                ShowStoredOnMainView(
                    ShowStoredPicture(mainViewPicture_, *picture->Stream, picture->CatalogueTag),
                    picture->CatalogueTag);
            } catch (const TPictureNotDecoded&) {
                // The row stays and shows nothing; the pictures after it still come.
                QFile::remove(workingFile);
                notShown << QString::fromStdString(CatalogueRow(entry).Name);
            } catch (const std::exception& error) {
                // Its working file could not be written: a full disk fails every picture after
                // it the same way, so it is said once, with the system's reason, after them all.
                // The row shows nothing.
                QFile::remove(workingFile);
                if (notWritten.isEmpty())
                    notWritten = ErrorText(error);
            }
        }
        SetProgress((20 * i + 20) / count + 80);
    }
    return arrived;
}

void TForm1::Timer3Timer()
{
    if (!CameraOn.load() || !commands_) {
        Timer3->stop();
        return;
    }
    // Only into an empty slot: a key posted a moment ago and not yet taken by the thread would
    // otherwise be replaced and never sent. The stream comes back on the tick after the key.
    std::uint16_t empty = 0;
    if (!snapshotPending_)
        PendingCommand.compare_exchange_strong(empty, CMD_STREAM);
    // A thread that runs the stream is not disturbed; one that has ended it starts it again.
    commands_->Resume();
}
