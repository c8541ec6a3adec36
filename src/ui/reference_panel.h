// SPDX-License-Identifier: GPL-3.0-or-later
// The reference picture's panel: where the reference comes from, how it is shown over the live
// view, and what the window says of its scale. A dock of the main window, shown from the View
// menu; TReferenceControls owns its handlers.
#pragma once

#include <QDockWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

class TReferenceDock : public QDockWidget {
    Q_OBJECT

public:
    explicit TReferenceDock(QWidget* parent = nullptr);

    void ApplyLanguage();

    // Components, each with its name as its object name.
    QPushButton* ReferenceFileBtn = nullptr;
    QPushButton* ReferenceSelectedBtn = nullptr;
    QPushButton* ReferenceClearBtn = nullptr;
    QComboBox* ReferenceModeBox = nullptr; // in the order of TReferenceMode
    QSlider* ReferenceOpacity = nullptr; // percent
    QSlider* ReferenceSplit = nullptr; // percent of the width from the left
    QLabel* ReferenceName = nullptr; // the file's or picture's name
    QLabel* ReferenceStatus = nullptr; // what became of the scales

private:
    QLabel* modeLabel_ = nullptr;
    QLabel* opacityLabel_ = nullptr;
    QLabel* splitLabel_ = nullptr;
};
