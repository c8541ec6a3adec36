// SPDX-License-Identifier: GPL-3.0-or-later
// The names of the language messages: each is the number of its key in every language file
// (prefix + "Message" + number), so a name is never renumbered.
#pragma once

#include <cstddef>

enum class TMessage : int {
    FileMenu = 1,
    // 2 has no use.
    LanguageMenu = 3,
    HelpMenu = 4,
    ExitItem = 5,
    AboutItem = 6,
    DownloadDone = 7,
    // The device's catalogue is empty, or Save All finds no picture.
    NoPicture = 8,
    NoCatalogue = 9,
    // A printf-style format without argument.
    DeleteAllQuestion = 10,
    UploadFileUnreadable = 11,
    UploadSent = 12,
    // A printf-style format given the picture's tag.
    DeleteOneQuestion = 13,
    Connected = 14,
    NoMicroscope = 15,
    SaveSnapshotQuestion = 16,
    // 17 and 18 have no use.
    MagnificationBox = 19,
    RulerBox = 20,
    ConnectHint = 21,
    DisconnectHint = 22,
    UploadHint = 23,
    DownloadHint = 24,
    SaveHint = 25,
    SaveAllHint = 26,
    DeleteHint = 27,
    DeleteAllHint = 28,
    CameraHint = 29,
    SnapshotHint = 30,
    // The numbers from 31 on are carried only by our own language files.
    // A snapshot request brought no picture from the microscope.
    SnapshotWithoutPicture = 31,
    // The device vanished while connected.
    Disconnected = 32,
    // A download's closing message when not every picture arrived: %1 arrived of %2.
    DownloadIncomplete = 33,
    // Pictures that arrived but cannot be decoded: %1 their names.
    PicturesNotShown = 34,
    StopDownloadHint = 35,
    // TempPicDir cannot be created or written: %1 the folder.
    TempPicDirUnwritable = 36,
    // Save All before it replaces files: %1 the folder, %2 how many of the files are there.
    ReplaceQuestion = 37,
    // Its two answers besides Cancel.
    ReplaceAnswer = 38,
    SkipAnswer = 39,
    // What Connect saw on ports that exist when no microscope answered, after NoMicroscope.
    // %1 is the port's device name.
    // The port exists but this user may not open it.
    PortNoPermission = 40,
    // Follows the ports without permission once: the udev rule, or the dialout group.
    PortPermissionRemedy = 41,
    // Another program has the port open: %2 the programs, "name (process id)".
    PortHeldBy = 42,
    // Another program has the port open and the system does not say which.
    PortHeld = 43,
    // The port opened, but nothing answered the ping.
    PortNoAnswer = 44,
    // The port exists but failed to open for another reason.
    PortNotOpened = 45,
    // No port exists at all.
    NoPorts = 46,
    // The File menu's check item that draws the overlays into saved pictures.
    SaveWithOverlaysItem = 47,
    // Before a file whose name the chosen file type changed is replaced: %1 the file.
    ReplaceFileQuestion = 48,
    // Keyboard shortcuts: the Help item that lists them, and the names of the buttons without a
    // hint of their own.
    ShortcutsItem = 65,
    UpKeyHint = 66,
    DownKeyHint = 67,
    LeftKeyHint = 68,
    RightKeyHint = 69,
    CentralKeyHint = 70,
    ZoomInKeyHint = 71,
    ZoomOutKeyHint = 72,
    LockKeyHint = 73,
    // 74 has no use: the large view's name is LargeViewItem.
    // Time-lapse: the menu item (also the dialog's title) and the dialog.
    TimeLapseItem = 75,
    TimeLapseInterval = 76,
    TimeLapseCount = 77,
    TimeLapseUntilStopped = 78,
    TimeLapseFolder = 79,
    TimeLapseBrowse = 80,
    TimeLapseStart = 81,
    TimeLapseStop = 82,
    // While it runs: %1 how many were taken, %2 the time of the next.
    TimeLapseRunning = 83,
    // After it ended: %1 how many were taken.
    TimeLapseEnded = 84,

