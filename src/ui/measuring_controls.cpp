// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/measuring_controls.h"

#include <QAction>
#include <QCryptographicHash>
#include <QLabel>

#include "link/protocol.h"
#include "pictures/jpeg_codec.h"
#include "pictures/picture_saving.h"
#include "pictures/row_pictures.h"
#include "platform/trace.h"
#include "ui/calibration_dialog.h"
#include "ui/main_form.h"
#include "ui/measure_panels.h"
#include "ui/measurement_texts.h"
#include "ui/measuring_view.h"

namespace {

// A stored picture keeps its measurements under its number and its bytes: a later download can
// bring another picture under the same number (after a deletion, from another microscope), and
// that one was never measured.
QString PictureKey(std::uint32_t tag, const std::vector<std::uint8_t>& jpeg)
{
    // A SHA-1 digest is 20 bytes, so the key reads "picture <number>" followed by 40 hex digits.
    // The same number with other bytes gives another key.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(jpeg.data(), qsizetype(jpeg.size())), QCryptographicHash::Sha1);
    return QStringLiteral("picture %1 %2")
        .arg(PictureNumber(tag))
        .arg(QString::fromLatin1(digest.toHex()));
}

} // namespace

// Only stores the window. session_ does not exist until CreateSession, which must run before any
// method that uses it.
TMeasuringControls::TMeasuringControls(TForm1& window)
    : window_(window)
{
}

void TMeasuringControls::CreateSession()
{
    // Parented to the window, which owns it.
    session_ = new TMeasuringSession(&window_);
    session_->setObjectName(QStringLiteral("Measuring"));
    // The lambda asks the view each time, so the session always gets the main view's current
    // scale.
    session_->SetScaleSource([this] { return window_.View().MainViewScale(); });
    // Per user; a file that cannot be taken is said when the calibration dialog opens, and
    // every scale stays the ruler table's meanwhile.
    const QString path = DefaultCalibrationsPath();
    // On success, kept_ holds every calibration and applying_ holds those for the empty device
    // key, as before any microscope is connected. On failure, both keep their defaults and the
    // message is kept for the dialog.
    const CALIBRATIONS_READ read = LoadCalibrations(path);
    if (read.Calibrations) {
        kept_ = *read.Calibrations;
        applying_ = kept_.ForDevice({});
    } else {
        calibrationsProblem_ = CalibrationsNotImportedText(path, read);
        platform::Trace(
            platform::TTraceArea::Ui, "calibrations not read from " + path.toStdString());
    }
    // Runs in both branches, so pictures always get whatever set is in applying_.
    window_.Microscope().Pictures().SetCalibrations(applying_);
}

void TMeasuringControls::ConnectHandlers()
{
    window_.ConnectGuarded(
        window_.Calibrate1, &QAction::triggered, *this, &TMeasuringControls::Calibrate1Click);
}

void TMeasuringControls::ApplyLanguage()
{
    window_.MeasureTools->ApplyLanguage();
    window_.MeasureTools1->setText(LanguageMessage(TMessage::MeasureToolsTitle));
    window_.MeasurementsDock->ApplyLanguage();
    window_.Calibrate1->setText(LanguageMessage(TMessage::CalibrateItem));
    window_.MainMeasure->LanguageChanged();
    if (calibrationDialog_)
        calibrationDialog_->ApplyLanguage();
}

// A stored picture is keyed by number and bytes. The picture view without a readable row picture
// shares one fixed key, and the main view another.
void TMeasuringControls::PictureChanged()
{
    // Whatever the main view shows shares one set of measurements.
    if (window_.View().PictureViewOnTop()) {
        const std::optional<ROW_PICTURE> picture
            = window_.Microscope().RowPicture(window_.PictureList().SelectedRow());
        if (picture)
            session_->SetPicture(PictureKey(picture->PictureTag, *picture->Stream),
                PictureFileName(picture->PictureTag));
        else
            session_->SetPicture(QStringLiteral("picture view"), QString());
    } else {
        session_->SetPicture(QStringLiteral("main view"), QString());
    }
    // The new picture can have another scale. An open calibration dialog is refreshed only while
    // it is visible.
    window_.MainMeasure->ScaleChanged();
    if (calibrationDialog_ && calibrationDialog_->isVisible())
        calibrationDialog_->Refresh();
}

