// SPDX-License-Identifier: GPL-3.0-or-later
// Measurements drawn with their values: one function for the main view, the large view at any
// size and the pictures saved with their overlays drawn in. The shapes are mapped from the
// picture's pixels through a transform onto the target; lines, handles and labels keep their
// size in the target's pixels, so they stay thin and readable however large the picture is.
#pragma once

#include <optional>
#include <span>

#include <QColor>
#include <QRectF>
#include <QTransform>

#include "pictures/measurement.h"
#include "pictures/measurement_editor.h"

class QPainter;

// The point counter's colours, by its colour number.
QColor CounterColour(int colour);

struct MEASUREMENT_STYLE {
    // Handles are drawn on the selected measurement only.
    MEASURE_HIT Selection;
    // Target pixels.
    double LineWidth = 2;
    double LabelPixelSize = 12;
    // Where the labels must stay, in target pixels; empty: anywhere.
    QRectF LabelBounds;
};

// Where a label box that wants to be at wanted goes: inside bounds (when not empty) and clear of
// the boxes placed before it, slid up or down by whole lines as little as it can; where no place
// is clear, at wanted kept inside bounds.
QRectF PlaceLabel(QRectF wanted, std::span<const QRectF> placed, const QRectF& bounds);

// Paints measurements numbered from 1 in their order, each with MeasurementLabel at scale, and
// drawing (the one being drawn: its shape and values, no number) onto painter, mapping the
// picture's pixels through pictureToTarget. The painter's state is left as it was.
void DrawMeasurements(QPainter& painter, std::span<const MEASUREMENT> measurements,
    PICTURE_SCALE scale, const QTransform& pictureToTarget, const MEASUREMENT_STYLE& style = {},
    const std::optional<MEASUREMENT>& drawing = std::nullopt);
