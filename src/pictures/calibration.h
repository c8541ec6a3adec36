// SPDX-License-Identifier: GPL-3.0-or-later
// The user's calibrations: per zoom code, the pixels per millimetre measured on a stage
// micrometer, used instead of the ruler table, which is right only at the working distance it
// was made for.
//
// A calibration is kept in the ruler table's own terms: pixels per millimetre on the device's
// picture scaled to the live frame's width, that is with the field the microscope sees spread
// over 320 pixels. So one number serves a picture of any size, however it is shown (see
// picture_scale.h): the field is 320 / PixelsPerMillimetre millimetres wide.
//
// Calibrations belong to a device: each is kept under a device key, the empty key meaning any
// device. A microscope is told apart by its bridge's serial number (CalibrationDeviceKey); one
// without a serial number can only have calibrations for any device.
//
// The calibration file (per user, and what Import and Export read and write) is UTF-8 text:
//
//     # Loupex calibrations
//     loupex-calibrations 1
//     0x20 412.5 2026-12-13T09:20:00Z
//     0x2F 840.25 2026-12-13T09:25:31Z sn:0123ABCD
//
// - A line whose first character other than a blank is # is a comment; blank lines are skipped.
// - The first other line is "loupex-calibrations 1": the format and its version.
// - Every further line is one calibration, its fields separated by spaces or tabs:
//   the zoom code, "0x" and two hex digits;
//   the pixels per millimetre at the live frame's width, a decimal number with a point (an
//   exponent is allowed), greater than 0 and at most MaxPixelsPerMillimetre;
//   when it was calibrated, ISO 8601 in UTC to the second, ending in Z;
//   optionally the device's key (1 to 64 of A-Z a-z 0-9 . _ : -); none means any device.
// - One line per zoom code and device.
// Reading is strict: a file larger than MaxCalibrationFileSize, or not UTF-8 text, is refused
// whole; otherwise every bad line is reported by its number, and nothing is taken from a file
// that has one.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QPointF>
#include <QString>

#include "pictures/picture_scale.h"
#include "platform/file_write.h"

inline constexpr double MaxPixelsPerMillimetre = 1e6;
inline constexpr qint64 MaxCalibrationFileSize = 64 * 1024;
// A shorter distance would make the calibration itself uncertain by more than 10 %.
inline constexpr double MinCalibrationPixels = 10;

struct CALIBRATION {
    // On the device's picture scaled to the live frame's width (320 pixels across the field).
    double PixelsPerMillimetre = 0;
    // When it was made: UTC, whole seconds.
    QDateTime When;

    bool operator==(const CALIBRATION&) const = default;
};

// Millimetres across the field the microscope sees, by the calibration.
double CalibratedFieldWidth(const CALIBRATION& calibration);

// An empty key (any device), or 1 to 64 of A-Z a-z 0-9 . _ : -, so it fits a line of the file.
bool ValidDeviceKey(const QString& device);
// The key of the microscope whose bridge has this serial number: "sn:" and the serial, any other
// character made "_" and cut to fit. Empty (any device) for no serial number.
QString CalibrationDeviceKey(std::string_view serial);

class TCalibrations {
public:
    struct ENTRY {
        QString Device; // empty: any device
        std::uint8_t ZoomCode = 0;
        CALIBRATION Calibration;
    };

    // The calibration that applies to pictures of zoomCode from device: the device's own, else
    // one for any device; none when the zoom code is nominal (the ruler table's).
    std::optional<CALIBRATION> Find(std::uint8_t zoomCode, const QString& device = {}) const;
    // False, and nothing kept, for a device key that is not valid or a calibration whose pixels
    // per millimetre are not in (0, MaxPixelsPerMillimetre] or whose time is not valid.
    bool Set(std::uint8_t zoomCode, const CALIBRATION& calibration, const QString& device = {});
    // Back to the ruler table for one zoom code of this device key (exactly that key). True when
    // there was a calibration.
    bool Reset(std::uint8_t zoomCode, const QString& device = {});
    // Back to the ruler table for every zoom code and device.
    void ResetAll();
    // What other holds replaces what this holds for the same zoom code and device; the rest stays.
    void Merge(const TCalibrations& other);

