// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QToolButton>

#include <thread>

#include "commands/commands.h"
#include "link/protocol.h"
#include "texts/message_boxes.h"

namespace {

const char* const DataFiles[] = { "System.ini", "System_TC.ini", "System_JPN.ini", "System_SC.ini",
    "System_TR.ini", "System_RUS.ini", "Loupex.ico", "Startup.bmp", "Logo.bmp", "Small_Logo.bmp",
    "Connect.bmp", "Disconnect.bmp" };

QAbstractButton* ButtonWithRole(const QMessageBox& box, QMessageBox::ButtonRole role)
{
    for (QAbstractButton* button : box.buttons())
        if (box.buttonRole(button) == role)
            return button;
    return nullptr;
}

// Maps a scripted answer to a button. IDOK and IDYES take an accept button, falling back to a yes
// button. IDNO takes only a no button. Any other value takes a reject button, falling back to a no
// button. A null result means no button fits, and Answer then rejects the box.
QAbstractButton* ButtonFor(const QMessageBox& box, int answer)
{
    QAbstractButton* button = nullptr;
    switch (answer) {
    case IDOK:
    case IDYES:
        button = ButtonWithRole(box, QMessageBox::AcceptRole);
        return button ? button : ButtonWithRole(box, QMessageBox::YesRole);
    case IDNO:
        return ButtonWithRole(box, QMessageBox::NoRole);
    default:
        button = ButtonWithRole(box, QMessageBox::RejectRole);
        return button ? button : ButtonWithRole(box, QMessageBox::NoRole);
    }
}

} // namespace

TModalAnswerer::TModalAnswerer()
{
    // Polls every 5 ms because a modal box or dialog runs its own event loop, and the timer still
    // fires inside it, so Answer can find and close whatever is open.
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, this, [this] { Answer(); });
    poll_.start();
}

void TModalAnswerer::AnswerBoxes(std::initializer_list<int> answers)
{
    boxAnswers_.insert(boxAnswers_.end(), answers);
}

void TModalAnswerer::AnswerDialogs(std::initializer_list<QString> paths)
{
    for (const QString& path : paths)
        dialogAnswers_.push_back({ path });
}

void TModalAnswerer::AnswerDialogWithFilter(const QString& path, int filterIndex)
{
    dialogAnswers_.push_back({ path, filterIndex });
}

std::vector<QString> TModalAnswerer::BoxTexts() const
{
    std::vector<QString> texts;
    for (const SEEN_BOX& box : boxes_)
        texts.push_back(box.Text);
    return texts;
}

void TModalAnswerer::Clear()
{
    boxAnswers_.clear();
    dialogAnswers_.clear();
    boxes_.clear();
    dialogs_.clear();
}

void TModalAnswerer::Answer()
{
    // Only the active modal widget is handled on each tick; a box opened from within another one
    // is found on a later tick.
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // A box that is modal but not yet shown is left for a later tick, so it is recorded and
        // answered only once it is on screen.
        if (!box->isVisible())
            return;
        QStringList captions;
        for (const QAbstractButton* button : box->buttons())
            captions.push_back(button->text());
        // Recorded before it is answered, so Boxes() lists every box seen, whether or not an
        // answer was scripted for it.
        boxes_.push_back({ box->text(), box->windowTitle(), box->icon(),
            box->button(QMessageBox::Cancel) != nullptr,
            box->windowFlags().testFlag(Qt::WindowStaysOnTopHint), captions });
        // Once the script is used up, each further box is answered as IDOK.
        int answer = IDOK;
        if (!boxAnswers_.empty()) {
            answer = boxAnswers_.front();
            boxAnswers_.pop_front();
        }
        QAbstractButton* button = ButtonFor(*box, answer);
        if (button)
            button->click();
        else
            box->reject();
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        // A dialog whose queued accept is still pending is skipped, so it is neither recorded
        // twice nor given a second answer.
        if (!dialog->isVisible() || dialog == accepting_)
            return;
        dialogs_.push_back({ dialog->objectName(), dialog->selectedFiles().value(0) });
        // A default answer has an empty path, so a dialog met after the script is used up is
        // cancelled.
        DIALOG_ANSWER answer;
        if (!dialogAnswers_.empty()) {
            answer = dialogAnswers_.front();
            dialogAnswers_.pop_front();
        }
        const QString& path = answer.Path;
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // As the user does it: go to the folder, type the name.
        const QFileInfo chosen(path);
        // FilterIndex counts from 1 and 0 keeps the dialog's proposed filter: index 2 selects
        // nameFilters()[1], and an index past the end selects the empty string that value()
        // returns.
        if (answer.FilterIndex > 0)
            dialog->selectNameFilter(dialog->nameFilters().value(answer.FilterIndex - 1));
        dialog->setDirectory(chosen.absolutePath());
        // Looked up by object name; if the dialog has no such line edit, the folder is set but no
        // name is typed.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(chosen.fileName());
        // Not from inside this timer's own call: accepting may ask whether to replace a file, and
        // that box must be answered by this timer too.
        accepting_ = dialog;
        // Queued with the dialog as context, the accept runs on a later pass of the event loop,
        // after this tick has returned, and clears accepting_ just before it runs.
        QMetaObject::invokeMethod(
            dialog,
            [this, dialog] {
                accepting_ = nullptr;
                static_cast<QDialog*>(dialog)->accept();
            },
            Qt::QueuedConnection);
    }
}

