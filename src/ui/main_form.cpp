// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/system_environment.h"
#include "texts/message_boxes.h"
#include "texts/write_messages.h"
#include "ui/about_dialog.h"
#include "ui/window_bridge.h"

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent)
    , device_(*this)
    , microscope_(device_.Bridge())
    , pictureList_(*this)
    , view_(*this)
    , timeLapse_(*this)
    , measuring_(*this)
    , plug_(*this)
    , recording_(*this)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Digital Microscope"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    CreateComponents();
    CreateMenus();
    ConnectHandlers();
    SetTabOrder();
    FormCreate();
}

TForm1::~TForm1()
{
    StopWorkers();
}

// Boxes and dialogs.

int TForm1::ShowMessageBox(const QString& text, const QString& caption, unsigned flags)
{
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowTitle(caption);
    box.setText(text);
    if ((flags & 0xF0) == MB_ICONERROR)
        box.setIcon(QMessageBox::Critical);
    else if ((flags & 0xF0) == MB_ICONINFORMATION)
        box.setIcon(QMessageBox::Information);
    if ((flags & 0x0F) == MB_OKCANCEL) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    box.setDefaultButton(QMessageBox::Ok);
    if (flags & MB_TOPMOST)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Ok) ? IDOK : IDCANCEL;
}

void TForm1::ShowErrorBox(const QString& text)
{
    ShowMessageBox(text, MessageBoxCaptionText(), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

int TForm1::ShowQuestionBox(
    const QString& text, const QString& yesCaption, const QString& noCaption)
{
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowTitle(MessageBoxCaptionText());
    box.setText(text);
    box.setIcon(QMessageBox::Warning);
    QPushButton* yes = box.addButton(yesCaption, QMessageBox::YesRole);
    QPushButton* no = box.addButton(noCaption, QMessageBox::NoRole);
    box.addButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    // Enter takes the answer that loses nothing.
    box.setDefaultButton(no);
    box.exec();
    if (box.clickedButton() == yes)
        return IDYES;
    return box.clickedButton() == no ? IDNO : IDCANCEL;
}

void TForm1::About1Click()
{
    TAboutDlg about(startFolder_, settings_, this);
    about.exec();
}

// Languages.

void TForm1::EnglishMenuClick()
{
    ChooseLanguage(0);
}
void TForm1::ChineseMenuClick()
{
    ChooseLanguage(1);
}
void TForm1::JapanMenuClick()
{
    ChooseLanguage(2);
}
void TForm1::SimpleChineseMenuClick()
{
    ChooseLanguage(3);
}
void TForm1::Turkish1Click()
{
    ChooseLanguage(4);
}
void TForm1::Russian1Click()
{
    ChooseLanguage(5);
}

void TForm1::SystemLanguageMenuClick()
{
    // The locale decides again, at this start and the next.
    ChooseLanguage(LanguageFromLanguageId(platform::SystemLanguageId()), false);
}

void TForm1::ChooseLanguage(std::uint8_t language, bool keepChoice)
{
    LanguageMode = language;
    ApplyLanguage();
    // Every file that could not be written, in one box.
    QStringList failures;
    // Kept for the next start whatever becomes of System.ini.
    if (const platform::FILE_WRITE_RESULT kept
        = keepChoice ? userSettings_.SetLanguage(language) : userSettings_.ForgetLanguage();
        !kept)
        failures << CannotWriteText(userSettings_.Path(), QString::fromStdString(kept.Reason));
    const QString path = startFolder_ + QLatin1Char('/') + QLatin1String(SettingsFileName);
    QString reason;
    // An installed copy's files belong to the package, and a folder the user may not write is
    // left as it is: the choice stays the user's alone.
    const TSaveResult saved = !startFolderInstalled_ && QFileInfo(startFolder_).isWritable()
        ? SaveLanguageMode(path, language, &reason)
        : TSaveResult::Written;
    switch (saved) {
    case TSaveResult::Written:
        break;
    case TSaveResult::FileMissing:
        ShowLoadFail();
        close();
        return;
    case TSaveResult::NotWritten:
        failures << CannotWriteText(path, reason);
        break;
    }
    if (!failures.isEmpty())
        ShowErrorBox(failures.join(QLatin1Char('\n')));
}

void TForm1::ShowWriteError(const platform::TFileWriteError& error)
{
    ShowErrorBox(ErrorText(error));
}

QString TForm1::ErrorText(const std::exception& error)
{
    if (const auto* notWritten = dynamic_cast<const platform::TFileWriteError*>(&error))
        return CannotWriteText(QString::fromStdString(notWritten->File()),
            QString::fromStdString(notWritten->Result().Reason));
    return QString::fromUtf8(error.what());
}

// Ending.

void TForm1::ExitBtnClick()
{
    ExitApplication();
}
void TForm1::Exit1Click()
{
    ExitApplication();
}

void TForm1::ExitApplication()
{
    microscope_.Disconnect();
    microscope_.Pictures().DeleteWorkingFiles();
    StopWorkers();
    // The close handler's steps have been done; closing now only ends the message loop.
    exiting_ = true;
    close();
    QCoreApplication::quit();
}

void TForm1::FormClose()
{
    // The port stays open: the process ends with it.
    microscope_.SayGoodbye();
    microscope_.Pictures().DeleteWorkingFiles();
    StopWorkers();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    view_.CloseLargeView();
    if (!exiting_ && !endRequested_) {
        exiting_ = true;
        Guarded([this] { FormClose(); });
    }
    event->accept();
}

void TForm1::StopWorkers()
{
    for (QTimer* timer : { Timer1, Timer2, Timer3, TimeLapseTimer, RecordingTimer })
        timer->stop();
    // Waiting calls answer "cancelled" and every command sleep ends, so the threads can be
    // joined even while a procedure waits for the user or the device.
    device_.Bridge().SetClosing();
    microscope_.Shutdown();
}
