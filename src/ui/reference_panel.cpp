// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/reference_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "pictures/reference_picture.h"
#include "texts/languages.h"

namespace {

// A horizontal slider from 0 to 100 percent whose page step moves it a tenth of the range; name
// becomes its object name and value its starting position.
QSlider* MakePercentSlider(QWidget* parent, const char* name, int value)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QLatin1String(name));
    slider->setRange(0, 100);
    slider->setPageStep(10);
    slider->setValue(value);
    return slider;
}

} // namespace

// Builds three rows under the dock: the source buttons with the name label, a grid of mode,
// opacity and split, and the status line. Every widget is parented to client, which setWidget
// hands to the dock.
TReferenceDock::TReferenceDock(QWidget* parent)
    : QDockWidget(parent)
{
    setObjectName(QStringLiteral("ReferenceDock"));
    auto* client = new QWidget(this);
    auto* rows = new QVBoxLayout(client);

    auto* sources = new QHBoxLayout;
    ReferenceFileBtn = new QPushButton(client);
    ReferenceFileBtn->setObjectName(QStringLiteral("ReferenceFileBtn"));
    ReferenceSelectedBtn = new QPushButton(client);
    ReferenceSelectedBtn->setObjectName(QStringLiteral("ReferenceSelectedBtn"));
    ReferenceClearBtn = new QPushButton(client);
    ReferenceClearBtn->setObjectName(QStringLiteral("ReferenceClearBtn"));
    // Clear starts disabled, as no reference is held when the panel is made.
    ReferenceClearBtn->setEnabled(false);
    ReferenceName = new QLabel(client);
    ReferenceName->setObjectName(QStringLiteral("ReferenceName"));
    ReferenceName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sources->addWidget(ReferenceFileBtn);
    sources->addWidget(ReferenceSelectedBtn);
    sources->addWidget(ReferenceClearBtn);
    // The stretch of 1 gives the name label all spare width, so the three buttons keep their
    // natural size.
    sources->addWidget(ReferenceName, 1);
    rows->addLayout(sources);

    auto* shown = new QGridLayout;
    modeLabel_ = new QLabel(client);
    ReferenceModeBox = new QComboBox(client);
    ReferenceModeBox->setObjectName(QStringLiteral("ReferenceModeBox"));
    // The items start empty, one per mode, so that ApplyLanguage can set the text of indices 0 to
    // ReferenceModeCount-1; the item order is the mode order.
    for (int mode = 0; mode < ReferenceModeCount; ++mode)
        ReferenceModeBox->addItem(QString());
    opacityLabel_ = new QLabel(client);
    // Both sliders start at a default REFERENCE_VIEW's values, so the panel and a fresh view agree
    // before any setting is restored.
    ReferenceOpacity = MakePercentSlider(client, "ReferenceOpacity", REFERENCE_VIEW {}.OpacityPercent);
    splitLabel_ = new QLabel(client);
    ReferenceSplit = MakePercentSlider(client, "ReferenceSplit", REFERENCE_VIEW {}.SplitPercent);
    shown->addWidget(modeLabel_, 0, 0);
    shown->addWidget(ReferenceModeBox, 0, 1);
    shown->addWidget(opacityLabel_, 0, 2);
    shown->addWidget(ReferenceOpacity, 0, 3);
    shown->addWidget(splitLabel_, 0, 4);
    shown->addWidget(ReferenceSplit, 0, 5);
    // Only the two slider columns stretch, sharing spare width equally; labels and the mode box
    // keep their natural width.
    shown->setColumnStretch(3, 1);
    shown->setColumnStretch(5, 1);
    rows->addLayout(shown);

    ReferenceStatus = new QLabel(client);
    ReferenceStatus->setObjectName(QStringLiteral("ReferenceStatus"));
    ReferenceStatus->setWordWrap(true);
    ReferenceStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rows->addWidget(ReferenceStatus);
    setWidget(client);
    // Must come last: it sets text on every widget made above, all null until then.
    ApplyLanguage();
}

// Fills every visible text from the current language, passing the English text alongside each
// message; it can run again to relabel the whole panel.
void TReferenceDock::ApplyLanguage()
{
    setWindowTitle(LanguageMessageOr(TMessage::ReferenceTitle, "Reference picture"));
    ReferenceFileBtn->setText(LanguageMessageOr(TMessage::ReferenceFromFileButton, "From file…"));
    ReferenceSelectedBtn->setText(
        LanguageMessageOr(TMessage::ReferenceFromSelectedButton, "Selected picture"));
    ReferenceClearBtn->setText(LanguageMessageOr(TMessage::ReferenceClearButton, "Clear"));
    modeLabel_->setText(LanguageMessageOr(TMessage::ReferenceModeLabel, "Show as:"));
    // Entry i labels mode box item i, so this table keeps the combo box's order.
    const std::pair<TMessage, const char*> modes[ReferenceModeCount] = {
        { TMessage::ReferenceGhostMode, "Ghost" },
        { TMessage::ReferenceDifferenceMode, "Difference" },
        { TMessage::ReferenceSideBySideMode, "Side by side" },
    };
    for (int mode = 0; mode < ReferenceModeCount; ++mode)
        ReferenceModeBox->setItemText(mode, LanguageMessageOr(modes[mode].first, modes[mode].second));
    opacityLabel_->setText(LanguageMessageOr(TMessage::ReferenceOpacityLabel, "Opacity:"));
    splitLabel_->setText(LanguageMessageOr(TMessage::ReferenceSplitLabel, "Split:"));
}
