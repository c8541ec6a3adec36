// SPDX-License-Identifier: GPL-3.0-or-later
// FormCreate: the main window's start-up, from the files of the working folder to the worker
// threads and the working picture folder.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QStandardPaths>
#include <QStringList>
#include <QToolButton>
#include <QTreeWidget>

#include <array>
#include <optional>

#include "link/protocol.h"
#include "pictures/picture_file.h"
#include "pictures/working_file.h"
#include "platform/system_environment.h"
#include "texts/ini_text.h"
#include "texts/message_boxes.h"
#include "texts/write_messages.h"
#include "ui/data_folder.h"
#include "ui/main_form.h"
#include "ui/window_bridge.h"

namespace {

// In English, as no language has been read yet: the usual first line, then which files are missing
// and where they were looked for.
QString LoadFailMessage(const QStringList& missing, const QString& folder)
{
    return QString::fromUtf8(LoadFailText) + QStringLiteral("\n\n")
        + missing.join(QLatin1Char('\n')) + QStringLiteral("\n\nLooked for in ")
        + QDir::toNativeSeparators(folder);
}

// The line of the start-up box for a file that cannot be used: its name, and why where it is
// there but of no use. Empty when the file can be used.
QString UnusableFileLine(
    const QString& name, const QString& path, const std::optional<QByteArray>& bytes)
{
    if (bytes)
        return bytes->trimmed().isEmpty() ? name + QStringLiteral(": empty") : QString();
    // Missing, or a folder or such of that name: the name alone.
    if (!QFileInfo(path).isFile())
        return name;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return name + QStringLiteral(": ") + file.errorString();
    return name + QStringLiteral(": too big to be a settings file");
}

} // namespace

void TForm1::FormCreate()
{
    // Every data file is looked for here: the working folder that holds them, else the installed
    // data folder.
    startFolder_ = ChooseStartFolder(QDir::currentPath(), QCoreApplication::applicationDirPath());
    startFolderInstalled_
        = IsInstalledDataFolder(startFolder_, QCoreApplication::applicationDirPath());
    const QString profile = QString::fromStdString(platform::UserProfileFolder());

    // The settings and language files are all read first, so every one that is missing is named
    // in one box, and the program ends before it looks for a picture they name.
    std::array<QByteArray, LanguageCount> files;
    QStringList missing;
    for (std::size_t language = 0; language < LanguageCount; ++language) {
        const QString name = QLatin1String(Languages[language].fileName);
        const QString path = startFolder_ + QLatin1Char('/') + name;
        std::optional<QByteArray> bytes = ReadDataFile(path);
        // An empty file is as good as none: without its texts and the files it names the window
        // would come up half-built.
        if (const QString line = UnusableFileLine(name, path, bytes); !line.isEmpty())
            missing.append(line);
        else
            files[language] = std::move(*bytes);
    }
    if (!missing.isEmpty()) {
        ShowMessageBox(
            LoadFailMessage(missing, startFolder_), QString::fromUtf8(LoadFailCaption), MB_OK);
        endRequested_ = true;
        return;
    }

    // Any other start-up error is shown, and the window stays open without its device controls.
    try {
        ReadSettings(files[0]);
        LoadPictures();
        LoadLanguageFiles(files);
        SetControlsDisconnected();
        SnapShotBtn->setEnabled(false);
        view_.ShowStartupPicture(startFolder_ + QLatin1Char('/') + settings_.startupBmp);
        view_.RestoreCheckBoxes();
        pictureList_.RestoreSaveOptions();
        pictureList_.RestoreThumbnailView();
        ChooseStartLanguage();
    } catch (const std::exception& error) {
        ShowErrorBox(QString::fromUtf8(error.what()));
        DisableDeviceControls();
        return;
    }
    // Only now, with every file read, so a failed start-up starts no thread. The timers stay
    // stopped until they have work.
    StartWorkers();

    CreateTempPicDir(profile + QStringLiteral("/temp_pic/"));
}

