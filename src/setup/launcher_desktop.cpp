// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/launcher_desktop.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>

#include "setup/system_locale.h"

void TQtLauncherDesktop::ShowMessage(const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
    box.exec();
}

void TQtLauncherDesktop::ShowError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok);
    box.exec();
}

void TQtLauncherDesktop::StartProgram(const QString& commandLine)
{
    // The line carries no arguments, so all of it but the trailing blank is the program. Splitting
    // it at blanks would break a working folder whose name holds one.
    QString program = commandLine;
    while (program.endsWith(QLatin1Char(' ')))
        program.chop(1);
    QProcess::startDetached(program, {});
}

QString TQtLauncherDesktop::SystemLanguageId()
{
    return QString::fromStdString(setup::SystemLanguageId());
}
