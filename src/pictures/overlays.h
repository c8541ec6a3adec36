// The magnification label and the millimetre scale bar derived from a picture's zoom code, and
// the picture view that shows a working picture file with them.
//
// Zoom code: bits 4 to 7 the zoom mode, bits 0 to 3 the zoom step. Modes 0 and 2 have tables,
// modes 3 and 15 a fixed magnification and no ruler length. Every other mode has neither, and
// nothing made up is shown for it: Magnification gives 0 ("unknown"), DrawMagnification draws
// nothing for 0, and DrawRuler draws neither bar nor label where the length is unknown.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>

class QPainter;

inline constexpr std::array<std::uint8_t, 16> StepPositionTable
    = { 3, 11, 18, 24, 26, 28, 30, 33, 36, 37, 38, 40, 41, 42, 43, 44 };

// Rows: zoom mode 0, zoom mode 2. Columns: StepPositionTable positions.
inline constexpr std::array<std::array<std::uint8_t, 45>, 2> MagnificationTable = { {
    { 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 9, 9, 9, 9, 9, 9, 9, 10, 10, 10, 10, 10, 10, 11, 11,
        12, 12, 13, 13, 13, 14, 14, 14, 15, 16, 18, 18, 19, 20, 22, 24, 25 },
    { 27, 27, 27, 27, 27, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 37, 37, 37, 42, 42, 42, 42,
        42, 42, 47, 47, 52, 52, 57, 57, 62, 62, 62, 67, 67, 67, 72, 77, 77, 82, 87, 92, 97, 108 },
} };

// Millimetres that the 185-pixel bar spans. Rows: zoom mode 0, zoom mode 2. Columns: 15 - step.
inline constexpr std::array<std::array<float, 16>, 2> RulerLengthTable = { {
    { 0.9f, 0.95f, 1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 1.7f, 1.9f, 2.0f, 2.2f, 2.5f, 2.8f,
        3.2f },
    { 0.22f, 0.23f, 0.24f, 0.25f, 0.27f, 0.29f, 0.31f, 0.33f, 0.36f, 0.39f, 0.43f, 0.47f, 0.53f,
        0.6f, 0.7f, 0.83f },
} };

// The check boxes below the picture panel, kept up to date by the UI thread and read by the
// receive thread for every live frame.
extern std::atomic<bool> RulerChecked; // CheckBox1 "Show Ruler"
extern std::atomic<bool> MagnificationChecked; // CheckBox2 "Show Magnification"
// The tag of the picture selected in the list (its zoom code decides the picture view's overlays).
extern std::atomic<std::uint32_t> SelectedPictureTag;
// The selected picture's number, or the whole tag of the last live frame.
extern std::atomic<std::uint32_t> CurrentPictureTag;

// 0 when the zoom mode has no defined magnification (modes 1 and 4 to 14).
std::uint8_t Magnification(std::uint8_t zoomCode);
// Millimetres across the scale bar; 0 when undefined (every mode but 0 and 2).
float RulerLength(std::uint8_t zoomCode);
// "25X"; empty for the unknown magnification 0.
QString MagnificationLabel(std::uint8_t magnification);
// "3.20mm": two decimals with the decimal separator of QLocale(); empty when the length is
// unknown.
QString RulerLabel(std::uint8_t zoomCode);

// Drawing, on a painter in its default state. textBackground is the target's brush colour, the
// opaque box behind each text: black in a frame ring slot, white on a stored picture.
//
// Magnification label: 18 pt bold blue, top-left at (260, 0).
void DrawMagnification(QPainter& painter, QColor textBackground, std::uint8_t magnification);
// Label 12 pt bold green at (250, 220); then, in red, the bar from (40, 230) to (225, 230), 11
// minor ticks 10 pixels high and 3 major ticks 15 high at x from 40 to 225.
void DrawRuler(QPainter& painter, QColor textBackground, std::uint8_t zoomCode);
// A 1-pixel horizontal or vertical line that paints its start point but not its end point, like
// the line primitive the scale bar was laid out with.
void DrawLine(QPainter& painter, QPoint from, QPoint to, QColor colour);

// The overlays MagnificationChecked and RulerChecked ask for at this moment, magnification first.
void DrawCheckedOverlays(QImage& target, QColor textBackground, std::uint8_t zoomCode);

// The picture view: loads a working picture file and draws the overlays the check boxes ask for,
// for the zoom code of SelectedPictureTag, magnification first. The file itself keeps no overlay.
// Throws std::runtime_error when the file cannot be read.
QImage ShowPictureFile(const QString& path);
