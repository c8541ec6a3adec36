// Brings the real Loupex window into a state worth looking at, for tools/screenshot, and prints
// "ready" once it is there. Runs in the working folder of Loupex; boxes are answered with OK as
// they appear.
//   loupex_window_states about     the About dialog over the window
//   loupex_window_states picture   connect (loupex-sim linked as COM3), download, select the
//                                  first picture with both overlays
//   loupex_window_states large     the same picture in the large view, alone on the screen
//   loupex_window_states measure   the large view with a length measured across the picture
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>
#include <cstring>

#include "ui/about_dialog.h"
#include "ui/large_view.h"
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
    const bool large = std::strcmp(state, "large") == 0 || std::strcmp(state, "measure") == 0;
    if (std::strcmp(state, "about") != 0 && std::strcmp(state, "picture") != 0 && !large) {
        std::fprintf(stderr, "usage: loupex_window_states about|picture|large|measure\n");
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
    enum { Connecting, Downloading, Selecting, Measuring, Done } step = Connecting;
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
            form.PictureList().ListView1Click();
            if (large) {
                form.LargeView1->trigger();
                TLargeView* view = form.View().LargeViewWindow();
                view->move(0, 0);
                view->resize(960, 720 + view->MeasureText()->sizeHint().height());
                // The large view alone: the main window would show through around it.
                form.hide();
            }
            step = large && std::strcmp(state, "measure") == 0 ? Measuring : Done;
            break;
        case Measuring: {
            // Dragged as the user drags, from lower left to upper right of the picture.
            TLargeCanvas* canvas = form.View().LargeViewWindow()->Canvas();
            const QRectF picture = canvas->PictureArea();
            const QPointF a(
                picture.left() + picture.width() * 0.28, picture.top() + picture.height() * 0.62);
            const QPointF b(
                picture.left() + picture.width() * 0.66, picture.top() + picture.height() * 0.38);
            const auto send = [&](QEvent::Type type, QPointF at) {
                const Qt::MouseButtons held
                    = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
                QMouseEvent event(
                    type, at, canvas->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
                QApplication::sendEvent(canvas, &event);
            };
            send(QEvent::MouseButtonPress, a);
            send(QEvent::MouseMove, b);
            send(QEvent::MouseButtonRelease, b);
            step = Done;
            break;
        }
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
