// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the programs' pictures at build time, so no binary artwork lives in the repository.
// Usage: loupex_artwork OUTPUT_FOLDER FILE_NAME...  (each name must be in the table below;
//        a PNG name may end in @2x to get the picture at twice its size; an SVG row also gives
//        square PNGs as NAME-SIDE.png, e.g. Loupex-48.png, for icon themes)
//        loupex_artwork --contact-sheet FILE.png  (every picture on one sheet, to look at)
// A new picture is one drawing function and one row in Pictures, plus its name in CMake.

#include "art_style.h"
#include "glyphs.h"
#include "pictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>
#include <QSvgGenerator>
#include <QtEndian>

#include <QApplication>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class TOutput {
    // Windows icon holding every standard size up to the picture's own.
    Icon,
    // 24-bit BMP laid on the button face (which shows where the picture leaves room).
    Bitmap,
    // 24-bit BMP glyph: the button face is its transparent colour, read from the bottom-left
    // pixel, so no pixel of the glyph itself may have that colour.
    GlyphBitmap,
    // PNG with alpha, also available at twice the size.
    Png,
    // SVG of the same drawing, and square PNGs of any side, for a desktop's icon theme.
    Scalable,
};

struct TPicture {
    std::string_view fileName;
    QSize size;
    TOutput output;
    void (*draw)(QPainter&, QSize);
};

const QSize ButtonGlyph(40, 40);
const QSize SmallButtonGlyph(28, 28);

const std::array Pictures {
    TPicture { "LoupexSetup.ico", QSize(48, 48), TOutput::Icon, art::DrawSetupIcon },
    TPicture { "Setup_Startup.bmp", QSize(320, 240), TOutput::Bitmap, art::DrawSetupStartup },
    TPicture { "Loupex.ico", QSize(256, 256), TOutput::Icon, art::DrawAppIcon },
    TPicture { "Loupex.svg", QSize(256, 256), TOutput::Scalable, art::DrawAppIcon },
    TPicture { "Startup.bmp", QSize(320, 240), TOutput::Bitmap, art::DrawStartup },
    TPicture { "Logo.bmp", QSize(75, 50), TOutput::Bitmap, art::DrawLogo },
    TPicture { "Small_Logo.bmp", QSize(81, 57), TOutput::Bitmap, art::DrawLogo },
    TPicture { "Connect.bmp", ButtonGlyph, TOutput::GlyphBitmap, art::DrawConnectGlyph },
    TPicture { "Disconnect.bmp", ButtonGlyph, TOutput::GlyphBitmap, art::DrawDisconnectGlyph },
    TPicture { "DownloadBtn.png", ButtonGlyph, TOutput::Png, art::DrawDownloadGlyph },
    TPicture { "StopBtn.png", ButtonGlyph, TOutput::Png, art::DrawStopDownloadGlyph },
    TPicture { "UploadBtn.png", ButtonGlyph, TOutput::Png, art::DrawUploadGlyph },
    TPicture { "SaveBtn.png", ButtonGlyph, TOutput::Png, art::DrawSaveGlyph },
    TPicture { "SaveAllBtn.png", ButtonGlyph, TOutput::Png, art::DrawSaveAllGlyph },
    TPicture { "DelBtn.png", ButtonGlyph, TOutput::Png, art::DrawDeleteGlyph },
    TPicture { "DelAllBtn.png", ButtonGlyph, TOutput::Png, art::DrawDeleteAllGlyph },
    TPicture { "CameraBtn.png", ButtonGlyph, TOutput::Png, art::DrawCameraGlyph },
    TPicture { "CameraOff.png", ButtonGlyph, TOutput::Png, art::DrawCameraOffGlyph },
    TPicture { "SnapShotBtn.png", ButtonGlyph, TOutput::Png, art::DrawSnapshotGlyph },
    TPicture { "RecordBtn.png", ButtonGlyph, TOutput::Png, art::DrawRecordGlyph },
    TPicture { "RecordStopBtn.png", ButtonGlyph, TOutput::Png, art::DrawRecordStopGlyph },
    TPicture { "ExitBtn.png", ButtonGlyph, TOutput::Png, art::DrawExitGlyph },
    TPicture { "LockBtn.png", SmallButtonGlyph, TOutput::Png, art::DrawLockGlyph },
    TPicture { "ZoomOutBtn.png", SmallButtonGlyph, TOutput::Png, art::DrawZoomOutGlyph },
    TPicture { "ZoomInBtn.png", SmallButtonGlyph, TOutput::Png, art::DrawZoomInGlyph },
    TPicture { "UpBtn.png", QSize(40, 22), TOutput::Png, art::DrawUpGlyph },
    TPicture { "DownBtn.png", QSize(40, 22), TOutput::Png, art::DrawDownGlyph },
    TPicture { "LeftBtn.png", QSize(22, 40), TOutput::Png, art::DrawLeftGlyph },
    TPicture { "RightBtn.png", QSize(22, 40), TOutput::Png, art::DrawRightGlyph },
    TPicture { "CentralBtn.png", SmallButtonGlyph, TOutput::Png, art::DrawCentralGlyph },
    TPicture { "Image2.png", QSize(320, 193), TOutput::Png, art::DrawAboutPicture },
};

