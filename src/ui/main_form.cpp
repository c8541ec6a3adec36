#include "ui/main_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "commands/cmd_proc_thread.h"
#include "commands/command_state.h"
#include "commands/commands.h"
#include "link/data_proc_thread.h"
#include "link/protocol.h"
#include "link/serial_port.h"
#include "link/shared_flags.h"
#include "pictures/frame_ring.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/overlays.h"
#include "pictures/picture_list.h"
#include "pictures/picture_saving.h"
#include "pictures/row_pictures.h"
#include "pictures/working_file.h"
#include "texts/message_boxes.h"
#include "ui/about_dialog.h"
#include "ui/large_view.h"
#include "ui/measuring_view.h"
#include "ui/window_bridge.h"

namespace {

// The wait after MSG_DISCONNECT, so it leaves the port before the port closes.
constexpr auto DisconnectPause = std::chrono::milliseconds(100);
// The longest the down and zoom keys wait for the stream procedure to end; it ends the moment
// the slot changes.
constexpr auto StreamEndWait = std::chrono::milliseconds(300);

// Save All's question before it replaces files. %1 the folder, %2 how many of the files are there
// already.
constexpr const char* ReplaceQuestionEnglish
    = "The folder %1 already has %2 of these picture files. Replace them or skip them?";

// Before a file is replaced that the dialog did not ask about. %1 the file.
constexpr const char* ReplaceFileQuestionEnglish = "%1 already exists. Do you want to replace it?";

// The save dialogs' file types, JPEG first as before.
QStringList SavePictureFilters()
{
    return { QStringLiteral("JPEG file (*.jpg)"), QStringLiteral("TIFF file (*.tif)"),
        QStringLiteral("PNG file (*.png)") };
}

TPictureFormat SavePictureFilterFormat(const QString& filter)
{
    const QStringList filters = SavePictureFilters();
    if (filter == filters[1])
        return TPictureFormat::Tiff;
    if (filter == filters[2])
        return TPictureFormat::Png;
    return TPictureFormat::Jpeg;
}

// Messages from 37 on came after the first language files: a file without them must not give a
// blank question or blank buttons.
QString MessageOr(TMessage message, const char* english)
{
    const QString text = LanguageMessage(message);
    return text.isEmpty() ? QString::fromUtf8(english) : text;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent)
    , bridge_(std::make_unique<TWindowBridge>(*this))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Digital Microscope"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    CreateComponents();
    CreateMenus();
    ConnectHandlers();
    SetTabOrder();
    FormCreate();
}

TForm1::~TForm1()
{
    StopWorkers();
}

std::unique_ptr<QFileDialog> TForm1::MakeFileDialog(const char* name) const
{
    // Qt's own dialog: it behaves alike everywhere and leaves the working folder alone. Made for
    // each use, as the system's dialog is, so no file-watching thread lives on in between.
    auto dialog = std::make_unique<QFileDialog>(const_cast<TForm1*>(this));
    dialog->setObjectName(QLatin1String(name));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (std::strcmp(name, "OpenPictureDialog1") == 0) {
        // The file is read as what its bytes are; the filters only choose what is listed.
        dialog->setNameFilter(QStringLiteral("Pictures (*.jpg *.jpeg *.png *.tif *.tiff *.bmp);;"
                                             "JPEG Image File (*.jpg *.jpeg);;PNG (*.png);;"
                                             "TIFF (*.tif *.tiff);;Bitmaps (*.bmp)"));
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog->setNameFilters(SavePictureFilters());
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setDefaultSuffix(QStringLiteral("jpg"));
        // The file type chosen is the one written: the name shown takes its suffix at once, so
        // the dialog's own question about an existing file is about the file written.
        QFileDialog* shown = dialog.get();
        connect(shown, &QFileDialog::filterSelected, shown, [shown](const QString& filter) {
            const TPictureFormat format = SavePictureFilterFormat(filter);
            shown->setDefaultSuffix(PictureFormatSuffix(format));
            if (auto* name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                name && !name->text().isEmpty())
                name->setText(WithPictureFormatSuffix(name->text(), format));
        });
    }
    dialog->setDirectory(DialogFolder(QLatin1String(name)));
    return dialog;
}

