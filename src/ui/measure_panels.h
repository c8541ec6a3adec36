// SPDX-License-Identifier: GPL-3.0-or-later
// The window's measuring controls around the views: the tools palette (a tool bar) and the
// results panel (a dock listing every measurement of the picture on show). Both work on the
// TMeasuringSession the views share; the window owns the session, these only point at it.
#pragma once

#include <QDockWidget>
#include <QString>
#include <QToolBar>

#include <array>

#include "pictures/measurement.h"

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class TMeasurementResults;
class TMeasuringSession;

// Qt's own file dialog (as the window's), named for the tests: a file to open, or to save to
// with the toolkit asking before an existing file is replaced. suffix is added to a name typed
// without one. Empty when cancelled.
QString ChooseFile(QWidget* parent, const QString& objectName, bool save, const QString& filter,
    const QString& suffix, const QString& proposedName = {});
// A box in the window's style (named MessageBox, as the window's): an error with OK, or a
// question with OK and Cancel; true for OK.
bool MeasureBox(QWidget* parent, const QString& text, bool question);

class TMeasureToolBar : public QToolBar {
    Q_OBJECT

public:
    TMeasureToolBar(TMeasuringSession& session, QWidget* parent = nullptr);

    void ApplyLanguage();
    // The tool's button, checked while it is the one in use.
    QAction* ToolAction(TMeasureTool tool) const { return tools_[std::size_t(tool)]; }
    QComboBox* ColourChoice() const { return colour_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Icons in the palette's text colour.
    void DrawIcons();
    // The width the tools need with their names beside their icons, taken again after a change
    // of language or font; then the names shown while they fit.
    void MeasureNamedWidth();
    void FitNames();

    TMeasuringSession& session_;
    std::array<QAction*, MeasureToolCount> tools_ {};
    int namedWidth_ = 0;
    QActionGroup* group_ = nullptr;
    QLabel* colourLabel_ = nullptr;
    QComboBox* colour_ = nullptr;
};

class TResultsDock : public QDockWidget {
    Q_OBJECT

public:
    TResultsDock(TMeasuringSession& session, QWidget* parent = nullptr);

    void ApplyLanguage();
    TMeasurementResults& Results() const { return *results_; }
    QTableView* Table() const { return table_; }
    QPushButton* CopyButton() const { return copy_; }
    QPushButton* ExportButton() const { return export_; }

    // Puts the table's text on the clipboard.
    void CopyClick();
    // Asks for a file (the dialog asks before replacing one) and writes the CSV there; says so
    // when it cannot be written.
    void ExportClick();

private:
    void Follow();

    TMeasuringSession& session_;
    TMeasurementResults* results_ = nullptr;
    QTableView* table_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* export_ = nullptr;
};
