// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/reference_controls.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <exception>

#include "pictures/jpeg_conversion.h"
#include "pictures/picture_saving.h"
#include "texts/message_boxes.h"
#include "ui/main_form.h"
#include "ui/measuring_view.h"
#include "ui/reference_panel.h"

namespace {

// Hands the measuring layer's mouse events to the reference first.
class TMainMeasureFilter : public QObject {
public:
    explicit TMainMeasureFilter(TReferenceControls& reference)
        : reference_(reference)
    {
    }
    // Returning true swallows the event, so the measuring layer never sees the presses and drags
    // that move the split.
    bool eventFilter(QObject*, QEvent* event) override
    {
        return reference_.MainMeasureMouse(event);
    }

private:
    TReferenceControls& reference_;
};

} // namespace

TReferenceControls::TReferenceControls(TForm1& window)
    : window_(window)
{
}

// The filter is removed from MainMeasure, if it still exists, before the unique_ptr destroys the
// filter object.
TReferenceControls::~TReferenceControls()
{
    if (mouseFilter_ && window_.MainMeasure)
        window_.MainMeasure->removeEventFilter(mouseFilter_.get());
}

TReferenceDock& TReferenceControls::Dock() const
{
    return *window_.ReferenceDock;
}

void TReferenceControls::ConnectHandlers()
{
    TReferenceDock& dock = Dock();
    window_.ConnectGuarded(dock.ReferenceFileBtn, &QPushButton::clicked, *this,
        &TReferenceControls::ReferenceFileBtnClick);
    window_.ConnectGuarded(dock.ReferenceSelectedBtn, &QPushButton::clicked, *this,
        &TReferenceControls::ReferenceSelectedBtnClick);
    window_.ConnectGuarded(dock.ReferenceClearBtn, &QPushButton::clicked, *this,
        &TReferenceControls::ReferenceClearBtnClick);
    window_.ConnectGuarded(dock.ReferenceModeBox, &QComboBox::currentIndexChanged, *this,
        &TReferenceControls::ReferenceModeBoxChange);
    window_.ConnectGuarded(dock.ReferenceOpacity, &QSlider::valueChanged, *this,
        &TReferenceControls::ReferenceOpacityChange);
    window_.ConnectGuarded(dock.ReferenceSplit, &QSlider::valueChanged, *this,
        &TReferenceControls::ReferenceSplitChange);
    // The filter is installed once the buttons are connected. Changed then sets the controls'
    // enabled state and the status for the starting state.
    mouseFilter_ = std::make_unique<TMainMeasureFilter>(*this);
    window_.MainMeasure->installEventFilter(mouseFilter_.get());
    Changed();
}

void TReferenceControls::RestoreSettings()
{
    const TUserSettings& settings = window_.UserSettings();
    TReferenceDock& dock = Dock();
    // Not kept again: they are what the file says.
    const QSignalBlocker quietMode(dock.ReferenceModeBox);
    const QSignalBlocker quietOpacity(dock.ReferenceOpacity);
    // Changed runs once at the end, since the blocked signals do not reach the change handlers. A
    // value missing from the file leaves its control as it is.
    if (const std::optional<int> mode = settings.ReferenceMode())
        dock.ReferenceModeBox->setCurrentIndex(*mode);
    if (const std::optional<int> opacity = settings.ReferenceOpacity())
        dock.ReferenceOpacity->setValue(*opacity);
    Changed();
}

void TReferenceControls::ApplyLanguage()
{
    Dock().ApplyLanguage();
    UpdateStatus();
}

REFERENCE_VIEW TReferenceControls::View() const
{
    const TReferenceDock& dock = Dock();
    // The index is clamped into the mode range, so an empty box, whose index is -1, reads as the
    // first mode.
    return { TReferenceMode(std::clamp(dock.ReferenceModeBox->currentIndex(), 0,
                 ReferenceModeCount - 1)),
        dock.ReferenceOpacity->value(), dock.ReferenceSplit->value() };
}

void TReferenceControls::ReferenceFileBtnClick()
{
    // The dialog returns an empty path on cancel, and then the current reference stays.
    const QString path = window_.PictureList().RunOpenPictureDialog("ReferenceDialog1");
    if (!path.isEmpty())
        UseFile(path);
}

