// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/log_book.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <atomic>
#include <cstdio>

#include "platform/system_environment.h"

// All five names start with "loupex.", the prefix HandleMessage uses to tell our notes from the
// toolkit's.
Q_LOGGING_CATEGORY(LoupexPlatform, "loupex.platform")
Q_LOGGING_CATEGORY(LoupexLink, "loupex.link")
Q_LOGGING_CATEGORY(LoupexPictures, "loupex.pictures")
Q_LOGGING_CATEGORY(LoupexCommands, "loupex.commands")
Q_LOGGING_CATEGORY(LoupexUi, "loupex.ui")

namespace {

// The log that takes the toolkit's messages: one a process, as its message handler is.
std::atomic<TLogBook*> Current { nullptr };
// The handler installed before ours. Messages that are not ours are passed on to it, and the
// destructor puts it back.
QtMessageHandler Previous = nullptr;

// Ui, and any value not listed, goes to loupex.ui.
const QLoggingCategory& CategoryOf(platform::TTraceArea area)
{
    switch (area) {
    case platform::TTraceArea::Platform:
        return LoupexPlatform();
    case platform::TTraceArea::Link:
        return LoupexLink();
    case platform::TTraceArea::Pictures:
        return LoupexPictures();
    case platform::TTraceArea::Commands:
        return LoupexCommands();
    case platform::TTraceArea::Ui:
        break;
    }
    return LoupexUi();
}

QString FileName(int older)
{
    // 0 gives "loupex.log"; 2 gives "loupex.2.log".
    return older == 0 ? QStringLiteral("loupex.log") : QStringLiteral("loupex.%1.log").arg(older);
}

void HandleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Our own notes go to the log only; the toolkit's warnings to both.
    const bool ours = context.category && qstrncmp(context.category, "loupex.", 7) == 0;
    // Debug messages of other categories are passed on but not logged. Info and debug lines get no
    // kind word.
    if (TLogBook* log = Current.load(); log && (ours || type != QtDebugMsg)) {
        const char* kind = type == QtWarningMsg ? " warning"
            : type == QtCriticalMsg             ? " critical"
            : type == QtFatalMsg                ? " fatal"
                                                : "";
        // For example: "<ISO time with ms> loupex.link: text", or "<time> qt warning: text" when a
        // message has no category.
        log->Write(QStringLiteral("%1 %2%3: %4")
                       .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                           QString::fromLatin1(context.category ? context.category : "qt"),
                           QLatin1String(kind), message));
    }
    // Our own notes are never passed on, so they reach only the file.
    if (!ours && Previous)
        Previous(type, context, message);
}

} // namespace

QString TLogBook::DefaultFolder()
{
    const QString state = QString::fromStdString(platform::UserStateFolder());
    return state.isEmpty() ? QString() : state + QStringLiteral("/Loupex");
}

TLogBook::TLogBook(QString folder)
    : folder_(std::move(folder))
{
    // mkpath also makes missing parent folders. An empty folder or a failure leaves file_ null,
    // and every Write then returns at once.
    if (!folder_.isEmpty() && QDir().mkpath(folder_)) {
        file_ = std::make_unique<QFile>(QDir(folder_).filePath(FileName(0)));
        if (!file_->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            file_.reset();
    }
    if (!file_)
        std::fprintf(stderr, "Loupex: no log is kept: the folder %s cannot be written\n",
            qPrintable(QDir::toNativeSeparators(folder_)));
    // Current is set before the handler is installed, so a message that arrives straight away is
    // already logged. The destructor undoes these steps in reverse order.
    Current.store(this);
    Previous = qInstallMessageHandler(HandleMessage);
    platform::SetTraceListener(this);
}

TLogBook::~TLogBook()
{
    platform::SetTraceListener(nullptr);
    qInstallMessageHandler(Previous);
    Current.store(nullptr);
}

void TLogBook::Note(platform::TTraceArea area, std::string_view text)
{
    const QLoggingCategory& category = CategoryOf(area);
    // Checked before converting the text, so a category that is turned off costs nothing. The line
    // then goes through the toolkit's handler, which is HandleMessage.
    if (category.isInfoEnabled())
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).info().noquote()
            << QString::fromUtf8(text.data(), qsizetype(text.size()));
}

const TLogBook* TLogBook::Running()
{
    return Current.load();
}

QString TLogBook::FilePath() const
{
    return folder_.isEmpty() ? QString() : QDir(folder_).filePath(FileName(0));
}

void TLogBook::Write(const QString& line)
{
    const QMutexLocker guard(&lock_);
    if (!file_)
        return;
    // The file is open in Text mode, so on Windows each '\n' is written as "\r\n".
    const QByteArray bytes = line.toUtf8() + '\n';
    if (file_->write(bytes) != bytes.size() || !file_->flush()) {
        // A full disk costs the log its lines, nothing else; said once.
        if (!failed_)
            std::fprintf(stderr, "Loupex: the log %s cannot be written: %s\n",
                qPrintable(QDir::toNativeSeparators(file_->fileName())),
                qPrintable(file_->errorString()));
        failed_ = true;
        return;
    }
    // Cleared after a good write, so a later failure is reported on standard error again.
    failed_ = false;
    // Checked after writing, so a file can pass FileMaxBytes by one line.
    if (file_->size() >= FileMaxBytes)
        Rotate();
}

void TLogBook::Rotate()
{
    const QDir dir(folder_);
    file_->close();
    // With OlderFiles 3: loupex.3.log is removed, then 2 becomes 3, 1 becomes 2, loupex.log
    // becomes loupex.1.log, and a fresh loupex.log is opened. Renaming a file that does not exist
    // just fails and is skipped.
    QFile::remove(dir.filePath(FileName(OlderFiles)));
    for (int older = OlderFiles - 1; older >= 0; --older)
        QFile::rename(dir.filePath(FileName(older)), dir.filePath(FileName(older + 1)));
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        file_.reset();
}

QStringList TLogBook::LastLines(int count) const
{
    QStringList lines;
    const QMutexLocker guard(&lock_);
    // Works from the newest file back, putting each older file's lines in front, and stops at the
    // first file that cannot be opened. It holds lock_ so a rotation cannot rename files between
    // reads.
    for (int older = 0; older <= OlderFiles && lines.size() < count; ++older) {
        QFile file(QDir(folder_).filePath(FileName(older)));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            break;
        QStringList these = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // A final '\n' leaves an empty last piece after the split; it is dropped.
        if (!these.isEmpty() && these.back().isEmpty())
            these.removeLast();
        lines = these + lines;
    }
    return lines.mid(std::max<qsizetype>(0, lines.size() - count));
}
