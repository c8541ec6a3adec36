// SPDX-License-Identifier: GPL-3.0-or-later
// The reference picture over the live view: chosen from a file or the picture selected in the
// list, laid out to the live picture's scale, and drawn with each live frame as the reference
// panel asks. The panel (TReferenceDock) is the window's; this class owns its handlers, the
// reference and the panel's status line.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "pictures/reference_picture.h"

class QEvent;
class TForm1;
class TReferenceDock;

// Pixels either side of the split's line where a press on the main view takes the split.
inline constexpr int SplitGrabPixels = 4;

class TReferenceControls {
public:
    explicit TReferenceControls(TForm1& window);
    ~TReferenceControls();
    TReferenceControls(const TReferenceControls&) = delete;
    TReferenceControls& operator=(const TReferenceControls&) = delete;

    void ConnectHandlers();
    // The mode and opacity as the user left them.
    void RestoreSettings();
    void ApplyLanguage();

    // Handlers, named after their component and event.
    void ReferenceFileBtnClick();
    void ReferenceSelectedBtnClick();
    void ReferenceClearBtnClick();
    void ReferenceModeBoxChange();
    void ReferenceOpacityChange();
    void ReferenceSplitChange();

    // The file at path is the reference from now on; where it cannot be, the error box says
    // why and the reference stays as it was.
    void UseFile(const QString& path);

    bool Active() const { return reference_.has_value(); }
    // The live frame with the reference drawn over it, as the panel asks; live itself without a
    // reference. liveScale is the frame's.
    QImage Composed(const QImage& live, PICTURE_SCALE liveScale);
    // How the reference lies over the live picture: that of the last frame composed.
    REFERENCE_FIT Fit() const { return fit_; }
    REFERENCE_VIEW View() const;

    // The main view no longer shows a live frame, or shows one again.
    void LiveShown(bool live);

    // A mouse event on the measuring layer over the main view: a drag that starts on the split's
    // line moves the split, and is the layer's no more. True where it was taken.
    bool MainMeasureMouse(QEvent* event);

private:
    TReferenceDock& Dock() const;
    void Use(REFERENCE_PICTURE reference, const QString& name);
    // The panel's controls as the reference and mode allow, the status line as things are, and
    // the live frame on show drawn again.
    void Changed();
    void UpdateStatus();
    // Where the split's line lies across the measuring layer; none while no split is on show.
    std::optional<int> SplitOnView() const;
    void MoveSplitTo(double x);

    TForm1& window_;
    std::optional<REFERENCE_PICTURE> reference_;
    // The reference laid out for the live scale and size it was laid out for.
    QImage laidOut_;
    std::optional<PICTURE_SCALE> laidOutFor_;
    QSize laidOutSize_;
    REFERENCE_FIT fit_;
    bool live_ = false;
    bool draggingSplit_ = false;
    bool splitCursor_ = false;
    std::unique_ptr<QObject> mouseFilter_;
};
