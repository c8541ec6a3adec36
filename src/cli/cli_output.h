// SPDX-License-Identifier: GPL-3.0-or-later
// What loupex-cli tells: results on standard output, one JSON object per line with --json or a
// line of text otherwise; the microscope's messages and errors on standard error as text (and as
// JSON events too with --json); progress on standard error only when it is a terminal.
#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdio>

class TCliOutput {
public:
    TCliOutput(bool json, std::FILE* out, std::FILE* err, bool progressShown);

    bool Json() const { return json_; }
    // A result: object (its "event" names it) with --json, else the text line.
    void Result(const QJsonObject& object, const QString& text);
    // A message the microscope's procedures showed as a box ("info" or "error").
    void Message(const QString& kind, const QString& text);
    // An error of the command line itself, with the exit code it leads to.
    void Error(int exitCode, const QString& text);
    // 0 to 100; drawn over itself on the terminal.
    void Progress(int percent);
    // The progress line is taken off the terminal.
    void EndProgress();

private:
    void Line(std::FILE* stream, const QString& text);
    void JsonLine(const QJsonObject& object);

    bool json_;
    std::FILE* out_;
    std::FILE* err_;
    bool progressShown_;
    bool progressOnScreen_ = false;
    int lastPercent_ = -1;
};
