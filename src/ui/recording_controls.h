// SPDX-License-Identifier: GPL-3.0-or-later
// Recording the live view: the record button and its stop in its place, the shortcut, the
// indicator in the status line with the time and size recorded, and what is said when a
// recording ends by itself. The microscope records; this only asks it and shows how far it got.
//
// Who owns what: the components (RecordBtn, RecordStopBtn, RecordingStatus, RecordingTimer) are
// the window's children, made and kept by TForm1; this class owns their handlers.
#pragma once

#include <QString>
#include <Qt>

#include <chrono>
#include <cstdint>

class TForm1;
class TMicroscope;
struct RECORDING_END;

class TRecordingControls {
public:
    // The record button's shortcut, and its stop's.
    static constexpr Qt::Key RecordKey = Qt::Key_R;

    explicit TRecordingControls(TForm1& window);
    TRecordingControls(const TRecordingControls&) = delete;
    TRecordingControls& operator=(const TRecordingControls&) = delete;

    // The components' signals and the microscope's RecordingEnded to the handlers below.
    void ConnectHandlers();

    // Handlers, named after their component and event.
    // Asks for a file and starts recording the live view into it.
    void RecordBtnClick();
    void RecordStopBtnClick();
    // The indicator, twice a second while recording.
    void RecordingTimerTimer();
    // The microscope finished a recording's file: the buttons back, and a box when it ended by
    // itself (a full disk, the device gone) or could not be written.
    void RecordingEnded();

    // The record button can be pressed while the live view runs.
    void LiveViewChanged(bool running);
    void ApplyRecordingLanguage();

    // What became of a recording, said in a box where it needs saying: a file that could not
    // be written, one a full disk or a lost device ended early.
    static void Report(TForm1& window, const RECORDING_END& end);

    // "0:01:05, 1.2 MB" in the user's language: the indicator's text.
    static QString IndicatorText(
        std::chrono::milliseconds length, std::uint64_t bytes, std::int64_t dropped = 0);

private:
    TMicroscope& Scope() const;
    void ShowRecording(bool recording);

    TForm1& window_;
    bool liveViewRunning_ = false; // UI thread only
};
