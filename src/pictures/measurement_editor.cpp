// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/measurement_editor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

double Distance(QPointF a, QPointF b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

// Projects at onto the line through a and b and clamps the fraction t to 0..1, so the nearest
// point stays on the segment. For example, with a (0, 0), b (10, 0) and at (15, 3), t is 1.5,
// clamped to 1, and the distance to (10, 0) is hypot(5, 3), about 5.83.
double DistanceToSegment(QPointF at, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    // A segment of zero length is a single point, and dividing by length2 would be a division by
    // zero.
    if (length2 == 0)
        return Distance(at, a);
    const double t = std::clamp(QPointF::dotProduct(at - a, ab) / length2, 0.0, 1.0);
    return Distance(at, a + t * ab);
}

// How far at is from what is drawn of the measurement; a counter has only its points.
double DistanceToOutline(const MEASUREMENT& measurement, QPointF at)
{
    // Infinity comes back for a counter or for fewer than two corners. It never passes a finite
    // hitRadius in HitMeasurement, so such a measurement is only taken through its handles.
    double nearest = std::numeric_limits<double>::infinity();
    // The distance to the circle's edge is the distance to the centre less the radius, taken
    // absolute, so points inside count too. With centre (0, 0) and radius 10, the point (0, 7) is
    // 3 away.
    if (const std::optional<CIRCLE> circle = MeasuredCircle(measurement))
        return std::abs(Distance(at, circle->Centre) - circle->Radius);
    // A rectangle keeps two opposite corners, and its four corners are needed to walk its four
    // edges.
    const std::vector<QPointF> corners = measurement.Tool == TMeasureTool::Rectangle
        ? MeasurementHandles(measurement)
        : measurement.Points;
    if (measurement.Tool == TMeasureTool::Counter || corners.size() < 2)
        return nearest;
    for (std::size_t i = 1; i < corners.size(); ++i)
        nearest = std::min(nearest, DistanceToSegment(at, corners[i - 1], corners[i]));
    // Only the closed shapes get the edge from the last corner back to the first; lines, polylines
    // and angles stay open.
    if (measurement.Tool == TMeasureTool::Rectangle || measurement.Tool == TMeasureTool::Polygon)
        nearest = std::min(nearest, DistanceToSegment(at, corners.back(), corners.front()));
    return nearest;
}

// These are the tools made of straight segments between consecutive points, the ones that Shift
// holds to 45 degrees.
bool SegmentTool(TMeasureTool tool)
{
    return tool == TMeasureTool::Line || tool == TMeasureTool::Polyline
        || tool == TMeasureTool::Polygon;
}

} // namespace

std::vector<QPointF> MeasurementHandles(const MEASUREMENT& measurement)
{
    // Every other tool, and a rectangle without exactly two points, uses its points as handles, so
    // a handle index is a point index; MoveHandle relies on that.
    if (measurement.Tool != TMeasureTool::Rectangle || measurement.Points.size() != 2)
        return measurement.Points;
    const QPointF a = measurement.Points[0];
    const QPointF b = measurement.Points[1];
    // With a (0, 0) and b (4, 3) this gives (0, 0), (4, 0), (4, 3), (0, 3). MoveHandle maps
    // corners 1 and 3 back to the points by this order.
    return { a, QPointF(b.x(), a.y()), b, QPointF(a.x(), b.y()) };
}

MEASURE_HIT HitMeasurement(
    const std::vector<MEASUREMENT>& measurements, QPointF at, double hitRadius)
{
    MEASURE_HIT hit;
    // Starting at hitRadius means only handles within that radius are taken.
    double nearest = hitRadius;
    // From the top: at the same distance the measurement drawn last wins.
    for (int m = int(measurements.size()) - 1; m >= 0; --m) {
        const std::vector<QPointF> handles = MeasurementHandles(measurements[std::size_t(m)]);
        for (int h = 0; h < int(handles.size()); ++h) {
            const double distance = Distance(at, handles[std::size_t(h)]);
            // The first candidate may lie exactly at hitRadius; after it only strictly nearer ones
            // replace it. On a tie the later measurement, met first, keeps the hit, and within one
            // measurement the lower handle keeps it.
            if (distance < nearest || (hit.Measurement < 0 && distance <= nearest)) {
                nearest = distance;
                hit = { m, h };
            }
        }
    }
    // Any handle within reach beats an outline, even an outline that is nearer.
    if (hit.Measurement >= 0)
        return hit;
    for (int m = int(measurements.size()) - 1; m >= 0; --m) {
        const double distance = DistanceToOutline(measurements[std::size_t(m)], at);
        if (distance < nearest || (hit.Measurement < 0 && distance <= nearest)) {
            nearest = distance;
            // Handle -1 marks the whole measurement.
            hit = { m, -1 };
        }
    }
    return hit;
}

