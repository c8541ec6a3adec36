// The main window of Loupex: its layout, its handlers, its control states and timers. Every
// component carries its name as its Qt object name.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "commands/microscope.h"
#include "pictures/measuring.h"
#include "pictures/picture_list.h"
#include "pictures/picture_saving.h"
#include "pictures/stored_picture.h"
#include "platform/file_write.h"
#include "texts/system_settings.h"
#include "ui/time_lapse_dialog.h"
#include "ui/toolkit_language.h"
#include "ui/user_settings.h"

class QAction;
class QCheckBox;
class QFileDialog;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;
class TLargeView;
class TMeasuringView;
class TWindowBridge;
class TWorkingFolder;

// What became of a snapshot the user (or a time-lapse) asked to keep.
enum class TSnapshotSaved { NotAsked, Saved, NoPicture, Damaged, NotWritten };

// Where Save All writes and as what.
struct SAVE_ALL_CHOICE {
    QString Folder;
    TPictureFormat Format = TPictureFormat::Jpeg;
};

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // Builds the window and runs FormCreate, which reads the files of the current working folder
    // and starts the microscope's threads.
    explicit TForm1(QWidget* parent = nullptr);
    // Stops and joins the microscope's threads if no exit path has done so yet.
    ~TForm1() override;

    // A settings or language file was missing: the box naming them has been shown and the
    // program ends instead of opening the window.
    bool EndRequested() const { return endRequested_; }
    // Start-up got through (the microscope's threads run); false after a start-up error, when
    // the window stays open with its device controls disabled.
    bool WorkersRunning() const { return microscope_.Running(); }
    // The microscope the window drives.
    TMicroscope& Microscope() { return microscope_; }
    const QString& StartFolder() const { return startFolder_; }
    const TStartupSettings& Settings() const { return settings_; }
    // What this user changed, kept for the next start.
    const TUserSettings& UserSettings() const { return userSettings_; }

    // Control states.
    void SetControlsDisconnected();
    void SetControlsBusy();
    void SetControlsReady();
    // Save and Delete act on the selected row, Save All on the pictures there are: each is
    // enabled only where it can act, in the control state the window is in.
    void UpdateSelectionControls();
    void UpdateConnectButton();
    void SetConnected(bool connected);
    bool Connected() const { return connected_; }

    // Languages.
    void ApplyLanguage();
    void ChooseLanguageFromLocale();
    // The language chosen from the menu at an earlier start; else the locale's.
    void ChooseStartLanguage();

    // Boxes and dialogs, on the UI thread. flags as the Windows message box takes them; the
    // result is IDOK or IDCANCEL.
    int ShowMessageBox(const QString& text, const QString& caption, unsigned flags);
    // The application's error box: an error raised inside a handler.
    void ShowErrorBox(const QString& text);
    // A question with two answers of our own and the toolkit's Cancel: IDYES for yesCaption,
    // IDNO for noCaption, IDCANCEL for Cancel or Escape.
    int ShowQuestionBox(const QString& text, const QString& yesCaption, const QString& noCaption);
    // SavePictureDialog1 proposing the first of names(0), names(1), ... that is not yet a file in
    // the folder the dialog opens in.
    QString RunSavePictureDialog(const std::function<QString(std::uint32_t)>& names);
    // The chosen file; an empty path when cancelled.
    QString RunOpenPictureDialog();
    int SelectedRow() const;

    // What the worker threads ask of the window through the bridge.
    void SetProgress(int position);
    void ClearRows();
    void AddRow(const QString& name, const QString& size, const QString& zoom);
    void DeleteRow(int row);
    void ShowOnMainView(const QImage& picture);
    void RestoreLiveGeometry();
    // The frame ring's consumer rule: the next finished live frame, if one waits, into the main
    // view. The receive thread asks for it after each frame; Timer1 shows the ones left.
    void ShowNextLiveFrame();
    void SetCameraButtonEnabled(bool enabled);
    void SetDownloadStoppable(bool stoppable);
    // The download procedure has requested every picture: Timer2's work, done at once.
    void FinishDownload();

    // Handlers, named after their component and event.
    void ConnectBtnClick();
    void DownloadBtnClick();
    void StopBtnClick();
    void UploadBtnClick();
    void SaveBtnClick();
    void SaveAllBtnClick();
    void DelBtnClick();
    void DelAllBtnClick();
    void CameraBtnClick();
    void CameraOffClick();
    void SnapShotBtnClick();
    void UpBtnClick();
    void LeftBtnClick();
    void CentralBtnClick();
    void RightBtnClick();
    void DownBtnClick();
    void ZoomOutBtnClick();
    void ZoomInBtnClick();
    void LockBtnClick();
    void ExitBtnClick();
    void Exit1Click();
    void Delete1Click();
    void About1Click();
    void ListView1Click();
    void CheckBox1Click();
    void CheckBox2Click();
    // What the two overlay check boxes ask for.
    OVERLAY_CHOICE CheckedOverlays() const;
    void EnglishMenuClick();
    void ChineseMenuClick();
    void JapanMenuClick();
    void SimpleChineseMenuClick();
    void Turkish1Click();
    void Russian1Click();
    void SystemLanguageMenuClick();
    void SaveWithOverlays1Click();
    void SaveAsShown1Click();
    void ShortcutsItemClick();
    void CopyDiagnostics1Click();
    // What Help > Copy diagnostics puts on the clipboard.
    QString DiagnosticsText() const;
    void TimeLapse1Click();
    void TimeLapseStopClick();

    // Time-lapse: a snapshot every plan.Interval (no shortest one here: the dialog has it),
    // saved without a question into plan.Folder. Turns the camera on if it is off; does nothing
    // while no microscope is connected or the camera cannot be turned on.
    void StartTimeLapse(const TIME_LAPSE_PLAN& plan);
    // Ends it; a snapshot already under way is still saved.
    void StopTimeLapse();
    bool TimeLapseRunning() const { return timeLapse_.has_value(); }
    int TimeLapseTaken() const { return timeLapseTaken_; }
    // "P<date>_<time>.jpg" of when the picture was taken: names that sort by time.
    static QString TimeLapseFileName(const QDateTime& takenAt);
    // Writes bytes into folder under the time-lapse name of takenAt, or with "_2", "_3"... after
    // its stem while the write finds a file of that name: the name is claimed by the write, never
    // looked up first. The path written; throws platform::TFileWriteError when the folder takes
    // no file.
    static QString SaveTimeLapsePicture(
        const QString& folder, const QDateTime& takenAt, std::span<const std::uint8_t> bytes);

    void LargeView1Click();

    // Large view and measuring. The scale of what the panel shows: unknown but for a live frame
    // or a stored picture.
    PICTURE_SCALE MainViewScale() const;
    // Gives the large view, while it is open, what the panel shows now.
    void UpdateLargeView();
    TLargeView* LargeViewWindow() const { return largeView_.get(); }

    // Timers.
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void SnapshotStep();
    // The timers run only while they have work, so an idle window never wakes up: each is
    // started where its work begins and stops itself, or is stopped, where it ends.
    bool Timer1HasWork() const;
    void StartTimer1();

    // Runs a handler; a platform error inside it (a file that cannot be read or written, a
    // picture that cannot be decoded) is shown in the error box and the rest of it does not run.
    template <class Handler> void Guarded(Handler handler)
    {
        try {
            handler();
        } catch (const platform::TFileWriteError& error) {
            ShowWriteError(error);
        } catch (const std::exception& error) {
            ShowErrorBox(QString::fromUtf8(error.what()));
        }
    }

    // The file and the system's reason, in the user's language.
    void ShowWriteError(const platform::TFileWriteError& error);
    // What an error says to the user: a write error in the user's language, any other as it is.
    static QString ErrorText(const std::exception& error);

    // The device vanished while connected: end what runs, close the port, say so once, and go
    // back to the disconnected state. The port reader's notice calls it on the UI thread.
    void DisconnectLostDevice();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateComponents();
    void CreateMenus();
    // The File menu's choices about saved pictures, their language and their kept state.
    void CreateSaveOptionMenu();
    void ApplySaveOptionLanguage();
    void RestoreSaveOptions();
    // "Save as shown" follows the overlay item: drawn-in overlays imply the picture as shown.
    void ShowSaveOptions();
    bool SaveWithOverlays() const;
    // What Save, Save All and snapshots write, as the File menu says.
    TSavedRendition SavedRendition() const;
    // A picture with these bytes can be saved: it came, and could be shown.
    bool CanSave(const PictureStream& stream, std::uint32_t tag) const;
    void ConnectHandlers();
    void SetTabOrder();
    // Keyboard shortcuts and time-lapse: their menu items, shortcuts and status line.
    void CreateKeysMenus();
    void CreateShortcuts();
    void ApplyShortcutHints();
    void ApplyTimeLapseLanguage();

    // Start-up.
    void FormCreate();
    void ReadSettings(QByteArrayView settingsFile);
    void LoadPictures();
    void LoadLanguageFiles(const std::array<QByteArray, LanguageCount>& files);
    void StartWorkers();
    // Makes this copy's working folder inside shared and puts the microscope's working files
    // there; says so when it cannot.
    void CreateTempPicDir(const QString& shared);
    // The working folder made where it is missing, and a file tried in it. False, with the
    // folder and the system's reason in problem, when the working files cannot be written.
    bool MakeWorkingFolder(QString& problem);
    void DisableDeviceControls();
    void ShowLoadFail();
    // The overlay check boxes as the user left them.
    void RestoreCheckBoxes();

    // A click on an overlay check box: kept for the next start, and the pictures shown again.
    void OverlayBoxClick(QCheckBox* box);
    // keepChoice: the language is the user's choice for the next start; else the locale's is.
    void ChooseLanguage(std::uint8_t language, bool keepChoice = true);

    // The camera buttons and the list as after CameraOff, without posting anything.
    void ShowCameraStopped();

    // The ways to end.
    void FormClose();
    void ExitApplication();
    void StopWorkers();

    // Picture view and main view.
    void ShowSelectedPicture(bool makeVisible);
    void ApplyMainViewGeometry(const QRect& geometry);
    // liveFrame: the main view's picture is the frame on screen, which knows its scale.
    void RefreshMainView(bool liveFrame = false);
    // A stored picture drawn into the main view (a download's, a snapshot): Image3 enlarged.
    void ShowStoredOnMainView(const STORED_PICTURE_VIEW& view, std::uint32_t tag);

    // Large view and measuring.
    void CreateViewMenu();
    void CreateMeasuring();
    void ApplyViewLanguage();
    // The picture view, not the main view's picture, is what the panel shows.
    bool PictureViewOnTop() const;

    // Snapshot finishing steps.
    void FinishSnapshot();
    // fileName: the file the user chose (a time-lapse names its own).
    TSnapshotSaved SaveSnapshot(const QString& fileName);
    // After the finishing steps: counts a time-lapse picture and starts the next when it is due.
    void TimeLapseShotEnded(TSnapshotSaved saved);
    void TimeLapseTimerTimer();
    void ShowTimeLapseStatus();
    void UpdateStatusBar();
    // Timer2's rendering: the picture of every catalogue entry that arrived into its working
    // file. The names of those that cannot be shown go to notShown; the result is how many
    // arrived. The first error writing a working file goes to notWritten.
    int RenderDownloadedPictures(
        std::span<const CATALOGUE_ENTRY> catalogue, QStringList& notShown, QString& notWritten);
    // The picture view shows nothing: a black panel without overlays.
    void ClearPictureView();

    QTimer* MakeTimer(const char* name, int interval);
    // The folder the dialog called name opens in: where it was last confirmed, in this run or an
    // earlier one, while that folder exists; else the working folder.
    QString DialogFolder(const QString& name) const;
    void RememberDialogFolder(const QString& name, const QString& chosenFile);
    // OpenPictureDialog1, SaveDialog1 or SavePictureDialog1, with its filter and options.
    std::unique_ptr<QFileDialog> MakeFileDialog(const char* name) const;
    // The save dialogs' file types, the chosen one following a suffix typed and the other way
    // round.
    void SetSaveFilters(QFileDialog& dialog) const;
    // The chosen path, empty when cancelled. The dialog asks before an existing file is chosen
    // unless askToReplace is false (the caller asks itself).
    QString RunSaveDialog(const char* name, const QString& proposedName, bool askToReplace = true);
    // SaveAllDialog1: a folder that exists and a file type; nothing when cancelled.
    std::optional<SAVE_ALL_CHOICE> RunSaveAllDialog();

    enum class TControlsState { Disconnected, Busy, Ready };
    TControlsState controlsState_ = TControlsState::Disconnected;
    bool endRequested_ = false;
    bool exiting_ = false;
    bool connected_ = false;
    QString startFolder_;
    // The data files are the installed package's, never written to.
    bool startFolderInstalled_ = false;
    // This copy's own folder of working files; removed when the window goes.
    std::unique_ptr<TWorkingFolder> workingFolder_;
    TStartupSettings settings_;
    TUserSettings userSettings_;
    TToolkitLanguage toolkitLanguage_;
    QImage mainViewPicture_;
    // The scale and magnification of what the main view shows: a live frame, or a stored picture
    // enlarged (mainViewStored_ then holds what the panel shows of it).
    bool mainViewLive_ = false;
    QImage mainViewStored_;
    PICTURE_SCALE mainViewScale_;
    std::uint8_t mainViewMagnification_ = 0;
    // The scale of the picture view's picture.
    PICTURE_SCALE pictureViewScale_;
    // A window of its own, without a parent so it is activated and shown full screen as any
    // other; made when first asked for, closed with this one.
    std::unique_ptr<TLargeView> largeView_;

    // Snapshot sequence (UI thread only).
    std::uint8_t snapshotStage_ = 0;
    bool snapshotPending_ = false;
    std::uint16_t snapshotDelayTicks_ = 0;
    // The number the snapshot of this sequence is stored under in the microscope's SnapshotList.
    std::int32_t snapshotNumberTaken_ = 0;
    // This sequence's snapshot belongs to a time-lapse: saved unasked into snapshotFolder_.
    bool snapshotUnattended_ = false;
    QString snapshotFolder_;
    // When it was asked for: the capture time its file records.
    QDateTime snapshotTakenAt_;

    // Time-lapse (UI thread only).
    std::optional<TIME_LAPSE_PLAN> timeLapse_;
    int timeLapseTaken_ = 0;
    // The interval passed while a snapshot was under way: the next is taken when it ends.
    bool timeLapseDue_ = false;
    QDateTime timeLapseNext_;

    // The microscope's way to this window, made first and gone last.
    std::unique_ptr<TWindowBridge> bridge_;
    TMicroscope microscope_;

