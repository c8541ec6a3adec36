// SPDX-License-Identifier: GPL-3.0-or-later
// The main window of Loupex: its layout and menus, its languages, its control states, its boxes
// and the ways to end. Every component carries its name as its Qt object name.
//
// Who owns what: the window makes every component as its child and keeps it below, under its
// name. The work is done by four parts the window owns, each with the handlers of its
// components, reaching the components and the other parts through the window:
//   Device()       TDeviceControls: Connect, Download/Stop, Upload, Delete, the camera, the
//                  snapshot with Timer1 and Timer3, the eight keys, the UI bridge, a lost device
//   PictureList()  TPictureListControls: ListView1's rows and menu, Save, Save All, the save
//                  dialogs and options, Timer2's rendering of a download
//   View()         TViewControls: Image3/Image4, the overlay boxes, the scales, measuring, the
//                  reference picture and the large view
//   TimeLapse()    TTimeLapseControls: its menu, dialog, TimeLapseTimer and status line
//   Measuring()    TMeasuringControls: the session both views measure on, the tools palette,
//                  the results panel, the calibrations and their dialog
//   Plug()         TPlugControls: microscopes plugged in and pulled out, AutoConnect1 and
//                  PlugStatus
//   Recording()    TRecordingControls: the record button and its stop, its shortcut, the
//                  recording indicator and RecordingTimer
// The window owns the microscope and the settings; the device controls own the bridge, made
// before the microscope and gone after it.
#pragma once

#include <QMainWindow>
#include <QString>

#include <array>
#include <exception>
#include <memory>

#include "commands/microscope.h"
#include "platform/file_write.h"
#include "texts/languages.h"
#include "texts/system_settings.h"
#include "ui/device_controls.h"
#include "ui/measuring_controls.h"
#include "ui/picture_list_controls.h"
#include "ui/plug_controls.h"
#include "ui/recording_controls.h"
#include "ui/time_lapse_controls.h"
#include "ui/toolkit_language.h"
#include "ui/user_settings.h"
#include "ui/view_controls.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QListView;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;
class TMeasureToolBar;
class TMeasuringView;
class TReferenceDock;
class TResultsDock;
class TWorkingFolder;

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
    TUserSettings& UserSettings() { return userSettings_; }

    // The window's parts.
    TDeviceControls& Device() { return device_; }
    TPictureListControls& PictureList() { return pictureList_; }
    TViewControls& View() { return view_; }
    TTimeLapseControls& TimeLapse() { return timeLapse_; }
    TMeasuringControls& Measuring() { return measuring_; }
    TPlugControls& Plug() { return plug_; }
    TRecordingControls& Recording() { return recording_; }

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
    // The status line shows while it has something to say: a measurement, a time-lapse's
    // progress or what plugging a microscope did.
    void UpdateStatusBar();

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

    // Handlers of the window's own components, named after their component and event.
    void ExitBtnClick();
    void Exit1Click();
    void About1Click();
    void EnglishMenuClick();
    void ChineseMenuClick();
    void JapanMenuClick();
    void SimpleChineseMenuClick();
    void Turkish1Click();
    void Russian1Click();
    void SystemLanguageMenuClick();
    void ShortcutsItemClick();
    void CopyDiagnostics1Click();
    // What Help > Copy diagnostics puts on the clipboard.
    QString DiagnosticsText() const;

    // Makes the working folder where it is missing and tries a file in it. False, with the
    // folder and the system's reason in problem, when the working files cannot be written.
    bool MakeWorkingFolder(QString& problem);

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
    // sender's signal runs owner's handler, Guarded; the window is the connection's context.
    template <class Sender, class Signal, class Owner>
    void ConnectGuarded(Sender* sender, Signal signal, Owner& owner, void (Owner::*handler)())
    {
        connect(sender, signal, this,
            [this, &owner, handler] { Guarded([&owner, handler] { (owner.*handler)(); }); });
    }

    // The file and the system's reason, in the user's language.
    void ShowWriteError(const platform::TFileWriteError& error);
    // What an error says to the user: a write error in the user's language, any other as it is.
    static QString ErrorText(const std::exception& error);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Layout.
    void CreateComponents();
    void CreateMenus();
    // The status line's components: what is measured, and a time-lapse's progress.
    void CreateStatusBar();
    QTimer* MakeTimer(const char* name, int interval);
    void ConnectHandlers();
    void SetTabOrder();
    // Keyboard shortcuts: their keys and the hints that name them.
    void CreateShortcuts();
    void ApplyShortcutHints();

    // Start-up.
    void FormCreate();
    void ReadSettings(QByteArrayView settingsFile);
    void LoadPictures();
    void LoadLanguageFiles(const std::array<QByteArray, LanguageCount>& files);
    void StartWorkers();
    // Makes this copy's working folder inside shared and puts the microscope's working files
    // there; says so when it cannot.
    void CreateTempPicDir(const QString& shared);
    void DisableDeviceControls();
    void ShowLoadFail();

    // keepChoice: the language is the user's choice for the next start; else the locale's is.
    void ChooseLanguage(std::uint8_t language, bool keepChoice = true);

    // The ways to end.
    void FormClose();
    void ExitApplication();
    void StopWorkers();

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

    // Holds the microscope's way to this window: made first, gone last.
    TDeviceControls device_;
    TMicroscope microscope_;
    TPictureListControls pictureList_;
    TViewControls view_;
    TTimeLapseControls timeLapse_;
    TMeasuringControls measuring_;
    TPlugControls plug_;
    TRecordingControls recording_;

