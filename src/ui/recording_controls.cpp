// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/recording_controls.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include "commands/microscope.h"
#include "pictures/working_file.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"
#include "texts/write_messages.h"
#include "ui/main_form.h"
#include "ui/measure_panels.h"

TRecordingControls::TRecordingControls(TForm1& window)
    : window_(window)
{
}

TMicroscope& TRecordingControls::Scope() const
{
    return window_.Microscope();
}

void TRecordingControls::ConnectHandlers()
{
    // Besides the buttons and the timer, the microscope's RecordingEnded signal is routed here,
    // through the same guarded connection.
    window_.ConnectGuarded(
        window_.RecordBtn, &QToolButton::clicked, *this, &TRecordingControls::RecordBtnClick);
    window_.ConnectGuarded(window_.RecordStopBtn, &QToolButton::clicked, *this,
        &TRecordingControls::RecordStopBtnClick);
    window_.ConnectGuarded(
        window_.RecordingTimer, &QTimer::timeout, *this, &TRecordingControls::RecordingTimerTimer);
    window_.ConnectGuarded(
        &Scope(), &TMicroscope::RecordingEnded, *this, &TRecordingControls::RecordingEnded);
}

QString TRecordingControls::IndicatorText(
    std::chrono::milliseconds length, std::uint64_t bytes, std::int64_t dropped)
{
    // Whole seconds, with the rest cut off, and the hours neither padded nor wrapped. For example
    // 3 905 000 ms gives 3905 s, which reads as 3905/3600 = 1, 3905/60 % 60 = 5 and 3905 % 60 = 5,
    // so "1:05:05".
    const long long seconds = length.count() / 1000;
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(seconds / 3600)
                             .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // One decimal, in 1024-based units, formatted in the default locale.
    const QString size
        = QLocale().formattedDataSize(qint64(bytes), 1, QLocale::DataSizeTraditionalFormat);
    // A recording with gaps says so while it runs: the user may pick a faster disk.
    if (dropped > 0)
        return LanguageMessage(TMessage::RecordingStatusDropped)
            .arg(time, size, QString::number(dropped));
    // Only the plain text has an English fallback; the text with dropped frames is taken from the
    // language file as it is.
    return LanguageMessageOr(TMessage::RecordingStatus, "Recording %1, %2").arg(time, size);
}

void TRecordingControls::RecordBtnClick()
{
    // A press without a live view, or during a recording, does nothing.
    if (!liveViewRunning_ || Scope().Recording())
        return;
    // The proposed name carries the current local time to the second, so two recordings started in
    // different seconds propose different names.
    const QString proposed
        = QStringLiteral("Recording_%1.avi")
              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    // The folder last confirmed is used, or the working folder when none is stored or it is no
    // longer a directory.
    QString folder = window_.UserSettings().DialogFolder(QStringLiteral("RecordDialog1"));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::currentPath();
    // The toolkit's dialog asks before a file of the name chosen is replaced.
    const QString file = ChooseFile(&window_, QStringLiteral("RecordDialog1"), true,
        LanguageMessageOr(TMessage::RecordingFileType, "AVI video (*.avi)"), QStringLiteral("avi"),
        QDir(folder).filePath(proposed));
    // On cancel nothing is started and the folder is not remembered. Failing to store the folder
    // afterwards only loses it for later dialogs.
    if (file.isEmpty())
        return;
    (void)window_.UserSettings().SetDialogFolder(
        QStringLiteral("RecordDialog1"), QFileInfo(file).absolutePath());
    // The live view may have ended while the dialog was open.
    if (!liveViewRunning_)
        return;
    // Replaced only when the user said so in the dialog; a file that takes the name meanwhile
    // is kept.
    const platform::TExisting existing
        = QFileInfo::exists(file) ? platform::TExisting::Replace : platform::TExisting::Keep;
    // If the microscope will not start, the buttons stay as they were.
    if (!Scope().StartRecording(FileSystemPath(file), existing))
        return;
    ShowRecording(true);
}

void TRecordingControls::RecordStopBtnClick()
{
    // This only asks the microscope to stop. The buttons come back in RecordingEnded, once the
    // file is finished.
    Scope().StopRecording();
    // Until the file is finished the stop cannot be pressed again, nor a new recording begun.
    window_.RecordStopBtn->setEnabled(false);
}

