// SPDX-License-Identifier: GPL-3.0-or-later
// The running program's log, for a field report: what each layer notes (platform::Trace) under
// a logging category of its own (loupex.link, loupex.commands, ...; QT_LOGGING_RULES turns them
// off and on), and the toolkit's own warnings, written to a file in the user's state folder. A
// few files of at most about 1 MiB each: when the file grows past that it becomes the first of
// the older ones, the oldest is dropped.
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

#include "platform/trace.h"

class QFile;

class TLogBook : public platform::TTraceListener {
public:
    static constexpr qint64 FileMaxBytes = 1024 * 1024;
    // loupex.log and this many older ones, loupex.1.log the newest of them.
    static constexpr int OlderFiles = 3;

    // The log's folder in the user's state folder ($XDG_STATE_HOME/Loupex, ~/.local/state/Loupex,
    // %LOCALAPPDATA%\Loupex); empty when none is known.
    static QString DefaultFolder();

    // Writes into folder/loupex.log (the folder is made when missing). While it lives it is the
    // process's trace listener and takes the toolkit's messages; a log that cannot be written
    // says so once on standard error and loses only its lines.
    explicit TLogBook(QString folder = DefaultFolder());
    ~TLogBook() override;
    TLogBook(const TLogBook&) = delete;
    TLogBook& operator=(const TLogBook&) = delete;

    void Note(platform::TTraceArea area, std::string_view text) override;
    // One line into the file, as it is; any thread.
    void Write(const QString& line);

    // The log of this process while one lives, else null.
    static const TLogBook* Running();

    QString FilePath() const;
    // The last count lines, oldest first, from the files as they are now.
    QStringList LastLines(int count) const;

private:
    // With lock_ held.
    void Rotate();

    QString folder_;
    mutable QMutex lock_; // guards file_
    std::unique_ptr<QFile> file_;
    bool failed_ = false;
};
