// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/main_view.h"

#include <QPainter>

#include "pictures/picture_file.h"

QRect CentredInPanel(int width, int height)
{
    // Integer division truncates toward zero, so an odd overhang leans to the bottom right.
    return { (PICTURE_WIDTH - width) / 2, (PICTURE_HEIGHT - height) / 2, width, height };
}

QRect FittedInView(QSize pictureSize)
{
    // An empty or negative size gives an empty rectangle rather than scaling from zero.
    if (pictureSize.isEmpty())
        return {};
    // A 640 x 480 picture scales to 320 x 240 at (0, 0), and a 100 x 400 one to 60 x 240 at (130,
    // 0). For a 1000 x 1 picture the scaled height is 0, which expandedTo raises to 1.
    const QSize fitted = pictureSize.scaled(PICTURE_WIDTH, PICTURE_HEIGHT, Qt::KeepAspectRatio)
                             .expandedTo(QSize(1, 1));
    return { (PICTURE_WIDTH - fitted.width()) / 2, (PICTURE_HEIGHT - fitted.height()) / 2,
        fitted.width(), fitted.height() };
}

void PaintFitted(QImage& target, const QImage& picture)
{
    // A picture already the target's size is copied as it is, with no fill and no scaling.
    if (picture.size() == target.size()) {
        PaintOver(target, picture);
        return;
    }
    // Nothing of an earlier picture may show beside this one.
    target.fill(Qt::black);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(FittedInView(picture.size())), picture);
}

void PaintOver(QImage& target, const QImage& picture)
{
    QPainter painter(&target);
    // Source mode writes the picture's pixels, alpha included, instead of blending them over the
    // old ones.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, picture);
}

QRect ShowStartupPicture(QImage& mainViewPicture, const QString& path)
{
    PaintOver(mainViewPicture, LoadPictureFile(path, "BMP", "start-up picture"));
    return CentredInPanel(mainViewPicture.width(), mainViewPicture.height());
}