constexpr std::array IconSizes { 16, 24, 32, 48, 64, 128, 256 };

// The picture on a transparent background, `scale` times its size.
QImage Render(const TPicture& picture, QSize size, qreal scale)
{
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    picture.draw(painter, size);
    return image;
}

QImage OnButtonFace(const QImage& drawn)
{
    QImage image(drawn.size(), QImage::Format_RGB32);
    image.fill(art::ButtonFace);
    QPainter(&image).drawImage(0, 0, drawn);
    return image;
}

// Lays a glyph on the button face and moves any of its own pixels off that colour by one step,
// so only the background turns transparent.
std::optional<QImage> KeyedGlyph(const QImage& drawn)
{
    if (qAlpha(drawn.pixel(0, drawn.height() - 1)) != 0)
        return std::nullopt;
    QImage image = OnButtonFace(drawn);
    const QRgb key = art::ButtonFace.rgb();
    const QRgb nearKey = qRgb(qRed(key) - 1, qGreen(key) - 1, qBlue(key) - 1);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(drawn.pixel(x, y)) != 0 && image.pixel(x, y) == key)
                image.setPixel(x, y, nearKey);
        }
    }
    return image;
}

std::optional<QByteArray> IcoBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "ico");
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

// Qt writes one image per icon file; this joins one-image files into one file of many sizes.
// Layout: a 6-byte header (0, 1, count), then 16 bytes per entry whose last 4 are the data's
// offset, then the data.
std::optional<QByteArray> JoinIcons(const std::vector<QByteArray>& singles)
{
    constexpr qsizetype HeaderSize = 6;
    constexpr qsizetype EntrySize = 16;
    QByteArray header(HeaderSize, '\0');
    qToLittleEndian<quint16>(1, header.data() + 2);
    qToLittleEndian<quint16>(static_cast<quint16>(singles.size()), header.data() + 4);
    QByteArray entries;
    QByteArray data;
    const qsizetype dataStart = HeaderSize + EntrySize * static_cast<qsizetype>(singles.size());
    for (const QByteArray& single : singles) {
        if (single.size() < HeaderSize + EntrySize
            || qFromLittleEndian<quint16>(single.constData() + 4) != 1)
            return std::nullopt;
        const quint32 offset = qFromLittleEndian<quint32>(single.constData() + HeaderSize + 12);
        if (offset > static_cast<quint32>(single.size()))
            return std::nullopt;
        QByteArray entry = single.mid(HeaderSize, EntrySize);
        qToLittleEndian<quint32>(static_cast<quint32>(dataStart + data.size()), entry.data() + 12);
        entries += entry;
        data += single.mid(offset);
    }
    return header + entries + data;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

bool Fail(const QString& path, const char* reason)
{
    std::fprintf(stderr, "loupex_artwork: cannot write %s: %s\n", qPrintable(path), reason);
    return false;
}

bool WriteImage(const QImage& image, const QString& path)
{
    QImageWriter writer(path);
    if (!writer.write(image))
        return Fail(path, qPrintable(writer.errorString()));
    return true;
}

// The drawing's own paths, fills and gradients as SVG: it scales as the drawing does.
bool WriteSvg(const TPicture& picture, const QString& path)
{
    QSvgGenerator generator;
    generator.setFileName(path);
    generator.setSize(picture.size);
    generator.setViewBox(QRect(QPoint(0, 0), picture.size));
    generator.setTitle(QFileInfo(path).completeBaseName());
    QPainter painter;
    if (!painter.begin(&generator))
        return Fail(path, "the SVG writer failed");
    painter.setRenderHint(QPainter::Antialiasing);
    picture.draw(painter, picture.size);
    if (!painter.end() || QFileInfo(path).size() == 0)
        return Fail(path, "the SVG writer failed");
    return true;
}

bool WritePicture(const TPicture& picture, qreal scale, int side, const QString& path)
{
    switch (picture.output) {
    case TOutput::Icon: {
        std::vector<QByteArray> singles;
        for (const int side : IconSizes) {
            if (side > picture.size.width())
                break;
            const auto single = IcoBytes(Render(picture, QSize(side, side), 1));
            if (!single)
                return Fail(path, "the icon writer failed");
            singles.push_back(*single);
        }
        const auto joined = JoinIcons(singles);
        if (!joined)
            return Fail(path, "unexpected icon layout");
        return WriteFile(path, *joined) || Fail(path, "write error");
    }
    case TOutput::Bitmap:
        return WriteImage(
            OnButtonFace(Render(picture, picture.size, 1)).convertToFormat(QImage::Format_RGB888),
            path);
    case TOutput::GlyphBitmap: {
        const auto glyph = KeyedGlyph(Render(picture, picture.size, 1));
        if (!glyph)
            return Fail(path, "the drawing covers the bottom-left pixel");
        return WriteImage(glyph->convertToFormat(QImage::Format_RGB888), path);
    }
    case TOutput::Png:
        return WriteImage(Render(picture, picture.size, scale), path);
    case TOutput::Scalable:
        if (side > 0)
            return WriteImage(Render(picture, QSize(side, side), 1), path);
        return WriteSvg(picture, path);
    }
    return false;
}

struct TRequest {
    const TPicture* picture = nullptr;
    qreal scale = 1;
    // A square PNG of this side from a scalable row; 0 for the row's own file.
    int side = 0;
};

// "Name-48.png" of a scalable row "Name.svg": the side, and the row's name in wanted.
int SideOfThemeIcon(std::string_view name, std::string& wanted)
{
    constexpr std::string_view Png = ".png";
    if (!name.ends_with(Png))
        return 0;
    const std::string_view stem = name.substr(0, name.size() - Png.size());
    const auto dash = stem.rfind('-');
    if (dash == std::string_view::npos || dash + 1 == stem.size() || stem.size() - dash > 4)
        return 0;
    int side = 0;
    for (const char digit : stem.substr(dash + 1)) {
        if (digit < '0' || digit > '9')
            return 0;
        side = side * 10 + (digit - '0');
    }
    wanted = std::string(stem.substr(0, dash)) + ".svg";
    return side;
}

// "Name.png" or "Name@2x.png" for a PNG row; "Name-SIDE.png" for a scalable row "Name.svg"; any
// other name exactly as in the table.
TRequest FindPicture(std::string_view name)
{
    constexpr std::string_view Double = "@2x.png";
    const auto byName = [](const std::string& wanted) {
        return std::find_if(Pictures.begin(), Pictures.end(),
            [&wanted](const TPicture& picture) { return picture.fileName == wanted; });
    };
    std::string scalable;
    if (const int side = SideOfThemeIcon(name, scalable); side > 0) {
        const auto found = byName(scalable);
        if (found != Pictures.end() && found->output == TOutput::Scalable)
            return { &*found, 1, side };
    }
    qreal scale = 1;
    std::string wanted(name);
    if (name.ends_with(Double)) {
        wanted = std::string(name.substr(0, name.size() - Double.size())) + ".png";
        scale = 2;
    }
    const auto found = byName(wanted);
    if (found == Pictures.end() || (scale != 1 && found->output != TOutput::Png))
        return {};
    return { &*found, scale };
}

// Every picture with its name: icons at each size, glyphs on the button face as they are, as
// the widget style greys them out for a disabled button, and at twice their size; then the
// small ones again with their pixels enlarged.
QImage ContactSheet()
{
    constexpr int Margin = 12;
    constexpr int Width = 1400;
    constexpr int LabelHeight = 16;
    constexpr int Zoom = 3;
    QImage sheet(Width, 5000, QImage::Format_RGB32);
    sheet.fill(QColor(0xd8, 0xdc, 0xe0));
    QPainter painter(&sheet);
    painter.setFont(art::SansFont(11, QFont::Normal));
    int x = Margin;
    int y = Margin;
    int rowHeight = 0;
    const auto newRow = [&] {
        x = Margin;
        y += rowHeight + Margin;
        rowHeight = 0;
    };
    const auto place = [&](const QImage& image, const QString& label) {
        const int width = std::max(image.width(), 90);
        if (x + width > Width - Margin)
            newRow();
        painter.drawImage(x, y, image);
        painter.setPen(art::Ink);
        painter.drawText(QRect(x, y + image.height() + 2, width + Margin, LabelHeight),
            Qt::AlignLeft | Qt::AlignTop, label);
        x += width + Margin;
        rowHeight = std::max(rowHeight, image.height() + LabelHeight + 2);
    };
    const auto faceTile = [](const QImage& glyph) {
        QImage tile(glyph.size() + QSize(17, 17), QImage::Format_RGB32);
        tile.fill(art::ButtonFace);
        QPainter(&tile).drawImage(8, 8, glyph);
        return tile;
    };
    const auto disabled = [](const QImage& glyph) {
        return QIcon(QPixmap::fromImage(glyph)).pixmap(glyph.size(), QIcon::Disabled).toImage();
    };
    std::vector<std::pair<QImage, QString>> small;
    for (const TPicture& picture : Pictures) {
        const QString name = QString::fromUtf8(picture.fileName);
        const QImage drawn = Render(picture, picture.size, 1);
        switch (picture.output) {
        case TOutput::Icon:
            for (const int side : IconSizes) {
                if (side > picture.size.width())
                    break;
                const QImage icon = Render(picture, QSize(side, side), 1);
                place(icon, QString::number(side));
                if (side <= 48)
                    small.emplace_back(icon, name + QLatin1Char(' ') + QString::number(side));
            }
            break;
        case TOutput::Bitmap:
            place(OnButtonFace(drawn), name);
            if (picture.size.width() < 100)
                small.emplace_back(OnButtonFace(drawn), name);
            break;
        case TOutput::GlyphBitmap:
        case TOutput::Png:
            if (picture.size.width() > 40 || picture.size.height() > 40) {
                place(drawn, name);
                break;
            }
            place(faceTile(drawn), name);
            place(faceTile(disabled(drawn)), QStringLiteral("disabled"));
            if (picture.output == TOutput::Png)
                place(faceTile(Render(picture, picture.size, 2)), QStringLiteral("@2x"));
            small.emplace_back(faceTile(drawn), name);
            break;
        case TOutput::Scalable:
            // The icon's drawing is on the sheet already; only the theme's one extra size.
            small.emplace_back(Render(picture, QSize(22, 22), 1), name + QStringLiteral(" 22"));
            break;
        }
    }
    newRow();
    for (const auto& [image, name] : small)
        place(image.scaled(image.size() * Zoom), name);
    painter.end();
    return sheet.copy(0, 0, Width, y + rowHeight + Margin);
}

} // namespace

int main(int argc, char* argv[])
{
    // A widgets application, so the contact sheet greys glyphs out with the real style.
    QApplication app(argc, argv);
    if (argc == 3 && std::string_view(argv[1]) == "--contact-sheet") {
        const QString path = QString::fromLocal8Bit(argv[2]);
        return WriteImage(ContactSheet(), path) ? 0 : 1;
    }
    if (argc < 3) {
        std::fprintf(stderr,
            "usage: loupex_artwork OUTPUT_FOLDER FILE_NAME...\n"
            "       loupex_artwork --contact-sheet FILE.png\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "loupex_artwork: cannot create %s\n", argv[1]);
        return 1;
    }
    for (int index = 2; index < argc; ++index) {
        const TRequest request = FindPicture(argv[index]);
        if (request.picture == nullptr) {
            std::fprintf(stderr, "loupex_artwork: no drawing for %s\n", argv[index]);
            return 1;
        }
        const QString path = QDir(folder).filePath(QString::fromLocal8Bit(argv[index]));
        if (!WritePicture(*request.picture, request.scale, request.side, path))
            return 1;
    }
    return 0;
}
