// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/form_label.h"

// The parent takes ownership of the label, so the caller never deletes it.
QLabel* MakeLabel(QWidget* parent, const char* name, QRect place)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    return label;
}
