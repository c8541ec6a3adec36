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

#include <cstring>
#include <vector>

#include "commands/commands.h"
#include "link/protocol.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/overlays.h"
#include "pictures/picture_list.h"
#include "pictures/picture_saving.h"
#include "pictures/row_pictures.h"
#include "pictures/working_file.h"
#include "platform/system_environment.h"
#include "texts/message_boxes.h"
#include "texts/write_messages.h"
#include "ui/about_dialog.h"
#include "ui/large_view.h"
#include "ui/measuring_view.h"
#include "ui/window_bridge.h"

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent)
    , bridge_(std::make_unique<TWindowBridge>(*this))
    , microscope_(*bridge_)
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
        dialog->setNameFilters({
            LanguageMessageOr(TMessage::AllPicturesFileType, "All pictures")
                + QStringLiteral(" (*.jpg *.jpeg *.png *.tif *.tiff *.bmp)"),
            LanguageMessageOr(TMessage::JpegFileType, "JPEG picture")
                + QStringLiteral(" (*.jpg *.jpeg)"),
            LanguageMessageOr(TMessage::PngFileType, "PNG picture") + QStringLiteral(" (*.png)"),
            LanguageMessageOr(TMessage::TiffFileType, "TIFF picture")
                + QStringLiteral(" (*.tif *.tiff)"),
            LanguageMessageOr(TMessage::BitmapFileType, "Bitmap picture")
                + QStringLiteral(" (*.bmp)"),
        });
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
    } else if (std::strcmp(name, "SaveAllDialog1") == 0) {
        // A folder, and the file type every picture is written as. The mode comes first: setting
        // it puts a "Directories" entry in place of the file types.
        dialog->setFileMode(QFileDialog::Directory);
        SetSaveFilters(*dialog);
        dialog->setWindowTitle(
            LanguageMessageOr(TMessage::SaveAllTitle, "Save all pictures into a folder"));
        dialog->setLabelText(
            QFileDialog::FileType, LanguageMessageOr(TMessage::SaveAllFileType, "Save as:"));
    } else {
        SetSaveFilters(*dialog);
    }
    dialog->setDirectory(DialogFolder(QLatin1String(name)));
    return dialog;
}

QString TForm1::DialogFolder(const QString& name) const
{
    QString kept = userSettings_.DialogFolder(name);
    // Save All starts where single pictures were last saved, until it has a folder of its own.
    if ((kept.isEmpty() || !QFileInfo(kept).isDir()) && name == QLatin1String("SaveAllDialog1"))
        kept = userSettings_.DialogFolder(QStringLiteral("SaveDialog1"));
    return !kept.isEmpty() && QFileInfo(kept).isDir() ? kept : QDir::currentPath();
}