QString TForm1::DialogFolder(const QString& name) const
{
    const QString kept = userSettings_.DialogFolder(name);
    return !kept.isEmpty() && QFileInfo(kept).isDir() ? kept : QDir::currentPath();
}

void TForm1::RememberDialogFolder(const QString& name, const QString& chosenFile)
{
    if (chosenFile.isEmpty())
        return;
    // Not being able to keep it for the next start costs only the folder.
    (void)userSettings_.SetDialogFolder(name, QFileInfo(chosenFile).absolutePath());
}

QString TForm1::RunSaveDialog(const char* name, const QString& proposedName, bool askToReplace)
{
    const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(name);
    // Otherwise the toolkit's own question comes before an existing file is replaced.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !askToReplace);
    dialog->selectFile(proposedName);
    if (dialog->exec() != QDialog::Accepted)
        return {};
    const QString selected = dialog->selectedFiles().value(0);
    RememberDialogFolder(QLatin1String(name), selected);
    if (selected.isEmpty())
        return {};
    const QString chosen
        = WithPictureFormatSuffix(selected, SavePictureFilterFormat(dialog->selectedNameFilter()));
    // A name the dialog did not ask about: asked here before it is replaced.
    if (askToReplace && chosen != selected && QFileInfo::exists(chosen)
        && ShowMessageBox(MessageOr(TMessage::ReplaceFileQuestion, ReplaceFileQuestionEnglish)
                              .arg(QDir::toNativeSeparators(chosen)),
               QString::fromUtf8(MessageBoxCaption), MB_OKCANCEL | MB_TOPMOST)
            != IDOK)
        return {};
    return chosen;
}

// Boxes and dialogs.

int TForm1::ShowMessageBox(const QString& text, const QString& caption, unsigned flags)
{
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowTitle(caption);
    box.setText(text);
    if ((flags & 0xF0) == MB_ICONERROR)
        box.setIcon(QMessageBox::Critical);
    else if ((flags & 0xF0) == MB_ICONINFORMATION)
        box.setIcon(QMessageBox::Information);
    if ((flags & 0x0F) == MB_OKCANCEL) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    box.setDefaultButton(QMessageBox::Ok);
    if (flags & MB_TOPMOST)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Ok) ? IDOK : IDCANCEL;
}