QPointF ConstrainedTo45Degrees(QPointF from, QPointF to)
{
    const QPointF along = to - from;
    if (along.isNull())
        return to;
    // The eight directions written out, so 0 and 90 degrees are exact.
    constexpr double Half = std::numbers::sqrt2 / 2;
    static const std::array<QPointF, 8> directions
        = { QPointF(1, 0), QPointF(Half, Half), QPointF(0, 1), QPointF(-Half, Half), QPointF(-1, 0),
              QPointF(-Half, -Half), QPointF(0, -1), QPointF(Half, -Half) };
    // atan2 measures with y downward in the picture's pixels, so positive angles turn clockwise on
    // screen.
    const double angle = std::atan2(along.y(), along.x());
    // The angle divided by 45 degrees and rounded gives -4 to 4, and adding 8 then taking modulo 8
    // gives an index from 0 to 7. For example, along (3, -3) gives -1, which becomes index 7, the
    // direction (Half, -Half).
    const int step = int(std::lround(angle / (std::numbers::pi / 4)) + 8) % 8;
    const QPointF direction = directions[std::size_t(step)];
    // The dot product projects to onto the chosen direction, giving the point on it nearest to
    // `to`. For example, along (10, 2) snaps to direction (1, 0) and gives from + (10, 0).
    return from + QPointF::dotProduct(along, direction) * direction;
}

TMeasurementEditor::TMeasurementEditor(QSizeF pictureSize)
    : pictureSize_(pictureSize)
{
}

void TMeasurementEditor::SetPictureSize(QSizeF size)
{
    pictureSize_ = size;
}

QPointF TMeasurementEditor::Inside(QPointF point) const
{
    // The bounds include width and height themselves. std::max keeps clamp's lower bound from
    // passing its upper one when a size is negative.
    return { std::clamp(point.x(), 0.0, std::max(0.0, pictureSize_.width())),
        std::clamp(point.y(), 0.0, std::max(0.0, pictureSize_.height())) };
}

void TMeasurementEditor::SetTool(TMeasureTool tool)
{
    // ClickTool reads tool_ while a drawing keeps its own Tool, so changing tool_ mid-drawing
    // would change how Press treats the drawing.
    CancelDrawing();
    tool_ = tool;
}

void TMeasurementEditor::SetCounterColour(int colour)
{
    // Out-of-range numbers leave the colour unchanged.
    if (colour >= 0 && colour < CounterColourCount)
        counterColour_ = colour;
}

void TMeasurementEditor::SetMeasurements(std::vector<MEASUREMENT> measurements)
{
    // Selection and drag hold indices into the old list, so they are cleared before the list is
    // replaced.
    CancelDrawing();
    drag_ = TDrag::None;
    selection_ = {};
    measurements_ = std::move(measurements);
    Changed();
}

bool TMeasurementEditor::Clear()
{
    // A drawing alone also counts as something shown, although its removal does not bump the
    // revision.
    const bool had = !measurements_.empty() || drawing_;
    CancelDrawing();
    drag_ = TDrag::None;
    selection_ = {};
    // Revision moves only when measurements were actually removed.
    if (!measurements_.empty()) {
        measurements_.clear();
        Changed();
    }
    return had;
}

bool TMeasurementEditor::ClickTool() const
{
    // These tools take a click for each point; the rest are drawn by press, drag and release.
    return tool_ == TMeasureTool::Polyline || tool_ == TMeasureTool::Polygon
        || tool_ == TMeasureTool::Angle || tool_ == TMeasureTool::CircleThreePoints;
}