// When the deadline passes, the condition is evaluated once more, so one that became true during
// the last round still counts. Each round processes events for at most 5 ms and then sleeps 1 ms.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void PumpEvents()
{
    // Several rounds, so that events posted while handling the events of one round also run.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
}

void TWindowTest::SetUp()
{
    TPtyDeviceTest::SetUp();
    // A failed base setup returns before any environment variable or folder is changed.
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(work_.isValid());
    ASSERT_TRUE(profile_.isValid());
    ASSERT_TRUE(saved_.isValid());
    ASSERT_TRUE(config_.isValid());
    // The per-user configuration, cache and data folders point at this test's temporary folders.
    TEnvironmentGuard::Set("XDG_CONFIG_HOME", config_.path().toUtf8().constData());
    ASSERT_TRUE(cache_.isValid());
    ASSERT_TRUE(data_.isValid());
    TEnvironmentGuard::Set("XDG_CACHE_HOME", cache_.path().toUtf8().constData());
    TEnvironmentGuard::Set("XDG_DATA_HOME", data_.path().toUtf8().constData());
    RestoreDataFiles();
    SetLocale("en_US.UTF-8");
    TEnvironmentGuard::Set("LC_MESSAGES", nullptr);
    TEnvironmentGuard::Set("LANG", nullptr);
    TEnvironmentGuard::Set("USERPROFILE", profile_.path().toUtf8().constData());
    // Remembered so TearDown can return to it; during the test the working folder is the current
    // folder.
    previousFolder_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work_.path()));
}

void TWindowTest::TearDown()
{
    // The window is destroyed and its posted events are run while the working folder is still
    // current, before the base class tears down the pty.
    form_.reset();
    PumpEvents();
    QDir::setCurrent(previousFolder_);
    TPtyDeviceTest::TearDown();
}

void TWindowTest::ForgetUserSettings() const
{
    QDir config(config_.path());
    // Every entry is removed, hidden ones too, and folders recursively; each failure is reported
    // with the entry's name.
    for (const QString& entry :
        config.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        ASSERT_TRUE(QFileInfo(config.filePath(entry)).isDir()
                ? QDir(config.filePath(entry)).removeRecursively()
                : config.remove(entry))
            << entry.toStdString();
}

void TWindowTest::RestoreDataFiles() const
{
    for (const char* name : DataFiles) {
        const QString from = QStringLiteral(LOUPEX_APP_DIR "/") + QLatin1String(name);
        // Removed first, since QFile::copy does not overwrite an existing file.
        QFile::remove(WorkPath(QLatin1String(name)));
        ASSERT_TRUE(QFile::copy(from, WorkPath(QLatin1String(name)))) << name;
    }
}

void TWindowTest::WriteWorkFile(const QString& name, const QByteArray& content) const
{
    QFile file(WorkPath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A short write fails the test.
    ASSERT_EQ(file.write(content), content.size());
}

QByteArray TWindowTest::ReadWorkFile(const QString& name) const
{
    QFile file(WorkPath(name));
    // A missing or unreadable file gives an empty array, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

TForm1& TWindowTest::MakeForm(bool keepTimers)
{
    // The new window is built before the assignment destroys any earlier one held in form_.
    form_ = std::make_unique<TForm1>();
    if (!keepTimers) {
        // The tests tick them by hand; the window still starts and stops them as it would.
        for (QTimer* timer : { form_->Timer1, form_->Timer2, form_->Timer3 })
            timer->blockSignals(true);
    }
    return *form_;
}

void TWindowTest::Connect()
{
    // Opens the pty at the microscope's baud index, then marks the window connected and its
    // controls ready, without any handshake.
    ASSERT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
    form_->SetConnected(true);
    form_->SetControlsReady();
}

void TWindowTest::SnapshotAnsweredWith(std::span<const std::uint8_t> frame)
{
    form_->SnapShotBtn->click();
    ASSERT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_STOP));
    // The 51 ticks stand for about a second, in which the stream procedure has ended.
    ASSERT_TRUE(WaitUntil([this] { return State().PendingCommand.load() == 0; }));
    // 52 ticks, one past the 51 that stand for the wait.
    for (int tick = 0; tick < 52; ++tick)
        form_->Device().Timer1Timer();
    ASSERT_EQ(DeviceRead(4), MessageHeader(MSG_GET_SNAPSHOT, SNAPSHOT_SIZE_SELECTOR));
    DeviceWrite(frame);
    // The snapshot procedure has ended once SnapshotBusy is cleared after the frame is received.
    ASSERT_TRUE(PumpUntil([this] { return !State().SnapshotBusy.load(); }));
}
