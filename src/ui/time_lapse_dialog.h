// SPDX-License-Identifier: GPL-3.0-or-later
// The time-lapse dialog: how often, how many (or until stopped) and into which folder.
#pragma once

#include <QDialog>
#include <QString>

#include <chrono>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

struct TIME_LAPSE_PLAN {
    std::chrono::milliseconds Interval { 0 };
    // 0: until stopped.
    int Count = 0;
    QString Folder;
    // The pictures also go, one after another, into a Motion-JPEG video in the folder.
    bool Video = false;
};

class TTimeLapseDlg : public QDialog {
    Q_OBJECT

public:
    // A shorter interval than this is not offered: the snapshot sequence itself takes seconds.
    static constexpr int ShortestIntervalSeconds = 5;

    // snapshotsLeft: how many more snapshots the microscope can number in this run; the count
    // goes no higher, and with none left Start stays off.
    TTimeLapseDlg(const QString& folder, int snapshotsLeft, QWidget* parent = nullptr);

    // What the fields say now.
    TIME_LAPSE_PLAN Plan() const;

    QSpinBox* IntervalEdit = nullptr;
    QSpinBox* CountEdit = nullptr;
    QCheckBox* UntilStoppedBox = nullptr;
    QLineEdit* FolderEdit = nullptr;
    QPushButton* BrowseBtn = nullptr;
    QCheckBox* VideoBox = nullptr;
    QPushButton* StartBtn = nullptr;
    // Says why Start is off: the folder is missing or cannot be written to.
    QLabel* FolderProblem = nullptr;

private:
    void BrowseBtnClick();
    // Start only into a folder that exists and can be written.
    void UpdateStartBtn();

    int snapshotsLeft_ = 0;
};
