// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/overlays.h"

#include <algorithm>
#include <stdexcept>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "link/protocol.h"
#include "pictures/picture_file.h"
#include "pictures/working_file.h"

namespace {

constexpr int ZoomMode(std::uint8_t zoomCode)
{
    return zoomCode >> 4;
}
constexpr int ZoomStep(std::uint8_t zoomCode)
{
    return zoomCode & 0x0F;
}

// The row of the two tables for a zoom mode, or -1.
constexpr int TableRow(int mode)
{
    return mode == 0 ? 0 : mode == 2 ? 1 : -1;
}

// Point sizes at the 96 dots per inch the layout was made for, fixed in pixels so a picture's
// own resolution cannot change them.
constexpr int MagnificationPixelSize = 24; // 18 pt
constexpr int RulerPixelSize = 16; // 12 pt
const QPoint MagnificationLabelAt(260, 0);
const QPoint RulerLabelAt(250, 220);
const QColor MagnificationColour(0, 0, 255);
const QColor RulerLabelColour(0, 128, 0);
const QColor RulerColour(255, 0, 0);
constexpr int RulerY = 230;
constexpr int RulerStartX = 40;
constexpr int RulerEndX = 225;
constexpr int MinorTickTopY = 220;
constexpr int MajorTickTopY = 215;

QFont LabelFont(int pixelSize)
{
    // The face is the application's own; only size and weight are set.
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

// The box a label takes, relative to the top-left corner of its text: the text's own cell, and
// wider where a glyph's ink reaches past it (a bold face's last stroke can).
QRect LabelCell(const QFontMetrics& metrics, const QString& text)
{
    return QRect(0, 0, std::max(1, metrics.horizontalAdvance(text)), std::max(1, metrics.height()))
        .united(metrics.boundingRect(text).translated(0, metrics.ascent()));
}

// The designed corner when the box fits there; otherwise moved left (and up) just enough, but
// never past the picture's left (top) edge.
QRect PlaceLabel(const QRect& cell, QPoint designed, QSize pictureSize)
{
    QRect box = cell.translated(designed);
    box.translate(std::min(0, pictureSize.width() - 1 - box.right()),
        std::min(0, pictureSize.height() - 1 - box.bottom()));
    box.translate(std::max(0, -box.left()), std::max(0, -box.top()));
    return box;
}

QRect LabelBox(const QString& text, int pixelSize, QPoint designed, QSize pictureSize)
{
    return PlaceLabel(LabelCell(QFontMetrics(LabelFont(pixelSize)), text), designed, pictureSize);
}

// The label from cache when it holds it; else drawn into cache.
const RENDERED_LABEL& RenderLabel(
    RENDERED_LABEL& cache, const QString& text, int pixelSize, QColor colour, QColor background)
{
    if (!cache.Image.isNull() && cache.Text == text && cache.PixelSize == pixelSize
        && cache.Colour == colour.rgb() && cache.Background == background.rgb())
        return cache;
    const QFont font = LabelFont(pixelSize);
    const QFontMetrics metrics(font);
    const QRect cell = LabelCell(metrics, text);
    QImage image(cell.size(), QImage::Format_RGB32);
    image.fill(background);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(-cell.left(), metrics.ascent() - cell.top(), text);
    }
    cache = { text, pixelSize, colour.rgb(), background.rgb(), cell, image };
    return cache;
}

QSize PictureSize(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    return device ? QSize(device->width(), device->height()) : QSize(PICTURE_WIDTH, PICTURE_HEIGHT);
}

} // namespace

std::uint8_t Magnification(std::uint8_t zoomCode)
{
    const int mode = ZoomMode(zoomCode);
    if (mode == 3)
        return 48;
    if (mode == 15)
        return 255;
    const int row = TableRow(mode);
    if (row < 0)
        return 0;
    return MagnificationTable[std::size_t(row)][StepPositionTable[std::size_t(ZoomStep(zoomCode))]];
}

float RulerLength(std::uint8_t zoomCode)
{
    const int row = TableRow(ZoomMode(zoomCode));
    if (row < 0)
        return 0;
    return RulerLengthTable[std::size_t(row)][std::size_t(15 - ZoomStep(zoomCode))];
}

