// A widget on which the user measures a picture: dragging draws a line and shows its length
// beside it; Esc or a right click clears it. The picture is 320 x 240 and lies in PictureArea();
// the line is kept in the picture's pixels, so it stays on the same spot when the widget is
// resized.
#pragma once

#include <QLineF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "pictures/measuring.h"

class TMeasuringView : public QWidget {
    Q_OBJECT

public:
    explicit TMeasuringView(QWidget* parent = nullptr);

    // Where the picture lies in the widget; the whole widget unless a subclass says otherwise.
    virtual QRectF PictureArea() const;
    // The scale of the picture on show, asked for whenever the length is written.
    void SetScaleSource(std::function<PICTURE_SCALE()> source);

    // The line in picture pixels; none while nothing is measured.
    std::optional<QLineF> Measurement() const { return line_; }
    // "Length: 1.25 mm", "Length: scale unknown"; empty while nothing is measured.
    QString MeasurementText() const;
    void ClearMeasurement();
    // The scale may have changed: the text follows.
    void ScaleChanged();

signals:
    // The text below the view has to change (empty: nothing measured).
    void MeasurementChanged(const QString& text);
    void DoubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Draws the line and its length; subclasses that paint a picture call it last.
    void PaintMeasurement(QPainter& painter) const;

private:
    QPointF ToPicture(QPointF widgetPoint) const;
    QPointF ToWidget(QPointF picturePoint) const;
    // The length beside the line: "1.25 mm" or "scale unknown".
    QString LengthLabel() const;
    void Changed();

    std::function<PICTURE_SCALE()> scale_;
    std::optional<QLineF> line_;
    bool dragging_ = false;
    QPointF pressedAt_;
};
