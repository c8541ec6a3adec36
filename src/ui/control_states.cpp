// SPDX-License-Identifier: GPL-3.0-or-later
// The three control states the main window switches between, and the connect button's face.
#include <QAction>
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
    SetEnabled({ DownloadBtn, UploadBtn, DelAllBtn, CameraBtn, UpBtn, LeftBtn, CentralBtn, RightBtn,
                   LockBtn, DownBtn, ZoomOutBtn, ZoomInBtn },
        false);
    controlsState_ = TControlsState::Disconnected;
    UpdateSelectionControls();
}

void TForm1::SetControlsBusy()
{
    // The camera button and the down and zoom keys keep their state: during the live view the
    // keys stop the stream themselves.
    SetEnabled({ DownloadBtn, UploadBtn, DelAllBtn, ConnectBtn, UpBtn, LeftBtn, CentralBtn,
                   RightBtn, LockBtn },
        false);
    controlsState_ = TControlsState::Busy;
    UpdateSelectionControls();
}

void TForm1::SetControlsReady()
{
    SetEnabled({ DownloadBtn, UploadBtn, DelAllBtn, CameraBtn, ConnectBtn, UpBtn, LeftBtn,
                   CentralBtn, RightBtn, LockBtn, DownBtn, ZoomOutBtn, ZoomInBtn },
        true);
    controlsState_ = TControlsState::Ready;
    UpdateSelectionControls();
}

void TForm1::UpdateSelectionControls()
{
    // Pictures that came stay the user's when the microscope is gone: they can be saved.
    const bool selected = pictureList_.SelectedRow() >= 0;
    const bool pictures = microscope_.Pictures().PictureList.GetCount() > 0;
    const bool notBusy = controlsState_ != TControlsState::Busy;
    const bool ready = controlsState_ == TControlsState::Ready;
    SaveBtn->setEnabled(notBusy && selected);
    Save1->setEnabled(notBusy && selected);
    SaveAllBtn->setEnabled(ready || (notBusy && pictures));
    DelBtn->setEnabled(ready && selected);
    Delete1->setEnabled(ready && selected);
    PopupMenu1->setEnabled(notBusy);
    DownloadNew1->setEnabled(DownloadBtn->isEnabled());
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
    if (connected) {
        // Who it is, as the plug watch saw it: its calibrations apply from now on.
        const std::optional<PLUG_IDENTITY> identity
            = plug_.Watch().IdentityOf(microscope_.Port().PortName());
        measuring_.MicroscopeConnected(identity ? identity->Serial : std::string());
    }
}
