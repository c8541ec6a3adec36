// SPDX-License-Identifier: GPL-3.0-or-later
// Measuring and calibrating in the window's language: the words the results table shows and the
// messages about calibrations, from the language files (numbers 140 to 179).
#pragma once

#include <cstdint>

#include <QString>

#include "pictures/calibration.h"
#include "pictures/measurement_results.h"

// The tools, quantities, column headers and scale sources, for TMeasurementResults.
MEASUREMENT_WORDS MeasurementWords();

// "0x2f", as the calibration file and the saved pictures' descriptions write a zoom code.
QString ZoomCodeText(std::uint8_t zoomCode);

// "Zoom code 0x20 is calibrated: 300.0 pixels per millimetre." (the locale's separator).
QString ZoomCodeCalibratedText(std::uint8_t zoomCode, const CALIBRATION& calibration);

// Why a calibration could not be made; empty for TCalibrationProblem::None.
QString CalibrationProblemText(TCalibrationProblem problem);

// The zoom codes calibrated for device, or that none is.
QString CalibratedZoomCodesText(const TCalibrations& calibrations, const QString& device = {});

// A calibration file that was refused: that nothing was imported from it, then one line for
// each of its first MaxListedCalibrationProblems problems (an ellipsis for the rest).
inline constexpr int MaxListedCalibrationProblems = 10;
QString CalibrationsNotImportedText(const QString& file, const CALIBRATIONS_READ& read);
