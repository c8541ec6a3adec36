// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include <exception>

#include "setup/launcher_desktop.h"
#include "setup/main_form.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TQtLauncherDesktop desktop;
    try {
        TForm1 form(desktop);
        if (form.EndRequested())
            return 0;
        form.show();
        QApplication::exec();
    } catch (const std::exception& error) {
        desktop.ShowError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        desktop.ShowError(QString());
    }
    // The launcher ends the same way whatever happened: nothing waits on its exit code.
    return 0;
}
