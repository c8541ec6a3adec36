// The three control states the main window switches between, and the connect button's face.
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

#include <stdexcept>

#include "pictures/picture_file.h"
#include "texts/languages.h"
#include "ui/main_form.h"

namespace {

// A glyph bitmap: the colour of its bottom-left pixel is transparent.
QPixmap GlyphFromBitmap(const QString& path)
{
    QImage picture
        = LoadPictureFile(path, "BMP", "button picture").convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = picture.pixel(0, picture.height() - 1);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (row[x] == transparent)
                row[x] = qRgba(0, 0, 0, 0);
        }
    }
    return QPixmap::fromImage(picture);
}

void SetEnabled(std::initializer_list<QWidget*> controls, bool enabled)
{
    for (QWidget* control : controls)
        control->setEnabled(enabled);
}

} // namespace

void TForm1::SetControlsDisconnected()
{
    SetEnabled({ DownloadBtn, UploadBtn, SaveBtn, SaveAllBtn, DelBtn, DelAllBtn, CameraBtn, UpBtn,
                   LeftBtn, CentralBtn, RightBtn, LockBtn, DownBtn, ZoomOutBtn, ZoomInBtn },
        false);
    PopupMenu1->setEnabled(false);
}

void TForm1::SetControlsBusy()
{
    // The camera button and the down and zoom keys keep their state: during the live view the
    // keys stop the stream themselves.
    SetEnabled({ DownloadBtn, UploadBtn, SaveBtn, SaveAllBtn, DelBtn, DelAllBtn, ConnectBtn, UpBtn,
                   LeftBtn, CentralBtn, RightBtn, LockBtn },
        false);
    PopupMenu1->setEnabled(false);
}

void TForm1::SetControlsReady()
{
    SetEnabled(
        { DownloadBtn, UploadBtn, SaveBtn, SaveAllBtn, DelBtn, DelAllBtn, CameraBtn, ConnectBtn,
            UpBtn, LeftBtn, CentralBtn, RightBtn, LockBtn, DownBtn, ZoomOutBtn, ZoomInBtn },
        true);
    PopupMenu1->setEnabled(true);
}

void TForm1::UpdateConnectButton()
{
    const bool connected = connected_;
    ConnectBtn->setToolTip(
        LanguageMessage(connected ? TMessage::DisconnectHint : TMessage::ConnectHint));
    const QPixmap glyph = GlyphFromBitmap(startFolder_
        + (connected ? QStringLiteral("/Disconnect.bmp") : QStringLiteral("/Connect.bmp")));
    ConnectBtn->setIcon(QIcon(glyph));
    ConnectBtn->setIconSize(glyph.size());
}

void TForm1::SetConnected(bool connected)
{
    connected_ = connected;
    UpdateConnectButton();
}