std::vector<MEASUREMENT> TMeasuringControls::MeasurementsOfPicture(
    std::uint32_t tag, const std::vector<std::uint8_t>& jpeg) const
{
    return session_->MeasurementsOf(PictureKey(tag, jpeg));
}

// Tries the picture view's stored picture, then a stored picture in the main view, then the live
// frame. It returns nothing when there is no picture, the JPEG header cannot be read, the view is
// not live, or the frame size is empty.
std::optional<CALIBRATION_TARGET> TMeasuringControls::CalibrationTarget() const
{
    TMicroscope& scope = window_.Microscope();
    if (window_.View().PictureViewOnTop()) {
        const std::optional<ROW_PICTURE> picture
            = scope.RowPicture(window_.PictureList().SelectedRow());
        if (!picture)
            return std::nullopt;
        const JPEG_HEADER header = ReadJpegHeader(*picture->Stream);
        if (!header.Ok)
            return std::nullopt;
        // The zoom code comes from the catalogue tag and the size from the JPEG header; serial_
        // names the connected microscope.
        return CALIBRATION_TARGET { ZoomCode(picture->CatalogueTag),
            QSize(header.Width, header.Height), TPictureShown::Stored, serial_ };
    }
    if (const auto stored = window_.View().MainViewStoredPicture())
        return CALIBRATION_TARGET { stored->first, stored->second, TPictureShown::Stored, serial_ };
    if (!window_.View().MainViewLive())
        return std::nullopt;
    // The frame as the device sent it: a frame narrower than 4:3 fills the view's height, not
    // its width.
    const FRAME_EXTRA& frame = scope.FrameOnScreen();
    if (frame.DeviceSize.isEmpty())
        return std::nullopt;
    return CALIBRATION_TARGET { ZoomCode(frame.Tag), frame.DeviceSize, TPictureShown::Live,
        serial_ };
}

void TMeasuringControls::Calibrate1Click()
{
    // The dialog is made on the first click and kept. Later clicks only show, raise and activate
    // it, so the refused file message is passed once, at creation.
    if (!calibrationDialog_) {
        calibrationDialog_ = new TCalibrationDialog(
            kept_, DefaultCalibrationsPath(), *session_, [this] { return CalibrationTarget(); },
            &window_);
        // The window is the context object and the handler runs through Guarded, as the window's
        // other handlers do.
        QObject::connect(calibrationDialog_, &TCalibrationDialog::CalibrationsChanged, &window_,
            [this] { window_.Guarded([this] { CalibrationsChanged(); }); });
        if (!calibrationsProblem_.isEmpty())
            calibrationDialog_->SetFileRefused(calibrationsProblem_);
    }
    calibrationDialog_->show();
    calibrationDialog_->raise();
    calibrationDialog_->activateWindow();
}

void TMeasuringControls::MicroscopeConnected(const std::string& serial)
{
    const QString connected = QString::fromStdString(serial);
    // The same serial again changes nothing. An empty serial is a state of its own, distinct from
    // any numbered microscope.
    if (connected == serial_)
        return;
    serial_ = connected;
    platform::Trace(platform::TTraceArea::Ui,
        serial.empty() ? std::string("calibrations: a microscope without a serial number")
                       : "calibrations: the microscope of serial number " + serial);
    if (calibrationDialog_ && calibrationDialog_->isVisible())
        calibrationDialog_->Refresh();
    // The calibrations are applied again only when the set for the new device differs from the one
    // in use.
    if (kept_.ForDevice(CalibrationDeviceKey(serial)) != applying_)
        CalibrationsChanged();
}

void TMeasuringControls::CalibrationsChanged()
{
    // Takes the set for the current serial, then updates the pictures, the view, the measuring
    // scale and the large view, in that order.
    applying_ = kept_.ForDevice(CalibrationDeviceKey(serial_.toStdString()));
    window_.Microscope().Pictures().SetCalibrations(applying_);
    window_.View().CalibrationsChanged();
    window_.MainMeasure->ScaleChanged();
    window_.View().UpdateLargeView();
}
