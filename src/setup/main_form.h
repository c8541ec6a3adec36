// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher's one window: a picture, a version line and three buttons that start the
// application installer, start the USB driver installer, or exit.
#pragma once

#include <QWidget>

#include <cstdint>

#include "setup/launcher_desktop.h"

class QFrame;
class QLabel;
class QPushButton;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    // Builds the window and runs FormCreate, which reads the files of the working folder (or, when
    // it does not hold them, of the installed data folder).
    explicit TForm1(TLauncherDesktop& desktop, QWidget* parent = nullptr);

    // True when a file was missing at creation: the box naming them has been shown and the
    // launcher ends instead of opening the window.
    bool EndRequested() const { return endRequested_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateComponents();
    void FormCreate();
    // Both show the load error and return false when the picture cannot be read.
    bool LoadApplicationIcon(const QString& path);
    bool LoadStartupPicture(const QString& path);

    void InstallKelvoTntBtnClick();
    void InstallUSBTntBtnClick();
    void ExitTntBtnClick();
    // Starts the program at path (its command line ending in lineEnd), or says that it is not
    // there.
    void StartFromMedium(const QString& path, const QString& lineEnd = {});

    TLauncherDesktop& desktop_;
    // In the locale's language; English where its file lacks it.
    QString programMissingText_ = QStringLiteral("The program %1 is not on this medium.");
    bool endRequested_ = false;
    bool outerSizeSet_ = false;

    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* InstallKelvoTntBtn = nullptr;
    QPushButton* InstallUSBTntBtn = nullptr;
    QPushButton* ExitTntBtn = nullptr;
    QLabel* Label1 = nullptr;
};