void TReferenceControls::UseFile(const QString& path)
{
    REFERENCE_PICTURE reference;
    try {
        // Reading failures arrive as exceptions; the box shows the path and the error's text, and
        // the reference in use is kept.
        reference = ReadReferenceFile(path);
    } catch (const std::exception& error) {
        window_.ShowMessageBox(LanguageMessageOr(TMessage::ReferenceNotUsable,
                                   "%1 cannot be used as the reference.")
                                       .arg(QDir::toNativeSeparators(path))
                + QLatin1Char('\n') + QString::fromUtf8(error.what()),
            MessageBoxCaptionText(), MB_OK | MB_ICONERROR);
        return;
    }
    Use(std::move(reference), QDir::toNativeSeparators(path));
}

void TReferenceControls::ReferenceSelectedBtnClick()
{
    // Nothing comes back when no row is selected or the row's picture did not come from the
    // microscope; a box then says so.
    const std::optional<ROW_PICTURE> picture
        = window_.Microscope().RowPicture(window_.PictureList().SelectedRow());
    if (!picture) {
        window_.ShowMessageBox(LanguageMessageOr(TMessage::ReferenceNoSelectedPicture,
                                   "First select a picture in the list that has come from the "
                                   "microscope."),
            MessageBoxCaptionText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The name is computed before the try, so the error box can name the picture.
    const QString name = PictureFileName(picture->CatalogueTag);
    REFERENCE_PICTURE reference;
    try {
        // The device's own picture at its own size, with the scale of its zoom code.
        reference.Picture = JpegStreamToBitmap(*picture->Stream);
        reference.Scale = PictureScale(ZoomCode(picture->CatalogueTag), *picture->Stream,
            TPictureShown::Original, window_.Measuring().Calibrations());
    } catch (const std::exception& error) {
        window_.ShowMessageBox(LanguageMessageOr(TMessage::ReferenceNotUsable,
                                   "%1 cannot be used as the reference.")
                                       .arg(name)
                + QLatin1Char('\n') + QString::fromUtf8(error.what()),
            MessageBoxCaptionText(), MB_OK | MB_ICONERROR);
        return;
    }
    Use(std::move(reference), name);
}

void TReferenceControls::ReferenceClearBtnClick()
{
    // The layout cache is dropped along with the reference, so a later reference is laid out
    // afresh.
    reference_.reset();
    laidOut_ = QImage();
    laidOutFor_.reset();
    Dock().ReferenceName->clear();
    Changed();
}

void TReferenceControls::Use(REFERENCE_PICTURE reference, const QString& name)
{
    // The cached layout belongs to the old reference, so it is cleared; the next Composed lays the
    // new one out.
    reference_ = std::move(reference);
    laidOut_ = QImage();
    laidOutFor_.reset();
    Dock().ReferenceName->setText(name);
    Changed();
}

void TReferenceControls::ReferenceModeBoxChange()
{
    // Not being able to keep it for the next start costs only the choice.
    (void)window_.UserSettings().SetReferenceMode(Dock().ReferenceModeBox->currentIndex());
    Changed();
}

void TReferenceControls::ReferenceOpacityChange()
{
    (void)window_.UserSettings().SetReferenceOpacity(Dock().ReferenceOpacity->value());
    Changed();
}

void TReferenceControls::ReferenceSplitChange()
{
    // Unlike the mode and the opacity, the split is not written to the settings.
    Changed();
}

void TReferenceControls::LiveShown(bool live)
{
    // The status is redrawn only when the live state actually changes.
    if (live_ == live)
        return;
    live_ = live;
    UpdateStatus();
}

QImage TReferenceControls::Composed(const QImage& live, PICTURE_SCALE liveScale)
{
    // Without a reference the live picture passes through unchanged.
    if (!reference_)
        return live;
    // The reference is laid out again only when the live scale or frame size differs from the last
    // layout. Frames of the same scale and size reuse laidOut_ and fit_. The status follows,
    // because fit_ may have changed.
    if (!laidOutFor_ || !(*laidOutFor_ == liveScale) || laidOutSize_ != live.size()) {
        fit_ = MatchReferenceScale(reference_->Scale, liveScale);
        laidOut_ = LayOutReference(reference_->Picture, fit_, live.size());
        laidOutFor_ = liveScale;
        laidOutSize_ = live.size();
        UpdateStatus();
    }
    return ComposeWithReference(live, laidOut_, View());
}

void TReferenceControls::Changed()
{
    TReferenceDock& dock = Dock();
    // The opacity applies only to Ghost and the split only to SideBySide, so each slider is
    // enabled just for its mode.
    const TReferenceMode mode = View().Mode;
    dock.ReferenceClearBtn->setEnabled(reference_.has_value());
    dock.ReferenceOpacity->setEnabled(mode == TReferenceMode::Ghost);
    dock.ReferenceSplit->setEnabled(mode == TReferenceMode::SideBySide);
    UpdateStatus();
    window_.View().ReferenceChanged();
}

void TReferenceControls::UpdateStatus()
{
    QString text;
    if (!reference_) {
        text = LanguageMessageOr(TMessage::ReferenceNone, "No reference chosen.");
    } else if (!live_ || !laidOutFor_) {
        text = LanguageMessageOr(TMessage::ReferenceWaitsForLive,
            "The reference is shown over the live picture: turn the camera on.");
    } else {
        switch (fit_.Fit) {
        case TReferenceFit::SameScale:
            text = LanguageMessageOr(
                TMessage::ReferenceSameScale, "Reference at the live picture's scale.");
            break;
        case TReferenceFit::Scaled:
            text = LanguageMessageOr(TMessage::ReferenceScaled, "Reference scaled to match (%1%).")
                       .arg(QLocale().toString(fit_.Factor * 100, 'f', fit_.Factor < 0.1 ? 1 : 0));
            break;
        case TReferenceFit::ReferenceScaleUnknown:
            text = LanguageMessageOr(TMessage::ReferenceScaleUnknown,
                "Scale of the reference unknown: fitted to the view, not to scale.");
            break;
        case TReferenceFit::LiveScaleUnknown:
            text = LanguageMessageOr(TMessage::ReferenceLiveScaleUnknown,
                "Scale of the live picture unknown: reference fitted to the view, not to scale.");
            break;
        case TReferenceFit::BothScalesUnknown:
            text = LanguageMessageOr(TMessage::ReferenceBothScalesUnknown,
                "Neither scale is known: reference fitted to the view, not to scale.");
            break;
        }
    }
    Dock().ReferenceStatus->setText(text);
}

std::optional<int> TReferenceControls::SplitOnView() const
{
    // There is no draggable split without a reference, in another mode, without the live view, or
    // while the picture view is on top.
    if (!reference_ || View().Mode != TReferenceMode::SideBySide || !live_
        || window_.View().PictureViewOnTop())
        return std::nullopt;
    const QRect image = window_.Image3->geometry();
    // The column ComposeWithReference draws the line in.
    return image.left() + int(std::lround(image.width() * View().SplitPercent / 100.0));
}

void TReferenceControls::MoveSplitTo(double x)
{
    const QRect image = window_.Image3->geometry();
    // A zero width would divide by zero, so the value is then left as it was.
    if (image.width() <= 0)
        return;
    // This is the inverse of SplitOnView, clamped to the slider's range: x = 170 on the same image
    // gives (160 × 100 / 640) = 25.
    Dock().ReferenceSplit->setValue(
        std::clamp(int(std::lround((x - image.left()) * 100 / image.width())), 0, 100));
}

bool TReferenceControls::MainMeasureMouse(QEvent* event)
{
    const QEvent::Type type = event->type();
    // Events that are not mouse presses, moves or releases always pass through to the measuring
    // layer.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove
        && type != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const std::optional<int> split = SplitOnView();
    const double x = mouse->position().x();
    // A pointer within SplitGrabPixels on either side of the line counts as on the split.
    const bool onSplit = split && std::abs(x - *split) <= SplitGrabPixels;
    if (type == QEvent::MouseButtonPress) {
        // A press is swallowed only when it is the left button on the split; any other press
        // reaches the measuring layer and ends a drag that was under way.
        draggingSplit_ = onSplit && mouse->button() == Qt::LeftButton;
        return draggingSplit_;
    }
    // While dragging, every move and the release set the split and are swallowed; the release also
    // ends the drag.
    if (draggingSplit_) {
        MoveSplitTo(x);
        if (type == QEvent::MouseButtonRelease)
            draggingSplit_ = false;
        return true;
    }
    // The pointer says where the split can be taken.
    if (type == QEvent::MouseMove && onSplit != splitCursor_) {
        // The cursor is set only when the pointer crosses onto or off the split, as tracked in
        // splitCursor_.
        splitCursor_ = onSplit;
        window_.MainMeasure->setCursor(onSplit ? Qt::SplitHCursor : Qt::CrossCursor);
    }
    return false;
}
