// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual microscope's specimen as the benchmarks paint it: a picture like the device's,
// different for each seed.
#pragma once

#include <cstdint>

#include <QImage>
#include <QSize>

#include "specimen.h"

inline QImage SpecimenImage(std::uint32_t seed, QSize size = QSize(320, 240))
{
    SPECIMEN_VIEW view;
    view.CentreX = 0.1 * (seed % 7);
    view.ZoomCode = 0x20;
    view.NoiseSeed = seed;
    const RGB_PICTURE picture = RenderSpecimen(view, size.width(), size.height());
    return QImage(picture.Pixels.data(), picture.Width, picture.Height, picture.Width * 3,
        QImage::Format_RGB888)
        .convertToFormat(QImage::Format_RGB32);
}
