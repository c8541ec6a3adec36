// SPDX-License-Identifier: GPL-3.0-or-later
// The measuring tools' icons, drawn rather than shipped: each the shape its tool draws, in the
// colour given (the palette's text colour, so they follow a dark theme), sharp at any scale.
#pragma once

#include <QColor>
#include <QIcon>

#include "pictures/measurement.h"

QIcon MeasureToolIcon(TMeasureTool tool, const QColor& colour);
