// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/main_form.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWindow>

#include <algorithm>

#include "setup/launcher_files.h"

namespace {

constexpr QPoint FormPosition(273, 127);
// Outer size, frame included.
constexpr QSize FormOuterSize(396, 500);
const QColor Green(0, 128, 0);
const QColor Olive(128, 128, 0);
const QColor Navy(0, 0, 128);

QFont DesignFont(int pixelHeight, bool boldUnderlined)
{
    QFont font;
    // The face the window was laid out with is rare outside Windows; a plain sans face of the
    // same pixel height keeps the layout.
    font.setFamilies({ QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans") });
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(boldUnderlined);
    font.setUnderline(boldUnderlined);
    return font;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, QRect place,
    const QColor& textColour)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(place);
    button->setFont(DesignFont(13, true));
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, textColour);
    button->setPalette(palette);
    return button;
}

QString InFolder(const QString& folder, const QString& fileName)
{
    return folder + QLatin1Char('/') + fileName;
}

QString InWorkingFolder(const QString& fileName)
{
    return InFolder(QDir::currentPath(), fileName);
}

QString PictureLoadError(const QString& path, const QImageReader& reader)
{
    return QStringLiteral("Cannot load the picture %1: %2")
        .arg(QDir::toNativeSeparators(path), reader.errorString());
}

} // namespace

TForm1::TForm1(TLauncherDesktop& desktop, QWidget* parent)
    : QWidget(parent)
    , desktop_(desktop)
{
    CreateComponents();
    FormCreate();
}

void TForm1::CreateComponents()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Digital Microscope"));
    move(FormPosition);
    resize(FormOuterSize);
    setFont(DesignFont(19, true));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);
    setAutoFillBackground(true);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(28, 0, 320, 240);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 320, 240);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    InstallKelvoTntBtn = MakeButton(this, "InstallKelvoTntBtn",
        QStringLiteral("Install Microscope Application"), QRect(8, 248, 369, 49), Green);
    InstallUSBTntBtn = MakeButton(this, "InstallUSBTntBtn", QStringLiteral("Install USB Driver"),
        QRect(8, 304, 369, 49), Olive);
    ExitTntBtn
        = MakeButton(this, "ExitTntBtn", QStringLiteral("Exit"), QRect(8, 360, 369, 49), Navy);

    Label1 = new QLabel(QStringLiteral("Label1"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(256, 432, 76, 20);
    Label1->setFont(DesignFont(16, false));

    connect(InstallKelvoTntBtn, &QPushButton::clicked, this, &TForm1::InstallKelvoTntBtnClick);
    connect(InstallUSBTntBtn, &QPushButton::clicked, this, &TForm1::InstallUSBTntBtnClick);
    connect(ExitTntBtn, &QPushButton::clicked, this, &TForm1::ExitTntBtnClick);
}

void TForm1::FormCreate()
{
    // The installers it starts stay in the working folder: only its own files move when it is
    // installed.
    const QString folder
        = LauncherFolder(QDir::currentPath(), QCoreApplication::applicationDirPath());
    TLauncherTexts texts;
    QStringList missing;
    for (const TLauncherFile& file : LauncherFiles) {
        if (!ReadLauncherFile(InFolder(folder, QLatin1String(file.fileName)), file, texts))
            missing.append(QLatin1String(file.fileName));
    }
    if (!missing.isEmpty()) {
        // One box for them all, and no box about pictures the missing files would have named:
        // the launcher ends.
        desktop_.ShowMessage(QStringLiteral("Load system parameter fail\n\n")
                + missing.join(QLatin1Char('\n')) + QStringLiteral("\n\nLooked for in ")
                + QDir::toNativeSeparators(folder),
            QStringLiteral("Error Message"));
        endRequested_ = true;
        return;
    }

    const QString missingText
        = texts.programMissing.at(LanguageFromLanguageId(desktop_.SystemLanguageId()));
    if (!missingText.isEmpty())
        programMissingText_ = missingText;

    // A picture that cannot be loaded leaves the design texts in place.
    if (!LoadApplicationIcon(InFolder(folder, texts.iconFile)))
        return;
    if (!LoadStartupPicture(InFolder(folder, texts.startupBmp)))
        return;

    setWindowTitle(texts.title);
    Label1->setText(QStringLiteral("Version ") + texts.versionNumber);
    // The label grows to its text, as the layout's auto-sized label did.
    Label1->resize(std::max(Label1->width(), Label1->sizeHint().width()), Label1->height());

    const std::uint8_t language = LanguageFromLanguageId(desktop_.SystemLanguageId());
    const TButtonTexts& captions = texts.buttons.at(language);
    InstallKelvoTntBtn->setText(captions.installApplication);
    InstallUSBTntBtn->setText(captions.installUsbDriver);
    ExitTntBtn->setText(captions.exit);
}

bool TForm1::LoadApplicationIcon(const QString& path)
{
    QImageReader reader(path);
    if (reader.read().isNull()) {
        desktop_.ShowError(PictureLoadError(path, reader));
        return false;
    }
    // QIcon keeps every size the file holds; the reader above only proved it can be read.
    QApplication::setWindowIcon(QIcon(path));
    return true;
}

bool TForm1::LoadStartupPicture(const QString& path)
{
    QImageReader reader(path);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        desktop_.ShowError(PictureLoadError(path, reader));
        return false;
    }
    Image1->resize(picture.size());
    Image1->setPixmap(QPixmap::fromImage(picture));
    return true;
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (outerSizeSet_)
        return;
    outerSizeSet_ = true;
    // The layout gives the outer size; the frame's size is known only once the window exists.
    if (const QWindow* window = windowHandle())
        resize(FormOuterSize.shrunkBy(window->frameMargins()));
}

void TForm1::InstallKelvoTntBtnClick()
{
    // The working folder as it is now, not as it was when the window opened.
    StartFromMedium(InWorkingFolder(QStringLiteral("setup.exe")));
}

void TForm1::InstallUSBTntBtnClick()
{
    // Its command line has always ended in a blank.
    StartFromMedium(
        InWorkingFolder(QStringLiteral("Windows_2K_XP_S2K3_Vista/CP210xVCPInstaller.exe")),
        QStringLiteral(" "));
}

void TForm1::StartFromMedium(const QString& path, const QString& lineEnd)
{
    // Starting a program that is not there fails without a word; the user would press again and
    // again.
    if (!QFileInfo(path).isFile()) {
        const QString where = QDir::toNativeSeparators(path);
        QString text = programMissingText_;
        text = text.contains(QLatin1String("%1")) ? text.arg(where)
                                                  : text + QLatin1Char('\n') + where;
        desktop_.ShowMessage(text, windowTitle());
        return;
    }
    desktop_.StartProgram(QDir::toNativeSeparators(path) + lineEnd);
}

void TForm1::ExitTntBtnClick()
{
    QCoreApplication::exit(0);
}
