// The time-lapse's dialog, its menu item and the names its pictures get.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "commands/command_state.h"
#include "commands/snapshot.h"
#include "link/shared_flags.h"
#include "window_fixture.h"

namespace {

class TimeLapseTest : public TFormTest {
protected:
    static void Touch(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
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

TEST_F(TimeLapseTest, NamesSortByTimeAndNeverReplaceAFile)
{
    const QDateTime at(QDate(2026, 3, 7), QTime(9, 5, 2));
    const QString folder = SavedPath(QString());
    struct Case {
        const char* Existing;
        const char* Expected;
    } const cases[] = {
        { nullptr, "P2026-03-07_09-05-02.jpg" },
        { "P2026-03-07_09-05-02.jpg", "P2026-03-07_09-05-02_2.jpg" },
        { "P2026-03-07_09-05-02_2.jpg", "P2026-03-07_09-05-02_3.jpg" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected);
        if (c.Existing)
            Touch(QDir(folder).filePath(QLatin1String(c.Existing)));
        EXPECT_EQ(TForm1::TimeLapseFileName(folder, at),
            QDir(folder).filePath(QLatin1String(c.Expected)));
    }
}

TEST_F(TimeLapseTest, TheDialogOffersNoShortIntervalAndStartsOnlyIntoAFolderThatTakesFiles)
{
    TTimeLapseDlg dialog(SavedPath(QString()));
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
    struct Case {
        QString Folder;
        bool CanStart;
    } const cases[] = {
        { SavedPath(QString()), true },
        { QString(), false },
        { SavedPath(QStringLiteral("missing")), false },
        { file, false },
        // Root may write anywhere.
        { readOnly, QFileInfo(readOnly).isWritable() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Folder.toStdString());
        dialog.FolderEdit->setText(QDir::toNativeSeparators(c.Folder));
        EXPECT_EQ(dialog.StartBtn->isEnabled(), c.CanStart);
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
        SnapshotNumber = c.Taken;
        TTimeLapseDlg dialog(SavedPath(QString()));
        EXPECT_EQ(dialog.CountEdit->maximum(), c.Most);
        dialog.CountEdit->setValue(SnapshotLimit);
        EXPECT_EQ(dialog.Plan().Count, c.Most);
        EXPECT_EQ(dialog.StartBtn->isEnabled(), c.CanStart);
    }
    SnapshotNumber = 0;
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
    ASSERT_TRUE(Form().TimeLapseRunning());
    EXPECT_EQ(Form().TimeLapseTimer->interval(), 7000);
    EXPECT_TRUE(CameraOn.load());
    // The first picture is under way at once.
    EXPECT_FALSE(Form().SnapShotBtn->isEnabled());
    EXPECT_EQ(Form().UserSettings().TimeLapseFolder(), folder);

    // Turning the camera off ends the run; the next dialog proposes the same folder.
    Form().CameraOffClick();
    EXPECT_FALSE(Form().TimeLapseRunning());
    EXPECT_FALSE(Form().TimeLapseTimer->isActive());
    EXPECT_EQ(RunDialog([](TTimeLapseDlg& dialog) { dialog.reject(); }), folder);
    EXPECT_FALSE(Form().TimeLapseRunning());
}

TEST_F(TimeLapseTest, NothingStartsWithoutAMicroscope)
{
    Form().StartTimeLapse({ std::chrono::seconds(5), 1, SavedPath(QString()) });
    EXPECT_FALSE(Form().TimeLapseRunning());
    EXPECT_FALSE(CameraOn.load());
}

} // namespace