void TForm1::ShowErrorBox(const QString& text)
{
    ShowMessageBox(text, QString::fromUtf8(MessageBoxCaption), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

int TForm1::ShowQuestionBox(
    const QString& text, const QString& yesCaption, const QString& noCaption)
{
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowTitle(QString::fromUtf8(MessageBoxCaption));
    box.setText(text);
    box.setIcon(QMessageBox::Warning);
    QPushButton* yes = box.addButton(yesCaption, QMessageBox::YesRole);
    QPushButton* no = box.addButton(noCaption, QMessageBox::NoRole);
    box.addButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    // Enter takes the answer that loses nothing.
    box.setDefaultButton(no);
    box.exec();
    if (box.clickedButton() == yes)
        return IDYES;
    return box.clickedButton() == no ? IDNO : IDCANCEL;
}

QString TForm1::RunSavePictureDialog(const std::function<QString(std::uint32_t)>& names)
{
    // Past this many taken names, the dialog's own question guards the last one proposed.
    constexpr std::uint32_t MostNamesTried = 65536;
    const QDir folder(DialogFolder(QStringLiteral("SavePictureDialog1")));
    QString proposed = names(0);
    for (std::uint32_t later = 1;
         later < MostNamesTried && QFileInfo::exists(folder.filePath(proposed)); ++later)
        proposed = names(later);
    return RunSaveDialog("SavePictureDialog1", proposed);
}

QString TForm1::RunOpenPictureDialog()
{
    const std::unique_ptr<QFileDialog> dialog = MakeFileDialog("OpenPictureDialog1");
    if (dialog->exec() != QDialog::Accepted)
        return {};
    const QString chosen = dialog->selectedFiles().value(0);
    RememberDialogFolder(QStringLiteral("OpenPictureDialog1"), chosen);
    return chosen;
}

int TForm1::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    if (selected.isEmpty())
        return -1;
    return ListView1->indexOfTopLevelItem(selected.front());
}

// What the workers ask of the window.

void TForm1::SetProgress(int position)
{
    // Positions past the end show a full bar; the bar itself would ignore them.
    ProgressBar1->setValue(std::clamp(position, 0, 100));
}

void TForm1::ClearRows()
{
    ListView1->clear();
}

void TForm1::AddRow(const QString& name, const QString& size, const QString& zoom)
{
    auto* row = new QTreeWidgetItem(ListView1, { name, size, zoom });
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

void TForm1::DeleteRow(int row)
{
    if (row < 0 || row >= ListView1->topLevelItemCount())
        return;
    delete ListView1->takeTopLevelItem(row);
    // The view would hand the selection to a neighbour the user never chose, whose picture is
    // not on show, and the next Delete would take it. Nothing is selected, so nothing is shown.
    ListView1->selectionModel()->clear();
    ClearPictureView();
}

void TForm1::ShowOnMainView(const QImage& picture)
{
    {
        QPainter painter(&mainViewPicture_);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(mainViewPicture_.rect(), picture);
    }
    RefreshMainView();
}

void TForm1::RestoreLiveGeometry()
{
    ApplyMainViewGeometry({ 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT });
}

void TForm1::SetCameraButtonEnabled(bool enabled)
{
    CameraBtn->setEnabled(enabled);
}

void TForm1::SetDownloadStoppable(bool stoppable)
{
    DownloadBtn->setVisible(!stoppable);
    StopBtn->setVisible(stoppable);
    StopBtn->setEnabled(stoppable);
}

void TForm1::ApplyMainViewGeometry(const QRect& geometry)
{
    Image3->setGeometry(geometry);
}

void TForm1::RefreshMainView(bool liveFrame)
{
    Image3->setPixmap(QPixmap::fromImage(mainViewPicture_));
    const std::uint8_t zoomCode = ZoomCode(FrameOnScreen().Tag);
    mainViewLive_ = liveFrame;
    mainViewScale_ = liveFrame ? LiveFrameScale(zoomCode) : PICTURE_SCALE {};
    mainViewMagnification_ = liveFrame ? Magnification(zoomCode) : 0;
    MainMeasure->ScaleChanged();
    if (!PictureViewOnTop())
        UpdateLargeView();
}

// Posting.

void TForm1::Post(std::uint16_t code, bool resume)
{
    if (commands_)
        PostCommand(*commands_, code, resume);
}

void TForm1::PostKeyAfterStream(std::uint16_t key)
{
    if (!commands_)
        return;
    if (CameraOn.load()) {
        PostCommand(*commands_, CMD_STREAM_STOP);
        // The stream procedure has ended once the thread has cleared the slot; a post from then
        // on runs, even before the thread has gone back to waiting.
        (void)WaitForFlags([] { return PendingCommand.load() == 0; },
            std::chrono::steady_clock::now() + StreamEndWait);
    }
    PostCommand(*commands_, key);
}

// Device buttons.

void TForm1::ConnectBtnClick()
{
    if (!PortOpen.load()) {
        Post(CMD_CONNECT);
        return;
    }
    StopTimeLapse();
    SendDisconnectAndWait();
    ClosePort();
    // The live view ends with the connection.
    if (CameraOn.load())
        ShowCameraStopped();
    connected_ = false;
    UpdateConnectButton();
    SetControlsDisconnected();
}

void TForm1::DisconnectLostDevice()
{
    // The running procedure ends now instead of waiting out its time-outs. A stream that the
    // command thread is about to start ends as soon as it looks at the slot.
    AbortProcedure();
    std::uint16_t streaming = CMD_STREAM;
    PendingCommand.compare_exchange_strong(streaming, CMD_STREAM_STOP);
    // Nothing can be said to a device that is gone, so no goodbye goes out.
    ClosePort();
    ShowFrames = false;
    StoreFrames = false;
    StoreNextFrame = false;
    snapshotStage_ = 0;
    snapshotPending_ = false;
    snapshotDelayTicks_ = 0;
    snapshotUnattended_ = false;
    SnapshotUnattended = false;
    StopTimeLapse();
    ShowCameraStopped();
    SetDownloadStoppable(false);
    SetConnected(false);
    SetControlsDisconnected();
    // The busy state of the ended procedure had taken Connect away.
    ConnectBtn->setEnabled(true);
    SetProgress(0);
    ErrorBox(LanguageMessage(TMessage::Disconnected).toStdString());
}

void TForm1::DownloadBtnClick()
{
    // Every picture ends up in a working file; a folder that cannot take them is said now, not
    // after the whole download.
    if (!TempPicDirWritable()) {
        ErrorBox(LanguageMessage(TMessage::TempPicDirUnwritable)
                     .arg(QDir::toNativeSeparators(TempPicDir()))
                     .toStdString());
        return;
    }
    ShowFrames = false;
    StoreFrames = true;
    Post(CMD_DOWNLOAD);
    Timer2->start();
}

void TForm1::StopBtnClick()
{
    // The picture awaited now still comes; the ones after it are not asked for.
    DownloadStopRequested = true;
    StopBtn->setEnabled(false);
}

void TForm1::UploadBtnClick()
{
    Post(CMD_UPLOAD);
}
void TForm1::DelBtnClick()
{
    Post(CMD_DELETE_PICTURE);
}
void TForm1::Delete1Click()
{
    Post(CMD_DELETE_PICTURE);
}
void TForm1::DelAllBtnClick()
{
    Post(CMD_DELETE_ALL);
}

void TForm1::CameraBtnClick()
{
    ShowFrames = true;
    StoreFrames = false;
    Post(CMD_STREAM);
    SnapShotBtn->setEnabled(true);
    ListView1->setEnabled(false);
    CameraOn = true;
    Timer3->start();
    Image4->hide();
    CameraBtn->hide();
    CameraBtn->setEnabled(false);
    CameraOff->show();
    CameraOff->setEnabled(true);
}

void TForm1::CameraOffClick()
{
    // Without resuming: the running stream procedure sees the slot change and ends.
    Post(CMD_STREAM_STOP, false);
    // Without the live view there is nothing to take pictures of.
    StopTimeLapse();
    SetControlsReady();
    ShowCameraStopped();
    CameraBtn->setEnabled(true);
}

void TForm1::ShowCameraStopped()
{
    SnapShotBtn->setEnabled(false);
    ListView1->setEnabled(true);
    CameraOn = false;
    Timer3->stop();
    CameraBtn->show();
    CameraOff->hide();
    CameraOff->setEnabled(false);
}

void TForm1::SnapShotBtnClick()
{
    snapshotStage_ = 1;
    snapshotPending_ = true;
    Post(CMD_STREAM_STOP, false);
    SnapShotBtn->setEnabled(false);
    StartTimer1();
}

void TForm1::UpBtnClick()
{
    Post(CMD_KEY_UP);
}
void TForm1::LeftBtnClick()
{
    Post(CMD_KEY_LEFT);
}
void TForm1::CentralBtnClick()
{
    Post(CMD_KEY_CENTRAL);
}
void TForm1::RightBtnClick()
{
    Post(CMD_KEY_RIGHT);
}
void TForm1::LockBtnClick()
{
    Post(CMD_KEY_LOCK);
}
void TForm1::DownBtnClick()
{
    PostKeyAfterStream(CMD_KEY_DOWN);
}
void TForm1::ZoomOutBtnClick()
{
    PostKeyAfterStream(CMD_KEY_ZOOM_OUT);
}
void TForm1::ZoomInBtnClick()
{
    PostKeyAfterStream(CMD_KEY_ZOOM_IN);
}

void TForm1::About1Click()
{
    TAboutDlg about(startFolder_, settings_, this);
    about.exec();
}

// Picture view.

void TForm1::ListView1Click()
{
    if (SelectedRow() < 0)
        return;
    ShowSelectedPicture(true);
}

void TForm1::CheckBox1Click()
{
    RulerChecked = CheckBox1->isChecked();
    (void)userSettings_.SetCheckBox(CheckBox1->objectName(), CheckBox1->isChecked());
    // While frames are shown, the next live frame reads the box.
    if (SelectedRow() < 0 || ShowFrames.load())
        return;
    ShowSelectedPicture(false);
}

void TForm1::CheckBox2Click()
{
    MagnificationChecked = CheckBox2->isChecked();
    (void)userSettings_.SetCheckBox(CheckBox2->objectName(), CheckBox2->isChecked());
    if (SelectedRow() < 0 || ShowFrames.load())
        return;
    ShowSelectedPicture(false);
}

void TForm1::ShowSelectedPicture(bool makeVisible)
{
    if (makeVisible)
        Image4->show();
    // Only the row's own picture: a row whose picture never came, or could not be shown, has no
    // working file and shows nothing, not what was on show before.
    const std::optional<ROW_PICTURE> picture = RowPicture(SelectedRow());
    if (!picture || !QFileInfo::exists(WorkingPictureFile(picture->CatalogueTag))) {
        ClearPictureView();
        return;
    }
    SelectedPictureTag = picture->CatalogueTag;
    CurrentPictureTag = PictureNumber(picture->CatalogueTag);
    Image4->setPixmap(
        QPixmap::fromImage(ShowPictureFile(WorkingPictureFile(picture->CatalogueTag))));
    MainMeasure->ScaleChanged();
    UpdateLargeView();
}

void TForm1::ClearPictureView()
{
    QPixmap nothing(Panel1->size());
    nothing.fill(Qt::black);
    Image4->setPixmap(nothing);
    MainMeasure->ScaleChanged();
    UpdateLargeView();
}

// Saving.

void TForm1::SaveBtnClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const std::optional<ROW_PICTURE> picture = RowPicture(row);
    if (!picture || !QFileInfo::exists(WorkingPictureFile(picture->PictureTag))) {
        // The row's picture never came or could not be shown: nothing is saved, least of all
        // another picture.
        InfoBox(LanguageMessage(TMessage::NoPicture).toStdString());
        return;
    }
    const QString target = RunSaveDialog("SaveDialog1", PictureFileName(picture->PictureTag));
    if (target.isEmpty())
        return;
    // The working file was rendered with the catalogue entry's zoom.
    SaveWorkingFile(WorkingPictureFile(picture->PictureTag), target,
        PictureFormatOfName(target).value_or(TPictureFormat::Jpeg), SelectedPictureJpegQuality,
        StoredPictureFacts(picture->CatalogueTag), SaveWithOverlays());
}

void TForm1::SaveAllBtnClick()
{
    const int count = PictureList.GetCount();
    if (count == 0) {
        InfoBox(LanguageMessage(TMessage::NoPicture).toStdString());
        return;
    }
    // The typed name only picks the folder, so the dialog does not ask about it; the question
    // below covers every file that is written.
    const QString chosen = RunSaveDialog(
        "SaveDialog1", PictureFileName(std::uint32_t(PictureList.NumberAt(0))), false);
    if (chosen.isEmpty())
        return;
    // Every picture under its own name in the chosen folder, of the file type chosen.
    const QDir folder = QFileInfo(chosen).absoluteDir();
    const TPictureFormat format = PictureFormatOfName(chosen).value_or(TPictureFormat::Jpeg);
    struct TARGET {
        std::uint32_t Tag;
        std::uint32_t RenderedTag; // the tag its working file was rendered with
        QString Path;
        bool Exists;
    };
    std::vector<TARGET> targets;
    int existing = 0;
    for (int i = 0; i < count; ++i) {
        const PictureStream stream = PictureList.StreamAt(i);
        const auto tag = std::uint32_t(PictureList.NumberAt(i));
        // A picture that never came, or could not be shown, has nothing to save.
        if (!stream || stream->empty() || !QFileInfo::exists(WorkingPictureFile(tag)))
            continue;
        const QString path = folder.filePath(WithPictureFormatSuffix(PictureFileName(tag), format));
        if (std::any_of(targets.begin(), targets.end(),
                [&path](const TARGET& target) { return target.Path == path; }))
            continue; // the same picture number twice: one file
        const bool exists = QFileInfo::exists(path);
        existing += exists ? 1 : 0;
        const std::optional<ROW_PICTURE> row = RowPicture(i);
        const std::uint32_t rendered
            = row && PictureNumber(row->PictureTag) == PictureNumber(tag) ? row->CatalogueTag : tag;
        targets.push_back({ tag, rendered, path, exists });
    }
    // One question for all of them, before anything is written.
    bool replace = true;
    if (existing > 0) {
        const QString question
            = MessageOr(TMessage::ReplaceQuestion, ReplaceQuestionEnglish)
                  .arg(QDir::toNativeSeparators(folder.absolutePath()), QString::number(existing));
        switch (ShowQuestionBox(question, MessageOr(TMessage::ReplaceAnswer, "Replace"),
            MessageOr(TMessage::SkipAnswer, "Skip"))) {
        case IDYES:
            break;
        case IDNO:
            replace = false;
            break;
        default:
            return;
        }
    }
    for (const TARGET& target : targets) {
        if (target.Exists && !replace)
            continue;
        SaveWorkingFile(WorkingPictureFile(target.Tag), target.Path, format, DefaultJpegQuality,
            StoredPictureFacts(target.RenderedTag), SaveWithOverlays());
    }
}

// Languages.

void TForm1::EnglishMenuClick()
{
    ChooseLanguage(0);
}
void TForm1::ChineseMenuClick()
{
    ChooseLanguage(1);
}
void TForm1::JapanMenuClick()
{
    ChooseLanguage(2);
}
void TForm1::SimpleChineseMenuClick()
{
    ChooseLanguage(3);
}
void TForm1::Turkish1Click()
{
    ChooseLanguage(4);
}
void TForm1::Russian1Click()
{
    ChooseLanguage(5);
}

void TForm1::ChooseLanguage(std::uint8_t language)
{
    LanguageMode = language;
    ApplyLanguage();
    // Kept for the next start whatever becomes of System.ini, which may be an installed,
    // read-only file.
    if (!userSettings_.SetLanguage(language))
        ShowErrorBox(
            QStringLiteral("Cannot write ") + QDir::toNativeSeparators(userSettings_.Path()));
    if (!QFileInfo(startFolder_).isWritable())
        return;
    const QString path = startFolder_ + QLatin1Char('/') + QLatin1String(SettingsFileName);
    switch (SaveLanguageMode(path, language)) {
    case TSaveResult::Written:
        break;
    case TSaveResult::FileMissing:
        ShowLoadFail();
        close();
        break;
    case TSaveResult::NotWritten:
        ShowErrorBox(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(path));
        break;
    }
}

// Ending.

void TForm1::SendDisconnectAndWait()
{
    // The microscope streams on after the goodbye, into whatever opens its port next. The stream
    // procedure ends first and sends the stop itself (no restart can follow it then); the stop
    // goes out once more for a stream that no procedure holds at the moment.
    if (CameraOn.load() && PortOpen.load()) {
        std::uint16_t streaming = CMD_STREAM;
        if (PendingCommand.compare_exchange_strong(streaming, CMD_STREAM_STOP))
            (void)WaitForFlags([] { return PendingCommand.load() == 0; },
                std::chrono::steady_clock::now() + StreamEndWait);
        (void)WriteMessage(MSG_STREAM_STOP);
    }
    // Sends nothing while no port is open.
    (void)WriteMessage(MSG_DISCONNECT);
    std::this_thread::sleep_for(DisconnectPause);
}

void TForm1::ExitBtnClick()
{
    ExitApplication();
}
void TForm1::Exit1Click()
{
    ExitApplication();
}

void TForm1::ExitApplication()
{
    SendDisconnectAndWait();
    ClosePort();
    DeletePictureFiles(PictureList);
    StopWorkers();
    // The close handler's steps have been done; closing now only ends the message loop.
    exiting_ = true;
    close();
    QCoreApplication::quit();
}

void TForm1::FormClose()
{
    // The port stays open: the process ends with it.
    SendDisconnectAndWait();
    DeletePictureFiles(PictureList);
    StopWorkers();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (largeView_)
        largeView_->close();
    if (!exiting_ && !endRequested_) {
        exiting_ = true;
        Guarded([this] { FormClose(); });
    }
    event->accept();
}

void TForm1::StopWorkers()
{
    for (QTimer* timer : { Timer1, Timer2, Timer3, TimeLapseTimer })
        timer->stop();
    // Waiting calls answer "cancelled" and every command sleep ends, so both threads can be
    // joined even while a procedure waits for the user or the device.
    bridge_->SetClosing();
    if (commands_ || receiver_)
        CancelCommands();
    commands_.reset();
    receiver_.reset();
    portReader_.reset();
    SetMainView(nullptr);
    SetUiBridge(nullptr);
}
