// SPDX-License-Identifier: GPL-3.0-or-later
#include "specimen.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "pictures/zoom_tables.h"

namespace {

// The length in pixels of the scale bar the host draws; FieldWidthMm scales ruler lengths by
// PICTURE_WIDTH over this.
constexpr double RulerPixels = 185;

constexpr double CellSpacing = 0.16; // mm between cell centres
constexpr double FibreSpacing = 1.3; // mm between fibres

// Deterministic: the same cell coordinates and seed always give the same 32 bits. Negative
// coordinates wrap to large unsigned values, so they stay distinct from positive ones.
std::uint32_t Hash(std::int64_t x, std::int64_t y, std::uint32_t seed)
{
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull
        ^ static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^ seed * 0x165667B19E3779F9ull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<std::uint32_t>(h);
}

// Keeps the low 24 bits and divides by 2 to the 24, giving [0, 1); 0xFFFFFF maps just below 1.
double Unit(std::uint32_t h)
{
    return (h & 0xFFFFFF) / double(0x1000000);
}

// Smoothstep: 0 and 1 map to themselves with zero slope, so the noise shows no creases along grid
// lines; 0.5 stays 0.5.
double Smooth(double t)
{
    return t * t * (3 - 2 * t);
}

// Smooth noise in [0, 1) with features of about one unit.
double ValueNoise(double x, double y, std::uint32_t seed)
{
    // floor rather than truncation, so x = -0.3 falls in cell -1 with offset 0.7, not in cell 0.
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<std::int64_t>(fx), iy = static_cast<std::int64_t>(fy);
    const double tx = Smooth(x - fx), ty = Smooth(y - fy);
    const double a = Unit(Hash(ix, iy, seed)), b = Unit(Hash(ix + 1, iy, seed));
    const double c = Unit(Hash(ix, iy + 1, seed)), d = Unit(Hash(ix + 1, iy + 1, seed));
    // Bilinear blend of the four corner values, so the result stays within their range, [0, 1).
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

struct CELL_HIT {
    // Starts huge, so the first centre examined always becomes Nearest.
    double Nearest = 1e9; // distance to the nearest cell centre, mm
    double Second = 1e9; // to the second nearest
    std::uint32_t Id = 0;
};

// Cells as a jittered grid: the distance to the two nearest centres outlines each cell.
CELL_HIT FindCell(double x, double y)
{
    CELL_HIT hit;
    const auto gx = static_cast<std::int64_t>(std::floor(x / CellSpacing));
    const auto gy = static_cast<std::int64_t>(std::floor(y / CellSpacing));
    // Searches the 3 by 3 block of grid squares around the point's own square.
    for (std::int64_t j = gy - 1; j <= gy + 1; ++j)
        for (std::int64_t i = gx - 1; i <= gx + 1; ++i) {
            const std::uint32_t id = Hash(i, j, 17);
            // Each centre lies between 0.15 and 0.85 of a spacing inside its own square. The y
            // offset reads the id rotated by 8 bits, so x and y use different bits.
            const double cx = (i + 0.15 + 0.7 * Unit(id)) * CellSpacing;
            const double cy = (j + 0.15 + 0.7 * Unit(id >> 8 | id << 24)) * CellSpacing;
            const double d = std::hypot(x - cx, y - cy);
            if (d < hit.Nearest) {
                hit.Second = hit.Nearest;
                hit.Nearest = d;
                hit.Id = id;
            } else if (d < hit.Second) {
                hit.Second = d;
            }
        }
    return hit;
}

struct COLOUR {
    double R, G, B;
};

COLOUR Mix(COLOUR a, COLOUR b, double t)
{
    // Clamped, so callers may pass weights outside [0, 1].
    t = std::clamp(t, 0.0, 1.0);
    return { a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t };
}

// 1 inside an edge of the given half-width, fading to 0 over one pixel.
double Band(double distance, double halfWidth, double pixel)
{
    // With half-width 0.004 and pixel 0.004, distance 0 gives 1, distance 0.004 gives 0.5, and
    // distance 0.006 gives 0.
    return std::clamp((halfWidth + pixel * 0.5 - distance) / pixel, 0.0, 1.0);
}

COLOUR SlideAt(double x, double y, double pixel)
{
    // Background: pale eosin pink with a blotchy stain.
    const double stain = 0.6 * ValueNoise(x * 3, y * 3, 5) + 0.4 * ValueNoise(x * 11, y * 11, 6);
    COLOUR colour = Mix({ 236, 206, 220 }, { 214, 170, 200 }, stain);

    const CELL_HIT cell = FindCell(x, y);
    const double tint = Unit(cell.Id >> 4);
    colour = Mix(colour, Mix({ 222, 160, 196 }, { 200, 140, 190 }, tint), 0.7);

    // Cytoplasm granules, visible once zoomed in.
    const double grain = ValueNoise(x * 180, y * 180, 9);
    // The pixel size serves as the distance: the weight is full at 0.002 mm per pixel or less and
    // gone from 0.006, so granules appear only when zoomed in.
    colour = Mix(colour, { 170, 110, 160 }, 0.25 * grain * Band(pixel, 0.004, 0.004));

    // Membranes where two cells meet.
    const double membrane = Band(cell.Second - cell.Nearest, std::max(0.004, pixel * 0.6), pixel);
    colour = Mix(colour, { 150, 80, 140 }, 0.8 * membrane);

    // Nucleus: dark haematoxylin blue, with chromatin texture.
    const double radius = CellSpacing * (0.17 + 0.08 * Unit(cell.Id >> 12));
    const double inNucleus = Band(cell.Nearest, radius, std::max(pixel, 0.003));
    const double chromatin = ValueNoise(x * 320, y * 320, 11);
    colour = Mix(colour, Mix({ 80, 60, 150 }, { 45, 30, 110 }, chromatin), 0.9 * inNucleus);

    // Fibres: long wavy collagen strands across the section.
    const double wave = y + 0.18 * std::sin(x * 2.3) + 0.05 * std::sin(x * 9.1 + 1.0);
    // The offset from the middle of the current 1.3 mm lane, in [-0.5, 0.5). It is zero where wave
    // equals 0.65 plus any multiple of 1.3.
    const double lane = wave / FibreSpacing - std::floor(wave / FibreSpacing) - 0.5;
    const double fibre = Band(std::abs(lane) * FibreSpacing, 0.022, std::max(pixel, 0.004));
    colour = Mix(colour, { 205, 70, 110 }, 0.75 * fibre);
    return colour;
}

std::uint8_t ToByte(double v)
{
    // Clamped first: a double outside the byte range cannot be converted to uint8_t with a defined
    // result. Lighting and noise can push values out of range.
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

} // namespace

double FieldWidthMm(std::uint8_t zoomCode)
{
    // Mode 2 uses the second table row and any other mode the first. The step is read in reverse,
    // so code 0x23 reads row 1, index 12.
    const int row = (zoomCode >> 4) == 2 ? 1 : 0;
    return double(RulerLengthTable[row][15 - (zoomCode & 0x0F)]) * PICTURE_WIDTH / RulerPixels;
}

RGB_PICTURE RenderSpecimen(const SPECIMEN_VIEW& view, int width, int height)
{
    RGB_PICTURE picture;
    picture.Width = width;
    picture.Height = height;
    picture.Pixels.resize(std::size_t(width) * height * 3);
    // Derived from the requested width, so every picture size covers the same field; a larger one
    // only shows it more finely.
    const double pixel = FieldWidthMm(view.ZoomCode) / width; // mm per pixel
    // This makes r 0 at the centre and 1 in the corners, where the light falls to 0.65.
    const double halfDiagonal = std::hypot(width, height) / 2;
    std::uint8_t* out = picture.Pixels.data();
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            const double x = view.CentreX + (px - width / 2.0) * pixel;
            const double y = view.CentreY + (py - height / 2.0) * pixel;
            const COLOUR c = SlideAt(x, y, pixel);
            // The lamp lights the centre best.
            const double r = std::hypot(px - width / 2.0, py - height / 2.0) / halfDiagonal;
            const double light = 1.0 - 0.35 * r * r;
            // The same offset in [-3, 3) goes to all three channels. Only this term depends on
            // NoiseSeed.
            const double noise = (Unit(Hash(px, py, view.NoiseSeed)) - 0.5) * 6;
            *out++ = ToByte(c.R * light + noise);
            *out++ = ToByte(c.G * light + noise);
            *out++ = ToByte(c.B * light + noise);
        }
    return picture;
}
