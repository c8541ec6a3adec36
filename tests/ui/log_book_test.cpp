// SPDX-License-Identifier: GPL-3.0-or-later
// The program's log: each layer's notes under its own category, the toolkit's warnings, files
// that rotate at their size limit, the last lines for a report, and a folder that takes nothing.
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/trace.h"
#include "texts/log_book.h"

namespace {

// Reads a log file as UTF-8 and splits it at newlines, dropping the empty piece after the final
// newline. A missing or unreadable file gives an empty list.
QStringList Lines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// TearDown resets the logging filter rules, so a rule set in one test can't silence notes in a
// later one. Each test gets its own temporary folder.
class LogBookTest : public testing::Test {
protected:
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }
    QTemporaryDir folder_;
};

TEST_F(LogBookTest, EachAreaWritesUnderItsCategoryAndTheRulesTurnThemOff)
{
    TLogBook log(folder_.path());
    using platform::TTraceArea;
    const struct {
        TTraceArea Area;
        const char* Category;
    } areas[] = {
        { TTraceArea::Platform, "loupex.platform" },
        { TTraceArea::Link, "loupex.link" },
        { TTraceArea::Pictures, "loupex.pictures" },
        { TTraceArea::Commands, "loupex.commands" },
        { TTraceArea::Ui, "loupex.ui" },
    };
    // One note for each area, all written while every category is still on.
    for (const auto& area : areas)
        platform::Trace(area.Area, std::string("note of ") + area.Category);
    // Turns off the link category's info output, so the next link note must not reach the file.
    QLoggingCategory::setFilterRules(QStringLiteral("loupex.link.info=false"));
    platform::Trace(TTraceArea::Link, "not wanted");
    // The toolkit's own warning goes through the installed message handler and is logged under the
    // "default" category.
    qWarning("a warning of the toolkit");

    const QStringList lines = Lines(log.FilePath());
    // Five area notes and one warning make six lines; the filtered note is not among them.
    ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(areas[i].Category);
        const QString category = QString::fromLatin1(areas[i].Category);
        EXPECT_TRUE(lines[i].endsWith(category + QStringLiteral(": note of ") + category))
            << lines[i].toStdString();
    }
    EXPECT_TRUE(lines[5].endsWith(QStringLiteral("default warning: a warning of the toolkit")))
        << lines[5].toStdString();
    // Nothing this small rotates, so the folder holds only the current file.
    EXPECT_EQ(
        QDir(folder_.path()).entryList(QDir::Files), QStringList { QStringLiteral("loupex.log") });
}

TEST_F(LogBookTest, FilesRotateAtTheirLimitAndTheLastLinesCrossThem)
{
    TLogBook log(folder_.path());
    const std::string filler(200, 'x');
    // Each line is a little over 200 bytes, so the notes fill more files than the log keeps, and
    // the oldest must be dropped.
    const int notes = int(TLogBook::FileMaxBytes * (TLogBook::OlderFiles + 2) / 230);
    for (int i = 0; i < notes; ++i)
        platform::Trace(platform::TTraceArea::Link, std::to_string(i) + " " + filler);
    QStringList files = QDir(folder_.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(
        files, (QStringList { "loupex.1.log", "loupex.2.log", "loupex.3.log", "loupex.log" }));
    // A file may pass the limit by no more than about one line, since it rotates only after the
    // line that crosses it.
    for (const QString& file : files)
        EXPECT_LE(QFile(QDir(folder_.path()).filePath(file)).size(), TLogBook::FileMaxBytes + 300)
            << file.toStdString();
    // The newest lines, in order, whichever files hold them.
    const int wanted = Lines(log.FilePath()).size() + 10;
    const QStringList last = log.LastLines(wanted);
    ASSERT_EQ(last.size(), wanted);
    for (int i = 0; i < wanted; ++i) {
        // The i-th of the last lines holds note notes − wanted + i. For example, with 1000 notes
        // and 30 wanted, the first one is note 970.
        const QString number = QString::number(notes - wanted + i);
        // The space after the number keeps note 97 from matching a line that holds note 970.
        EXPECT_TRUE(last[i].contains(QStringLiteral("loupex.link: ") + number + ' '))
            << i << ": " << last[i].left(60).toStdString();
    }
}

TEST_F(LogBookTest, AFolderThatTakesNothingCostsOnlyTheLog)
{
    // A plain file stands where the folder would go, so the path "a-file/logs" can never be
    // created.
    QFile blocker(folder_.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    {
        // Scoped, so the log is destroyed before the note that follows.
        TLogBook log(blocker.fileName() + QStringLiteral("/logs"));
        platform::Trace(platform::TTraceArea::Ui, "goes nowhere");
        // A log that couldn't open its folder keeps no lines at all.
        EXPECT_TRUE(log.LastLines(5).isEmpty());
    }
    // Gone with the log: a note later reaches nobody.
    platform::Trace(platform::TTraceArea::Ui, "after the log");
    // Once the log is destroyed no running log is left, and a note is dropped without harm.
    EXPECT_EQ(TLogBook::Running(), nullptr);
}

} // namespace
