// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/about_dialog.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

#include "pictures/picture_file.h"
#include "texts/message_boxes.h"
#include "ui/form_label.h"

// Builds the fixed-size About box with every widget at an absolute position. FormCreate must come
// last because it sets the text and size of labels made here.
TAboutDlg::TAboutDlg(const QString& startFolder, const TStartupSettings& settings, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDlg"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(318, 270);

    // Its top 56 pixels lie above the client area.
    Image2 = MakeLabel(this, "Image2", { 0, -56, 320, 193 });
    Image2->setPixmap(QPixmap(QStringLiteral(":/form/Image2.png")));
    Image2->setScaledContents(true);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(0, 136, 321, 105);
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);

    // One font and a purple text colour, shared through makeText by all four text labels.
    QFont labelFont(QStringLiteral("MS Sans Serif"));
    labelFont.setStyleHint(QFont::SansSerif);
    labelFont.setPixelSize(11);
    QPalette purple = palette();
    purple.setColor(QPalette::WindowText, QColor(128, 0, 128));
    const auto makeText = [&](const char* name, QRect place, const QString& text) {
        QLabel* label = MakeLabel(this, name, place);
        label->setFont(labelFont);
        label->setPalette(purple);
        label->setText(text);
        return label;
    };
    Label1 = makeText("Label1", { 8, 152, 121, 13 }, QStringLiteral("Label1"));
    Label3 = makeText("Label3", { 136, 152, 59, 13 }, QStringLiteral("Version 3.05"));
    // Stays empty until FormCreate puts the licence line in. Word wrap lets a long translation
    // break within the label's width.
    Label6 = makeText("Label6", { 8, 218, 303, 13 }, QString());
    Label6->setWordWrap(true);
    Label5 = makeText("Label5", { 8, 200, 283, 13 },
        QStringLiteral("USB digital microscope software for Loupex."));

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(119, 248, 75, 21);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    // Lies below the client area, as laid out.
    Image1 = MakeLabel(this, "Image1", { 120, 328, 81, 57 });

    FormCreate(startFolder, settings);
}

void TAboutDlg::FormCreate(const QString& startFolder, const TStartupSettings& settings)
{
    const QString path = startFolder + QStringLiteral("/Small_Logo.bmp");
    QImage logo;
    // If the logo cannot be loaded, an error box is shown and the rest of FormCreate is skipped.
    // The dialog then keeps its placeholder texts ("Label1", "Version 3.05") and the title
    // "About".
    try {
        logo = LoadPictureFile(path, "BMP", "logo");
    } catch (const std::runtime_error& failure) {
        QMessageBox error(QMessageBox::Critical, MessageBoxCaptionText(),
            QString::fromStdString(failure.what()), QMessageBox::Ok, parentWidget());
        error.exec();
        return;
    }
    Image1->resize(logo.size());
    Image1->setPixmap(QPixmap::fromImage(logo));
    // The current language's own title and About caption where its file has them.
    const std::size_t language = LanguageMode.load() % LanguageCount;
    // An empty title in the language file falls back to the company title from the settings.
    Label1->setText(Titles[language].isEmpty() ? settings.companyTitle : Titles[language]);
    // Without the menu's accelerator, in either of its forms ("&About", "関於(&A)").
    static const QRegularExpression accelerator(QStringLiteral("\\(&[^)]\\)|&"));
    // Slot 6 is AboutItem's text. "&About" becomes "About" and "関於(&A)" becomes "関於". If nothing
    // is left, the title stays "About".
    const QString about = QString(Messages[language][6]).remove(accelerator).trimmed();
    if (!about.isEmpty())
        setWindowTitle(about);
    Label3->setText(QStringLiteral("Version  ") + settings.versionInfo);
    Label6->setText(LanguageMessageOr(TMessage::LicenceText,
        "Free software under the GNU General Public License, version 3 or later."));
    Label6->adjustSize();
    // The labels grow with their texts, as they would size themselves; a long title pushes the
    // version along rather than under it.
    Label1->adjustSize();
    Label3->adjustSize();
    // Moves the version label only rightwards, to at least 8 pixels past the title's right edge.
    // For example, if the title's right edge is at 200, the version moves from 136 to 208.
    Label3->move(std::max(Label3->x(), Label1->geometry().right() + 8), Label3->y());
}