QPointF TMeasurementEditor::FollowPointer(QPointF at, Qt::KeyboardModifiers modifiers) const
{
    // The pointer passes through unchanged unless Shift is held on a segment tool with a fixed
    // point before the following one.
    if (!drawing_ || !(modifiers & Qt::ShiftModifier) || !SegmentTool(drawing_->Tool)
        || drawing_->Points.size() < 2)
        return at;
    // This is the last point placed, the one before the point that follows the pointer.
    const QPointF from = drawing_->Points[drawing_->Points.size() - 2];
    const QPointF to = ConstrainedTo45Degrees(from, at);
    // Kept at its angle: shortened along it rather than pushed off it by the picture's edge.
    const QPointF inside = Inside(to);
    if (inside == to)
        return to;
    // kept is the fraction of along that stays inside. For each axis it is the fraction at which
    // that axis reaches an edge. In a 100 by 100 picture, from (90, 50) with along (20, 20) gives
    // x 0.5 and y 2.5, so kept is 0.5 and the point is (100, 60), still at 45 degrees.
    double kept = 1;
    const QPointF along = to - from;
    for (const auto& [delta, position, limit] :
        { std::tuple(along.x(), from.x(), pictureSize_.width()),
            std::tuple(along.y(), from.y(), pictureSize_.height()) }) {
        if (delta > 0)
            kept = std::min(kept, (limit - position) / delta);
        else if (delta < 0)
            kept = std::min(kept, -position / delta);
    }
    // kept falls below zero when from itself lies outside, as after SetPictureSize shrinks the
    // picture. It is held at zero, and Inside then brings the point in.
    return Inside(from + std::max(0.0, kept) * along);
}

bool TMeasurementEditor::StartDrawing(QPointF at)
{
    // Both points start at the press. The first stays fixed and the second follows the pointer.
    drawing_ = MEASUREMENT { tool_, { at, at }, 0 };
    // Click tools stay at TDrag::None between clicks, so Release leaves them alone.
    drag_ = ClickTool() ? TDrag::None : TDrag::Drawing;
    return true;
}

bool TMeasurementEditor::AddClickPoint(QPointF at, Qt::KeyboardModifiers modifiers)
{
    drawing_->Points.back() = FollowPointer(at, modifiers);
    // Once the drawing holds as many points as MostPoints gives for its tool, it is committed.
    // Otherwise a copy of the new point is appended to follow the pointer.
    if (int(drawing_->Points.size()) == MostPoints(drawing_->Tool)) {
        Commit(*drawing_);
        drawing_.reset();
        return true;
    }
    drawing_->Points.push_back(drawing_->Points.back());
    return true;
}

bool TMeasurementEditor::FinishDrawing()
{
    if (!drawing_)
        return false;
    MEASUREMENT finished = *drawing_;
    drawing_.reset();
    drag_ = TDrag::None;
    // The point that followed the pointer is not one the user placed.
    finished.Points.pop_back();
    // Consecutive equal points, such as repeated clicks on one spot leave, collapse into one.
    finished.Points.erase(
        std::unique(finished.Points.begin(), finished.Points.end()), finished.Points.end());
    // A polygon closed by clicking its first point again would repeat it, and the closing edge is
    // drawn anyway.
    if (finished.Tool == TMeasureTool::Polygon && finished.Points.size() > 1
        && finished.Points.back() == finished.Points.front())
        finished.Points.pop_back();
    // An incomplete shape is dropped without a revision, yet true is still returned because the
    // drawing has ended.
    if (Complete(finished))
        Commit(std::move(finished));
    return true;
}

bool TMeasurementEditor::CancelDrawing()
{
    if (!drawing_)
        return false;
    drawing_.reset();
    drag_ = TDrag::None;
    return true;
}

void TMeasurementEditor::Commit(MEASUREMENT measurement)
{
    measurements_.push_back(std::move(measurement));
    // The new measurement is left unselected.
    selection_ = {};
    Changed();
}

