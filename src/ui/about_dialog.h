// SPDX-License-Identifier: GPL-3.0-or-later
// The About dialog: a fixed picture, the product title, the version and an OK button.
#pragma once

#include <QDialog>

#include "texts/system_settings.h"

class QFrame;
class QLabel;
class QPushButton;

class TAboutDlg : public QDialog {
    Q_OBJECT

public:
    // Runs FormCreate, which reads Small_Logo.bmp from startFolder; a logo that cannot be read is
    // shown in the error box and the labels keep their design texts.
    TAboutDlg(
        const QString& startFolder, const TStartupSettings& settings, QWidget* parent = nullptr);

    QLabel* Image2 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label5 = nullptr;
    // The licence Loupex is published under.
    QLabel* Label6 = nullptr;
    QPushButton* OKBtn = nullptr;
    QLabel* Image1 = nullptr;

private:
    void FormCreate(const QString& startFolder, const TStartupSettings& settings);
};
