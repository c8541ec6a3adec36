#include "ui/measuring_view.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "link/protocol.h"
#include "texts/languages.h"

TMeasuringView::TMeasuringView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MeasuringView"));
    // Esc reaches it once it has been clicked.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::CrossCursor);
}

QRectF TMeasuringView::PictureArea() const
{
    return QRectF(rect());
}

void TMeasuringView::SetScaleSource(std::function<PICTURE_SCALE()> source)
{
    scale_ = std::move(source);
}

QString TMeasuringView::LengthLabel() const
{
    const std::optional<double> length = line_
        ? MeasuredLength(line_->p1(), line_->p2(), scale_ ? scale_() : PICTURE_SCALE {})
        : std::nullopt;
    return length ? LengthText(*length) : LanguageMessage(TMessage::ScaleUnknown);
}

QString TMeasuringView::MeasurementText() const
{
    if (!line_)
        return {};
    return LanguageMessage(TMessage::MeasuredLength).arg(LengthLabel());
}

void TMeasuringView::ClearMeasurement()
{
    dragging_ = false;
    if (!line_)
        return;
    line_.reset();
    Changed();
}

void TMeasuringView::ScaleChanged()
{
    if (line_)
        Changed();
}

void TMeasuringView::Changed()
{
    update();
    emit MeasurementChanged(MeasurementText());
}

QPointF TMeasuringView::ToPicture(QPointF widgetPoint) const
{
    const QRectF area = PictureArea();
    if (area.isEmpty())
        return {};
    // Clamped: a drag that leaves the picture measures to its edge.
    const QPointF inside(std::clamp(widgetPoint.x(), area.left(), area.right()),
        std::clamp(widgetPoint.y(), area.top(), area.bottom()));
    return { (inside.x() - area.left()) * PICTURE_WIDTH / area.width(),
        (inside.y() - area.top()) * PICTURE_HEIGHT / area.height() };
}

QPointF TMeasuringView::ToWidget(QPointF picturePoint) const
{
    const QRectF area = PictureArea();
    return { area.left() + picturePoint.x() * area.width() / PICTURE_WIDTH,
        area.top() + picturePoint.y() * area.height() / PICTURE_HEIGHT };
}

void TMeasuringView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        ClearMeasurement();
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || !PictureArea().contains(event->position())) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    dragging_ = true;
    const QPointF at = ToPicture(event->position());
    // A click without a drag leaves the last line as it was.
    pressedAt_ = at;
    event->accept();
}

void TMeasuringView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_ || !(event->buttons() & Qt::LeftButton))
        return;
    line_ = QLineF(pressedAt_, ToPicture(event->position()));
    Changed();
}

void TMeasuringView::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        const QPointF at = ToPicture(event->position());
        if (at != pressedAt_) {
            line_ = QLineF(pressedAt_, at);
            Changed();
        }
    }
}

void TMeasuringView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
        emit DoubleClicked();
    }
}

void TMeasuringView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && line_) {
        ClearMeasurement();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TMeasuringView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintMeasurement(painter);
}

void TMeasuringView::PaintMeasurement(QPainter& painter) const
{
    if (!line_)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QLineF line(ToWidget(line_->p1()), ToWidget(line_->p2()));
    // Dark under light, so the line shows on any picture.
    painter.setPen(QPen(QColor(0, 0, 0, 180), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(line);
    painter.setPen(QPen(QColor(255, 230, 0), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(line);
    for (const QPointF& end : { line.p1(), line.p2() })
        painter.drawEllipse(end, 3, 3);

    const QString text = LengthLabel();
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    QRectF box(0, 0, metrics.horizontalAdvance(text) + 8, metrics.height() + 4);
    // Beside the end of the line, kept inside the widget.
    box.moveTopLeft(line.p2() + QPointF(10, -box.height() - 4));
    const QRectF bounds(rect());
    box.moveLeft(std::clamp(
        box.left(), bounds.left(), std::max(bounds.left(), bounds.right() - box.width())));
    box.moveTop(std::clamp(
        box.top(), bounds.top(), std::max(bounds.top(), bounds.bottom() - box.height())));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 200));
    painter.drawRoundedRect(box, 3, 3);
    painter.setPen(QColor(255, 230, 0));
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}