    // What a save writes: the File menu's item for the picture as the view shows it (the other
    // choice, the device's own picture, is the default).
    SaveAsShownItem = 49,
    // The save dialogs' file types, before their patterns.
    JpegFileType = 50,
    TiffFileType = 51,
    PngFileType = 52,
    // Save All's folder dialog: its title and the label of its file types.
    SaveAllTitle = 53,
    SaveAllFileType = 54,
    // The picture list's column headers.
    NameColumn = 60,
    SizeColumn = 61,
    ZoomColumn = 62,
    // The Language menu's item that goes back to the system's language.
    SystemLanguageItem = 63,
    // Why the time-lapse cannot start: %1 the folder.
    TimeLapseFolderMissing = 64,
    TimeLapseFolderUnwritable = 85,
    // Box captions.
    WarningCaption = 86,
    MicroscopeCaption = 87,
    // The About box's line about the licence.
    LicenceText = 92,
    // Help > Copy diagnostics, and what it says once they are on the clipboard.
    CopyDiagnosticsItem = 90,
    DiagnosticsCopied = 91,
    // The upload dialog's file types besides those of the save dialogs.
    AllPicturesFileType = 88,
    BitmapFileType = 89,
    // Numbers 120 to 139: the device's procedures.
    // A download's closing message after the user pressed Stop: %1 arrived of %2.
    DownloadStopped = 120,

    // The large view and measuring.
    ViewMenu = 55,
    LargeViewItem = 56, // the menu item, and the large view's title
    // Below a measured picture: %1 the length, or ScaleUnknown.
    MeasuredLength = 57,
    ScaleUnknown = 58,
    // Below the large view while nothing is measured.
    MeasureHint = 59,

    // A file that could not be written: %1 the file, %2 the system's reason.
    CannotWrite = 100,
    // A folder that could not be made: %1 the folder, %2 the system's reason.
    CannotCreate = 101,

    // Numbers 140 to 179: measuring and calibrating.
    // The measuring tools' names.
    MeasureLineTool = 140,
    MeasurePolylineTool = 141,
    MeasureAngleTool = 142, // also the quantity an angle measures
    MeasureCircleThreePointsTool = 143,
    MeasureCircleCentreTool = 144,
    MeasureRectangleTool = 145,
    MeasurePolygonTool = 146,
    MeasureCounterTool = 147,
    // What they measure.
    LengthQuantity = 148,
    DiameterQuantity = 149,
    AreaQuantity = 150,
    PerimeterQuantity = 151,
    CountQuantity = 152,
    // The results table's column headers.
    ResultNumberColumn = 153,
    ResultToolColumn = 154,
    ResultQuantityColumn = 155,
    ResultValueColumn = 156,
    ResultUncertaintyColumn = 157,
    ResultUnitColumn = 158,
    ResultScaleColumn = 159,
    ResultCalibratedColumn = 160,
    ResultPictureColumn = 161,
    // Where a scale comes from (an unknown one is ScaleUnknown).
    CalibratedScale = 162,
    NominalScale = 163,
    // A calibration made: %1 the zoom code ("0x20"), %2 its pixels per millimetre.
    ZoomCodeCalibrated = 164,
    // A calibration that cannot be made: the known length is none, or gives none.
    CalibrationLengthUnusable = 165,
    // %1 the fewest pixels a calibration takes.
    CalibrationTooShort = 166,
    // %1 the zoom code.
    ResetCalibrationQuestion = 167,
    ResetAllCalibrationsQuestion = 168,
    // %1 the zoom codes, "0x05, 0x20".
    CalibratedZoomCodes = 169,
    NoZoomCodeCalibrated = 170,
    // A calibration file refused: %1 the file; the reasons follow, one a line.
    CalibrationsNotImported = 171,
    NotCalibrationFile = 172,
    // %1 the largest size in KB.
    CalibrationFileTooLarge = 173,
    // A bad line: %1 its number.
    CalibrationLineMalformed = 174,
    CalibrationLineZoomCode = 175,
    // %2 the most pixels per millimetre.
    CalibrationLinePixelsPerMillimetre = 176,
    CalibrationLineTime = 177,
    // %2 the line it repeats.
    CalibrationLineDuplicate = 178,
    // %1 the system's reason.
    CalibrationFileUnreadable = 179,
    // Numbers 180 to 199: the measuring window's controls and the calibration dialog.
    // The palette of measuring tools.
    MeasureToolsTitle = 180,
    // Before the point counter's colour choice.
    CounterColourLabel = 181,
    // The results panel's title, and its item in the View menu.
    MeasurementsDockTitle = 182,
    // Copies the results table to the clipboard.
    CopyResults = 183,
    // Writes the results table as a CSV file.
    ExportResultsCsv = 184,
    // The View menu's item that opens the calibration dialog.
    CalibrateItem = 185,
    // The calibration dialog's instructions.
    CalibrationHint = 186,
    // Before the distance in pixels.
    PixelDistanceLabel = 187,
    // Before the known length and its unit.
    KnownLengthLabel = 188,
    // Makes the calibration of the zoom code on show.
    CalibrateButton = 189,
    // Takes the chosen zoom code back to the ruler table.
    ResetCalibrationButton = 190,
    // Takes every zoom code back to the ruler table.
    ResetAllCalibrationsButton = 191,
    // Reads calibrations from a file.
    ImportCalibrations = 192,
    // Writes the calibrations to a file.
    ExportCalibrations = 193,
    // The calibration list's column of zoom codes.
    ZoomCodeColumn = 194,
    // The calibration list's column of pixels per millimetre.
    PixelsPerMillimetreColumn = 195,
    // The picture on show has no zoom code a calibration could be for.
    NoZoomCodeToCalibrate = 196,
    // The results export dialog's file type.
    CsvFileType = 197,
    // The calibration import and export dialogs' file type.
    CalibrationFileType = 198,
    // The zoom code a calibration made now is for: %1 the code.
    ZoomCodeOnShow = 199,

