// SPDX-License-Identifier: GPL-3.0-or-later
// The button glyphs of the main window. One style for all: filled shapes in the house palette
// with a 2-pixel ink outline, so a glyph keeps its shape when a disabled button greys it out.
// Each draws into a box of its picture's size, in pixels at 1x.
#pragma once

#include <QSize>

class QPainter;

namespace art {

void DrawConnectGlyph(QPainter& painter, QSize size);
void DrawDisconnectGlyph(QPainter& painter, QSize size);
void DrawDownloadGlyph(QPainter& painter, QSize size);
void DrawUploadGlyph(QPainter& painter, QSize size);
void DrawSaveGlyph(QPainter& painter, QSize size);
void DrawSaveAllGlyph(QPainter& painter, QSize size);
void DrawDeleteGlyph(QPainter& painter, QSize size);
void DrawDeleteAllGlyph(QPainter& painter, QSize size);
void DrawCameraGlyph(QPainter& painter, QSize size);
void DrawCameraOffGlyph(QPainter& painter, QSize size);
void DrawStopDownloadGlyph(QPainter& painter, QSize size);
void DrawSnapshotGlyph(QPainter& painter, QSize size);
void DrawRecordGlyph(QPainter& painter, QSize size);
void DrawRecordStopGlyph(QPainter& painter, QSize size);
void DrawExitGlyph(QPainter& painter, QSize size);
void DrawLockGlyph(QPainter& painter, QSize size);
void DrawZoomOutGlyph(QPainter& painter, QSize size);
void DrawZoomInGlyph(QPainter& painter, QSize size);
void DrawUpGlyph(QPainter& painter, QSize size);
void DrawDownGlyph(QPainter& painter, QSize size);
void DrawLeftGlyph(QPainter& painter, QSize size);
void DrawRightGlyph(QPainter& painter, QSize size);
void DrawCentralGlyph(QPainter& painter, QSize size);

} // namespace art
