// SPDX-License-Identifier: GPL-3.0-or-later
// Sets a default locale for one test and puts the old one back.
#pragma once

#include <QLocale>

class TLocaleScope {
public:
    explicit TLocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~TLocaleScope() { QLocale::setDefault(saved_); }
    TLocaleScope(const TLocaleScope&) = delete;
    TLocaleScope& operator=(const TLocaleScope&) = delete;

private:
    QLocale saved_;
};
