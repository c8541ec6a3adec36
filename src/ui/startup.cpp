// FormCreate: the main window's start-up, from the files of the working folder to the worker
// threads and the working picture folder.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <stdexcept>

#include "cmd_proc_thread.h"
#include "command_state.h"
#include "data_proc_thread.h"
#include "frame_display.h"
#include "frame_ring.h"
#include "main_form.h"
#include "message_boxes.h"
#include "picture_file.h"
#include "system_environment.h"
#include "window_bridge.h"
#include "working_file.h"

void TForm1::FormCreate()
{
    // Every data file is looked for here, not beside the program.
    startFolder_ = QDir::currentPath();
    const QString profile = QString::fromStdString(platform::UserProfileFolder());
    ResetCommandState();
    CreateFrameRing();

    // A missing file gets its box and ends the program once every file has been looked at; any
    // other start-up error is shown, and the window stays open without its device controls.
    bool settingsRead = false;
    try {
        settingsRead = ReadSettings();
        if (settingsRead)
            LoadPictures();
        const bool languagesRead = LoadLanguageFiles();
        if (!settingsRead || !languagesRead) {
            endRequested_ = true;
            return;
        }
        mainViewPicture_ = FrameRing[0].copy();
        RefreshMainView();
        SetControlsDisconnected();
        SnapShotBtn->setEnabled(false);
        ApplyMainViewGeometry(ShowStartupPicture(
            mainViewPicture_, startFolder_ + QLatin1Char('/') + settings_.startupBmp));
        RefreshMainView();
        ChooseLanguageFromLocale();
    } catch (const std::exception& error) {
        ShowErrorBox(QString::fromUtf8(error.what()));
        DisableDeviceControls();
        return;
    }
    // Only now, with every file read, so a failed start-up leaves no thread behind.
    StartWorkers();
    for (QTimer* timer : { Timer1, Timer2, Timer3 })
        timer->start();

    SetTempPicDir(profile + QStringLiteral("/temp_pic/"));
    CreateTempPicDir();
}

bool TForm1::ReadSettings()
{
    const QString path = startFolder_ + QLatin1Char('/') + QLatin1String(SettingsFileName);
    const TSettingsResult result = ReadStartupSettings(path);
    switch (result.status) {
    case TSettingsStatus::FileMissing:
        ShowLoadFail();
        return false;
    case TSettingsStatus::BadLanguageMode:
        throw std::runtime_error(result.error.toStdString());
    case TSettingsStatus::Read:
        break;
    }
    settings_ = result.settings;
    LanguageMode = settings_.languageMode;
    StoreLanguage(0, result.english);
    return true;
}

void TForm1::LoadPictures()
{
    const QString iconPath = startFolder_ + QLatin1Char('/') + settings_.iconFile;
    const QImage icon = LoadPictureFile(iconPath, nullptr, "icon");
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    setWindowIcon(QIcon(QPixmap::fromImage(icon)));

    setWindowTitle(settings_.companyTitle);

    const QImage logo
        = LoadPictureFile(startFolder_ + QLatin1Char('/') + settings_.smallLogo, "BMP", "logo");
    Image1->resize(logo.size());
    Image1->setPixmap(QPixmap::fromImage(logo));
}

bool TForm1::LoadLanguageFiles()
{
    bool allRead = true;
    for (std::uint8_t language = 1; language < LanguageCount; ++language) {
        const QString path
            = startFolder_ + QLatin1Char('/') + QLatin1String(Languages[language].fileName);
        if (!LoadLanguage(path, language)) {
            ShowLoadFail();
            allRead = false;
        }
    }
    return allRead;
}

void TForm1::ShowLoadFail()
{
    ShowMessageBox(QString::fromUtf8(LoadFailText), QString::fromUtf8(LoadFailCaption), MB_OK);
}

void TForm1::StartWorkers()
{
    SetUiBridge(bridge_.get());
    SetMainView(bridge_.get());
    receiver_ = TThread::Create<TDataProcThread>(false, &pictureReceiver_);
    commands_ = TThread::Create<TCmdProcThread>(true);
}

void TForm1::CreateTempPicDir()
{
    const QString folder = TempPicDir();
    const QFileInfo info(folder);
    if (info.isDir())
        return;
    // One level only: the profile folder itself must exist.
    if (!QDir().mkdir(folder))
        ShowErrorBox(QStringLiteral("Cannot create") + folder);
}

void TForm1::DisableDeviceControls()
{
    SetControlsDisconnected();
    for (QToolButton* button : { ConnectBtn, CameraBtn, CameraOff, SnapShotBtn })
        button->setEnabled(false);
}

void TForm1::ApplyLanguage()
{
    F1->setTitle(LanguageMessage(1));
    Language1->setTitle(LanguageMessage(3));
    Help1->setTitle(LanguageMessage(4));
    Exit1->setText(LanguageMessage(5));
    About1->setText(LanguageMessage(6));
    CheckBox2->setText(LanguageMessage(19));
    CheckBox1->setText(LanguageMessage(20));
    const std::pair<QToolButton*, int> hints[]
        = { { UploadBtn, 23 }, { DownloadBtn, 24 }, { SaveBtn, 25 }, { SaveAllBtn, 26 },
              { DelBtn, 27 }, { DelAllBtn, 28 }, { CameraBtn, 29 }, { SnapShotBtn, 30 } };
    for (const auto& [button, message] : hints)
        button->setToolTip(LanguageMessage(message));
    StopBtn->setToolTip(LanguageMessage(StopDownloadMessage));
    UpdateConnectButton();
}

void TForm1::ChooseLanguageFromLocale()
{
    LanguageMode = LanguageFromLanguageId(platform::SystemLanguageId());
    ApplyLanguage();
}
