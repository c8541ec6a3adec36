// The main window's part in the large view and in measuring: the View menu, the measuring layer
// over the main view with its line of text, and what the large view is given to show.
#include <exception>

#include <QAction>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>

#include "link/protocol.h"
#include "pictures/overlays.h"
#include "pictures/picture_file.h"
#include "pictures/row_pictures.h"
#include "pictures/working_file.h"
#include "ui/large_view.h"
#include "ui/main_form.h"
#include "ui/measuring_view.h"

void TForm1::CreateViewMenu()
{
    View1 = new QMenu(this);
    View1->setObjectName(QStringLiteral("View1"));
    menuBar()->insertMenu(Help1->menuAction(), View1);
    LargeView1 = View1->addAction(QStringLiteral("Large view"));
    LargeView1->setObjectName(QStringLiteral("LargeView1"));
    LargeView1->setShortcut(QKeySequence(Qt::Key_F11));
    connect(
        LargeView1, &QAction::triggered, this, [this] { Guarded([this] { LargeView1Click(); }); });
}

void TForm1::CreateMeasuring()
{
    // Over both pictures of the panel, clear but for the line.
    MainMeasure = new TMeasuringView(Panel1);
    MainMeasure->setObjectName(QStringLiteral("MainMeasure"));
    MainMeasure->setGeometry(0, 0, PICTURE_WIDTH, PICTURE_HEIGHT);
    MainMeasure->SetScaleSource([this] { return MainViewScale(); });
    MeasureLabel = new QLabel(this);
    MeasureLabel->setObjectName(QStringLiteral("MeasureLabel"));
    MeasureLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusBar()->addWidget(MeasureLabel, 1);
    statusBar()->setSizeGripEnabled(false);
    // Shown only while something is measured: the window is as it always was otherwise.
    statusBar()->hide();
    connect(MainMeasure, &TMeasuringView::MeasurementChanged, this, [this](const QString& text) {
        MeasureLabel->setText(text);
        UpdateStatusBar();
    });
    connect(MainMeasure, &TMeasuringView::DoubleClicked, this,
        [this] { Guarded([this] { LargeView1Click(); }); });
    // Anywhere in this window, the status bar included; Esc in the large view is its own.
    auto* clear = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    clear->setContext(Qt::WindowShortcut);
    clear->setObjectName(QStringLiteral("ClearMeasurement"));
    connect(clear, &QShortcut::activated, MainMeasure, &TMeasuringView::ClearMeasurement);
}

void TForm1::ApplyViewLanguage()
{
    View1->setTitle(LanguageMessage(TMessage::ViewMenu));
    LargeView1->setText(LanguageMessage(TMessage::LargeViewItem));
    MainMeasure->ScaleChanged();
    if (largeView_)
        largeView_->ApplyLanguage();
}

void TForm1::LargeView1Click()
{
    if (!largeView_) {
        largeView_ = std::make_unique<TLargeView>();
        connect(largeView_.get(), &TLargeView::Closed, this,
            [this] { microscope_.KeepPlainFrames(false); });
    }
    // From the next live frame on, the frames come without their overlays as well.
    microscope_.KeepPlainFrames(true);
    largeView_->show();
    largeView_->raise();
    largeView_->activateWindow();
    UpdateLargeView();
}

void TForm1::UpdateStatusBar()
{
    // Shown while it has something to say: a measurement, or a time-lapse's progress.
    MeasureLabel->setVisible(!MeasureLabel->text().isEmpty());
    TimeLapseStatus->setVisible(!TimeLapseStatus->text().isEmpty());
    statusBar()->setVisible(MeasureLabel->isVisibleTo(statusBar())
        || TimeLapseStatus->isVisibleTo(statusBar()) || TimeLapseRunning());
}

bool TForm1::PictureViewOnTop() const
{
    return Image4->isVisibleTo(Panel1);
}

PICTURE_SCALE TForm1::MainViewScale() const
{
    return PictureViewOnTop() ? pictureViewScale_ : mainViewScale_;
}

void TForm1::UpdateLargeView()
{
    if (!largeView_ || !largeView_->isVisible())
        return;
    SHOWN_PICTURE shown;
    if (PictureViewOnTop()) {
        const std::optional<ROW_PICTURE> picture = microscope_.RowPicture(SelectedRow());
        const QString path = picture
            ? microscope_.Pictures().WorkingPictureFile(picture->CatalogueTag)
            : QString();
        if (picture && QFileInfo::exists(path)) {
            // The working file holds no overlays: the large view draws its own. A file that
            // cannot be read shows nothing here; the picture view has said why.
            try {
                shown.Picture = LoadPictureFile(path, "BMP", "picture file");
                shown.Magnification = Magnification(ZoomCode(picture->CatalogueTag));
                shown.Scale = pictureViewScale_;
                shown.TextBackground = Qt::white;
            } catch (const std::exception&) {
                shown = {};
            }
        }
    } else {
        const FRAME_EXTRA& frame = microscope_.FrameOnScreen();
        const bool plain = mainViewLive_ && frame.PlainKept;
        shown.Picture = plain          ? frame.Plain.copy()
            : mainViewStored_.isNull() ? mainViewPicture_.copy()
                                       : mainViewStored_;
        // Until the first frame kept without them, a live frame shows the overlays it has.
        shown.OverlaysDrawnIn = mainViewLive_ && !plain;
        shown.Magnification = mainViewMagnification_;
        shown.Scale = mainViewScale_;
    }
    shown.Overlays = CheckedOverlays();
    if (shown.Picture.isNull()) {
        shown.Picture = QImage(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
        shown.Picture.fill(Qt::black);
    }
    largeView_->Show(std::move(shown));
}
