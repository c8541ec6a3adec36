// SPDX-License-Identifier: GPL-3.0-or-later
// Records the launcher's boxes and answers its locale question; starting programs is recorded
// and stays real.
#pragma once

#include <QString>

#include <vector>

#include "setup/launcher_desktop.h"

class TFakeDesktop : public TQtLauncherDesktop {
public:
    struct TMessage {
        QString text;
        QString caption;
    };

    void ShowMessage(const QString& text, const QString& caption) override
    {
        messages.push_back({ text, caption });
    }
    void ShowError(const QString& text) override { errors.push_back(text); }
    QString SystemLanguageId() override { return languageId; }
    void StartProgram(const QString& commandLine) override
    {
        started.push_back(commandLine);
        TQtLauncherDesktop::StartProgram(commandLine);
    }

    std::vector<TMessage> messages;
    std::vector<QString> errors;
    // Every command line started, which then starts for real.
    std::vector<QString> started;
    QString languageId = QStringLiteral("0409");
};
