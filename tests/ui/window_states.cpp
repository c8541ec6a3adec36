// SPDX-License-Identifier: GPL-3.0-or-later
// Brings the real Loupex window into a state worth looking at, for tools/screenshot, and prints
// "ready" once it is there. Runs in the working folder of Loupex; boxes are answered with OK as
// they appear.
//   loupex_window_states about     the About dialog over the window
//   loupex_window_states picture   connect (loupex-sim linked as COM3), download, select the
//                                  first picture with both overlays
//   loupex_window_states large     the same picture in the large view, alone on the screen
//   loupex_window_states measure   the large view with a length measured across the picture
//   loupex_window_states measure-TOOL   the same with another tool: polyline, angle, circle3
//                                  (three points on the edge), circle (centre and radius),
//                                  rectangle, polygon or counter
//   loupex_window_states results   the main window with the tools palette, a few measurements
//                                  on the picture and the results panel
//   loupex_window_states reference-difference   the first picture made the reference, the live
//                                  view on for a few frames with the reference panel showing it
//                                  as a difference, then the camera stopped on the last frame
//   loupex_window_states calibration   the picture state with the calibration dialog beside the
//                                  window, zoom code 0x20 calibrated for this microscope (its
//                                  bridge's serial number LPX0042, as a stand-in watch says)
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>
#include <cstring>
#include <vector>

#include "fake_device_watch.h"
#include "platform/serial_device.h"
#include "ui/about_dialog.h"
#include "ui/calibration_dialog.h"
#include "ui/large_view.h"
#include "ui/main_form.h"
#include "ui/measure_panels.h"
#include "ui/measuring_view.h"
#include "ui/reference_panel.h"

