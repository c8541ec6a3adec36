// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/write_messages.h"

#include <QDir>

#include "texts/languages.h"

namespace {

// Language files older than these messages, or edited by the user, must not give an empty box.
QString MessageOr(TMessage message, const char* english)
{
    const QString text = LanguageMessage(message);
    return text.isEmpty() ? QString::fromUtf8(english) : text;
}

} // namespace

QString CannotWriteText(const QString& file, const QString& reason)
{
    return MessageOr(TMessage::CannotWrite, "Cannot write %1: %2")
        .arg(QDir::toNativeSeparators(file), reason);
}

QString CannotCreateText(const QString& folder, const QString& reason)
{
    return MessageOr(TMessage::CannotCreate, "Cannot create %1: %2")
        .arg(QDir::toNativeSeparators(folder), reason);
}
