// SPDX-License-Identifier: GPL-3.0-or-later
// Labels of the program's forms, named after their components so tests and styles find them.
#pragma once

#include <QLabel>
#include <QRect>

QLabel* MakeLabel(QWidget* parent, const char* name, QRect place);