int main(int argc, char* argv[])
{
    // A user of its own: the boxes start unticked whatever an earlier run left, and nothing is
    // written into the real user's settings.
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // Nor into the real user's picture cache and record.
    qputenv("XDG_CACHE_HOME", config.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_DATA_HOME", config.filePath(QStringLiteral("data")).toUtf8());
    QApplication app(argc, argv);
    const char* state = argc > 1 ? argv[1] : "";
    // The tool of a measure state, and the shape drawn with it: points as fractions of the
    // picture, each a click (a drag for two-point tools), a double click ending the open ones.
    struct SHAPE {
        const char* Name;
        TMeasureTool Tool;
        std::vector<QPointF> Points;
    };
    const SHAPE shapes[] = {
        { "measure", TMeasureTool::Line, { { 0.28, 0.62 }, { 0.66, 0.38 } } },
        { "measure-polyline", TMeasureTool::Polyline,
            { { 0.15, 0.75 }, { 0.35, 0.45 }, { 0.6, 0.55 }, { 0.85, 0.25 } } },
        { "measure-angle", TMeasureTool::Angle, { { 0.75, 0.3 }, { 0.3, 0.7 }, { 0.8, 0.72 } } },
        { "measure-circle3", TMeasureTool::CircleThreePoints,
            { { 0.3, 0.5 }, { 0.5, 0.22 }, { 0.7, 0.5 } } },
        { "measure-circle", TMeasureTool::CircleCentreRadius, { { 0.5, 0.5 }, { 0.68, 0.5 } } },
        { "measure-rectangle", TMeasureTool::Rectangle, { { 0.25, 0.3 }, { 0.7, 0.7 } } },
        { "measure-polygon", TMeasureTool::Polygon,
            { { 0.3, 0.25 }, { 0.7, 0.3 }, { 0.75, 0.7 }, { 0.35, 0.75 } } },
        { "measure-counter", TMeasureTool::Counter,
            { { 0.2, 0.3 }, { 0.35, 0.6 }, { 0.55, 0.4 }, { 0.7, 0.7 }, { 0.8, 0.3 } } },
    };
    const SHAPE* shape = nullptr;
    for (const SHAPE& candidate : shapes)
        if (std::strcmp(state, candidate.Name) == 0)
            shape = &candidate;
    const bool results = std::strcmp(state, "results") == 0;
    const bool calibration = std::strcmp(state, "calibration") == 0;
    const bool reference = std::strcmp(state, "reference-difference") == 0;
    // The picture list with its thumbnails, as a list or as icons.
    const bool thumbnails = std::strcmp(state, "thumbnails") == 0;
    const bool thumbnailIcons = std::strcmp(state, "thumbnail-icons") == 0;
    const bool large = std::strcmp(state, "large") == 0 || shape;
    if (std::strcmp(state, "about") != 0 && std::strcmp(state, "picture") != 0 && !large && !results
        && !reference && !thumbnails && !thumbnailIcons && !calibration) {
        std::fprintf(stderr,
            "usage: loupex_window_states about|picture|large|measure|measure-TOOL|results|"
            "reference-difference|thumbnails|thumbnail-icons|calibration\n");
        return 2;
    }
    TForm1 form;
    if (form.EndRequested() || !form.WorkersRunning())
        return 1;
    if (calibration) {
        form.Plug().WatchSource(std::make_unique<TFakeDeviceWatch>(std::vector { BridgeEvent(
            platform::TDeviceChange::Appeared, platform::SerialPortName(3), "LPX0042") }));
    }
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
    enum { Connecting, Downloading, Selecting, Measuring, Streaming, Done } step = Connecting;
    int streamingTicks = 0;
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
                view->resize(960,
                    720 + view->Tools()->sizeHint().height()
                        + view->MeasureText()->sizeHint().height());
                // The large view alone: the main window would show through around it.
                form.hide();
            }
            if (results) {
                form.MeasureTools1->trigger();
                form.Measurements1->trigger();
            }
            if (reference) {
                form.ReferenceDock->ReferenceSelectedBtn->click();
                form.Reference1->trigger();
                form.ReferenceDock->ReferenceModeBox->setCurrentIndex(1); // difference
                form.CameraBtn->click();
                step = Streaming;
                break;
            }
            if (calibration) {
                form.Calibrate1->trigger();
                TCalibrationDialog* dialog = form.Measuring().CalibrationDialog();
                // At the screen's right edge, over the window's buttons rather than off screen.
                dialog->adjustSize();
                dialog->move(
                    dialog->screen()->availableGeometry().right() - dialog->frameGeometry().width(),
                    0);
                dialog->PixelsBox()->setValue(185);
                dialog->LengthBox()->setValue(3.5);
                dialog->CalibrateClick();
            }
            if (thumbnails || thumbnailIcons)
                form.PictureList().ShowThumbnailView(
                    thumbnailIcons ? TThumbnailView::Icons : TThumbnailView::List);
            step = shape || results ? Measuring : Done;
            break;
        case Streaming:
            // The frames are live (noise differs in each): stopped after a few, the last stays.
            if (form.View().MainViewLive() && ++streamingTicks > 20) {
                form.CameraOff->click();
                step = Done;
            }
            break;
        case Measuring: {
            // Drawn as the user draws, with the tool chosen on the palette.
            TMeasuringView* view = results ? static_cast<TMeasuringView*>(form.MainMeasure)
                                           : form.View().LargeViewWindow()->Canvas();
            const QRectF picture = view->PictureArea();
            const auto send = [&](QEvent::Type type, QPointF fraction) {
                const QPointF at(picture.left() + picture.width() * fraction.x(),
                    picture.top() + picture.height() * fraction.y());
                const Qt::MouseButtons held
                    = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
                QMouseEvent event(
                    type, at, view->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
                QApplication::sendEvent(view, &event);
            };
            const auto draw = [&](const SHAPE& drawn) {
                form.Measuring().Session().SetTool(drawn.Tool);
                const std::vector<QPointF>& points = drawn.Points;
                if (points.size() == 2 && drawn.Tool != TMeasureTool::Counter) {
                    send(QEvent::MouseButtonPress, points[0]);
                    send(QEvent::MouseMove, points[1]);
                    send(QEvent::MouseButtonRelease, points[1]);
                    return;
                }
                for (const QPointF& point : points) {
                    send(QEvent::MouseButtonPress, point);
                    send(QEvent::MouseButtonRelease, point);
                }
                if (drawn.Tool == TMeasureTool::Polyline || drawn.Tool == TMeasureTool::Polygon)
                    send(QEvent::MouseButtonDblClick, points.back());
            };
            if (results) {
                for (const char* name : { "measure", "measure-circle3", "measure-counter" })
                    for (const SHAPE& candidate : shapes)
                        if (std::strcmp(name, candidate.Name) == 0)
                            draw(candidate);
            } else {
                draw(*shape);
            }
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
