// SPDX-License-Identifier: GPL-3.0-or-later
// The real main window built from a temporary working folder that holds copies of the shipped
// data files, with a temporary user profile, and a pty standing in for the microscope. Boxes and
// dialogs are answered by TModalAnswerer, which finds the active modal widget from a timer.
#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "environment_guard.h"
#include "link_fixture.h"
#include "ui/main_form.h"

struct SEEN_BOX {
    QString Text;
    QString Caption;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    bool HasCancel = false;
    bool Topmost = false;
    QStringList Buttons; // the captions
};

struct SEEN_DIALOG {
    QString Name; // the dialog's object name
    QString Proposed; // the file it proposed
};

// Answers every modal box and file dialog that opens while it lives: boxes with the scripted
// buttons (then OK), dialogs with the scripted paths (then cancel; an empty path cancels).
// IDOK and IDYES press OK or a "yes" button, IDNO a "no" button, IDCANCEL Cancel (or "no" in a
// box without Cancel).
class TModalAnswerer : public QObject {
public:
    TModalAnswerer();

    void AnswerBoxes(std::initializer_list<int> answers);
    void AnswerDialogs(std::initializer_list<QString> paths);
    // A file dialog answered with path, chosen under its name filter filterIndex (from 1).
    void AnswerDialogWithFilter(const QString& path, int filterIndex);

    std::vector<SEEN_BOX> Boxes() const { return boxes_; }
    std::vector<SEEN_DIALOG> Dialogs() const { return dialogs_; }
    std::vector<QString> BoxTexts() const;
    // Forgets what was seen and what was scripted.
    void Clear();
    // While paused, boxes and dialogs stay open.
    void Pause() { poll_.stop(); }
    void Resume() { poll_.start(); }

private:
    void Answer();

    QTimer poll_;
    std::deque<int> boxAnswers_;
    struct DIALOG_ANSWER {
        QString Path;
        int FilterIndex = 0; // 0: the one the dialog proposes
    };
    std::deque<DIALOG_ANSWER> dialogAnswers_;
    std::vector<SEEN_BOX> boxes_;
    std::vector<SEEN_DIALOG> dialogs_;
    // A dialog whose accept is on its way.
    QPointer<QFileDialog> accepting_;
};

// Runs the event loop until condition holds or timeout passes.
bool PumpUntil(
    const std::function<bool()>& condition, std::chrono::milliseconds timeout = GenerousDeadline);
// Lets queued calls run (a few rounds of the event loop).
void PumpEvents();

class TWindowTest : public TPtyDeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    QString WorkPath(const QString& name) const { return work_.filePath(name); }
    // A folder of the test's own where pictures are saved to.
    QString SavedPath(const QString& name) const { return saved_.filePath(name); }
    QString ProfilePath() const { return profile_.path(); }
    QString ConfigPath() const { return config_.path(); }
    // As for a user who never chose anything: the per-user settings are gone.
    void ForgetUserSettings() const;
    QString TempPicPath() const { return profile_.path() + QStringLiteral("/temp_pic/"); }
    // Puts fresh copies of the shipped data files into the working folder.
    void RestoreDataFiles() const;
    void WriteWorkFile(const QString& name, const QByteArray& content) const;
    QByteArray ReadWorkFile(const QString& name) const;
    // Sets the locale the system reports, as LC_ALL.
    static void SetLocale(const char* locale) { TEnvironmentGuard::Set("LC_ALL", locale); }

    // Builds the window; unless keepTimers, the timers' ticks are held back (they still start and
    // stop), so tests tick them by hand.
    TForm1& MakeForm(bool keepTimers = false);
    TForm1& Form() { return *form_; }
    void DestroyForm() { form_.reset(); }

    // The window's microscope and its parts: the link, port and pictures under test.
    TMicroscope& Scope() { return form_->Microscope(); }
    TLinkState& Link() override { return Scope().Link(); }
    TSerialPort& Port() override { return Scope().Port(); }
    TCommandState& State() { return Scope().State(); }
    TPictureReceiver& Pictures() { return Scope().Pictures(); }

    // As if the handshake had succeeded: the port is open and the controls are ready.
    void Connect();
    // With the live view on and the port pumped: clicks SnapShotBtn, ticks Timer1 past its wait,
    // answers the snapshot request with frame and waits for the snapshot procedure to end.
    void SnapshotAnsweredWith(std::span<const std::uint8_t> frame);

    TModalAnswerer answerer;

private:
    TEnvironmentGuard environment_ { "LC_ALL", "LC_MESSAGES", "LANG", "USERPROFILE", "HOME",
        "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME" };
    QTemporaryDir work_;
    // The user's configuration folder, fresh for each test, never the real one.
    QTemporaryDir config_;
    // The user's cache and data folders (the picture cache and the record of pictures
    // downloaded), fresh for each test as well.
    QTemporaryDir cache_;
    QTemporaryDir data_;
    QTemporaryDir profile_;
    QTemporaryDir saved_;
    QString previousFolder_;
    std::unique_ptr<TForm1> form_;
};

// The same with the window built, its timers ticked by hand.
class TFormTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        MakeForm();
    }
};
