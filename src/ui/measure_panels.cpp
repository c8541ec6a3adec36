// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/measure_panels.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "pictures/measurement_drawing.h"
#include "pictures/measurement_results.h"
#include "pictures/working_file.h"
#include "platform/file_write.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"
#include "texts/write_messages.h"
#include "ui/measure_tool_icons.h"
#include "ui/measurement_texts.h"
#include "ui/measuring_view.h"

// Runs a modal dialog on the stack and gives back the first chosen path. Save mode proposes
// proposedName and accepts any name. Open mode accepts only an existing file.
QString ChooseFile(QWidget* parent, const QString& objectName, bool save, const QString& filter,
    const QString& suffix, const QString& proposedName)
{
    // Qt's own dialog, as the window's: alike everywhere, and the tests can answer it.
    QFileDialog dialog(parent);
    dialog.setObjectName(objectName);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.selectFile(proposedName);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // Both a rejected dialog and an empty selection give an empty QString, because value(0)
    // returns one for an empty list; callers test for that.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

// The answer comes from which button was clicked, not from exec's return value. Escape clicks the
// escape button, so Escape gives false for a question and true for an error, whose only button is
// OK.
bool MeasureBox(QWidget* parent, const QString& text, bool question)
{
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowTitle(MessageBoxCaptionText());
    box.setText(text);
    if (question) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        // Only the error box has the critical icon; a question shows none.
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Ok);
}

// Each tool gets one checkable action in an exclusive group, so checking one unchecks the others.
// The loop index is the TMeasureTool value, and tools_ and ToolAction both rely on that.
TMeasureToolBar::TMeasureToolBar(TMeasuringSession& session, QWidget* parent)
    : QToolBar(parent)
    , session_(session)
{
    setObjectName(QStringLiteral("MeasureTools"));
    group_ = new QActionGroup(this);
    group_->setExclusive(true);
    for (int i = 0; i < MeasureToolCount; ++i) {
        const auto tool = TMeasureTool(i);
        QAction* action = addAction(QString());
        action->setObjectName(QStringLiteral("MeasureTool%1").arg(i));
        action->setCheckable(true);
        group_->addAction(action);
        tools_[std::size_t(i)] = action;
        // The tool is captured by value. Triggering only tells the session; the check mark comes
        // from the group and from the Changed handler below.
        connect(action, &QAction::triggered, this, [this, tool] { session_.SetTool(tool); });
    }
    // Checks the editor's current tool, so the bar matches the session from the start rather than
    // showing no tool.
    tools_[std::size_t(session_.Editor().Tool())]->setChecked(true);
    addSeparator();
    colourLabel_ = new QLabel(this);
    colourLabel_->setContentsMargins(4, 0, 4, 0);
    addWidget(colourLabel_);
    colour_ = new QComboBox(this);
    colour_->setObjectName(QStringLiteral("CounterColour"));
    // Item i has colour i's swatch and the label i + 1, so index 0 reads "1". The combo index is
    // what goes to SetCounterColour.
    for (int i = 0; i < CounterColourCount; ++i) {
        QPixmap swatch(16, 16);
        swatch.fill(CounterColour(i));
        colour_->addItem(QIcon(swatch), QString::number(i + 1));
    }
    addWidget(colour_);
    // Triggering the Counter action checks it and, through its triggered connection, sets the
    // session's tool as well.
    connect(colour_, &QComboBox::currentIndexChanged, this, [this](int colour) {
        session_.SetCounterColour(colour);
        // Choosing a colour means counting with it.
        ToolAction(TMeasureTool::Counter)->trigger();
    });
    // Another palette on the same session (the large view's) may have chosen.
    connect(&session_, &TMeasuringSession::Changed, this, [this] {
        // The blocker stops setCurrentIndex from emitting currentIndexChanged. Without it, every
        // session change would call SetCounterColour again and force the Counter tool.
        tools_[std::size_t(session_.Editor().Tool())]->setChecked(true);
        const QSignalBlocker quiet(colour_);
        colour_->setCurrentIndex(session_.Editor().CounterColour());
    });
    DrawIcons();
    // Must come last: it sets the names and then measures the width they need, so every action and
    // the label must already exist.
    ApplyLanguage();
}

void TMeasureToolBar::ApplyLanguage()
{
    setWindowTitle(LanguageMessage(TMessage::MeasureToolsTitle));
    // words.Tools follows TMeasureTool order, the same order as tools_.
    const MEASUREMENT_WORDS words = MeasurementWords();
    for (std::size_t i = 0; i < tools_.size(); ++i)
        tools_[i]->setText(words.Tools[i]);
    colourLabel_->setText(LanguageMessage(TMessage::CounterColourLabel));
    // New names change the width they take, so the width is measured again.
    MeasureNamedWidth();
}

void TMeasureToolBar::DrawIcons()
{
    const QColor colour = palette().color(QPalette::WindowText);
    for (std::size_t i = 0; i < tools_.size(); ++i)
        tools_[i]->setIcon(MeasureToolIcon(TMeasureTool(i), colour));
}