void TRecordingControls::RecordingTimerTimer()
{
    const RECORDING_STATUS status = Scope().RecordingStatus();
    window_.RecordingStatus->setText(IndicatorText(status.Length, status.Bytes, status.Dropped));
    window_.UpdateStatusBar();
}

void TRecordingControls::RecordingEnded()
{
    // A recording started since has its own end to come.
    if (Scope().Recording())
        return;
    // There may be no end to take; the buttons are restored all the same.
    const std::optional<RECORDING_END> end = Scope().TakeRecordingEnd();
    ShowRecording(false);
    if (end)
        Report(window_, *end);
}

void TRecordingControls::Report(TForm1& window, const RECORDING_END& end)
{
    const std::u8string name = end.File.u8string();
    // The file's path is turned through UTF-8 into a QString with native separators for the boxes.
    const QString file = QDir::toNativeSeparators(
        QString::fromUtf8(reinterpret_cast<const char*>(name.data()), qsizetype(name.size())));
    // A failed recording with no frames gets an error box only when a write error kind is set;
    // otherwise nothing is said.
    if (!end.Result && end.Frames == 0) {
        if (end.Result.Kind != platform::TWriteError::None)
            window.ShowErrorBox(CannotWriteText(file, QString::fromStdString(end.Result.Reason)));
        return;
    }
    // The file was written but holds no frames.
    if (end.Frames == 0) {
        window.ShowMessageBox(LanguageMessage(TMessage::RecordingEmpty), MessageBoxCaptionText(),
            MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Stopped says something only when frames were dropped. WriteFailed gets no box of its own
    // here; the Result check below covers it.
    switch (end.Why) {
    case TRecordingEnd::DiskFull:
        window.ShowMessageBox(
            LanguageMessage(TMessage::RecordingDiskFull).arg(file).arg(end.Frames),
            MessageBoxCaptionText(), MB_OK | MB_ICONERROR);
        break;
    case TRecordingEnd::DeviceLost:
        window.ShowMessageBox(
            LanguageMessage(TMessage::RecordingDeviceLost).arg(file).arg(end.Frames),
            MessageBoxCaptionText(), MB_OK | MB_ICONINFORMATION);
        break;
    case TRecordingEnd::Stopped:
        if (end.Dropped > 0)
            window.ShowMessageBox(
                LanguageMessage(TMessage::RecordingDropped).arg(file).arg(end.Dropped),
                MessageBoxCaptionText(), MB_OK | MB_ICONINFORMATION);
        break;
    case TRecordingEnd::WriteFailed:
        break;
    }
    // The file is in place, but its name may not last a crash.
    if (!end.Result)
        window.ShowErrorBox(CannotWriteText(file, QString::fromStdString(end.Result.Reason)));
}

void TRecordingControls::LiveViewChanged(bool running)
{
    liveViewRunning_ = running;
    // During a recording the record button is hidden and left alone. ShowRecording(false) enables
    // it later from liveViewRunning_.
    if (!Scope().Recording())
        window_.RecordBtn->setEnabled(running);
}

void TRecordingControls::ShowRecording(bool recording)
{
    // The stop button takes the record button's place: exactly one of the two is visible at a
    // time.
    window_.RecordBtn->setVisible(!recording);
    window_.RecordBtn->setEnabled(!recording && liveViewRunning_);
    window_.RecordStopBtn->setVisible(recording);
    window_.RecordStopBtn->setEnabled(recording);
    if (recording) {
        // The first update is done at once, so the indicator does not stay empty until the timer's
        // first tick.
        RecordingTimerTimer();
        window_.RecordingTimer->start();
    } else {
        window_.RecordingTimer->stop();
        window_.RecordingStatus->clear();
    }
    window_.UpdateStatusBar();
}

void TRecordingControls::ApplyRecordingLanguage()
{
    // After the shortcut hints, which give both buttons the record button's words: the stop has
    // its own, with the same key.
    window_.RecordStopBtn->setToolTip(
        QStringLiteral("%1 (%2)").arg(LanguageMessage(TMessage::RecordStopHint),
            QKeySequence(RecordKey).toString(QKeySequence::NativeText)));
    // While a recording runs, the indicator is redrawn in the new language at once.
    if (Scope().Recording())
        RecordingTimerTimer();
}