public:
    // Components.
    QLabel* Image1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    // ListView1's rows as a grid of thumbnails, over it, with its model and selection; shown in
    // the icon view only. A child of ListView1, so it is enabled and shown as the list is.
    QListView* PictureIcons = nullptr;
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
    // Records the live view; RecordStopBtn in its place while a recording runs.
    QToolButton* RecordBtn = nullptr;
    QToolButton* RecordStopBtn = nullptr;
    // In the status line while recording: the time and size recorded.
    QLabel* RecordingStatus = nullptr;
    QTimer* RecordingTimer = nullptr;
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
    // Downloads only the pictures not downloaded or saved before; enabled as DownloadBtn is.
    QAction* DownloadNew1 = nullptr;
    // View > Picture list: the list with small thumbnails or the icons (exclusive).
    QMenu* PictureListMenu1 = nullptr;
    QAction* ThumbnailList1 = nullptr;
    QAction* ThumbnailIcons1 = nullptr;
    QAction* CopyDiagnostics1 = nullptr;
    QAction* TimeLapse1 = nullptr;
    QAction* TimeLapseStop1 = nullptr;
    QTimer* TimeLapseTimer = nullptr;
    // In the status line while a time-lapse runs or after it ended.
    QLabel* TimeLapseStatus = nullptr;
    // Checkable: a microscope plugged in is connected to.
    QAction* AutoConnect1 = nullptr;
    // In the status line: what plugging or pulling a microscope did.
    QLabel* PlugStatus = nullptr;
    QPushButton* TimeLapseStopBtn = nullptr;
    QMenu* View1 = nullptr;
    QAction* LargeView1 = nullptr; // F11
    TMeasuringView* MainMeasure = nullptr; // over Panel1
    QLabel* MeasureLabel = nullptr; // in the status bar, shown while something is measured
    TMeasureToolBar* MeasureTools = nullptr; // a tool bar, shown from the View menu
    TResultsDock* MeasurementsDock = nullptr; // shown from the View menu
    QAction* MeasureTools1 = nullptr; // shows or hides MeasureTools
    QAction* Measurements1 = nullptr; // shows or hides MeasurementsDock
    QAction* Calibrate1 = nullptr;
    TReferenceDock* ReferenceDock = nullptr; // shown from the View menu
    QAction* Reference1 = nullptr; // shows or hides ReferenceDock
    QMenu* PopupMenu1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* Delete1 = nullptr;
};
