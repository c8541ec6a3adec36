// SPDX-License-Identifier: GPL-3.0-or-later
// Editing measurements as the views drive it, in the picture's pixels: drawing each kind,
// selecting and moving handles and whole shapes, deleting, Shift's 0/45/90 degrees, the arrows'
// one-pixel nudge (and leaving the arrows to the microscope), Esc and the right click.
#include <gtest/gtest.h>

#include "pictures/measurement_editor.h"

namespace {

constexpr double Reach = 4; // the hit radius the tests' views ask for
constexpr Qt::KeyboardModifiers None = Qt::NoModifier;

// A pointer event, as a view hands it on.
struct EVENT {
    enum { Press, Move, Release, DoubleClick } Kind;
    QPointF At;
};
using E = EVENT;

void Play(TMeasurementEditor& editor, const std::vector<EVENT>& events,
    Qt::KeyboardModifiers modifiers = None)
{
    for (const EVENT& event : events) {
        switch (event.Kind) {
        case EVENT::Press:
            editor.Press(event.At, modifiers, Reach);
            break;
        case EVENT::Move:
            editor.Move(event.At, modifiers);
            break;
        case EVENT::Release:
            editor.Release(event.At, modifiers);
            break;
        case EVENT::DoubleClick:
            editor.DoubleClick(event.At);
            break;
        }
    }
}

// A click as Qt delivers it.
std::vector<EVENT> Click(QPointF at)
{
    return { { E::Press, at }, { E::Release, at } };
}

std::vector<EVENT> Drag(QPointF from, QPointF to)
{
    return { { E::Press, from }, { E::Move, (from + to) / 2 }, { E::Move, to },
        { E::Release, to } };
}

std::vector<EVENT> Joined(std::initializer_list<std::vector<EVENT>> parts)
{
    std::vector<EVENT> all;
    for (const std::vector<EVENT>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(MeasurementEditorTest, EachToolIsDrawnByItsClicksOrDrag)
{
    const struct {
        const char* Name;
        TMeasureTool Tool;
        std::vector<EVENT> Events;
        std::vector<QPointF> Points;
    } cases[] = {
        { "line", TMeasureTool::Line, Drag({ 10, 10 }, { 100, 40 }), { { 10, 10 }, { 100, 40 } } },
        { "circle from centre and radius", TMeasureTool::CircleCentreRadius,
            Drag({ 160, 120 }, { 200, 120 }), { { 160, 120 }, { 200, 120 } } },
        { "rectangle", TMeasureTool::Rectangle, Drag({ 10, 10 }, { 60, 30 }),
            { { 10, 10 }, { 60, 30 } } },
        { "angle: three clicks", TMeasureTool::Angle,
            Joined({ Click({ 100, 10 }), { { E::Move, { 50, 50 } } }, Click({ 10, 10 }),
                Click({ 10, 100 }) }),
            { { 100, 10 }, { 10, 10 }, { 10, 100 } } },
        { "circle through three clicks", TMeasureTool::CircleThreePoints,
            Joined({ Click({ 100, 50 }), Click({ 50, 100 }), Click({ 150, 100 }) }),
            { { 100, 50 }, { 50, 100 }, { 150, 100 } } },
        // A double click's first press places the last point; the double click ends it.
        { "polyline ended by a double click", TMeasureTool::Polyline,
            Joined({ Click({ 10, 10 }), Click({ 50, 10 }), Click({ 50, 60 }),
                { { E::DoubleClick, { 50, 60 } }, { E::Release, { 50, 60 } } } }),
            { { 10, 10 }, { 50, 10 }, { 50, 60 } } },
        { "polygon ended by a double click", TMeasureTool::Polygon,
            Joined({ Click({ 10, 10 }), Click({ 90, 10 }), Click({ 50, 70 }),
                { { E::DoubleClick, { 50, 70 } } } }),
            { { 10, 10 }, { 90, 10 }, { 50, 70 } } },
        // Points beyond the picture's edge land on it.
        { "a drag out of the picture", TMeasureTool::Line, Drag({ 300, 200 }, { 400, -20 }),
            { { 300, 200 }, { 320, 0 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMeasurementEditor editor;
        editor.SetTool(c.Tool);
        Play(editor, c.Events);
        EXPECT_FALSE(editor.Drawing());
        ASSERT_EQ(editor.Measurements().size(), 1u);
        EXPECT_EQ(editor.Measurements()[0].Tool, c.Tool);
        EXPECT_EQ(editor.Measurements()[0].Points, c.Points);
        // A new measurement is not selected: the arrows stay the microscope's.
        EXPECT_EQ(editor.Selection().Measurement, -1);
        EXPECT_FALSE(editor.Key(Qt::Key_Left, None));
    }
}

TEST(MeasurementEditorTest, WhatIsBeingDrawnFollowsThePointerAndEndsOrGoesAway)
{
    TMeasurementEditor editor;
    editor.SetTool(TMeasureTool::Polyline);
    Play(editor, Joined({ Click({ 10, 10 }), Click({ 50, 10 }), { { E::Move, { 70, 30 } } } }));
    ASSERT_TRUE(editor.Drawing());
    EXPECT_EQ(
        editor.Drawing()->Points, (std::vector<QPointF> { { 10, 10 }, { 50, 10 }, { 70, 30 } }));
    // Enter ends it without the point that followed the pointer.
    EXPECT_TRUE(editor.Key(Qt::Key_Return, None));
    ASSERT_EQ(editor.Measurements().size(), 1u);
    EXPECT_EQ(editor.Measurements()[0].Points, (std::vector<QPointF> { { 10, 10 }, { 50, 10 } }));

    // Esc clears what is being drawn, and nothing else.
    Play(editor, Joined({ Click({ 100, 100 }), Click({ 150, 100 }) }));
    EXPECT_TRUE(editor.Key(Qt::Key_Escape, None));
    EXPECT_FALSE(editor.Drawing());
    EXPECT_EQ(editor.Measurements().size(), 1u);
    // So does a right click; a polygon of too few points is no polygon.
    editor.SetTool(TMeasureTool::Polygon);
    Play(editor, Click({ 100, 100 }));
    EXPECT_TRUE(editor.RightClick());
    Play(editor, Joined({ Click({ 100, 100 }), Click({ 150, 100 }) }));
    EXPECT_TRUE(editor.DoubleClick({ 150, 100 }));
    EXPECT_EQ(editor.Measurements().size(), 1u);
    // With nothing drawn or selected, Esc and a double click are the window's.
    EXPECT_FALSE(editor.Key(Qt::Key_Escape, None));
    EXPECT_FALSE(editor.RightClick());
    EXPECT_FALSE(editor.DoubleClick({ 5, 5 }));

    // A click without a drag draws no line, as before.
    editor.SetTool(TMeasureTool::Line);
    Play(editor, Click({ 200, 200 }));
    EXPECT_EQ(editor.Measurements().size(), 1u);
}

TEST(MeasurementEditorTest, ShiftKeepsALineAtZeroFortyFiveOrNinetyDegrees)
{
    const struct {
        QPointF To;
        QPointF Constrained;
    } cases[] = {
        { { 200, 107 }, { 200, 100 } }, // nearly level: level, as long as it reaches
        { { 103, 20 }, { 100, 20 } }, // nearly upright
        { { 150, 153 }, { 151.5, 151.5 } }, // nearly diagonal: along the diagonal
        { { 60, 140 }, { 60, 140 } }, // exactly diagonal already
        { { 0, 96 }, { 0, 100 } }, // to the left
        // Beyond the picture at 45 degrees: shortened along it, not pushed off it.
        { { 400, 400 }, { 240, 240 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.To.x() << ", " << c.To.y());
        TMeasurementEditor editor;
        Play(editor, Drag({ 100, 100 }, c.To), Qt::ShiftModifier);
        ASSERT_EQ(editor.Measurements().size(), 1u);
        const QPointF end = editor.Measurements()[0].Points[1];
        EXPECT_NEAR(end.x(), c.Constrained.x(), 1e-9);
        EXPECT_NEAR(end.y(), c.Constrained.y(), 1e-9);
    }
    // Moving an end with Shift keeps it level with the other end too.
    TMeasurementEditor editor;
    Play(editor, Drag({ 100, 100 }, { 200, 150 }));
    Play(editor, Drag({ 200, 150 }, { 230, 104 }), Qt::ShiftModifier);
    EXPECT_EQ(editor.Measurements()[0].Points[1], QPointF(230, 100));
    // And a polyline's segment from its last point.
    editor.SetTool(TMeasureTool::Polyline);
    Play(editor, Joined({ Click({ 10, 200 }), Click({ 60, 230 }) }));
    editor.Move({ 110, 235 }, Qt::ShiftModifier);
    EXPECT_EQ(editor.Drawing()->Points.back(), QPointF(110, 230));
}

TEST(MeasurementEditorTest, HandlesAndOutlinesAreHitNearestAndFromTheTop)
{
    const std::vector<MEASUREMENT> measurements = {
        { TMeasureTool::Line, { { 10, 10 }, { 110, 10 } } },
        { TMeasureTool::Rectangle, { { 50, 50 }, { 150, 100 } } },
        { TMeasureTool::CircleCentreRadius, { { 200, 150 }, { 230, 150 } } },
        { TMeasureTool::Line, { { 10, 12 }, { 110, 12 } } }, // drawn over the first
        { TMeasureTool::Counter, { { 300, 10 }, { 300, 30 } }, 1 },
    };
    const struct {
        const char* Name;
        QPointF At;
        MEASURE_HIT Hit;
    } cases[] = {
        { "an end of the line on top", { 111, 11 }, { 3, 1 } },
        { "the nearer of two ends", { 110, 9.5 }, { 0, 1 } },
        { "a rectangle's corner made of two points", { 151, 49 }, { 1, 1 } },
        { "a rectangle's edge", { 100, 101 }, { 1, -1 } },
        { "the circle's edge", { 200, 121 }, { 2, -1 } },
        { "the circle's centre", { 201, 151 }, { 2, 0 } },
        { "inside the circle is no hit", { 190, 150 }, { -1, -1 } },
        { "a counter's point", { 302, 29 }, { 4, 1 } },
        { "between a counter's points is no hit", { 300, 20 }, { -1, -1 } },
        { "nowhere", { 250, 230 }, { -1, -1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(HitMeasurement(measurements, c.At, Reach), c.Hit);
    }
}

TEST(MeasurementEditorTest, HandlesAndWholeShapesMoveAndStayInThePicture)
{
    TMeasurementEditor editor;
    editor.SetMeasurements({
        { TMeasureTool::Rectangle, { { 50, 50 }, { 150, 100 } } },
        { TMeasureTool::Angle, { { 250, 20 }, { 200, 20 }, { 200, 70 } } },
    });
    const std::uint64_t revision = editor.Revision();
    // The rectangle's top-right corner: x of its second point, y of its first.
    Play(editor, Drag({ 150, 50 }, { 170, 40 }));
    EXPECT_EQ(editor.Selection(), (MEASURE_HIT { 0, 1 }));
    EXPECT_EQ(editor.Measurements()[0].Points, (std::vector<QPointF> { { 50, 40 }, { 170, 100 } }));
    EXPECT_GT(editor.Revision(), revision);
    // The angle's arm, grabbed on its outline, moves the whole angle; the picture's edge stops
    // it where its furthest point reaches the edge.
    Play(editor, Drag({ 225, 20 }, { 325, 0 }));
    EXPECT_EQ(editor.Selection(), (MEASURE_HIT { 1, -1 }));
    EXPECT_EQ(editor.Measurements()[1].Points,
        (std::vector<QPointF> { { 320, 0 }, { 270, 0 }, { 270, 50 } }));
    // Back again from where the drag began, nothing worn away by the edge.
    Play(editor, Drag({ 295, 0 }, { 245, 20 }));
    EXPECT_EQ(editor.Measurements()[1].Points,
        (std::vector<QPointF> { { 270, 20 }, { 220, 20 }, { 220, 70 } }));
}

TEST(MeasurementEditorTest, ArrowsNudgeTheSelectedHandleByOnePixelOnlyWhileOneIsSelected)
{
    TMeasurementEditor editor;
    editor.SetMeasurements({ { TMeasureTool::Line, { { 10, 10 }, { 100, 10 } } } });
    // Nothing selected: the arrows are the microscope's.
    for (const int key : { Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down })
        EXPECT_FALSE(editor.Key(key, None));

    Play(editor, Click({ 100, 10 }));
    ASSERT_EQ(editor.Selection(), (MEASURE_HIT { 0, 1 }));
    const struct {
        int Key;
        QPointF End;
    } nudges[] = {
        { Qt::Key_Right, { 101, 10 } },
        { Qt::Key_Down, { 101, 11 } },
        { Qt::Key_Left, { 100, 11 } },
        { Qt::Key_Up, { 100, 10 } },
        { Qt::Key_Up, { 100, 9 } },
    };
    for (const auto& nudge : nudges) {
        EXPECT_TRUE(editor.Key(nudge.Key, None));
        EXPECT_EQ(editor.Measurements()[0].Points[1], nudge.End);
        EXPECT_EQ(editor.Measurements()[0].Points[0], QPointF(10, 10));
    }
    // At the picture's edge the arrow is still the measurement's, and the point stays inside.
    Play(editor, Drag({ 10, 10 }, { 0, 0 }));
    EXPECT_TRUE(editor.Key(Qt::Key_Left, None));
    EXPECT_EQ(editor.Measurements()[0].Points[0], QPointF(0, 0));

    // A whole shape selected moves as one.
    Play(editor, Click({ 50, 5 }));
    ASSERT_EQ(editor.Selection(), (MEASURE_HIT { 0, -1 }));
    EXPECT_TRUE(editor.Key(Qt::Key_Down, None));
    EXPECT_EQ(editor.Measurements()[0].Points, (std::vector<QPointF> { { 0, 1 }, { 100, 10 } }));

    // Esc clears the selection; the arrows go back to the microscope.
    EXPECT_TRUE(editor.Key(Qt::Key_Escape, None));
    EXPECT_FALSE(editor.Key(Qt::Key_Down, None));
    // So does a press beside every measurement.
    Play(editor, Click({ 50, 5 }));
    Play(editor, Click({ 200, 200 }));
    EXPECT_FALSE(editor.Key(Qt::Key_Down, None));
}

TEST(MeasurementEditorTest, DeleteRemovesTheSelectedMeasurementOrCounterPoint)
{
    TMeasurementEditor editor;
    editor.SetTool(TMeasureTool::Counter);
    Play(editor, Joined({ Click({ 10, 10 }), Click({ 20, 10 }) }));
    editor.SetCounterColour(2);
    Play(editor, Click({ 30, 10 }));
    editor.SetCounterColour(7); // no such colour: the last one stays
    Play(editor, Click({ 40, 10 }));
    ASSERT_EQ(editor.Measurements().size(), 2u);
    EXPECT_EQ(editor.Measurements()[0].Points.size(), 2u);
    EXPECT_EQ(editor.Measurements()[1].Colour, 2);
    EXPECT_EQ(editor.Measurements()[1].Points.size(), 2u);

    EXPECT_FALSE(editor.Key(Qt::Key_Delete, None));
    // A counter's point picked: it alone goes, then the last point takes its counter with it.
    Play(editor, Click({ 20, 10 }));
    EXPECT_TRUE(editor.Key(Qt::Key_Delete, None));
    EXPECT_EQ(editor.Measurements()[0].Points, (std::vector<QPointF> { { 10, 10 } }));
    Play(editor, Click({ 10, 10 }));
    EXPECT_TRUE(editor.Key(Qt::Key_Backspace, None));
    ASSERT_EQ(editor.Measurements().size(), 1u);
    EXPECT_EQ(editor.Measurements()[0].Colour, 2);
    EXPECT_EQ(editor.Selection().Measurement, -1);

    editor.SetTool(TMeasureTool::Line);
    Play(editor, Drag({ 100, 100 }, { 200, 100 }));
    Play(editor, Click({ 150, 101 }));
    EXPECT_TRUE(editor.DeleteSelected());
    EXPECT_EQ(editor.Measurements().size(), 1u);
    EXPECT_TRUE(editor.Clear());
    EXPECT_TRUE(editor.Measurements().empty());
    EXPECT_FALSE(editor.Clear());
}

} // namespace
