// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration dialog: the user drags along a known length on the view (or types its
// distance in the view's pixels), enters that length in mm or µm, and the zoom code of the
// picture on show is calibrated, for the microscope it came from (when its serial number tells it
// apart) or for every microscope. It lists the calibrations with their microscopes and dates,
// resets one or all to the ruler table, and imports and exports the calibration file. Every
// change is written to the user's calibration file at once.
//
// It stays open beside the window (not modal): while it is shown, a line drawn on either view is
// its distance rather than a measurement. The window owns the calibrations and the session; the
// dialog changes the calibrations it is given and says so (CalibrationsChanged), so the window's
// one scale follows.
#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include "pictures/calibration.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class TMeasuringSession;

// What a calibration made now is for: the picture on show.
struct CALIBRATION_TARGET {
    std::uint8_t ZoomCode = 0;
    QSize DevicePictureSize; // as the device sent it
    TPictureShown Shown = TPictureShown::Live; // as the view shows it
    // The serial number of the microscope it came from; empty when it cannot be told apart.
    QString Serial;
};

class TCalibrationDialog : public QDialog {
    Q_OBJECT

public:
    // target: none while the picture on show has no zoom code (the start-up picture). path: the
    // user's calibration file.
    TCalibrationDialog(TCalibrations& calibrations, QString path, TMeasuringSession& session,
        std::function<std::optional<CALIBRATION_TARGET>()> target, QWidget* parent = nullptr);

    void ApplyLanguage();
    // The picture on show changed (with every live frame): the zoom code a calibration is for.
    // The list stays as it is, with the user's choice in it.
    void Refresh();
    // The user's file could not be read at start (problem says why): it is replaced only once
    // the user has said so.
    void SetFileRefused(const QString& problem);

    // The controls, for the tests.
    QDoubleSpinBox* PixelsBox() const { return pixels_; }
    QDoubleSpinBox* LengthBox() const { return length_; }
    QComboBox* UnitBox() const { return unit_; }
    // This microscope (first) or every microscope; only the latter for one without a serial.
    QComboBox* ForBox() const { return for_; }
    QTreeWidget* List() const { return list_; }
    QLabel* Status() const { return status_; }

    void CalibrateClick();
    // The zoom code chosen in the list (asks first).
    void ResetClick();
    void ResetAllClick();
    void ImportClick();
    void ExportClick();

signals:
    void CalibrationsChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Written to the user's file; a box says so where it cannot be.
    void Changed();
    void FillList();
    // The choice of microscope for the one on show, kept as the user left it while it stays.
    void FillForBox(const QString& serial);
    void ForBoxTexts();
    // The device key of the microscope on show; empty when it cannot be told apart.
    QString OnShowDeviceKey() const;
    // The key the next calibration is kept under.
    QString ChosenDeviceKey() const;

    TCalibrations& calibrations_;
    QString path_;
    TMeasuringSession& session_;
    std::function<std::optional<CALIBRATION_TARGET>()> target_;
    bool askBeforeWriting_ = false;
    QLabel* hint_ = nullptr;
    QLabel* zoomCode_ = nullptr;
    QLabel* pixelsLabel_ = nullptr;
    QDoubleSpinBox* pixels_ = nullptr;
    QLabel* lengthLabel_ = nullptr;
    QDoubleSpinBox* length_ = nullptr;
    QComboBox* unit_ = nullptr;
    QLabel* forLabel_ = nullptr;
    QComboBox* for_ = nullptr;
    // The serial number for_ was filled for.
    std::optional<QString> forSerial_;
    QPushButton* calibrate_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* resetAll_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* close_ = nullptr;
};