QString MagnificationLabel(std::uint8_t magnification)
{
    if (magnification == 0)
        return {};
    return NumberText(magnification) + QLatin1Char('X');
}

void DrawLine(QPainter& painter, QPoint from, QPoint to, QColor colour)
{
    Q_ASSERT_X(from.x() == to.x() || from.y() == to.y(), "DrawLine", "horizontal or vertical");
    if (from == to)
        return;
    // One pixel short of `to`, towards `from`.
    const QPoint last(to.x() + (from.x() > to.x()) - (from.x() < to.x()),
        to.y() + (from.y() > to.y()) - (from.y() < to.y()));
    painter.fillRect(QRect(QPoint(std::min(from.x(), last.x()), std::min(from.y(), last.y())),
                         QPoint(std::max(from.x(), last.x()), std::max(from.y(), last.y()))),
        colour);
}

QRect MagnificationLabelBox(const QString& text, QSize pictureSize)
{
    return LabelBox(text, MagnificationPixelSize, MagnificationLabelAt, pictureSize);
}

QRect RulerLabelBox(const QString& text, QSize pictureSize)
{
    return LabelBox(text, RulerPixelSize, RulerLabelAt, pictureSize);
}

void DrawMagnification(
    QPainter& painter, QColor textBackground, std::uint8_t magnification, RENDERED_LABEL* kept)
{
    const QString label = MagnificationLabel(magnification);
    if (label.isEmpty())
        return;
    RENDERED_LABEL fresh;
    const RENDERED_LABEL& rendered = RenderLabel(
        kept ? *kept : fresh, label, MagnificationPixelSize, MagnificationColour, textBackground);
    painter.drawImage(
        PlaceLabel(rendered.Cell, MagnificationLabelAt, PictureSize(painter)).topLeft(),
        rendered.Image);
}

void DrawRuler(QPainter& painter, QColor textBackground, PICTURE_SCALE scale, RENDERED_LABEL* kept)
{
    const QString label = RulerLabel(scale);
    if (label.isEmpty())
        return;
    RENDERED_LABEL fresh;
    const RENDERED_LABEL& rendered = RenderLabel(
        kept ? *kept : fresh, label, RulerPixelSize, RulerLabelColour, textBackground);
    painter.drawImage(
        PlaceLabel(rendered.Cell, RulerLabelAt, PictureSize(painter)).topLeft(), rendered.Image);
    DrawLine(painter, { RulerStartX, RulerY }, { RulerEndX, RulerY }, RulerColour);
    // Single precision steps, truncated: the tick spacing of the original layout.
    for (float x = RulerStartX; x <= 240.0f; x += 18.5f)
        DrawLine(painter, { int(x), RulerY }, { int(x), MinorTickTopY }, RulerColour);
    for (float x = RulerStartX; x <= 240.0f; x += 92.5f)
        DrawLine(painter, { int(x), RulerY }, { int(x), MajorTickTopY }, RulerColour);
}

void DrawCheckedOverlays(QImage& target, QColor textBackground, std::uint8_t zoomCode,
    PICTURE_SCALE scale, OVERLAY_CHOICE choice, OVERLAY_LABELS* kept)
{
    if (!choice.Magnification && !choice.Ruler)
        return;
    QPainter painter(&target);
    if (choice.Magnification)
        DrawMagnification(painter, textBackground, Magnification(zoomCode),
            kept ? &kept->Magnification : nullptr);
    if (choice.Ruler)
        DrawRuler(painter, textBackground, scale, kept ? &kept->Ruler : nullptr);
}

QImage ShowPictureFile(
    const QString& path, std::uint8_t zoomCode, PICTURE_SCALE scale, OVERLAY_CHOICE choice)
{
    QImage picture
        = LoadPictureFile(path, "BMP", "picture file").convertToFormat(QImage::Format_RGB32);
    DrawCheckedOverlays(picture, Qt::white, zoomCode, scale, choice);
    return picture;
}
