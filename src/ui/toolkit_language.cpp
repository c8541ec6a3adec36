// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <array>

QString ToolkitLocaleName(std::uint8_t language)
{
    // Indexed by LanguageMode.
    static constexpr std::array<const char*, 6> Names { "", "zh_TW", "ja", "zh_CN", "tr", "ru" };
    return language < Names.size() ? QLatin1String(Names[language]) : QString();
}

TToolkitLanguage::TToolkitLanguage() = default;

TToolkitLanguage::~TToolkitLanguage()
{
    if (installed_)
        QCoreApplication::removeTranslator(installed_.get());
}

bool TToolkitLanguage::Apply(std::uint8_t language, const QString& folder)
{
    // The old translator comes off before the new one loads, so a failed load leaves the toolkit
    // in English, not the previous language.
    if (installed_) {
        QCoreApplication::removeTranslator(installed_.get());
        installed_.reset();
    }
    const QString locale = ToolkitLocaleName(language);
    // An empty name means success only for English (0); an index past the table returns false with
    // nothing installed.
    if (locale.isEmpty())
        return language == 0;
    auto translator = std::make_unique<QTranslator>();
    const QString from
        = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    if (!translator->load(QStringLiteral("qtbase_") + locale, from))
        return false;
    QCoreApplication::installTranslator(translator.get());
    // Owned here until the next Apply or destruction, because QCoreApplication keeps only the
    // pointer.
    installed_ = std::move(translator);
    return true;
}
