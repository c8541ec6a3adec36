// SPDX-License-Identifier: GPL-3.0-or-later
// What the launcher window asks of the desktop. The window talks to it only, so tests can pass
// a fake for the boxes and the locale while keeping the rest real.
#pragma once

#include <QString>

class TLauncherDesktop {
public:
    virtual ~TLauncherDesktop() = default;

    // A message box with an OK button and no icon; returns when the user has closed it.
    virtual void ShowMessage(const QString& text, const QString& caption) = 0;
    // The application's error box.
    virtual void ShowError(const QString& text) = 0;
    // Starts a command line that names a program and no arguments, detached; the outcome is not
    // the launcher's concern.
    virtual void StartProgram(const QString& commandLine) = 0;
    // The system's default locale as a Windows language identifier ("0411").
    virtual QString SystemLanguageId() = 0;
};

// The real desktop: Qt message boxes, QProcess, and the system's locale.
class TQtLauncherDesktop : public TLauncherDesktop {
public:
    void ShowMessage(const QString& text, const QString& caption) override;
    void ShowError(const QString& text) override;
    void StartProgram(const QString& commandLine) override;
    QString SystemLanguageId() override;
};
