// Brings the real Loupex window into a state worth looking at, for tools/screenshot, and prints
// "ready" once it is there. Runs in the working folder of Loupex; boxes are answered with OK as
// they appear.
//   loupex_window_states about     the About dialog over the window
//   loupex_window_states picture   connect (loupex-sim linked as COM3), download, select the
//                                  first picture with both overlays
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>
#include <cstring>

#include "ui/about_dialog.h"
#include "ui/main_form.h"

int main(int argc, char* argv[])
{
    // A user of its own: the boxes start unticked whatever an earlier run left, and nothing is
    // written into the real user's settings.
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    const char* state = argc > 1 ? argv[1] : "";
    if (std::strcmp(state, "about") != 0 && std::strcmp(state, "picture") != 0) {
        std::fprintf(stderr, "usage: loupex_window_states about|picture\n");
        return 2;
    }
    TForm1 form;
    if (form.EndRequested() || !form.WorkersRunning())
        return 1;
    form.show();

    if (std::strcmp(state, "about") == 0) {
        // Shown as About1 shows it, but without its own event loop, so the screen settles.
        TAboutDlg about(form.StartFolder(), form.Settings());
        about.show();
        std::puts("ready");
        std::fflush(stdout);
        return QApplication::exec();
    }

    // One step each tick, each waiting until the window has got there.
    enum { Connecting, Downloading, Selecting, Done } step = Connecting;
    bool connectClicked = false;
    bool downloadClicked = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            return;
        }
        switch (step) {
        case Connecting:
            if (!connectClicked) {
                form.ConnectBtn->click();
                connectClicked = true;
            } else if (form.Connected() && form.DownloadBtn->isEnabled()) {
                step = Downloading;
            }
            break;
        case Downloading:
            if (!downloadClicked) {
                form.DownloadBtn->click();
                downloadClicked = true;
            } else if (form.ListView1->topLevelItemCount() > 0 && form.DownloadBtn->isEnabled()
                && form.ProgressBar1->value() == 0) {
                step = Selecting;
            }
            break;
        case Selecting:
            form.ListView1->setCurrentItem(form.ListView1->topLevelItem(0));
            form.CheckBox1->click();
            form.CheckBox2->click();
            form.ListView1Click();
            step = Done;
            break;
        case Done:
            driver.stop();
            // tools/screenshot waits for this line before it looks for a steady screen.
            std::puts("ready");
            std::fflush(stdout);
            break;
        }
    });
    driver.start(50);
    return QApplication::exec();
}
