// SPDX-License-Identifier: GPL-3.0-or-later
// The main view and the picture view in Panel1, the overlay check boxes, the measuring layer over
// them with its line of text, and what the large view is given to show.
#include "ui/view_controls.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>

#include <exception>

#include "link/protocol.h"
#include "pictures/jpeg_codec.h"
#include "pictures/main_view.h"
#include "pictures/picture_file.h"
#include "pictures/row_pictures.h"
#include "pictures/working_file.h"
#include "ui/large_view.h"
#include "ui/main_form.h"
#include "ui/measure_panels.h"
#include "ui/measuring_view.h"

TViewControls::TViewControls(TForm1& window)
    : window_(window)
    , mainViewPicture_(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32)
    , reference_(window)
{
    mainViewPicture_.fill(Qt::black);
}

TViewControls::~TViewControls() = default;

TMicroscope& TViewControls::Scope() const
{
    return window_.Microscope();
}

void TViewControls::ConnectHandlers()
{
    window_.ConnectGuarded(
        window_.CheckBox1, &QCheckBox::clicked, *this, &TViewControls::CheckBox1Click);
    window_.ConnectGuarded(
        window_.CheckBox2, &QCheckBox::clicked, *this, &TViewControls::CheckBox2Click);
    window_.ConnectGuarded(
        window_.LargeView1, &QAction::triggered, *this, &TViewControls::LargeView1Click);

    TMeasuringView* measure = window_.MainMeasure;
    QObject::connect(
        measure, &TMeasuringView::MeasurementChanged, &window_, [this](const QString& text) {
            window_.MeasureLabel->setText(text);
            window_.UpdateStatusBar();
        });
    window_.ConnectGuarded(
        measure, &TMeasuringView::DoubleClicked, *this, &TViewControls::LargeView1Click);
    reference_.ConnectHandlers();
}

// The overlay check boxes.

void TViewControls::CheckBox1Click()
{
    OverlayBoxClick(window_.CheckBox1);
}

void TViewControls::CheckBox2Click()
{
    OverlayBoxClick(window_.CheckBox2);
}

OVERLAY_CHOICE TViewControls::CheckedOverlays() const
{
    return { window_.CheckBox2->isChecked(), window_.CheckBox1->isChecked() };
}

void TViewControls::OverlayBoxClick(QCheckBox* box)
{
    Scope().SetOverlays(CheckedOverlays());
    (void)window_.UserSettings().SetCheckBox(box->objectName(), box->isChecked());
    // While frames are shown, the next live frame reads the box; the large view draws its own.
    if (window_.PictureList().SelectedRow() < 0 || Scope().ShowingFrames()) {
        UpdateLargeView();
        return;
    }
    ShowSelectedPicture(false);
}

void TViewControls::RestoreCheckBoxes()
{
    for (QCheckBox* box : { window_.CheckBox1, window_.CheckBox2 })
        box->setChecked(
            window_.UserSettings().CheckBox(box->objectName()).value_or(box->isChecked()));
    Scope().SetOverlays(CheckedOverlays());
    reference_.RestoreSettings();
}

void TViewControls::ApplyViewLanguage()
{
    window_.View1->setTitle(LanguageMessage(TMessage::ViewMenu));
    window_.LargeView1->setText(LanguageMessage(TMessage::LargeViewItem));
    window_.Measuring().ApplyLanguage();
    reference_.ApplyLanguage();
    if (largeView_)
        largeView_->ApplyLanguage();
}

// The main view.