    // Numbers 200 to 209: microscopes plugged in and pulled out; %1 the port's device name.
    // The menu item that turns connecting on plug-in on and off.
    AutoConnectItem = 200,
    PlugConnecting = 201,
    PlugConnected = 202,
    PlugLiveViewResumed = 203,
    PlugTimeLapseResumed = 204,
    PlugNoAnswer = 205,
    // No %1: the microscope whose cable was pulled is awaited.
    PlugAwaitingLost = 206,
    // Connecting on plug-in is off.
    PlugPluggedIn = 207,
    // One is connected already.
    PlugOtherKept = 208,
    // Another than the one awaited.
    PlugNotTheLost = 209,
    // Numbers 250 to 269: the reference picture compared with the live view.
    // Its panel's title and View menu item.
    ReferenceTitle = 250,
    ReferenceFromFileButton = 251,
    // Takes the picture selected in the list.
    ReferenceFromSelectedButton = 252,
    ReferenceClearButton = 253,
    // Before the choice of how the reference is shown.
    ReferenceModeLabel = 254,
    ReferenceGhostMode = 255,
    ReferenceDifferenceMode = 256,
    ReferenceSideBySideMode = 257,
    ReferenceOpacityLabel = 258,
    ReferenceSplitLabel = 259,
    ReferenceNone = 260,
    // How the reference's scale compares with the live picture's.
    ReferenceSameScale = 261,
    // %1 the reference's size as shown, in percent of its own.
    ReferenceScaled = 262,
    ReferenceScaleUnknown = 263,
    ReferenceLiveScaleUnknown = 264,
    ReferenceBothScalesUnknown = 265,
    // While no live picture is on show.
    ReferenceWaitsForLive = 266,
    // %1 the file; the reason follows on a line of its own.
    ReferenceNotUsable = 267,
    ReferenceNoSelectedPicture = 268,
    // The file dialog's title.
    ReferenceDialogTitle = 269,
    // The calibration dialog: which microscope a calibration is for. %1 the bridge's serial number.
    CalibrateForLabel = 270,
    CalibrateForThisMicroscope = 271,
    CalibrateForEveryMicroscope = 272,
    // The list's column of the microscope a calibration is for.
    MicroscopeColumn = 273,
    // Why the choice is closed: the microscope cannot be told apart.
    MicroscopeWithoutSerial = 274,
    // An upload whose picture stays larger than the device takes at any quality; %1 the limit.
    UploadTooLarge = 275,
    // The recording indicator while frames are left out: %3 how many.
    RecordingStatusDropped = 276,
    // A stopped recording that left frames out: %1 the file, %2 how many.
    RecordingDropped = 277,
    // The record button's hint and its stop's.
    RecordHint = 210,
    RecordStopHint = 211,
    // The recording indicator: %1 the time recorded, %2 the file's size.
    RecordingStatus = 212,
    // The record dialog's file type.
    RecordingFileType = 213,
    // %1 the file, %2 the frames it holds.
    RecordingDiskFull = 214,
    RecordingEmpty = 215,
    // The time-lapse dialog's choice of a video beside the pictures.
    TimeLapseVideoBox = 216,
    // %1 the file, %2 the frames it holds.
    RecordingDeviceLost = 217,
    // Numbers 230 to 249: thumbnails and the download of new pictures.
    // The File menu's item that downloads only the pictures not downloaded or saved before.
    DownloadNewItem = 230,
    // Its closing message: %1 new pictures arrived, all there were.
    NewPicturesDownloaded = 231,
    // Its closing message when not every new picture arrived: %1 arrived of %2.
    NewPicturesIncomplete = 232,
    // Every picture in the microscope was downloaded or saved before.
    NoNewPictures = 233,
    // The View menu's choice of how the picture list shows its rows.
    PictureListMenu = 234,
    ThumbnailListItem = 235,
    ThumbnailIconsItem = 236,
};

// The message's slot in a row of the message table.
constexpr std::size_t Slot(TMessage message)
{
    return std::size_t(message);
}
