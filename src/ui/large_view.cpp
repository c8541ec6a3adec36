// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/large_view.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "link/protocol.h"
#include "pictures/overlays.h"
#include "texts/languages.h"
#include "ui/measure_panels.h"

TLargeCanvas::TLargeCanvas(QWidget* parent)
    : TMeasuringView(parent)
{
    setObjectName(QStringLiteral("LargeCanvas"));
    // paintEvent fills the whole rectangle black first, so Qt need not clear the background before
    // each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(PICTURE_WIDTH / 2, PICTURE_HEIGHT / 2);
    // The measuring layer reads the scale of whatever is shown at the moment it asks, so it
    // follows each Show without being set again.
    SetScaleSource([this] { return shown_.Scale; });
}

void TLargeCanvas::Show(SHOWN_PICTURE shown)
{
    // Compared before shown_ is replaced; only a change in millimetres per pixel triggers
    // ScaleChanged.
    const bool scaleChanged = shown.Scale.MillimetresPerPixel != shown_.Scale.MillimetresPerPixel;
    shown_ = std::move(shown);
    if (scaleChanged)
        ScaleChanged();
    update();
}

QRectF TLargeCanvas::PictureArea() const
{
    return Overlays().Picture;
}

void TLargeCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const SCALED_OVERLAYS layout = Overlays();
    if (!shown_.Picture.isNull() && !layout.Picture.isEmpty()) {
        // Scaled once to the device pixels it covers, so a high-density screen gets every pixel
        // of it, not a stretched copy.
        const qreal ratio = devicePixelRatioF();
        const QRectF target = layout.Picture;
        const QSize devicePixels = (target.size() * ratio).toSize();
        // Rescales only when the device-pixel size or the source image changes: a 960 x 720 area
        // at ratio 2 needs 1920 x 1440 pixels, and a plain repaint reuses scaled_.
        if (devicePixels != scaledFor_ || shown_.Picture.cacheKey() != scaledFrom_) {
            scaled_ = shown_.Picture.scaled(
                devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // With the ratio set, drawImage draws the image at the target's logical size, not at
            // twice that size.
            scaled_.setDevicePixelRatio(ratio);
            scaledFor_ = devicePixels;
            scaledFrom_ = shown_.Picture.cacheKey();
        }
        painter.drawImage(target.topLeft(), scaled_);
        // A picture that already carries its overlays gets none drawn over it, which would double
        // the labels.
        if (!shown_.OverlaysDrawnIn)
            DrawScaledOverlays(painter, layout, shown_.TextBackground,
                shown_.Overlays.Magnification, shown_.Magnification, shown_.Overlays.Ruler,
                RulerLabel(shown_.Scale));
    }
    // Drawn last, over the picture and its overlays, and also when there is no picture.
    PaintMeasurement(painter);
}

TLargeView::TLargeView(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("LargeView"));
    // Closing only hides the window, so the view and its canvas stay alive for the next time it is
    // opened.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    canvas_ = new TLargeCanvas(this);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("MeasureText"));
    text_->setContentsMargins(8, 4, 8, 4);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A stretch of 1 gives all extra height to the canvas; the text line keeps its own height.
    layout->addWidget(canvas_, 1);
    layout->addWidget(text_);
    connect(canvas_, &TMeasuringView::MeasurementChanged, this,
        [this](const QString& text) { ShowMeasurementText(text); });
    connect(canvas_, &TMeasuringView::DoubleClicked, this, [this] { ToggleFullScreen(); });
    resize(PICTURE_WIDTH * 3, PICTURE_HEIGHT * 3 + 24);
    ApplyLanguage();
}

void TLargeView::Show(SHOWN_PICTURE shown)
{
    canvas_->Show(std::move(shown));
}

void TLargeView::SetSession(TMeasuringSession* session)
{
    // Each session reaches the canvas, but the toolbar is made only once, for the first session;
    // layout() is the QVBoxLayout from the constructor, and index 0 puts the toolbar above the
    // picture.
    canvas_->SetSession(session);
    if (tools_)
        return;
    tools_ = new TMeasureToolBar(*session, this);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, tools_);
}

void TLargeView::ApplyLanguage()
{
    setWindowTitle(LanguageMessage(TMessage::LargeViewItem));
    if (tools_)
        tools_->ApplyLanguage();
    // Refreshes the measurement line, so the hint shown when nothing is measured changes language
    // too.
    ShowMeasurementText(canvas_->MeasurementText());
}

void TLargeView::ShowMeasurementText(const QString& text)
{
    text_->setText(text.isEmpty() ? LanguageMessage(TMessage::MeasureHint) : text);
}

void TLargeView::ToggleFullScreen()
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

void TLargeView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // One step back at a time: the measurements, then full screen, then the view itself.
        if (!canvas_->Escape()) {
            if (isFullScreen())
                showNormal();
            else
                close();
        }
        event->accept();
        return;
    case Qt::Key_F11:
        ToggleFullScreen();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TLargeView::closeEvent(QCloseEvent* event)
{
    // Emitted before the base handling, so the main window turns plain frames off while the window
    // is closing.
    emit Closed();
    QWidget::closeEvent(event);
}