void TForm1::ReadSettings(QByteArrayView settingsFile)
{
    const TSettingsResult result = ParseStartupSettings(settingsFile);
    settings_ = result.settings;
    // A value that is no language is not used: the locale's choice stands, as it does at the end
    // of every start-up.
    LanguageMode
        = settings_.languageMode.value_or(LanguageFromLanguageId(platform::SystemLanguageId()));
    StoreLanguage(0, result.english);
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

void TForm1::LoadLanguageFiles(const std::array<QByteArray, LanguageCount>& files)
{
    for (std::uint8_t language = 1; language < LanguageCount; ++language)
        StoreLanguage(language, ParseLanguageTexts(files[language], Languages[language]));
}

void TForm1::ShowLoadFail()
{
    ShowMessageBox(QString::fromUtf8(LoadFailText), QString::fromUtf8(LoadFailCaption), MB_OK);
}

void TForm1::StartWorkers()
{
    // Each as a handler of its own: an error inside it is shown, and the window goes on.
    ConnectGuarded(
        &microscope_, &TMicroscope::FrameReady, device_, &TDeviceControls::ShowNextLiveFrame);
    ConnectGuarded(
        &microscope_, &TMicroscope::LiveGeometryWanted, view_, &TViewControls::RestoreLiveGeometry);
    // While scanning, a port that hangs up is simply one that did not answer. A microscope the
    // plug watch awaits is said in the status line, not in a box.
    connect(&microscope_, &TMicroscope::DeviceLost, this, [this] {
        if (connected_)
            device_.DisconnectLostDevice(!plug_.DeviceLost());
    });
    microscope_.Start();
    plug_.Start();
}

void TForm1::CreateTempPicDir(const QString& shared)
{
    // The working files go to this copy's own folder inside the one every copy shares, so a
    // second copy of the program never writes over or deletes them; the microscope's have a
    // folder of their own in it.
    workingFolder_ = std::make_unique<TWorkingFolder>(shared);
    if (!workingFolder_->Make())
        ShowErrorBox(CannotCreateText(workingFolder_->FailedFolder(), workingFolder_->Error()));
    microscope_.SetWorkingFolder(workingFolder_->Path());
    // Pictures downloaded before, to be had again without a transfer, go in the user's cache
    // folder; the record of those downloaded or saved is the user's data and stays when the
    // cache is cleared.
    microscope_.Pictures().Cache.SetFolder(
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
        + QStringLiteral("/pictures"));
    microscope_.Pictures().Record.SetFolder(
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
        + QStringLiteral("/downloaded"));
}

bool TForm1::MakeWorkingFolder(QString& problem)
{
    // Made again where start-up could not make it, or somebody removed it meanwhile.
    if (workingFolder_ && !workingFolder_->Make()) {
        problem = QStringLiteral("%1 (%2)").arg(
            workingFolder_->FailedFolder(), workingFolder_->Error());
        return false;
    }
    return microscope_.MakeWorkingFolder(problem);
}

void TForm1::DisableDeviceControls()
{
    SetControlsDisconnected();
    for (QToolButton* button : { ConnectBtn, CameraBtn, CameraOff, SnapShotBtn, RecordBtn })
        button->setEnabled(false);
}

void TForm1::ApplyLanguage()
{
    F1->setTitle(LanguageMessage(TMessage::FileMenu));
    Language1->setTitle(LanguageMessage(TMessage::LanguageMenu));
    Help1->setTitle(LanguageMessage(TMessage::HelpMenu));
    Exit1->setText(LanguageMessage(TMessage::ExitItem));
    About1->setText(LanguageMessage(TMessage::AboutItem));
    SystemLanguageMenu->setText(LanguageMessageOr(TMessage::SystemLanguageItem, "System language"));
    CopyDiagnostics1->setText(LanguageMessageOr(TMessage::CopyDiagnosticsItem, "Copy diagnostics"));
    ListView1->setHeaderLabels({ LanguageMessageOr(TMessage::NameColumn, "Name"),
        LanguageMessageOr(TMessage::SizeColumn, "Size"),
        LanguageMessageOr(TMessage::ZoomColumn, "Zoom") });
    Save1->setText(LanguageMessageOr(TMessage::SaveHint, "Save"));
    Delete1->setText(LanguageMessageOr(TMessage::DeleteHint, "Delete"));
    pictureList_.ApplySaveOptionLanguage();
    pictureList_.ApplyThumbnailLanguage();
    CheckBox2->setText(LanguageMessage(TMessage::MagnificationBox));
    CheckBox1->setText(LanguageMessage(TMessage::RulerBox));
    const std::pair<QToolButton*, TMessage> hints[]
        = { { UploadBtn, TMessage::UploadHint }, { DownloadBtn, TMessage::DownloadHint },
              { SaveBtn, TMessage::SaveHint }, { SaveAllBtn, TMessage::SaveAllHint },
              { DelBtn, TMessage::DeleteHint }, { DelAllBtn, TMessage::DeleteAllHint },
              { CameraBtn, TMessage::CameraHint }, { SnapShotBtn, TMessage::SnapshotHint } };
    for (const auto& [button, message] : hints)
        button->setToolTip(LanguageMessage(message));
    StopBtn->setToolTip(LanguageMessage(TMessage::StopDownloadHint));
    UpdateConnectButton();
    // The language's own title where its file has one.
    const QString title = Titles[LanguageMode.load() % LanguageCount];
    setWindowTitle(title.isEmpty() ? settings_.companyTitle : title);
    // Without the system's Qt translations the toolkit's own texts stay English.
    (void)toolkitLanguage_.Apply(LanguageMode.load());
    ApplyShortcutHints();
    recording_.ApplyRecordingLanguage();
    timeLapse_.ApplyTimeLapseLanguage();
    plug_.ApplyPlugLanguage();
    view_.ApplyViewLanguage();
}

void TForm1::ChooseLanguageFromLocale()
{
    LanguageMode = LanguageFromLanguageId(platform::SystemLanguageId());
    ApplyLanguage();
}

void TForm1::ChooseStartLanguage()
{
    const std::optional<std::uint8_t> chosen = userSettings_.Language();
    if (!chosen) {
        ChooseLanguageFromLocale();
        return;
    }
    LanguageMode = *chosen;
    ApplyLanguage();
}
