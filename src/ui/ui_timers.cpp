// The window's three timers and the snapshot sequence that Timer1 steps.
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <utility>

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

void TForm1::Timer1Timer()
{
    ShowNextLiveFrame();
    SnapshotStep();
    if (!Timer1HasWork())
        Timer1->stop();
}

bool TForm1::Timer1HasWork() const
{
    return snapshotStage_ != 0 || microscope_.FrameWaiting();
}

void TForm1::StartTimer1()
{
    if (!Timer1->isActive())
        Timer1->start();
}

void TForm1::ShowNextLiveFrame()
{
    if (microscope_.ShowNextFrame(mainViewPicture_))
        RefreshMainView(true);
    // Frames that came faster than they were asked for are shown on the next ticks.
    if (microscope_.FrameWaiting())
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
        snapshotTakenAt_ = QDateTime::currentDateTime();
        snapshotNumberTaken_ = microscope_.ArmSnapshot(snapshotUnattended_);
        snapshotStage_ = 3;
        break;
    case 3:
        if (!microscope_.SnapshotBusy())
            FinishSnapshot();
        break;
    default:
        break;
    }
}

void TForm1::FinishSnapshot()
{
    // Whatever happens to the picture, the live view comes back.
    const SNAPSHOT_RESULT result = microscope_.TakeSnapshotResult();
    const TSnapshotSaved saved = result.SaveWanted
        ? SaveSnapshot(QString::fromStdString(result.FileName))
        : TSnapshotSaved::NotAsked;
    snapshotPending_ = false;
    microscope_.RestartLiveView();
    ListView1->setEnabled(false);
    SnapShotBtn->setEnabled(true);
    snapshotStage_ = 0;
    TimeLapseShotEnded(saved);
}

TSnapshotSaved TForm1::SaveSnapshot(const QString& fileName)
{
    // Only the picture of this snapshot (never an older one when this request brought none),
    // kept in memory only until it is saved.
    const std::optional<SNAPSHOT_PICTURE> snapshot
        = microscope_.TakeSnapshotPicture(snapshotNumberTaken_);
    if (!snapshot) {
        ErrorBox(*bridge_, LanguageMessage(TMessage::SnapshotWithoutPicture).toStdString());
        return TSnapshotSaved::NoPicture;
    }
    const PictureStream& stream = snapshot->Stream;
    // Its own zoom, as the device sent it, whatever was on show before.
    const std::uint32_t deviceTag = snapshot->Tag;
    const QString workingFile = microscope_.Pictures().Folder.SnapshotWorkingFile();
    TRemoveFileOnExit removeWorkingFile(workingFile);
    // A time-lapse's picture gets its name when it is written.
    const QString target = snapshotUnattended_ ? TimeLapseFileName(snapshotTakenAt_) : fileName;
    try {
        ShowStoredOnMainView(microscope_.Pictures().ShowStoredPicture(
                                 mainViewPicture_, *stream, deviceTag, workingFile),
            deviceTag);
        const PICTURE_TO_SAVE picture
            = SnapshotToSave(*stream, deviceTag, snapshotNumberTaken_, workingFile, snapshotTakenAt_);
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
        ErrorBox(*bridge_,
            LanguageMessage(TMessage::PicturesNotShown)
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
    const bool procedureEnded = microscope_.CommandIdle();
    if (!microscope_.TakeDownloadDone()) {
        // A download that ended without its pictures (no catalogue, none in it, a post that was
        // dropped) leaves nothing to finish.
        if (procedureEnded)
            Timer2->stop();
        return;
    }
    Timer2->stop();
    SetProgress(80);
    const std::vector<CATALOGUE_ENTRY> catalogue = microscope_.Catalogue();
    const int count = int(catalogue.size());
    QStringList notShown;
    QString notWritten;
    const int arrived = RenderDownloadedPictures(catalogue, notShown, notWritten);
    SetProgress(100);
    if (!notShown.isEmpty())
        ErrorBox(*bridge_,
            LanguageMessage(TMessage::PicturesNotShown)
                .arg(notShown.join(QStringLiteral(", ")))
                .toStdString());
    if (!notWritten.isEmpty())
        ShowErrorBox(notWritten);
    // A download that a lost device ended has been reported already, and leaves nothing to make
    // ready.
    if (connected_) {
        // Fewer pictures because the user stopped the download, or because they did not come.
        const TMessage shortfall = microscope_.DownloadStopRequested()
            ? TMessage::DownloadStopped
            : TMessage::DownloadIncomplete;
        InfoBox(*bridge_,
            (arrived == count ? LanguageMessage(TMessage::DownloadDone)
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

int TForm1::RenderDownloadedPictures(
    std::span<const CATALOGUE_ENTRY> catalogue, QStringList& notShown, QString& notWritten)
{
    const int count = int(catalogue.size());
    int arrived = 0;
    for (int i = 0; i < count; ++i) {
        const CATALOGUE_ENTRY& entry = catalogue[std::size_t(i)];
        // Only this download's own files are ever shown or saved.
        const QString workingFile = microscope_.Pictures().WorkingPictureFile(entry.Tag);
        QFile::remove(workingFile);
        if (const std::optional<ROW_PICTURE> picture = microscope_.RowPicture(i)) {
            ++arrived;
            try {
                ShowStoredOnMainView(microscope_.Pictures().ShowStoredPicture(
                                         mainViewPicture_, *picture->Stream, picture->CatalogueTag),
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
    if (!microscope_.Running() || !microscope_.CameraOn()) {
        Timer3->stop();
        return;
    }
    // The stream again unless a snapshot is pending; a key posted a moment ago is kept.
    microscope_.KeepStreamPosted(snapshotPending_);
}
