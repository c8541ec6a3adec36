// SPDX-License-Identifier: GPL-3.0-or-later
// A reference picture compared with the live view: read from a saved file with the scale the file
// records, laid out over the view so that a millimetre spans as many pixels in both, and drawn
// with the live picture as a ghost, a difference or the two side by side.
#pragma once

#include <cstdint>

#include <QImage>
#include <QSize>
#include <QString>

#include "pictures/picture_scale.h"

// A picture and the size of its pixels; the scale is unknown when the file records none.
struct REFERENCE_PICTURE {
    QImage Picture;
    PICTURE_SCALE Scale; // of Picture's pixels
};

// The picture in a file the user picked, read as what its bytes are (JPEG, PNG, TIFF or a
// Windows bitmap) with the limits of any picture file the user picks, and the scale its metadata
// records: a JPEG's or TIFF's resolution (EXIF and TIFF tags, read by libexiv2; a TIFF without a
// unit takes ImageJ's "unit=" from its description), a PNG's physical pixel size; a bitmap's is
// unknown. A resolution of 72 or 96 dots per inch is what programs write when they know of none,
// so it counts as unknown. A large JPEG comes reduced, its scale with it. Throws
// std::runtime_error naming the file and why it cannot be used.
REFERENCE_PICTURE ReadReferenceFile(const QString& path);

// How the reference's scale compares with the live picture's.
enum class TReferenceFit : std::uint8_t {
    SameScale, // shown pixel for pixel
    Scaled, // resized by Factor so a millimetre spans as many pixels as on the live picture
    ReferenceScaleUnknown, // fitted into the view, not to scale
    LiveScaleUnknown,
    BothScalesUnknown,
};

struct REFERENCE_FIT {
    TReferenceFit Fit = TReferenceFit::BothScalesUnknown;
    // How many live pixels one reference pixel spans; 1 unless the scales are both known.
    double Factor = 1;
    bool ToScale() const { return Fit == TReferenceFit::SameScale || Fit == TReferenceFit::Scaled; }
};

// Scales within a thousandth of each other are the same: no resampling for rounding.
REFERENCE_FIT MatchReferenceScale(PICTURE_SCALE reference, PICTURE_SCALE live);

// The reference as it lies over a view of viewSize: resized by the fit's factor (or, not to
// scale, fitted into the view with its proportions kept) and centred, as the live picture's field
// is centred on the view. Format_ARGB32, transparent where the reference does not reach.
QImage LayOutReference(const QImage& reference, REFERENCE_FIT fit, QSize viewSize);

enum class TReferenceMode : std::uint8_t {
    Ghost, // the reference over the live picture at Opacity
    Difference, // each channel |live - reference|: black where they agree
    SideBySide, // the live picture left of the split, the reference right of it
};
inline constexpr int ReferenceModeCount = 3;

struct REFERENCE_VIEW {
    TReferenceMode Mode = TReferenceMode::Ghost;
    int OpacityPercent = 50; // Ghost; clamped to 0..100
    int SplitPercent = 50; // SideBySide: where the split lies across the width; clamped to 0..100
};

// The colour of the split's line in SideBySide.
inline constexpr QRgb ReferenceSplitColour = 0xFFFFFF00;

// live (any size) drawn with laidOut, the reference as LayOutReference gave it for live's size,
// as view asks. Where the reference does not reach, the live picture shows as it is. In
// SideBySide the column at the split is ReferenceSplitColour, unless the split is at the right
// edge. The result is live's size, Format_RGB32; live itself when laidOut is null.
QImage ComposeWithReference(const QImage& live, const QImage& laidOut, REFERENCE_VIEW view);
