// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_output.h"

#include <QJsonDocument>

#include <algorithm>

TCliOutput::TCliOutput(bool json, std::FILE* out, std::FILE* err, bool progressShown)
    : json_(json)
    , out_(out)
    , err_(err)
    , progressShown_(progressShown)
{
}

// Any progress bar is wiped before a text line is written, so the line never lands in the middle
// of the bar. The flush keeps out and err lines in the order they were given.
void TCliOutput::Line(std::FILE* stream, const QString& text)
{
    EndProgress();
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Compact JSON has no line breaks, so each object ends up as exactly one line.
void TCliOutput::JsonLine(const QJsonObject& object)
{
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void TCliOutput::Result(const QJsonObject& object, const QString& text)
{
    if (json_)
        JsonLine(object);
    else
        Line(out_, text);
}

// With --json the message is written twice: as an event on out_ and as text on err_.
void TCliOutput::Message(const QString& kind, const QString& text)
{
    if (json_)
        JsonLine({ { QStringLiteral("event"), QStringLiteral("message") },
            { QStringLiteral("kind"), kind }, { QStringLiteral("text"), text } });
    Line(err_, text);
}

void TCliOutput::Error(int exitCode, const QString& text)
{
    if (json_)
        JsonLine({ { QStringLiteral("event"), QStringLiteral("error") },
            { QStringLiteral("exit_code"), exitCode }, { QStringLiteral("message"), text } });
    Line(err_, QStringLiteral("loupex-cli: ") + text);
}

// Values outside 0..100 are clamped, and a percent already on screen is not drawn again. At 45
// percent, 45 * 30 / 100 gives 13 '#' and 17 spaces. The leading "\r" draws the bar over the last
// one on the same line.
void TCliOutput::Progress(int percent)
{
    if (!progressShown_)
        return;
    percent = std::clamp(percent, 0, 100);
    if (percent == lastPercent_ && progressOnScreen_)
        return;
    lastPercent_ = percent;
    constexpr int Width = 30;
    const int filled = percent * Width / 100;
    std::fprintf(err_, "\r[%s%s] %3d%%", QByteArray(filled, '#').constData(),
        QByteArray(Width - filled, ' ').constData(), percent);
    std::fflush(err_);
    progressOnScreen_ = true;
}

void TCliOutput::EndProgress()
{
    if (!progressOnScreen_)
        return;
    // "\r" returns to the start of the line and the ANSI erase sequence clears the rest of it. The
    // next output then starts on a clean line.
    std::fputs("\r\033[K", err_);
    std::fflush(err_);
    progressOnScreen_ = false;
}
