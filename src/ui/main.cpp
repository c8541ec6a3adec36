// SPDX-License-Identifier: GPL-3.0-or-later
// Loupex: the main window, the About dialog made once at start-up, and the message loop. An
// error that escapes is shown in the error box; the program still exits with code 0.
// With --check-start it only starts up and ends: exit code 0 when start-up went through without
// a box; otherwise the box's text goes to standard error and the exit code is 1. Installation
// checks use it to see that an installed copy finds its files.
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>
#include <QSysInfo>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "platform/trace.h"
#include "texts/log_book.h"
#include "ui/about_dialog.h"
#include "ui/main_form.h"

namespace {

// A box during a check means start-up did not go through. Nobody is there to close it, so the
// text is reported and the process ends at once, worker threads and all.
void WatchForBoxes(QTimer& watch)
{
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [] {
        const auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        std::fprintf(stderr, "%s: %s\n", qPrintable(box->windowTitle()), qPrintable(box->text()));
        std::fflush(stderr);
        std::_Exit(1);
    });
    watch.start();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Loupex"));
    // Kept for a field report (Help > Copy diagnostics); a check writes none.
    std::unique_ptr<TLogBook> log;
    if (!QApplication::arguments().contains(QStringLiteral("--check-start"))) {
        log = std::make_unique<TLogBook>();
        platform::Trace(platform::TTraceArea::Ui,
            QStringLiteral("Loupex %1 started, Qt %2, %3")
                .arg(QStringLiteral(LOUPEX_VERSION), QString::fromLatin1(qVersion()),
                    QSysInfo::prettyProductName())
                .toStdString());
    }
    // Ties the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(LOUPEX_APP_ID));
    const bool checkStart = QApplication::arguments().contains(QStringLiteral("--check-start"));
    QTimer watch;
    if (checkStart)
        WatchForBoxes(watch);
    try {
        TForm1 form;
        if (form.EndRequested())
            return checkStart ? 1 : 0;
        {
            // Built once and never shown: a logo that cannot be read is reported now.
            TAboutDlg about(form.StartFolder(), form.Settings(), &form);
        }
        if (checkStart)
            return 0;
        // Centred on the screen, at its fixed size.
        form.adjustSize();
        if (const QScreen* screen = form.screen())
            form.move(screen->availableGeometry().center() - form.rect().center());
        form.show();
        QApplication::exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("Loupex"), QString::fromUtf8(error.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, QStringLiteral("Loupex"), QString());
    }
    return 0;
}
