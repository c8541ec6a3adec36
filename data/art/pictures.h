// SPDX-License-Identifier: GPL-3.0-or-later
// The large pictures: icons, start-up pictures, logos and the About picture. Each draws into a
// box of its picture's size.
#pragma once

#include <QSize>

class QPainter;

namespace art {

void DrawSetupIcon(QPainter& painter, QSize size);
void DrawSetupStartup(QPainter& painter, QSize size);
void DrawAppIcon(QPainter& painter, QSize size);
void DrawStartup(QPainter& painter, QSize size);
void DrawLogo(QPainter& painter, QSize size);
void DrawAboutPicture(QPainter& painter, QSize size);

} // namespace art