    // The zoom codes whose pictures from device are calibrated (its own or any device's), in
    // ascending order.
    std::vector<std::uint8_t> CalibratedZoomCodes(const QString& device = {}) const;
    // Every calibration, by device key, then zoom code.
    std::vector<ENTRY> Entries() const;
    // What applies to pictures of device, as calibrations for any device: for each zoom code the
    // device's own, else the one for any device.
    TCalibrations ForDevice(const QString& device) const;
    bool Empty() const { return entries_.empty(); }

    bool operator==(const TCalibrations&) const = default;

private:
    std::map<std::pair<QString, std::uint8_t>, CALIBRATION> entries_;
};

// A length the user knows, as typed.
enum class TLengthUnit : std::uint8_t { Millimetre, Micrometre };
struct KNOWN_LENGTH {
    double Value = 0;
    TLengthUnit Unit = TLengthUnit::Millimetre;
    double Millimetres() const { return Unit == TLengthUnit::Micrometre ? Value / 1000 : Value; }
};

// Why a calibration could not be made.
enum class TCalibrationProblem : std::uint8_t {
    None,
    LengthNotPositive, // the known length is 0, negative or not a number
    TooShort, // fewer than MinCalibrationPixels
    OutOfRange, // more than MaxPixelsPerMillimetre, or a picture of no size
};

struct CALIBRATION_OUTCOME {
    std::optional<CALIBRATION> Calibration;
    TCalibrationProblem Problem = TCalibrationProblem::None;
};

// The calibration of a known length that spans pixels of a picture the device sent with this
// size, as shown (a typed distance read on the device's own picture: TPictureShown::Original).
// when is taken to the second, in UTC.
CALIBRATION_OUTCOME CalibrationFromDistance(double pixels, KNOWN_LENGTH length,
    std::uint8_t zoomCode, QSize devicePictureSize, TPictureShown shown, const QDateTime& when);
// The same for a drag from one point to another, in the pixels of the picture as shown.
CALIBRATION_OUTCOME CalibrationFromDrag(QPointF from, QPointF to, KNOWN_LENGTH length,
    std::uint8_t zoomCode, QSize devicePictureSize, TPictureShown shown, const QDateTime& when);

// What is wrong with a line of a calibration file; Line 0 is the file as a whole.
enum class TCalibrationFileFault : std::uint8_t {
    TooLarge, // the file, Line 0
    NotText, // not UTF-8 text, or a NUL in it: Line 0
    NotCalibrationFile, // no "loupex-calibrations 1" line first (Line: where one was expected)
    Malformed, // too few or too many fields, or a device key that is not valid
    ZoomCode, // not 0x00 to 0xFF
    PixelsPerMillimetre, // not a number in (0, MaxPixelsPerMillimetre]
    Time, // not an ISO 8601 UTC time to the second after 1970
    Duplicate, // the zoom code and device of an earlier line (FirstLine)
};

struct CALIBRATION_FILE_PROBLEM {
    int Line = 0; // from 1; 0: the whole file
    TCalibrationFileFault Fault = TCalibrationFileFault::Malformed;
    int FirstLine = 0; // Duplicate: the line it repeats
    bool operator==(const CALIBRATION_FILE_PROBLEM&) const = default;
};

struct CALIBRATIONS_READ {
    // Only when there is no problem.
    std::optional<TCalibrations> Calibrations;
    std::vector<CALIBRATION_FILE_PROBLEM> Problems;
    // The file could not be opened (it exists): the system's words. Empty otherwise.
    QString Unreadable;
};

// The file's text for calibrations, as described above.
QByteArray CalibrationsText(const TCalibrations& calibrations);
CALIBRATIONS_READ ReadCalibrationsText(QByteArrayView text);

// The per-user calibration file, beside the per-user settings.
QString DefaultCalibrationsPath();
// A file that does not exist reads as no calibrations, without a problem.
CALIBRATIONS_READ LoadCalibrations(const QString& path);
// Writes the whole file through the one write path, replacing what is there (the caller asks
// the user before it replaces a file the user named).
[[nodiscard]] platform::FILE_WRITE_RESULT SaveCalibrations(
    const QString& path, const TCalibrations& calibrations);
