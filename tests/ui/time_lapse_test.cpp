// SPDX-License-Identifier: GPL-3.0-or-later
// The time-lapse's dialog, its menu item, and the names its pictures get, claimed by their
// writes so that two copies saving into one folder lose no picture.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <span>
#include <system_error>
#include <thread>

#include "commands/command_state.h"
#include "commands/snapshot.h"
#include "link/shared_flags.h"
#include "platform/file_write.h"
#include "ui/measuring_view.h"
#include "window_fixture.h"

namespace {

class TimeLapseTest : public TFormTest {
protected:
    static void Touch(const QString& path) { WriteFile(path, {}); }
    static void WriteFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Runs the time-lapse dialog from the menu, fills it in with fill and returns what it
    // proposed as the folder.
    QString RunDialog(const std::function<void(TTimeLapseDlg&)>& fill)
    {
        QString proposed;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TTimeLapseDlg*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            proposed = QDir::fromNativeSeparators(dialog->FolderEdit->text());
            fill(*dialog);
        });
        Form().TimeLapse1->trigger();
        return proposed;
    }
};

std::span<const std::uint8_t> Bytes(const QByteArray& bytes)
{
    return { reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()) };
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(TimeLapseTest, NamesSortByTimeAndNeverReplaceAFile)
{
    const QDateTime at(QDate(2026, 3, 7), QTime(9, 5, 2));
    const QString folder = SavedPath(QString());
    struct Case {
        const char* Existing;
        const char* Expected;
    } const cases[] = {
        { nullptr, "P2026-03-07_09-05-02.jpg" },
        { "P2026-03-07_09-05-02_2.jpg", "P2026-03-07_09-05-02_3.jpg" },
        { "P2026-03-07_09-05-02_4.jpg", "P2026-03-07_09-05-02_5.jpg" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected);
        if (c.Existing)
            WriteFile(QDir(folder).filePath(QLatin1String(c.Existing)), "theirs");
        const QByteArray picture = QByteArray("picture ") + c.Expected;
        EXPECT_EQ(TTimeLapseControls::SaveTimeLapsePicture(folder, at, Bytes(picture)),
            QDir(folder).filePath(QLatin1String(c.Expected)));
        EXPECT_EQ(ReadFile(QDir(folder).filePath(QLatin1String(c.Expected))), picture);
        if (c.Existing) {
            EXPECT_EQ(ReadFile(QDir(folder).filePath(QLatin1String(c.Existing))), "theirs");
        }
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 5);

    // A folder that takes no file: the file and the system's reason.
    try {
        TTimeLapseControls::SaveTimeLapsePicture(
            SavedPath(QStringLiteral("missing")), at, Bytes("x"));
        ADD_FAILURE() << "no error";
    } catch (const platform::TFileWriteError& error) {
        EXPECT_EQ(QString::fromStdString(error.File()),
            QDir::toNativeSeparators(
                SavedPath(QStringLiteral("missing/P2026-03-07_09-05-02.jpg"))));
        EXPECT_EQ(error.Result().Reason, std::system_category().message(ENOENT));
    }
}

// Two copies of the program running a time-lapse into one folder take their pictures at the same
// seconds: every picture gets a file of its own.
TEST(TimeLapseFiles, TwoCopiesSavingIntoOneFolderLoseNoPicture)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    constexpr int PicturesEach = 40;
    const QDateTime start(QDate(2026, 3, 7), QTime(9, 5, 2));
    const auto copy = [&folder, &start](char who) {
        for (int picture = 0; picture < PicturesEach; ++picture) {
            const QByteArray bytes = who + QByteArray::number(picture);
            // A few pictures a second, as two fast runs started together take them.
            try {
                TTimeLapseControls::SaveTimeLapsePicture(
                    folder.path(), start.addSecs(picture / 4), Bytes(bytes));
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
            }
        }
    };
    std::thread first(copy, 'a');
    std::thread second(copy, 'b');
    first.join();
    second.join();

    QStringList contents;
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files))
        contents << QString::fromLatin1(ReadFile(folder.filePath(name)));
    contents.sort();
    QStringList expected;
    for (int picture = 0; picture < PicturesEach; ++picture)
        expected << QStringLiteral("a%1").arg(picture) << QStringLiteral("b%1").arg(picture);
    expected.sort();
    EXPECT_EQ(contents, expected);
}

