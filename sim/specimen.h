// SPDX-License-Identifier: GPL-3.0-or-later
// A procedural specimen under the virtual microscope: a stained tissue section of cells with
// membranes and nuclei, crossed by fibres, lit by a slightly uneven lamp. Deterministic for a
// given view, so tests can compare pictures.
#pragma once

#include <cstdint>

#include "link/protocol.h"
#include "pictures/jpeg_codec.h"

struct SPECIMEN_VIEW {
    double CentreX = 0; // millimetres on the slide
    double CentreY = 0;
    std::uint8_t ZoomCode = 0; // (mode << 4) | step
    std::uint32_t NoiseSeed = 0; // sensor noise; a new value per frame makes the picture live
};

// Millimetres across the picture at this zoom code, matched to the scale bar the host draws
// (its 185-pixel bar spans the ruler length of the zoom step). Modes other than 2 count as 0.
double FieldWidthMm(std::uint8_t zoomCode);

RGB_PICTURE RenderSpecimen(
    const SPECIMEN_VIEW& view, int width = PICTURE_WIDTH, int height = PICTURE_HEIGHT);
