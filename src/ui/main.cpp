// Loupex: the main window, the About dialog made once at start-up, and the message loop. An
// error that escapes is shown in the error box; the program still exits with code 0.
#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include <exception>
#include <memory>

#include "about_dialog.h"
#include "main_form.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Loupex"));
    try {
        TForm1 form;
        if (form.EndRequested())
            return 0;
        {
            // Built once and never shown: a logo that cannot be read is reported now.
            TAboutDlg about(form.StartFolder(), form.Settings(), &form);
        }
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