void TViewControls::ShowStartupPicture(const QString& path)
{
    mainViewPicture_ = QImage(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
    mainViewPicture_.fill(Qt::black);
    RefreshMainView();
    ApplyMainViewGeometry(::ShowStartupPicture(mainViewPicture_, path));
    RefreshMainView();
}

void TViewControls::ShowOnMainView(const QImage& picture)
{
    {
        QPainter painter(&mainViewPicture_);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(mainViewPicture_.rect(), picture);
    }
    RefreshMainView();
}

void TViewControls::RestoreLiveGeometry()
{
    ApplyMainViewGeometry({ 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT });
}

bool TViewControls::ShowNextFrame()
{
    if (!Scope().ShowNextFrame(mainViewPicture_))
        return false;
    RefreshMainView(true);
    return true;
}

void TViewControls::ApplyMainViewGeometry(const QRect& geometry)
{
    window_.Image3->setGeometry(geometry);
}

void TViewControls::ReferenceChanged()
{
    UpdatePlainFrames();
    if (mainViewLive_)
        window_.Image3->setPixmap(QPixmap::fromImage(ShownLiveFrame()));
}

void TViewControls::UpdatePlainFrames()
{
    Scope().KeepPlainFrames((largeView_ && largeView_->isVisible()) || reference_.Active());
}

QImage TViewControls::ShownLiveFrame()
{
    const FRAME_EXTRA& frame = Scope().FrameOnScreen();
    if (!reference_.Active())
        return mainViewPicture_;
    // Until the first frame kept without them, the reference goes over the overlays.
    if (!frame.PlainKept || frame.Plain.size() != mainViewPicture_.size())
        return reference_.Composed(mainViewPicture_, frame.Scale);
    QImage shown = reference_.Composed(frame.Plain, frame.Scale);
    DrawCheckedOverlays(shown, Qt::black, ZoomCode(frame.Tag), frame.Scale, CheckedOverlays(),
        &referenceLabels_);
    return shown;
}

void TViewControls::RefreshMainView(bool liveFrame)
{
    // The reference goes over live frames only: what it is compared with.
    window_.Image3->setPixmap(
        QPixmap::fromImage(liveFrame ? ShownLiveFrame() : mainViewPicture_));
    reference_.LiveShown(liveFrame);
    mainViewLive_ = liveFrame;
    mainViewStored_ = QImage();
    mainViewScale_ = liveFrame ? Scope().FrameOnScreen().Scale : PICTURE_SCALE {};
    mainViewMagnification_ = liveFrame ? Magnification(ZoomCode(Scope().FrameOnScreen().Tag)) : 0;
    window_.Measuring().PictureChanged();
    if (!PictureViewOnTop())
        UpdateLargeView();
}

void TViewControls::ShowStored(
    std::span<const std::uint8_t> jpeg, std::uint32_t tag, const QString& workingFile)
{
    const STORED_PICTURE_VIEW view = workingFile.isEmpty()
        ? Scope().Pictures().ShowStoredPicture(mainViewPicture_, jpeg, tag)
        : Scope().Pictures().ShowStoredPicture(mainViewPicture_, jpeg, tag, workingFile);
    ApplyMainViewGeometry(view.Geometry);
    RefreshMainView();
    // What the panel shows: the picture enlarged, as its working file has it.
    mainViewStored_ = view.Shown;
    mainViewScale_ = view.Scale;
    mainViewStoredZoom_ = ZoomCode(tag);
    const JPEG_HEADER header = ReadJpegHeader(jpeg);
    mainViewStoredSize_ = header.Ok ? QSize(header.Width, header.Height) : QSize();
    mainViewMagnification_ = Magnification(ZoomCode(tag));
    window_.Measuring().PictureChanged();
    if (!PictureViewOnTop())
        UpdateLargeView();
}

void TViewControls::CalibrationsChanged()
{
    if (!mainViewStored_.isNull())
        mainViewScale_ = PictureScale(mainViewStoredZoom_, mainViewStoredSize_,
            TPictureShown::Stored, window_.Measuring().Calibrations());
    if (PictureViewOnTop())
        ShowSelectedPicture(false);
}

// The picture view.

void TViewControls::ShowSelectedPicture(bool makeVisible)
{
    if (makeVisible)
        window_.Image4->show();
    // Only the row's own picture: a row whose picture never came, or could not be shown, has no
    // working file and shows nothing, not what was on show before.
    const std::optional<ROW_PICTURE> picture
        = Scope().RowPicture(window_.PictureList().SelectedRow());
    const QString workingFile
        = picture ? Scope().Pictures().WorkingPictureFile(picture->CatalogueTag) : QString();
    if (!picture || !QFileInfo::exists(workingFile)) {
        ClearPictureView();
        return;
    }
    // Its working file was rendered with the catalogue entry's zoom.
    const std::uint8_t zoomCode = ZoomCode(picture->CatalogueTag);
    pictureViewScale_ = PictureScale(
        zoomCode, *picture->Stream, TPictureShown::Stored, window_.Measuring().Calibrations());
    window_.Image4->setPixmap(QPixmap::fromImage(
        ShowPictureFile(workingFile, zoomCode, pictureViewScale_, CheckedOverlays())));
    window_.Measuring().PictureChanged();
    UpdateLargeView();
}

void TViewControls::ClearPictureView()
{
    QPixmap nothing(window_.Panel1->size());
    nothing.fill(Qt::black);
    window_.Image4->setPixmap(nothing);
    pictureViewScale_ = {};
    window_.Measuring().PictureChanged();
    UpdateLargeView();
}

// Measuring and the large view.

void TViewControls::LargeView1Click()
{
    if (!largeView_) {
        largeView_ = std::make_unique<TLargeView>();
        largeView_->SetSession(&window_.Measuring().Session());
        QObject::connect(largeView_.get(), &TLargeView::Closed, &window_,
            [this] { Scope().KeepPlainFrames(reference_.Active()); });
    }
    // From the next live frame on, the frames come without their overlays as well.
    Scope().KeepPlainFrames(true);
    largeView_->show();
    largeView_->raise();
    largeView_->activateWindow();
    UpdateLargeView();
}

void TViewControls::CloseLargeView()
{
    if (largeView_)
        largeView_->close();
}

bool TViewControls::PictureViewOnTop() const
{
    return window_.Image4->isVisibleTo(window_.Panel1);
}

std::optional<std::pair<std::uint8_t, QSize>> TViewControls::MainViewStoredPicture() const
{
    if (mainViewStored_.isNull() || mainViewStoredSize_.isEmpty())
        return std::nullopt;
    return std::pair { mainViewStoredZoom_, mainViewStoredSize_ };
}

PICTURE_SCALE TViewControls::MainViewScale() const
{
    return PictureViewOnTop() ? pictureViewScale_ : mainViewScale_;
}

void TViewControls::UpdateLargeView()
{
    if (!largeView_ || !largeView_->isVisible())
        return;
    SHOWN_PICTURE shown;
    if (PictureViewOnTop()) {
        const std::optional<ROW_PICTURE> picture
            = Scope().RowPicture(window_.PictureList().SelectedRow());
        const QString path
            = picture ? Scope().Pictures().WorkingPictureFile(picture->CatalogueTag) : QString();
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
        const FRAME_EXTRA& frame = Scope().FrameOnScreen();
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
