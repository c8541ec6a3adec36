// Draws the programs' pictures at build time, so no binary artwork lives in the repository.
// Usage: loupex_artwork OUTPUT_FOLDER FILE_NAME...  (each name must be in the table below)
// A new picture is one drawing function and one row in Pictures, plus its name in CMake.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace {

const QColor Ink(0x1b, 0x2a, 0x3a);
const QColor Steel(0xc9, 0xd3, 0xdc);
const QColor SteelShade(0x8a, 0x98, 0xa6);
const QColor Glow(0x7f, 0xe3, 0xff);
const QColor DeepBlue(0x0d, 0x2b, 0x4f);
const QColor Teal(0x11, 0x6b, 0x7d);

QFont SansFont(int pixelSize, QFont::Weight weight)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

void FillBackdrop(QPainter& painter, QRectF area, qreal cornerRadius)
{
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, DeepBlue);
    gradient.setColorAt(1, Teal);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(area, cornerRadius, cornerRadius);
}

// A side view of an upright microscope, drawn into a 100 by 100 box at `box`.
void DrawMicroscope(QPainter& painter, QRectF box)
{
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(box.width() / 100, box.height() / 100);
    painter.setPen(Qt::NoPen);

    // Light from the stage, under everything else.
    QRadialGradient light(QPointF(60, 66), 22);
    light.setColorAt(0, QColor(Glow.red(), Glow.green(), Glow.blue(), 170));
    light.setColorAt(1, QColor(Glow.red(), Glow.green(), Glow.blue(), 0));
    painter.setBrush(light);
    painter.drawEllipse(QPointF(60, 66), 22, 22);

    // Base.
    QLinearGradient metal(QPointF(0, 0), QPointF(0, 100));
    metal.setColorAt(0, Steel);
    metal.setColorAt(1, SteelShade);
    painter.setBrush(metal);
    painter.drawRoundedRect(QRectF(14, 86, 72, 10), 4, 4);

    // Arm: a curved column from the base up to the head.
    QPainterPath arm;
    arm.moveTo(26, 88);
    arm.lineTo(26, 52);
    arm.cubicTo(26, 34, 34, 22, 48, 18);
    QPen armPen(QBrush(metal), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.strokePath(arm, armPen);

    // Stage with its clip.
    painter.setBrush(Ink);
    painter.drawRoundedRect(QRectF(30, 66, 52, 5), 2, 2);
    painter.setBrush(SteelShade);
    painter.drawRect(QRectF(68, 63, 10, 3));

    // Focus knob on the arm.
    painter.setBrush(Ink);
    painter.drawEllipse(QPointF(26, 58), 7, 7);
    painter.setBrush(Steel);
    painter.drawEllipse(QPointF(26, 58), 3, 3);

    // Body tube, tilted towards the viewer's right, with eyepiece and objective.
    painter.save();
    painter.translate(56, 36);
    painter.rotate(-18);
    painter.setBrush(metal);
    painter.drawRoundedRect(QRectF(-7, -22, 14, 36), 3, 3);
    painter.setBrush(Ink);
    painter.drawRoundedRect(QRectF(-9, -30, 18, 9), 2, 2); // eyepiece
    painter.drawRect(QRectF(-5, 14, 10, 8)); // objective
    painter.setBrush(Glow);
    painter.drawRect(QRectF(-4, 21, 8, 2)); // front lens
    painter.restore();

    painter.restore();
}

// A loupe: a glass disc in a ring with a short handle, drawn into a 100 by 100 box at `box`.
void DrawLens(QPainter& painter, QRectF box)
{
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(box.width() / 100, box.height() / 100);

    QPainterPath handle;
    handle.moveTo(62, 62);
    handle.lineTo(86, 86);
    painter.strokePath(handle, QPen(Ink, 14, Qt::SolidLine, Qt::RoundCap));
    painter.strokePath(handle, QPen(SteelShade, 8, Qt::SolidLine, Qt::RoundCap));

    QRadialGradient glass(QPointF(34, 34), 40);
    glass.setColorAt(0, QColor(0xe8, 0xfb, 0xff));
    glass.setColorAt(0.6, Glow);
    glass.setColorAt(1, QColor(0x2c, 0x9c, 0xc4));
    painter.setBrush(glass);
    painter.setPen(QPen(Steel, 7));
    painter.drawEllipse(QPointF(42, 42), 30, 30);

    // Highlight on the glass.
    painter.setPen(QPen(QColor(255, 255, 255, 200), 4, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(24, 24, 36, 36), 100 * 16, 70 * 16);
    painter.restore();
}

void DrawSetupIcon(QPainter& painter, QSize size)
{
    const QRectF area(QPointF(0, 0), size);
    FillBackdrop(painter, area.adjusted(1, 1, -1, -1), size.width() / 6.0);
    DrawLens(painter,
        area.adjusted(size.width() / 12.0, size.height() / 12.0, -size.width() / 12.0,
            -size.height() / 12.0));
}

void DrawSetupStartup(QPainter& painter, QSize size)
{
    const QRectF area(QPointF(0, 0), size);
    FillBackdrop(painter, area, 0);

    // Faint rings, as seen through an eyepiece, behind the microscope.
    painter.setBrush(Qt::NoBrush);
    for (int ring = 0; ring < 3; ++ring) {
        painter.setPen(QPen(QColor(255, 255, 255, 28 - ring * 8), 2));
        painter.drawEllipse(QPointF(78, 122), 58 + ring * 22, 58 + ring * 22);
    }
    DrawMicroscope(painter, QRectF(14, 46, 130, 130));

    painter.setPen(Qt::white);
    painter.setFont(SansFont(36, QFont::Bold));
    painter.drawText(
        QRectF(150, 70, 160, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Loupex"));
    painter.setPen(Glow);
    painter.setFont(SansFont(15, QFont::Normal));
    painter.drawText(QRectF(152, 118, 160, 24), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Digital Microscope"));
    painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
    painter.drawLine(QPointF(152, 148), QPointF(300, 148));
    painter.setPen(QColor(255, 255, 255, 200));
    painter.setFont(SansFont(12, QFont::Normal));
    painter.drawText(QRectF(152, 154, 160, 20), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Installation"));
}

struct TPicture {
    std::string_view fileName;
    QSize size;
    void (*draw)(QPainter&, QSize);
};

const std::array Pictures {
    TPicture { "LoupexSetup.ico", QSize(48, 48), DrawSetupIcon },
    TPicture { "Setup_Startup.bmp", QSize(320, 240), DrawSetupStartup },
};

bool WritePicture(const TPicture& picture, const QString& folder)
{
    // Icons keep transparent corners; bitmaps have no alpha channel to keep.
    const bool icon = picture.fileName.ends_with(".ico");
    QImage image(picture.size, icon ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        picture.draw(painter, picture.size);
    }
    const QString path = QDir(folder).filePath(QString::fromUtf8(picture.fileName));
    QImageWriter writer(path);
    if (!writer.write(icon ? image : image.convertToFormat(QImage::Format_RGB888))) {
        std::fprintf(stderr, "loupex_artwork: cannot write %s: %s\n", qPrintable(path),
            qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: loupex_artwork OUTPUT_FOLDER FILE_NAME...\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "loupex_artwork: cannot create %s\n", argv[1]);
        return 1;
    }
    for (int index = 2; index < argc; ++index) {
        const std::string_view name(argv[index]);
        const auto found = std::find_if(Pictures.begin(), Pictures.end(),
            [name](const TPicture& picture) { return picture.fileName == name; });
        if (found == Pictures.end()) {
            std::fprintf(stderr, "loupex_artwork: no drawing for %s\n", argv[index]);
            return 1;
        }
        if (!WritePicture(*found, folder))
            return 1;
    }
    return 0;
}
