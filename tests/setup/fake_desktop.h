// Records the launcher's boxes and answers its locale question; starting programs stays real.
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

    std::vector<TMessage> messages;
    std::vector<QString> errors;
    QString languageId = QStringLiteral("0409");
};