public:
    // Components.
    QLabel* Image1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QToolButton* ConnectBtn = nullptr;
    QToolButton* DownloadBtn = nullptr;
    // In DownloadBtn's place while the pictures of a download are requested.
    QToolButton* StopBtn = nullptr;
    QToolButton* UploadBtn = nullptr;
    QToolButton* SaveBtn = nullptr;
    QToolButton* SaveAllBtn = nullptr;
    QToolButton* DelBtn = nullptr;
    QToolButton* DelAllBtn = nullptr;
    QToolButton* CameraBtn = nullptr;
    QToolButton* CameraOff = nullptr;
    QToolButton* SnapShotBtn = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Image3 = nullptr;
    QLabel* Image4 = nullptr;
    QToolButton* LockBtn = nullptr;
    QToolButton* ZoomOutBtn = nullptr;
    QToolButton* ZoomInBtn = nullptr;
    QToolButton* UpBtn = nullptr;
    QToolButton* LeftBtn = nullptr;
    QToolButton* CentralBtn = nullptr;
    QToolButton* RightBtn = nullptr;
    QToolButton* DownBtn = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QToolButton* ExitBtn = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;
    QMenu* F1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* Language1 = nullptr;
    QAction* EnglishMenu = nullptr;
    QAction* ChineseMenu = nullptr;
    QAction* JapanMenu = nullptr;
    QAction* SimpleChineseMenu = nullptr;
    QAction* Turkish1 = nullptr;
    QAction* Russian1 = nullptr;
    QAction* SystemLanguageMenu = nullptr;
    QMenu* Help1 = nullptr;
    QAction* About1 = nullptr;
    // Checkable: saves write the picture as the view shows it, not the device's own.
    QAction* SaveAsShown1 = nullptr;
    // Checkable: saved pictures get the magnification label and the scale bar drawn in.
    QAction* SaveWithOverlays1 = nullptr;
    QAction* ShortcutsItem = nullptr;
    QAction* CopyDiagnostics1 = nullptr;
    QAction* TimeLapse1 = nullptr;
    QAction* TimeLapseStop1 = nullptr;
    QTimer* TimeLapseTimer = nullptr;
    // In the status line while a time-lapse runs or after it ended.
    QLabel* TimeLapseStatus = nullptr;
    QPushButton* TimeLapseStopBtn = nullptr;
    QMenu* View1 = nullptr;
    QAction* LargeView1 = nullptr; // F11
    TMeasuringView* MainMeasure = nullptr; // over Panel1
    QLabel* MeasureLabel = nullptr; // in the status bar, shown while something is measured
    QMenu* PopupMenu1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* Delete1 = nullptr;
};
