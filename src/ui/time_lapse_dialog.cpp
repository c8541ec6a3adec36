// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/time_lapse_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

#include "texts/languages.h"

namespace {

// A day: longer intervals are a matter for a different tool.
constexpr int LongestIntervalSeconds = 24 * 60 * 60;

} // namespace

TTimeLapseDlg::TTimeLapseDlg(const QString& folder, int snapshotsLeft, QWidget* parent)
    : QDialog(parent)
    , snapshotsLeft_(snapshotsLeft)
{
    setObjectName(QStringLiteral("TimeLapseDlg"));
    setWindowTitle(LanguageMessage(TMessage::TimeLapseItem));

    IntervalEdit = new QSpinBox(this);
    IntervalEdit->setObjectName(QStringLiteral("IntervalEdit"));
    // The shortest interval comes from ShortestIntervalSeconds; the longest is a day, 86400
    // seconds.
    IntervalEdit->setRange(ShortestIntervalSeconds, LongestIntervalSeconds);
    IntervalEdit->setValue(10);

    CountEdit = new QSpinBox(this);
    CountEdit->setObjectName(QStringLiteral("CountEdit"));
    // No more than the snapshots this run can still number.
    CountEdit->setRange(1, std::max(1, snapshotsLeft_));
    // Set after the range, so the value is clamped to it: with 7 snapshots left the box shows 7,
    // not 10.
    CountEdit->setValue(10);
    UntilStoppedBox = new QCheckBox(LanguageMessage(TMessage::TimeLapseUntilStopped), this);
    UntilStoppedBox->setObjectName(QStringLiteral("UntilStoppedBox"));
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(CountEdit);
    countRow->addWidget(UntilStoppedBox);

    // The folder is shown with the platform's separators; Plan turns them back into '/' before any
    // check or use.
    FolderEdit = new QLineEdit(QDir::toNativeSeparators(folder), this);
    FolderEdit->setObjectName(QStringLiteral("FolderEdit"));
    FolderEdit->setMinimumWidth(260);
    BrowseBtn = new QPushButton(LanguageMessage(TMessage::TimeLapseBrowse), this);
    BrowseBtn->setObjectName(QStringLiteral("BrowseBtn"));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(FolderEdit);
    folderRow->addWidget(BrowseBtn);
    // Why Start is off, where it is.
    FolderProblem = new QLabel(this);
    FolderProblem->setObjectName(QStringLiteral("FolderProblem"));
    FolderProblem->setWordWrap(true);
    QPalette warning = FolderProblem->palette();
    warning.setColor(QPalette::WindowText, QColor(170, 0, 0));
    FolderProblem->setPalette(warning);

    VideoBox = new QCheckBox(
        LanguageMessageOr(TMessage::TimeLapseVideoBox, "Also write the pictures into a video"),
        this);
    VideoBox->setObjectName(QStringLiteral("VideoBox"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    // The AcceptRole makes this button emit accepted, which the connection below turns into
    // accept.
    StartBtn = buttons->addButton(
        LanguageMessage(TMessage::TimeLapseStart), QDialogButtonBox::AcceptRole);
    StartBtn->setObjectName(QStringLiteral("StartBtn"));
    StartBtn->setDefault(true);

    auto* form = new QFormLayout(this);
    form->addRow(LanguageMessage(TMessage::TimeLapseInterval), IntervalEdit);
    form->addRow(LanguageMessage(TMessage::TimeLapseCount), countRow);
    form->addRow(LanguageMessage(TMessage::TimeLapseFolder), folderRow);
    form->addRow(QString(), FolderProblem);
    form->addRow(QString(), VideoBox);
    form->addRow(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Checking the box disables the count, and Plan then reports a count of 0, which the running
    // time-lapse treats as no limit.
    connect(UntilStoppedBox, &QCheckBox::toggled, CountEdit, &QWidget::setDisabled);
    connect(BrowseBtn, &QPushButton::clicked, this, [this] { BrowseBtnClick(); });
    // Only edits of the folder text recheck Start, since the folder and the snapshots left are all
    // UpdateStartBtn weighs.
    connect(FolderEdit, &QLineEdit::textChanged, this, [this] { UpdateStartBtn(); });
    // Called once here so the folder first given is checked before the dialog is shown.
    UpdateStartBtn();
}

TIME_LAPSE_PLAN TTimeLapseDlg::Plan() const
{
    TIME_LAPSE_PLAN plan;
    plan.Interval = std::chrono::seconds(IntervalEdit->value());
    // 0 stands for a run until stopped; the count box's value is then ignored, whatever it holds.
    plan.Count = UntilStoppedBox->isChecked() ? 0 : CountEdit->value();
    // Surrounding blanks are trimmed, so a folder typed with a trailing space is still found.
    plan.Folder = QDir::fromNativeSeparators(FolderEdit->text().trimmed());
    plan.Video = VideoBox->isChecked();
    return plan;
}

void TTimeLapseDlg::BrowseBtnClick()
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("TimeLapseFolderDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The chooser opens at the folder now typed, as Plan reads it.
    dialog.setDirectory(Plan().Folder);
    // front is taken only after checking that the chooser gave at least one folder.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        FolderEdit->setText(QDir::toNativeSeparators(dialog.selectedFiles().front()));
}

void TTimeLapseDlg::UpdateStartBtn()
{
    const QString path = Plan().Folder;
    const QFileInfo folder(path);
    QString problem;
    // Empty text or a path that is no folder gets the missing message; only an existing folder is
    // tested for writing.
    if (path.isEmpty() || !folder.isDir())
        problem
            = LanguageMessageOr(TMessage::TimeLapseFolderMissing, "The folder %1 does not exist.");
    else if (!folder.isWritable())
        problem = LanguageMessageOr(
            TMessage::TimeLapseFolderUnwritable, "The folder %1 cannot be written to.");
    // Start needs both a usable folder and at least one snapshot the run can still number.
    StartBtn->setEnabled(problem.isEmpty() && snapshotsLeft_ > 0);
    FolderProblem->setText(problem.arg(QDir::toNativeSeparators(path)));
    // The label takes room only while it has something to say.
    FolderProblem->setVisible(!problem.isEmpty());
}
