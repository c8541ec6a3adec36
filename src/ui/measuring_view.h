// SPDX-License-Identifier: GPL-3.0-or-later
// Measuring on the views. TMeasuringSession holds what is measured on the picture on show and is
// shared by the views that show it (the main view and the large view), so a measurement drawn in
// one is the same measurement in the other. It keeps each picture's measurements while the
// program runs: the window says which picture is on show (SetPicture).
//
// TMeasuringView is a widget on which the user measures: it hands the pointer and the keys to
// the session's TMeasurementEditor in the picture's pixels (the picture is 320 x 240 and lies in
// PictureArea()) and draws what it holds with DrawMeasurements, so the measurements stay on the
// same spot of the picture when the widget is resized, and a larger view places the points more
// finely.
//
// Esc and a right click take one step back: what is being drawn, else the selection, else every
// measurement of the picture. The arrows, Delete and Enter are the view's only while the editor
// wants them (a measurement selected, one being drawn): otherwise they stay the window's
// shortcuts, the microscope's arrows among them.
#pragma once

#include <QLineF>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "pictures/measurement.h"
#include "pictures/measurement_editor.h"
#include "pictures/measurement_results.h"

class TMeasuringSession : public QObject {
    Q_OBJECT

public:
    explicit TMeasuringSession(QObject* parent = nullptr);

    TMeasurementEditor& Editor() { return editor_; }
    const TMeasurementEditor& Editor() const { return editor_; }
    const std::vector<MEASUREMENT>& Measurements() const { return editor_.Measurements(); }

    // The scale of the picture on show, asked for whenever a value is written.
    void SetScaleSource(std::function<PICTURE_SCALE()> source);
    PICTURE_SCALE Scale() const;

    void SetTool(TMeasureTool tool);
    void SetCounterColour(int colour);

    // The picture on show changed: what was measured on the one before is kept under its key,
    // and what was measured on this one before comes back. name is the picture's, as the results
    // list it.
    void SetPicture(const QString& key, const QString& name);
    const QString& PictureKey() const { return key_; }
    // What was measured on the picture of key (the one on show included).
    std::vector<MEASUREMENT> MeasurementsOf(const QString& key) const;
    // The picture on show, its scale and its measurements, for the results table.
    PICTURE_MEASUREMENTS Results() const;

    // Removes every measurement of the picture on show.
    void Clear();
    // Esc: what is being drawn, else the selection, else every measurement. False when there was
    // nothing to take back.
    bool StepBack();

    // While calibrating, a line drawn is not kept: it is handed to CalibrationLine, and the line
    // tool is the one in use until calibrating ends.
    void SetCalibrating(bool calibrating);
    bool Calibrating() const { return calibrating_; }

    // A view changed the editor (changed: anything shown did); countBefore: how many measurements
    // there were before.
    void Edited(bool changed, std::size_t countBefore);
    // The scale may have changed (asked for each live frame): the values written follow when it
    // did; force: the language changed, so they follow anyway.
    void Refresh(bool force = false);

    // "Length: 2.80 ± 0.02 mm": the values of the measurement being drawn, else the selected
    // one, else the last one; empty while nothing is measured.
    QString StatusText() const;

signals:
    // Anything shown changed: the views paint again and the status text follows.
    void Changed();
    // The measurements themselves, or the picture or the scale they are read at, changed.
    void MeasurementsChanged();
    // Calibrating: the user drew this line, in the picture's pixels.
    void CalibrationLine(QLineF line);

private:
    TMeasurementEditor editor_;
    std::function<PICTURE_SCALE()> scale_;
    std::map<QString, std::vector<MEASUREMENT>> kept_;
    QString key_;
    QString name_;
    bool calibrating_ = false;
    TMeasureTool toolBeforeCalibrating_ = TMeasureTool::Line;
    std::uint64_t revisionSeen_ = 0;
    PICTURE_SCALE scaleSeen_;
};

class TMeasuringView : public QWidget {
    Q_OBJECT

public:
    // Measures into a session of its own until SetSession gives it a shared one.
    explicit TMeasuringView(QWidget* parent = nullptr);

    void SetSession(TMeasuringSession* session);
    TMeasuringSession* Session() const { return session_; }

    // Where the picture lies in the widget; the whole widget unless a subclass says otherwise.
    virtual QRectF PictureArea() const;
    // The scale of the picture on show (the session's).
    void SetScaleSource(std::function<PICTURE_SCALE()> source);

    bool HasMeasurements() const { return !session_->Measurements().empty(); }
    // The status text of the session; empty while nothing is measured.
    QString MeasurementText() const;
    void ClearMeasurement();
    // Esc, wherever it was typed: see TMeasuringSession::StepBack.
    bool Escape();
    // The scale may have changed: the values follow.
    void ScaleChanged();
    // The language changed.
    void LanguageChanged();

    // Picture pixels from the widget's and back.
    QPointF ToPicture(QPointF widgetPoint) const;
    QTransform PictureToWidget() const;

signals:
    // The text below the view has to change (empty: nothing measured).
    void MeasurementChanged(const QString& text);
    // A double click the editor did not take (one that ends no polyline or polygon).
    void DoubleClicked();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Draws the measurements; subclasses that paint a picture call it last.
    void PaintMeasurement(QPainter& painter) const;

private:
    // Whether the editor takes this key now, so the window's shortcut must not.
    bool EditorWantsKey(const QKeyEvent& key) const;
    // How far from a handle a press still takes it, in picture pixels.
    double HitRadius() const;

    TMeasuringSession* session_ = nullptr;
    QMetaObject::Connection changed_;
};
