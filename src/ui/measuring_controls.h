// SPDX-License-Identifier: GPL-3.0-or-later
// Measuring in the window: the session both views measure on, the tools palette, the results
// panel, the user's calibrations and the calibration dialog.
//
// Who owns what: the components (MainMeasure, MeasureTools, MeasurementsDock, MeasureTools1,
// Measurements1, Calibrate1) are the window's children, made and kept by TForm1. This class owns
// the session (a child of the window, made first, so the components can be given it), the
// calibrations as read from the user's file and those of them that apply to the microscope's
// pictures, and the calibration dialog (a child of the window, made when first asked for). The view
// (TViewControls) tells it when the picture on show or its scale changed; the picture list's saves
// ask it for a picture's measurements.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pictures/calibration.h"
#include "pictures/measurement.h"

class TCalibrationDialog;
class TForm1;
class TMeasuringSession;
struct CALIBRATION_TARGET;

class TMeasuringControls {
public:
    explicit TMeasuringControls(TForm1& window);
    TMeasuringControls(const TMeasuringControls&) = delete;
    TMeasuringControls& operator=(const TMeasuringControls&) = delete;

    // Before the components: the session they are given, and the user's calibrations.
    void CreateSession();
    TMeasuringSession& Session() const { return *session_; }
    // The components' signals to the handlers below.
    void ConnectHandlers();
    void ApplyLanguage();

    // Handlers, named after their component and event.
    void Calibrate1Click();

    // The calibrations that apply to the pictures of the microscope connected (or last
    // connected): its own over those for any microscope. Every scale takes these.
    const TCalibrations& Calibrations() const { return applying_; }
    // Every calibration of the user's, for any microscope, as the calibration dialog left them.
    const TCalibrations& KeptCalibrations() const { return kept_; }
    // A microscope was connected: serial is its bridge's serial number, empty when it cannot be
    // told apart. Its calibrations apply from now on.
    void MicroscopeConnected(const std::string& serial);
    // Null until Calibrate1Click.
    TCalibrationDialog* CalibrationDialog() const { return calibrationDialog_; }

    // The picture on show changed, or its scale: the measurements shown are its own.
    void PictureChanged();
    // The measurements kept for the stored picture of tag with these bytes.
    std::vector<MEASUREMENT> MeasurementsOfPicture(
        std::uint32_t tag, const std::vector<std::uint8_t>& jpeg) const;

private:
    // What a calibration made now is for; none while the panel shows no picture of the device.
    std::optional<CALIBRATION_TARGET> CalibrationTarget() const;
    // After the calibration dialog changed them: every scale shown follows.
    void CalibrationsChanged();

    TForm1& window_;
    TMeasuringSession* session_ = nullptr;
    TCalibrations kept_;
    TCalibrations applying_;
    // The microscope the pictures come from: its serial number, empty while it cannot be told
    // apart (or none was connected).
    QString serial_;
    // Why the user's calibration file was not read at start; empty when it was.
    QString calibrationsProblem_;
    TCalibrationDialog* calibrationDialog_ = nullptr;
};