void TMeasureToolBar::MeasureNamedWidth()
{
    // The style is set to text beside icons before sizeHint is read, so namedWidth_ is the width
    // the named layout needs whatever style was on. For example, with namedWidth_ 600, a 500-pixel
    // bar shows icons only, and widening it to 650 brings the names back.
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    namedWidth_ = sizeHint().width();
    FitNames();
}

void TMeasureToolBar::FitNames()
{
    // Where a language's names are too long for the window, every tool stays one click away as
    // an icon (its name the tip) rather than some going behind the bar's overflow button.
    setToolButtonStyle(
        width() >= namedWidth_ ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
}

void TMeasureToolBar::resizeEvent(QResizeEvent* event)
{
    QToolBar::resizeEvent(event);
    FitNames();
}

void TMeasureToolBar::changeEvent(QEvent* event)
{
    QToolBar::changeEvent(event);
    // A palette change (such as a dark theme) recolours the icons. A font or style change alters
    // the width the names need.
    if (event->type() == QEvent::PaletteChange)
        DrawIcons();
    else if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        MeasureNamedWidth();
}

// The table shows a TMeasurementResults model with Copy and Export buttons under it. Follow
// refills the model each time the session signals changed measurements.
TResultsDock::TResultsDock(TMeasuringSession& session, QWidget* parent)
    : QDockWidget(parent)
    , session_(session)
{
    setObjectName(QStringLiteral("MeasurementsDock"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
        | QDockWidget::DockWidgetFloatable);
    auto* inside = new QWidget(this);
    auto* layout = new QVBoxLayout(inside);
    layout->setContentsMargins(4, 4, 4, 4);
    // Parented to the dock, so the model lives as long as the dock, not the inner widget.
    results_ = new TMeasurementResults(MeasurementWords(), this);
    table_ = new QTableView(inside);
    table_->setObjectName(QStringLiteral("ResultsTable"));
    table_->setModel(results_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    // A few rows in sight without scrolling.
    table_->setMinimumHeight(table_->horizontalHeader()->sizeHint().height()
        + 4 * table_->verticalHeader()->defaultSectionSize() + 2 * table_->frameWidth());
    // Stretch factor 1 gives the table all the spare height, so the button row keeps its own.
    layout->addWidget(table_, 1);
    auto* buttons = new QHBoxLayout;
    copy_ = new QPushButton(inside);
    copy_->setObjectName(QStringLiteral("CopyResults"));
    export_ = new QPushButton(inside);
    export_->setObjectName(QStringLiteral("ExportResults"));
    buttons->addWidget(copy_);
    buttons->addWidget(export_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    setWidget(inside);
    connect(copy_, &QPushButton::clicked, this, [this] { CopyClick(); });
    connect(export_, &QPushButton::clicked, this, [this] { ExportClick(); });
    connect(&session_, &TMeasuringSession::MeasurementsChanged, this, [this] { Follow(); });
    ApplyLanguage();
    // Fills the table and sets the buttons once now, before any change signal arrives.
    Follow();
}

void TResultsDock::ApplyLanguage()
{
    setWindowTitle(LanguageMessage(TMessage::MeasurementsDockTitle));
    copy_->setText(LanguageMessage(TMessage::CopyResults));
    export_->setText(LanguageMessage(TMessage::ExportResultsCsv));
    results_->SetWords(MeasurementWords());
}

void TResultsDock::Follow()
{
    results_->Show(session_.Results());
    // Column widths are taken again after each refill, because new values change them.
    table_->resizeColumnsToContents();
    // With no rows, both buttons are disabled, so neither action runs on an empty table from the
    // panel.
    const bool any = results_->rowCount() > 0;
    copy_->setEnabled(any);
    export_->setEnabled(any);
}

void TResultsDock::CopyClick()
{
    QApplication::clipboard()->setText(results_->CopyText());
}

void TResultsDock::ExportClick()
{
    const QString picture = results_->Shown().Picture;
    // completeBaseName keeps everything before the last dot. For example, "slide.2.jpg" proposes
    // "slide.2.csv", and no picture proposes "measurements.csv".
    const QString proposed = (picture.isEmpty() ? QStringLiteral("measurements")
                                                : QFileInfo(picture).completeBaseName())
        + QStringLiteral(".csv");
    const QString path = ChooseFile(this, QStringLiteral("ExportCsvDialog"), true,
        LanguageMessage(TMessage::CsvFileType), QStringLiteral("csv"), proposed);
    if (path.isEmpty())
        return;
    // The QByteArray stays alive through the write, so the span over its bytes remains valid
    // during the call.
    const QByteArray csv = results_->Csv();
    // The dialog has asked before a file is replaced.
    const platform::FILE_WRITE_RESULT written = platform::WriteFileWhole(FileSystemPath(path),
        std::span(reinterpret_cast<const std::uint8_t*>(csv.constData()), std::size_t(csv.size())));
    // On failure the reason from the write goes into an error box; nothing is retried.
    if (!written)
        MeasureBox(this, CannotWriteText(path, QString::fromStdString(written.Reason)), false);
}
