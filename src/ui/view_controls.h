// SPDX-License-Identifier: GPL-3.0-or-later
// The view: the main view (Image3: the live frame, or a stored picture enlarged) and the picture
// view (Image4: the selected row's picture) in Panel1, the overlay check boxes, the scale of what
// each shows, the measuring layer over them, the reference picture over the live view, and the
// large view window.
//
// Who owns what: the components (Panel1, Image3, Image4, CheckBox1, CheckBox2, MainMeasure,
// MeasureLabel, View1, LargeView1) are the window's children, made and kept by TForm1; this class
// reaches them through the window it is given and owns their handlers, the main view's picture
// with its scale and magnification, the picture view's scale, and the large view window.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "pictures/measuring.h"
#include "pictures/overlays.h"
#include "pictures/stored_picture.h"
#include "ui/reference_controls.h"

class QCheckBox;
class TForm1;
class TLargeView;
class TMicroscope;

class TViewControls {
public:
    explicit TViewControls(TForm1& window);
    ~TViewControls();
    TViewControls(const TViewControls&) = delete;
    TViewControls& operator=(const TViewControls&) = delete;

    // The components' signals to the handlers below.
    void ConnectHandlers();

    // Handlers, named after their component and event.
    void CheckBox1Click();
    void CheckBox2Click();
    void LargeView1Click();

    // What the two overlay check boxes ask for.
    OVERLAY_CHOICE CheckedOverlays() const;
    // The overlay check boxes as the user left them.
    void RestoreCheckBoxes();
    void ApplyViewLanguage();

    // The main view.
    // The start-up picture from path, in place of whatever the main view showed.
    void ShowStartupPicture(const QString& path);
    // A picture the command thread drew, scaled into the main view.
    void ShowOnMainView(const QImage& picture);
    void RestoreLiveGeometry();
    // The next finished live frame into the main view; false when none was waiting.
    bool ShowNextFrame();
    // The reference or how it is shown changed: the live frame on show is drawn again with it,
    // as the reference panel now asks (nothing while the main view shows no live frame).
    void ReferenceChanged();
    // What the main view holds before any reference is drawn over it.
    const QImage& MainViewPicture() const { return mainViewPicture_; }
    TReferenceControls& Reference() { return reference_; }
    // A stored picture (a download's, a snapshot) drawn into the main view enlarged, as
    // workingFile (empty: its own working file) keeps it. Throws TPictureNotDecoded for bytes
    // that are no picture and a platform error for a working file that cannot be written.
    void ShowStored(std::span<const std::uint8_t> jpeg, std::uint32_t tag,
        const QString& workingFile = QString());

    // The user's calibrations changed: the pictures on show take their scale again (a live
    // frame's comes with the next frame). The large view is the caller's to update.
    void CalibrationsChanged();

    // The picture view.
    // The selected row's picture; makeVisible: the picture view comes on top.
    void ShowSelectedPicture(bool makeVisible);
    // The picture view shows nothing: a black panel without overlays.
    void ClearPictureView();

    // Large view and measuring. The scale of what the panel shows: unknown but for a live frame
    // or a stored picture.
    PICTURE_SCALE MainViewScale() const;
    // Gives the large view, while it is open, what the panel shows now.
    void UpdateLargeView();
    TLargeView* LargeViewWindow() const { return largeView_.get(); }
    void CloseLargeView();
    // The picture view, not the main view's picture, is what the panel shows.
    bool PictureViewOnTop() const;
    // The main view's picture is a live frame.
    bool MainViewLive() const { return mainViewLive_; }
    // The zoom code and device size of the stored picture the main view keeps (a snapshot's, a
    // download's); none while it shows a live frame or nothing.
    std::optional<std::pair<std::uint8_t, QSize>> MainViewStoredPicture() const;

private:
    TMicroscope& Scope() const;
    // A click on an overlay check box: kept for the next start, and the pictures shown again.
    void OverlayBoxClick(QCheckBox* box);
    void ApplyMainViewGeometry(const QRect& geometry);
    // liveFrame: the main view's picture is the frame on screen, which knows its scale.
    void RefreshMainView(bool liveFrame = false);
    // The live frame as the main view shows it: with a reference, the frame before its overlays
    // with the reference drawn in, then the overlays on top, so they stay readable.
    QImage ShownLiveFrame();
    // Frames come with their picture before the overlays while the large view or a reference
    // needs it.
    void UpdatePlainFrames();

    TForm1& window_;
    QImage mainViewPicture_;
    // The scale and magnification of what the main view shows: a live frame, or a stored picture
    // enlarged (mainViewStored_ then holds what the panel shows of it).
    bool mainViewLive_ = false;
    QImage mainViewStored_;
    PICTURE_SCALE mainViewScale_;
    // The stored picture's zoom code and size, to take its scale again when a calibration changes.
    std::uint8_t mainViewStoredZoom_ = 0;
    QSize mainViewStoredSize_;
    std::uint8_t mainViewMagnification_ = 0;
    // The scale of the picture view's picture.
    PICTURE_SCALE pictureViewScale_;
    // A window of its own, without a parent so it is activated and shown full screen as any
    // other; made when first asked for, closed with the main window.
    std::unique_ptr<TLargeView> largeView_;
    TReferenceControls reference_;
    OVERLAY_LABELS referenceLabels_;
};