void TForm1::RememberDialogFolder(const QString& name, const QString& chosenFile)
{
    if (chosenFile.isEmpty())
        return;
    // Not being able to keep it for the next start costs only the folder.
    (void)userSettings_.SetDialogFolder(name, QFileInfo(chosenFile).absolutePath());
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
    ShowMessageBox(text, MessageBoxCaptionText(), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

int TForm1::ShowQuestionBox(
    const QString& text, const QString& yesCaption, const QString& noCaption)
{
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowTitle(MessageBoxCaptionText());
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
    mainViewLive_ = liveFrame;
    mainViewStored_ = QImage();
    mainViewScale_ = liveFrame ? microscope_.FrameOnScreen().Scale : PICTURE_SCALE {};
    mainViewMagnification_
        = liveFrame ? Magnification(ZoomCode(microscope_.FrameOnScreen().Tag)) : 0;
    MainMeasure->ScaleChanged();
    if (!PictureViewOnTop())
        UpdateLargeView();
}

void TForm1::ShowStoredOnMainView(const STORED_PICTURE_VIEW& view, std::uint32_t tag)
{
    ApplyMainViewGeometry(view.Geometry);
    RefreshMainView();
    // What the panel shows: the picture enlarged, as its working file has it.
    mainViewStored_ = view.Shown;
    mainViewScale_ = view.Scale;
    mainViewMagnification_ = Magnification(ZoomCode(tag));
    MainMeasure->ScaleChanged();
    if (!PictureViewOnTop())
        UpdateLargeView();
}

// Device buttons.

void TForm1::ConnectBtnClick()
{
    if (!microscope_.PortOpen()) {
        microscope_.Post(CMD_CONNECT);
        return;
    }
    StopTimeLapse();
    // The live view ends with the connection.
    if (microscope_.CameraOn())
        ShowCameraStopped();
    microscope_.Disconnect();
    connected_ = false;
    UpdateConnectButton();
    SetControlsDisconnected();
}

void TForm1::DisconnectLostDevice()
{
    // What runs ends now, and the port closes without a goodbye.
    microscope_.DropLostDevice();
    snapshotStage_ = 0;
    snapshotPending_ = false;
    snapshotDelayTicks_ = 0;
    snapshotUnattended_ = false;
    StopTimeLapse();
    ShowCameraStopped();
    SetDownloadStoppable(false);
    SetConnected(false);
    SetControlsDisconnected();
    // The busy state of the ended procedure had taken Connect away.
    ConnectBtn->setEnabled(true);
    SetProgress(0);
    ErrorBox(*bridge_, LanguageMessage(TMessage::Disconnected).toStdString());
}

void TForm1::DownloadBtnClick()
{
    // Every picture ends up in a working file; a folder that cannot take them is said now, not
    // after the whole download.
    if (QString problem; !MakeWorkingFolder(problem)) {
        ErrorBox(
            *bridge_, LanguageMessage(TMessage::TempPicDirUnwritable).arg(problem).toStdString());
        return;
    }
    microscope_.StartDownload();
    Timer2->start();
}

void TForm1::StopBtnClick()
{
    // The picture awaited now still comes; the ones after it are not asked for.
    microscope_.StopDownload();
    StopBtn->setEnabled(false);
}

void TForm1::UploadBtnClick()
{
    microscope_.Post(CMD_UPLOAD);
}
void TForm1::DelBtnClick()
{
    microscope_.Post(CMD_DELETE_PICTURE);
}
void TForm1::Delete1Click()
{
    microscope_.Post(CMD_DELETE_PICTURE);
}
void TForm1::DelAllBtnClick()
{
    microscope_.Post(CMD_DELETE_ALL);
}

void TForm1::CameraBtnClick()
{
    microscope_.StartLiveView();
    SnapShotBtn->setEnabled(true);
    ListView1->setEnabled(false);
    Timer3->start();
    Image4->hide();
    CameraBtn->hide();
    CameraBtn->setEnabled(false);
    CameraOff->show();
    CameraOff->setEnabled(true);
}

void TForm1::CameraOffClick()
{
    microscope_.StopLiveView();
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
    Timer3->stop();
    CameraBtn->show();
    CameraOff->hide();
    CameraOff->setEnabled(false);
}

void TForm1::SnapShotBtnClick()
{
    snapshotStage_ = 1;
    snapshotPending_ = true;
    // Without resuming: the running stream procedure sees the slot change and ends.
    microscope_.Post(CMD_STREAM_STOP, false);
    SnapShotBtn->setEnabled(false);
    StartTimer1();
}

void TForm1::UpBtnClick()
{
    microscope_.Post(CMD_KEY_UP);
}
void TForm1::LeftBtnClick()
{
    microscope_.Post(CMD_KEY_LEFT);
}
void TForm1::CentralBtnClick()
{
    microscope_.Post(CMD_KEY_CENTRAL);
}
void TForm1::RightBtnClick()
{
    microscope_.Post(CMD_KEY_RIGHT);
}
void TForm1::LockBtnClick()
{
    microscope_.Post(CMD_KEY_LOCK);
}
void TForm1::DownBtnClick()
{
    microscope_.PressKeyAfterStream(CMD_KEY_DOWN);
}
void TForm1::ZoomOutBtnClick()
{
    microscope_.PressKeyAfterStream(CMD_KEY_ZOOM_OUT);
}
void TForm1::ZoomInBtnClick()
{
    microscope_.PressKeyAfterStream(CMD_KEY_ZOOM_IN);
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
    OverlayBoxClick(CheckBox1);
}

void TForm1::CheckBox2Click()
{
    OverlayBoxClick(CheckBox2);
}

OVERLAY_CHOICE TForm1::CheckedOverlays() const
{
    return { CheckBox2->isChecked(), CheckBox1->isChecked() };
}

void TForm1::OverlayBoxClick(QCheckBox* box)
{
    microscope_.SetOverlays(CheckedOverlays());
    (void)userSettings_.SetCheckBox(box->objectName(), box->isChecked());
    // While frames are shown, the next live frame reads the box; the large view draws its own.
    if (SelectedRow() < 0 || microscope_.ShowingFrames()) {
        UpdateLargeView();
        return;
    }
    ShowSelectedPicture(false);
}

void TForm1::ShowSelectedPicture(bool makeVisible)
{
    if (makeVisible)
        Image4->show();
    // Only the row's own picture: a row whose picture never came, or could not be shown, has no
    // working file and shows nothing, not what was on show before.
    const std::optional<ROW_PICTURE> picture = microscope_.RowPicture(SelectedRow());
    const QString workingFile
        = picture ? microscope_.Pictures().WorkingPictureFile(picture->CatalogueTag) : QString();
    if (!picture || !QFileInfo::exists(workingFile)) {
        ClearPictureView();
        return;
    }
    // Its working file was rendered with the catalogue entry's zoom.
    const std::uint8_t zoomCode = ZoomCode(picture->CatalogueTag);
    pictureViewScale_ = PictureScale(zoomCode, *picture->Stream, TPictureShown::Stored);
    Image4->setPixmap(QPixmap::fromImage(
        ShowPictureFile(workingFile, zoomCode, pictureViewScale_, CheckedOverlays())));
    MainMeasure->ScaleChanged();
    UpdateLargeView();
}

void TForm1::ClearPictureView()
{
    QPixmap nothing(Panel1->size());
    nothing.fill(Qt::black);
    Image4->setPixmap(nothing);
    pictureViewScale_ = {};
    MainMeasure->ScaleChanged();
    UpdateLargeView();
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

void TForm1::SystemLanguageMenuClick()
{
    // The locale decides again, at this start and the next.
    ChooseLanguage(LanguageFromLanguageId(platform::SystemLanguageId()), false);
}

void TForm1::ChooseLanguage(std::uint8_t language, bool keepChoice)
{
    LanguageMode = language;
    ApplyLanguage();
    // Every file that could not be written, in one box.
    QStringList failures;
    // Kept for the next start whatever becomes of System.ini.
    if (const platform::FILE_WRITE_RESULT kept
        = keepChoice ? userSettings_.SetLanguage(language) : userSettings_.ForgetLanguage();
        !kept)
        failures << CannotWriteText(userSettings_.Path(), QString::fromStdString(kept.Reason));
    const QString path = startFolder_ + QLatin1Char('/') + QLatin1String(SettingsFileName);
    QString reason;
    // An installed copy's files belong to the package, and a folder the user may not write is
    // left as it is: the choice stays the user's alone.
    const TSaveResult saved = !startFolderInstalled_ && QFileInfo(startFolder_).isWritable()
        ? SaveLanguageMode(path, language, &reason)
        : TSaveResult::Written;
    switch (saved) {
    case TSaveResult::Written:
        break;
    case TSaveResult::FileMissing:
        ShowLoadFail();
        close();
        return;
    case TSaveResult::NotWritten:
        failures << CannotWriteText(path, reason);
        break;
    }
    if (!failures.isEmpty())
        ShowErrorBox(failures.join(QLatin1Char('\n')));
}

void TForm1::ShowWriteError(const platform::TFileWriteError& error)
{
    ShowErrorBox(ErrorText(error));
}

QString TForm1::ErrorText(const std::exception& error)
{
    if (const auto* notWritten = dynamic_cast<const platform::TFileWriteError*>(&error))
        return CannotWriteText(QString::fromStdString(notWritten->File()),
            QString::fromStdString(notWritten->Result().Reason));
    return QString::fromUtf8(error.what());
}

// Ending.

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
    microscope_.Disconnect();
    microscope_.Pictures().DeleteWorkingFiles();
    StopWorkers();
    // The close handler's steps have been done; closing now only ends the message loop.
    exiting_ = true;
    close();
    QCoreApplication::quit();
}

void TForm1::FormClose()
{
    // The port stays open: the process ends with it.
    microscope_.SayGoodbye();
    microscope_.Pictures().DeleteWorkingFiles();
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
    // Waiting calls answer "cancelled" and every command sleep ends, so the threads can be
    // joined even while a procedure waits for the user or the device.
    bridge_->SetClosing();
    microscope_.Shutdown();
}