bool TMeasurementEditor::Press(QPointF at, Qt::KeyboardModifiers modifiers, double hitRadius)
{
    // Every point taken in is clamped first, so no stored point leaves the picture.
    at = Inside(at);
    if (drawing_) {
        if (ClickTool())
            return AddClickPoint(at, modifiers);
        // A press while a drag tool is already drawing is ignored.
        return false;
    }
    const MEASURE_HIT hit = HitMeasurement(measurements_, at, hitRadius);
    // A counter's click beside its points adds one; on a point, it picks it.
    if (hit.Measurement >= 0 && (tool_ != TMeasureTool::Counter || hit.Handle >= 0)) {
        selection_ = hit;
        drag_ = hit.Handle >= 0 ? TDrag::Handle : TDrag::Whole;
        dragFrom_ = at;
        // A whole-measurement drag is replayed from this copy on every Move.
        beforeDrag_ = measurements_[std::size_t(hit.Measurement)];
        return true;
    }
    selection_ = {};
    if (tool_ == TMeasureTool::Counter) {
        // Each colour has one counter measurement collecting all its clicks; a new one is created
        // only when none of that colour exists.
        const auto counter = std::find_if(
            measurements_.begin(), measurements_.end(), [this](const MEASUREMENT& m) {
                return m.Tool == TMeasureTool::Counter && m.Colour == counterColour_;
            });
        if (counter == measurements_.end())
            measurements_.push_back({ TMeasureTool::Counter, { at }, counterColour_ });
        else
            counter->Points.push_back(at);
        Changed();
        return true;
    }
    return StartDrawing(at);
}

bool TMeasurementEditor::Move(QPointF at, Qt::KeyboardModifiers modifiers)
{
    at = Inside(at);
    if (drawing_) {
        const QPointF followed = FollowPointer(at, modifiers);
        // Returning false when the following point stays put tells the view no repaint is needed.
        if (drawing_->Points.back() == followed)
            return false;
        drawing_->Points.back() = followed;
        return true;
    }
    if (selection_.Measurement < 0)
        return false;
    MEASUREMENT& measurement = measurements_[std::size_t(selection_.Measurement)];
    // The copy is compared after the move, so the revision counts only real changes.
    const MEASUREMENT before = measurement;
    if (drag_ == TDrag::Handle) {
        // A handle is set to the pointer's absolute position, so it needs no starting copy.
        MoveHandle(measurement, selection_.Handle, at, modifiers & Qt::ShiftModifier);
    } else if (drag_ == TDrag::Whole) {
        // From where the drag began, so the picture's edge does not wear the shape away.
        measurement = beforeDrag_;
        MoveWhole(measurement, at - dragFrom_);
    }
    if (measurement == before)
        return false;
    Changed();
    return true;
}

bool TMeasurementEditor::Release(QPointF at, Qt::KeyboardModifiers modifiers)
{
    if (drag_ == TDrag::Drawing && drawing_) {
        // The last point is fixed where the button came up.
        drawing_->Points.back() = FollowPointer(Inside(at), modifiers);
        MEASUREMENT drawn = *drawing_;
        drawing_.reset();
        drag_ = TDrag::None;
        // A click without a drag leaves everything as it was.
        if (drawn.Points[0] != drawn.Points[1])
            Commit(std::move(drawn));
        return true;
    }
    if (drag_ == TDrag::Handle || drag_ == TDrag::Whole) {
        // The release position is applied as a final move before the drag ends; the selection
        // stays.
        const bool moved = Move(at, modifiers);
        drag_ = TDrag::None;
        return moved;
    }
    return false;
}

bool TMeasurementEditor::DoubleClick(QPointF at)
{
    // Only a click tool that is mid-drawing takes a double click, which leaves the view free to
    // use it otherwise.
    if (!drawing_ || !ClickTool())
        return false;
    if (drawing_->Tool == TMeasureTool::Polyline || drawing_->Tool == TMeasureTool::Polygon)
        return FinishDrawing();
    // Two quick clicks on the angle or the circle: the second is a point like the first.
    return AddClickPoint(Inside(at), {});
}

bool TMeasurementEditor::RightClick()
{
    // A right click does exactly what Esc does.
    return Key(Qt::Key_Escape, {});
}

