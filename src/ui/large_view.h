// SPDX-License-Identifier: GPL-3.0-or-later
// The large view: the picture of the main view in a window of its own that can be resized,
// maximised or shown full screen. The picture is scaled smoothly with its proportions kept, and
// its magnification label and scale bar are drawn on the window's own pixels. The user measures
// on it as on the main view. Esc leaves full screen, clears a measurement, or else closes it.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>

#include "pictures/measuring.h"
#include "pictures/overlays.h"
#include "pictures/scaled_overlays.h"
#include "ui/measuring_view.h"

class QLabel;
class TMeasureToolBar;

// What a view shows: a 320 x 240 picture without overlays, and what its overlays need.
struct SHOWN_PICTURE {
    QImage Picture;
    std::uint8_t Magnification = 0; // 0: unknown
    PICTURE_SCALE Scale;
    QColor TextBackground = Qt::black; // behind the labels, as on the main view
    // The picture has its overlays drawn in already (a live frame from before the view opened):
    // the view draws none of its own over them.
    bool OverlaysDrawnIn = false;
    // The overlays the check boxes ask for, drawn by the view where none are drawn in.
    OVERLAY_CHOICE Overlays;
};

class TLargeCanvas : public TMeasuringView {
    Q_OBJECT

public:
    explicit TLargeCanvas(QWidget* parent = nullptr);

    void Show(SHOWN_PICTURE shown);
    const SHOWN_PICTURE& Shown() const { return shown_; }
    QRectF PictureArea() const override;
    // The overlays as this canvas lays them out now.
    SCALED_OVERLAYS Overlays() const { return LayOutOverlays(QRectF(rect())); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SHOWN_PICTURE shown_;
    // The picture scaled to the device pixels it takes, made again only when they change.
    QImage scaled_;
    QSize scaledFor_;
    qint64 scaledFrom_ = 0;
};

class TLargeView : public QWidget {
    Q_OBJECT

public:
    explicit TLargeView(QWidget* parent = nullptr);

    void Show(SHOWN_PICTURE shown);
    void ApplyLanguage();
    // Measures into session, shared with the main view, with a tools palette of its own above
    // the picture.
    void SetSession(TMeasuringSession* session);
    TLargeCanvas* Canvas() const { return canvas_; }
    // Null until SetSession.
    TMeasureToolBar* Tools() const { return tools_; }
    QLabel* MeasureText() const { return text_; }
    void ToggleFullScreen();

signals:
    void Closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowMeasurementText(const QString& text);

    TLargeCanvas* canvas_ = nullptr;
    QLabel* text_ = nullptr;
    TMeasureToolBar* tools_ = nullptr;
};
