// SPDX-License-Identifier: GPL-3.0-or-later
// Measuring on a picture, without widgets: the views hand it the pointer and the keys in the
// picture's pixels and draw what it holds (DrawMeasurements), so the main view and the large view
// at any size edit the same measurements the same way.
//
// Drawing, with the tool chosen:
// - line, circle from centre and radius, rectangle: press, drag, release (a click without a drag
//   leaves everything as it was);
// - polyline and polygon: a click for each point; a double click or Enter ends it;
// - angle (an arm's end, the vertex, the other arm's end) and circle from three points on its
//   edge: three clicks;
// - point counter: each click adds a point to the counter of the colour chosen.
// Shift while drawing or moving an end keeps a line (or a polyline's or polygon's segment) at 0,
// 45 or 90 degrees. Between the clicks the last point follows the pointer (Move without a
// button), so the views turn on mouse tracking.
//
// Editing: a press on a handle (a point; a rectangle's four corners) selects that handle and a
// drag moves it; a press on a measurement's outline selects the whole of it and a drag moves it;
// a press elsewhere clears the selection and starts a new measurement. The arrows move the
// selected handle (or the whole measurement) by one pixel; Delete or Backspace removes it (the
// selected point alone, of a counter). Esc or a right click clears what is being drawn, or else
// the selection. A new measurement is not selected: the arrows stay the microscope's until the
// user picks a measurement.
//
// Every point is kept inside the picture. Each call says whether anything shown changed;
// Revision() counts the changes to the measurements themselves, for the results table.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QPointF>
#include <QSizeF>
#include <Qt>

#include "pictures/measurement.h"

// Where a press or a hit landed: a measurement's index, and its handle (-1: the outline, that is
// the whole measurement). Measurement -1: nothing.
struct MEASURE_HIT {
    int Measurement = -1;
    int Handle = -1;
    bool operator==(const MEASURE_HIT&) const = default;
};

// The handles of a measurement, in the picture's pixels: its points, but a rectangle's four
// corners (its first point, then clockwise on the picture as first point's x, y and the second's).
std::vector<QPointF> MeasurementHandles(const MEASUREMENT& measurement);

// The measurement's handle or outline nearest to at, within hitRadius pixels; handles before
// outlines, later measurements (drawn on top) before earlier ones at the same distance.
MEASURE_HIT HitMeasurement(
    const std::vector<MEASUREMENT>& measurements, QPointF at, double hitRadius);

// to moved so that the segment from `from` lies at a multiple of 45 degrees: the nearest such
// direction, as far along it as to reaches.
QPointF ConstrainedTo45Degrees(QPointF from, QPointF to);

class TMeasurementEditor {
public:
    explicit TMeasurementEditor(QSizeF pictureSize = { 320, 240 });

    // The picture the points lie in, from (0, 0); points already outside it are left as they are.
    void SetPictureSize(QSizeF size);
    QSizeF PictureSize() const { return pictureSize_; }

    // Ends what is being drawn.
    void SetTool(TMeasureTool tool);
    TMeasureTool Tool() const { return tool_; }
    // For the point counter: 0 to CounterColourCount - 1; others are ignored.
    void SetCounterColour(int colour);
    int CounterColour() const { return counterColour_; }

    const std::vector<MEASUREMENT>& Measurements() const { return measurements_; }
    // A picture's own measurements shown again; the selection and any drawing end.
    void SetMeasurements(std::vector<MEASUREMENT> measurements);
    // Removes every measurement.
    bool Clear();
    // Counts every change to Measurements().
    std::uint64_t Revision() const { return revision_; }

    // The measurement being drawn, its last point following the pointer; none while nothing is.
    const std::optional<MEASUREMENT>& Drawing() const { return drawing_; }
    const MEASURE_HIT& Selection() const { return selection_; }

    // The pointer, in the picture's pixels. hitRadius: how far from a handle or an outline a press
    // still takes it, in the picture's pixels (a few screen pixels at the view's size).
    bool Press(QPointF at, Qt::KeyboardModifiers modifiers, double hitRadius);
    bool Move(QPointF at, Qt::KeyboardModifiers modifiers);
    bool Release(QPointF at, Qt::KeyboardModifiers modifiers);
    // Ends a polyline or polygon. False when nothing was being drawn that a double click ends,
    // so the view may use it otherwise (the large view's full screen).
    bool DoubleClick(QPointF at);
    bool RightClick();

    // The arrows, Delete, Backspace, Esc, Enter and Return. False when the key is not the
    // editor's now: an arrow with nothing selected stays the microscope's, an Esc with nothing
    // drawn or selected the window's.
    bool Key(int key, Qt::KeyboardModifiers modifiers);
    // Removes what is selected; false when nothing is.
    bool DeleteSelected();

private:
    enum class TDrag : std::uint8_t { None, Drawing, Handle, Whole };

    QPointF Inside(QPointF point) const;
    bool ClickTool() const;
    bool StartDrawing(QPointF at);
    bool AddClickPoint(QPointF at, Qt::KeyboardModifiers modifiers);
    bool FinishDrawing();
    bool CancelDrawing();
    void Commit(MEASUREMENT measurement);
    void MoveHandle(MEASUREMENT& measurement, int handle, QPointF to, bool constrain) const;
    bool MoveWhole(MEASUREMENT& measurement, QPointF by) const;
    QPointF FollowPointer(QPointF at, Qt::KeyboardModifiers modifiers) const;
    void Changed() { ++revision_; }

    QSizeF pictureSize_;
    TMeasureTool tool_ = TMeasureTool::Line;
    int counterColour_ = 0;
    std::vector<MEASUREMENT> measurements_;
    std::optional<MEASUREMENT> drawing_;
    MEASURE_HIT selection_;
    TDrag drag_ = TDrag::None;
    QPointF dragFrom_;
    MEASUREMENT beforeDrag_;
    std::uint64_t revision_ = 0;
};