void TMeasurementEditor::MoveHandle(
    MEASUREMENT& measurement, int handle, QPointF to, bool constrain) const
{
    std::vector<QPointF>& points = measurement.Points;
    if (measurement.Tool == TMeasureTool::Rectangle && points.size() == 2) {
        // Corners 0 and 2 are the points; 1 and 3 take an x from one and a y from the other.
        QPointF& forX = handle == 0 || handle == 3 ? points[0] : points[1];
        QPointF& forY = handle == 0 || handle == 1 ? points[0] : points[1];
        forX.setX(to.x());
        forY.setY(to.y());
        return;
    }
    // For the other tools, an index outside the points leaves the measurement as it is.
    if (handle < 0 || handle >= int(points.size()))
        return;
    if (constrain && SegmentTool(measurement.Tool) && points.size() > 1) {
        // The anchor is the point before this one, or the second point for the first, so either
        // end of a line turns about the other.
        const QPointF anchor = points[std::size_t(handle > 0 ? handle - 1 : 1)];
        const QPointF constrained = ConstrainedTo45Degrees(anchor, to);
        // The 45-degree position is used only when it lies inside; otherwise the unconstrained
        // position is kept.
        if (Inside(constrained) == constrained)
            to = constrained;
    }
    points[std::size_t(handle)] = to;
}

bool TMeasurementEditor::MoveWhole(MEASUREMENT& measurement, QPointF by) const
{
    if (measurement.Points.empty())
        return false;
    double left = measurement.Points[0].x(), right = left;
    double top = measurement.Points[0].y(), bottom = top;
    for (const QPointF& p : measurement.Points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    // As far as keeps every point inside; a shape wider than the picture does not move that way.
    const double dx
        = std::clamp(by.x(), std::min(0.0, -left), std::max(0.0, pictureSize_.width() - right));
    const double dy
        = std::clamp(by.y(), std::min(0.0, -top), std::max(0.0, pictureSize_.height() - bottom));
    // Callers compare the measurement themselves, so this result only says whether it moved.
    if (dx == 0 && dy == 0)
        return false;
    for (QPointF& p : measurement.Points)
        p += QPointF(dx, dy);
    return true;
}

bool TMeasurementEditor::DeleteSelected()
{
    if (selection_.Measurement < 0 || selection_.Measurement >= int(measurements_.size()))
        return false;
    drag_ = TDrag::None;
    auto measurement = measurements_.begin() + selection_.Measurement;
    // A counter with a selected point and others left loses only that point. Its last point takes
    // the whole counter, so no empty counter remains.
    if (measurement->Tool == TMeasureTool::Counter && selection_.Handle >= 0
        && measurement->Points.size() > 1)
        measurement->Points.erase(measurement->Points.begin() + selection_.Handle);
    else
        measurements_.erase(measurement);
    selection_ = {};
    Changed();
    return true;
}

bool TMeasurementEditor::Key(int key, Qt::KeyboardModifiers)
{
    switch (key) {
    case Qt::Key_Escape:
        if (CancelDrawing())
            return true;
        if (selection_.Measurement >= 0) {
            selection_ = {};
            drag_ = TDrag::None;
            return true;
        }
        return false;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        if (drawing_
            && (drawing_->Tool == TMeasureTool::Polyline
                || drawing_->Tool == TMeasureTool::Polygon))
            return FinishDrawing();
        return false;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // Nothing is deleted while something is being drawn.
        return !drawing_ && DeleteSelected();
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        break;
    default:
        return false;
    }
    // Arrows act only on a selection and never while drawing.
    if (drawing_ || selection_.Measurement < 0)
        return false;
    const QPointF by = key == Qt::Key_Left ? QPointF(-1, 0)
        : key == Qt::Key_Right             ? QPointF(1, 0)
        : key == Qt::Key_Up                ? QPointF(0, -1)
                                           : QPointF(0, 1);
    MEASUREMENT& measurement = measurements_[std::size_t(selection_.Measurement)];
    const MEASUREMENT before = measurement;
    if (selection_.Handle >= 0) {
        // The handle is looked up through MeasurementHandles, so a rectangle's corners 1 and 3
        // move as well. Inside keeps a nudged handle in the picture.
        const std::vector<QPointF> handles = MeasurementHandles(measurement);
        if (selection_.Handle < int(handles.size()))
            MoveHandle(measurement, selection_.Handle,
                Inside(handles[std::size_t(selection_.Handle)] + by), false);
    } else {
        MoveWhole(measurement, by);
    }
    if (!(measurement == before))
        Changed();
    // Taken even at the picture's edge: the arrow is the measurement's while one is selected.
    return true;
}