TEST_F(TimeLapseTest, TheDialogOffersNoShortIntervalAndStartsOnlyIntoAFolderThatTakesFiles)
{
    TTimeLapseDlg dialog(SavedPath(QString()), SnapshotLimit - 1);
    dialog.IntervalEdit->setValue(1);
    EXPECT_EQ(dialog.IntervalEdit->value(), TTimeLapseDlg::ShortestIntervalSeconds);
    EXPECT_EQ(dialog.Plan().Interval, std::chrono::seconds(5));

    dialog.CountEdit->setValue(4);
    EXPECT_EQ(dialog.Plan().Count, 4);
    dialog.UntilStoppedBox->setChecked(true);
    EXPECT_EQ(dialog.Plan().Count, 0);
    EXPECT_FALSE(dialog.CountEdit->isEnabled());

    const QString file = SavedPath(QStringLiteral("a-file"));
    Touch(file);
    const QString readOnly = SavedPath(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    const QString missing = LanguageMessage(TMessage::TimeLapseFolderMissing);
    const QString unwritable = LanguageMessage(TMessage::TimeLapseFolderUnwritable);
    // Root may write anywhere.
    const bool rootWrites = QFileInfo(readOnly).isWritable();
    struct Case {
        QString Folder;
        bool CanStart;
        QString Why; // what the dialog says when Start is off
    } const cases[] = {
        { SavedPath(QString()), true, {} },
        { QString(), false, missing.arg(QString()) },
        { SavedPath(QStringLiteral("missing")), false,
            missing.arg(QDir::toNativeSeparators(SavedPath(QStringLiteral("missing")))) },
        { file, false, missing.arg(QDir::toNativeSeparators(file)) },
        { readOnly, rootWrites,
            rootWrites ? QString() : unwritable.arg(QDir::toNativeSeparators(readOnly)) },
    };
    dialog.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Folder.toStdString());
        dialog.FolderEdit->setText(QDir::toNativeSeparators(c.Folder));
        EXPECT_EQ(dialog.StartBtn->isEnabled(), c.CanStart);
        EXPECT_EQ(dialog.FolderProblem->isVisible(), !c.CanStart);
        EXPECT_EQ(dialog.FolderProblem->text(), c.Why);
    }
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A run can take no more pictures than the snapshots this run can still number.
TEST_F(TimeLapseTest, TheCountGoesNoHigherThanTheSnapshotsLeftToNumber)
{
    struct Case {
        std::uint16_t Taken;
        int Most;
        bool CanStart;
    } const cases[] = {
        { 0, SnapshotLimit - 1, true },
        { SnapshotLimit - 11, 10, true },
        { SnapshotLimit - 1, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Taken);
        Link().SnapshotNumber = c.Taken;
        // What the window's menu item gives it.
        TTimeLapseDlg dialog(SavedPath(QString()), Scope().SnapshotsLeft());
        EXPECT_EQ(dialog.CountEdit->maximum(), c.Most);
        dialog.CountEdit->setValue(SnapshotLimit);
        EXPECT_EQ(dialog.Plan().Count, c.Most);
        EXPECT_EQ(dialog.StartBtn->isEnabled(), c.CanStart);
    }
}

TEST_F(TimeLapseTest, TheMenuStartsARunAndRemembersItsFolder)
{
    Connect();
    const QString folder = SavedPath(QStringLiteral("lapse"));
    ASSERT_TRUE(QDir().mkpath(folder));
    RunDialog([&](TTimeLapseDlg& dialog) {
        dialog.FolderEdit->setText(QDir::toNativeSeparators(folder));
        dialog.IntervalEdit->setValue(7);
        dialog.CountEdit->setValue(2);
        dialog.StartBtn->click();
    });
    ASSERT_TRUE(Form().TimeLapse().TimeLapseRunning());
    EXPECT_TRUE(Form().TimeLapseStopBtn->isVisibleTo(&Form()));
    EXPECT_EQ(Form().TimeLapseTimer->interval(), 7000);
    EXPECT_TRUE(State().CameraOn.load());
    // The first picture is under way at once.
    EXPECT_FALSE(Form().SnapShotBtn->isEnabled());
    EXPECT_EQ(Form().UserSettings().TimeLapseFolder(), folder);

    // Turning the camera off ends the run; the next dialog proposes the same folder.
    Form().Device().CameraOffClick();
    EXPECT_FALSE(Form().TimeLapse().TimeLapseRunning());
    EXPECT_FALSE(Form().TimeLapseTimer->isActive());
    EXPECT_FALSE(Form().TimeLapseStopBtn->isVisibleTo(&Form()));
    EXPECT_EQ(RunDialog([](TTimeLapseDlg& dialog) { dialog.reject(); }), folder);
    EXPECT_FALSE(Form().TimeLapse().TimeLapseRunning());
}

TEST_F(TimeLapseTest, NothingStartsWithoutAMicroscope)
{
    Form().TimeLapse().StartTimeLapse({ std::chrono::seconds(5), 1, SavedPath(QString()) });
    EXPECT_FALSE(Form().TimeLapse().TimeLapseRunning());
    EXPECT_FALSE(State().CameraOn.load());
}

// The status bar shows for a measurement as for a time-lapse; its Stop button only while a
// time-lapse runs, and Esc clears the measurement wherever the focus is in the window.
TEST_F(TimeLapseTest, TheStopButtonShowsOnlyWhileATimeLapseRuns)
{
    Form().show();
    Form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form()));
    QTest::mousePress(Form().MainMeasure, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseMove(Form().MainMeasure, QPoint(120, 20));
    QTest::mouseRelease(Form().MainMeasure, Qt::LeftButton, Qt::NoModifier, QPoint(120, 20));
    ASSERT_TRUE(Form().MainMeasure->HasMeasurements());
    EXPECT_TRUE(Form().statusBar()->isVisibleTo(&Form()));
    EXPECT_FALSE(Form().TimeLapseStopBtn->isVisibleTo(&Form()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(Form().MainMeasure->HasMeasurements());
    EXPECT_FALSE(Form().statusBar()->isVisibleTo(&Form()));
}

} // namespace
