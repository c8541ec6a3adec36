// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/calibration_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "pictures/measurement.h"
#include "texts/languages.h"
#include "texts/write_messages.h"
#include "ui/measure_panels.h"
#include "ui/measurement_texts.h"
#include "ui/measuring_view.h"

namespace {

enum TListColumn { ZoomCodeColumn, MicroscopeColumn, PixelsColumn, WhenColumn, ListColumnCount };

// An item's device key, beside its zoom code.
constexpr int DeviceRole = Qt::UserRole + 1;

// The serial number a device key was made from, as the user knows it; a key written by hand
// into the file shows as it is.
QString DeviceText(const QString& device)
{
    if (device.isEmpty())
        return LanguageMessage(TMessage::CalibrateForEveryMicroscope);
    return device.startsWith(QLatin1String("sn:")) ? device.mid(3) : device;
}

} // namespace

TCalibrationDialog::TCalibrationDialog(TCalibrations& calibrations, QString path,
    TMeasuringSession& session, std::function<std::optional<CALIBRATION_TARGET>()> target,
    QWidget* parent)
    : QDialog(parent)
    , calibrations_(calibrations)
    , path_(std::move(path))
    , session_(session)
    , target_(std::move(target))
{
    // Each control gets an object name so it can be found by that name, whatever language its
    // texts are in.
    setObjectName(QStringLiteral("CalibrationDlg"));
    auto* layout = new QVBoxLayout(this);
    hint_ = new QLabel(this);
    hint_->setWordWrap(true);
    layout->addWidget(hint_);
    zoomCode_ = new QLabel(this);
    zoomCode_->setObjectName(QStringLiteral("CalibrationZoomCode"));
    layout->addWidget(zoomCode_);

    auto* form = new QFormLayout;
    pixelsLabel_ = new QLabel(this);
    pixels_ = new QDoubleSpinBox(this);
    pixels_->setObjectName(QStringLiteral("CalibrationPixels"));
    // The range is 0 to 100000 view pixels with two decimals; a drawn line longer than the maximum
    // is clamped to it when the CalibrationLine handler sets the value.
    pixels_->setRange(0, 100000);
    pixels_->setDecimals(2);
    form->addRow(pixelsLabel_, pixels_);
    lengthLabel_ = new QLabel(this);
    auto* lengthRow = new QHBoxLayout;
    length_ = new QDoubleSpinBox(this);
    length_->setObjectName(QStringLiteral("CalibrationLength"));
    length_->setRange(0, 100000);
    length_->setDecimals(3);
    // The known length starts at 1 in the first unit, millimetres.
    length_->setValue(1);
    unit_ = new QComboBox(this);
    unit_->setObjectName(QStringLiteral("CalibrationUnit"));
    // In the order of TLengthUnit.
    unit_->addItems({ UnitSymbol(TUnit::Millimetre), UnitSymbol(TUnit::Micrometre) });
    lengthRow->addWidget(length_, 1);
    lengthRow->addWidget(unit_);
    form->addRow(lengthLabel_, lengthRow);
    forLabel_ = new QLabel(this);
    for_ = new QComboBox(this);
    for_->setObjectName(QStringLiteral("CalibrateFor"));
    form->addRow(forLabel_, for_);
    layout->addLayout(form);
    calibrate_ = new QPushButton(this);
    calibrate_->setObjectName(QStringLiteral("CalibrateButton"));
    layout->addWidget(calibrate_);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("CalibrationList"));
    list_->setColumnCount(ListColumnCount);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(list_, 1);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("CalibrationStatus"));
    status_->setWordWrap(true);
    layout->addWidget(status_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The four action buttons start with empty texts; ApplyLanguage names them, so it must run
    // after every one of them exists, as the constructor's last step does.
    reset_ = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    reset_->setObjectName(QStringLiteral("ResetCalibration"));
    resetAll_ = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    resetAll_->setObjectName(QStringLiteral("ResetAllCalibrations"));
    import_ = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    import_->setObjectName(QStringLiteral("ImportCalibrations"));
    export_ = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    export_->setObjectName(QStringLiteral("ExportCalibrations"));
    layout->addWidget(buttons);

    connect(calibrate_, &QPushButton::clicked, this, [this] { CalibrateClick(); });
    connect(reset_, &QPushButton::clicked, this, [this] { ResetClick(); });
    connect(resetAll_, &QPushButton::clicked, this, [this] { ResetAllClick(); });
    connect(import_, &QPushButton::clicked, this, [this] { ImportClick(); });
    connect(export_, &QPushButton::clicked, this, [this] { ExportClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Reset acts on the selected row only, so it is enabled only while a row is selected; FillList
    // clears the list and disables it again.
    connect(list_, &QTreeWidget::itemSelectionChanged, this,
        [this] { reset_->setEnabled(!list_->selectedItems().isEmpty()); });
    // A line drawn on a view while the session is calibrating arrives here, and its length in view
    // pixels becomes the distance to calibrate from.
    connect(&session_, &TMeasuringSession::CalibrationLine, this,
        [this](QLineF line) { pixels_->setValue(line.length()); });
    // ApplyLanguage also fills the for box and the list, so the dialog is complete before it is
    // first shown.
    ApplyLanguage();
}

void TCalibrationDialog::ApplyLanguage()
{
    // The menu item's text serves as the title, with any horizontal ellipsis character removed.
    setWindowTitle(LanguageMessage(TMessage::CalibrateItem).remove(QChar(0x2026)));
    hint_->setText(LanguageMessage(TMessage::CalibrationHint));
    pixelsLabel_->setText(LanguageMessage(TMessage::PixelDistanceLabel));
    lengthLabel_->setText(LanguageMessage(TMessage::KnownLengthLabel));
    forLabel_->setText(LanguageMessage(TMessage::CalibrateForLabel));
    calibrate_->setText(LanguageMessage(TMessage::CalibrateButton));
    reset_->setText(LanguageMessage(TMessage::ResetCalibrationButton));
    resetAll_->setText(LanguageMessage(TMessage::ResetAllCalibrationsButton));
    import_->setText(LanguageMessage(TMessage::ImportCalibrations));
    export_->setText(LanguageMessage(TMessage::ExportCalibrations));
    list_->setHeaderLabels(
        { LanguageMessage(TMessage::ZoomCodeColumn), LanguageMessage(TMessage::MicroscopeColumn),
            LanguageMessage(TMessage::PixelsPerMillimetreColumn),
            LanguageMessage(TMessage::ResultCalibratedColumn) });
    // On the first call for_ is still empty and ForBoxTexts returns at once; on a later language
    // change FillForBox returns early for the same serial, so this call is what retranslates the
    // two items.
    ForBoxTexts();
    Refresh();
    FillList();
}

void TCalibrationDialog::Refresh()
{
    // The target is asked for again on each call, because the picture on show can change between
    // calls.
    const std::optional<CALIBRATION_TARGET> target = target_();
    zoomCode_->setText(target
            ? LanguageMessage(TMessage::ZoomCodeOnShow).arg(ZoomCodeText(target->ZoomCode))
            : LanguageMessage(TMessage::NoZoomCodeToCalibrate));
    calibrate_->setEnabled(target.has_value());
    FillForBox(target ? target->Serial : QString());
}

void TCalibrationDialog::FillForBox(const QString& serial)
{
    // forSerial_ starts unset, so the first call always fills the box, even for an empty serial.
    // Later calls with the same serial, which come with every live frame, keep the user's choice.
    if (forSerial_ == serial)
        return;
    forSerial_ = serial;
    for_->clear();
    if (!serial.isEmpty())
        for_->addItem(QString(), CalibrationDeviceKey(serial.toStdString()));
    for_->addItem(QString(), QString());
    // A microscope that can be told apart is calibrated for itself unless the user says otherwise.
    for_->setCurrentIndex(0);
    // Without a serial the only choice is every microscope, so the box is disabled.
    for_->setEnabled(!serial.isEmpty());
    ForBoxTexts();
}

void TCalibrationDialog::ForBoxTexts()
{
    const QString serial = forSerial_.value_or(QString());
    // every is the index of the last item, "every microscope". With two items it is 1 and item 0
    // is "this microscope"; with one item it is 0; with none there is nothing to name.
    const int every = for_->count() - 1;
    if (every < 0)
        return;
    if (every > 0)
        for_->setItemText(0, LanguageMessage(TMessage::CalibrateForThisMicroscope).arg(serial));
    for_->setItemText(every, LanguageMessage(TMessage::CalibrateForEveryMicroscope));
    for_->setToolTip(
        serial.isEmpty() ? LanguageMessage(TMessage::MicroscopeWithoutSerial) : QString());
}

QString TCalibrationDialog::ChosenDeviceKey() const
{
    return for_->currentData().toString();
}

void TCalibrationDialog::FillList()
{
    list_->clear();
    for (const TCalibrations::ENTRY& entry : calibrations_.Entries()) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(ZoomCodeColumn, ZoomCodeText(entry.ZoomCode));
        // The zoom code and device key are kept in column 0's item data, so ResetClick finds the
        // entry without reading the shown text.
        item->setData(ZoomCodeColumn, Qt::UserRole, int(entry.ZoomCode));
        item->setData(ZoomCodeColumn, DeviceRole, entry.Device);
        item->setText(MicroscopeColumn, DeviceText(entry.Device));
        // One decimal, with the locale's decimal point.
        item->setText(PixelsColumn,
            NumberText(entry.Calibration.PixelsPerMillimetre, 1, QLocale().decimalPoint().at(0)));
        item->setText(WhenColumn,
            QLocale().toString(entry.Calibration.When.toLocalTime(), QLocale::ShortFormat));
    }
    for (int column = 0; column < ListColumnCount; ++column)
        list_->resizeColumnToContents(column);
    reset_->setEnabled(false);
    resetAll_->setEnabled(!calibrations_.Empty());
    export_->setEnabled(!calibrations_.Empty());
    // The summary fills only an empty status, so a message already there stays. The action
    // handlers therefore set the status themselves before calling Changed.
    if (status_->text().isEmpty())
        status_->setText(CalibratedZoomCodesText(calibrations_, OnShowDeviceKey()));
}

QString TCalibrationDialog::OnShowDeviceKey() const
{
    // An unset forSerial_ counts as an empty serial.
    return CalibrationDeviceKey(forSerial_.value_or(QString()).toStdString());
}

void TCalibrationDialog::CalibrateClick()
{
    const std::optional<CALIBRATION_TARGET> target = target_();
    // Without a target nothing is calibrated; Refresh also disables the button then.
    if (!target)
        return;
    // Index 1 of unit_ is micrometres and any other index is millimetres, following the order of
    // its items.
    const KNOWN_LENGTH known { length_->value(),
        unit_->currentIndex() == 1 ? TLengthUnit::Micrometre : TLengthUnit::Millimetre };
    const CALIBRATION_OUTCOME outcome
        = CalibrationFromDistance(pixels_->value(), known, target->ZoomCode,
            target->DevicePictureSize, target->Shown, QDateTime::currentDateTimeUtc());
    // When a problem is reported, the status says why, and nothing is stored or written.
    if (!outcome.Calibration) {
        status_->setText(CalibrationProblemText(outcome.Problem));
        return;
    }
    // The calibration is kept under the chosen device key, which is empty for every microscope.
    calibrations_.Set(target->ZoomCode, *outcome.Calibration, ChosenDeviceKey());
    status_->setText(ZoomCodeCalibratedText(target->ZoomCode, *outcome.Calibration));
    Changed();
}

void TCalibrationDialog::ResetClick()
{
    const QList<QTreeWidgetItem*> chosen = list_->selectedItems();
    if (chosen.isEmpty())
        return;
    // Selection is single, so the first selected item is the only one.
    const auto zoomCode = std::uint8_t(chosen.front()->data(ZoomCodeColumn, Qt::UserRole).toInt());
    const QString device = chosen.front()->data(ZoomCodeColumn, DeviceRole).toString();
    // A refusal in the box leaves the calibrations untouched.
    if (!MeasureBox(this,
            LanguageMessage(TMessage::ResetCalibrationQuestion).arg(ZoomCodeText(zoomCode)), true))
        return;
    calibrations_.Reset(zoomCode, device);
    status_->setText(CalibratedZoomCodesText(calibrations_, OnShowDeviceKey()));
    Changed();
}

void TCalibrationDialog::ResetAllClick()
{
    if (!MeasureBox(this, LanguageMessage(TMessage::ResetAllCalibrationsQuestion), true))
        return;
    calibrations_.ResetAll();
    status_->setText(CalibratedZoomCodesText(calibrations_, OnShowDeviceKey()));
    Changed();
}

void TCalibrationDialog::ImportClick()
{
    // The choice of file is opened for reading; an empty path means the user cancelled.
    const QString path = ChooseFile(this, QStringLiteral("ImportCalibrationsDialog"), false,
        LanguageMessage(TMessage::CalibrationFileType), QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    // When no calibrations could be read, a box names the file and why, and nothing is merged.
    const CALIBRATIONS_READ read = LoadCalibrations(path);
    if (!read.Calibrations) {
        MeasureBox(this, CalibrationsNotImportedText(path, read), false);
        return;
    }
    // The imported entries are merged into the current ones, and Changed then writes the result to
    // the user's file.
    calibrations_.Merge(*read.Calibrations);
    status_->setText(CalibratedZoomCodesText(calibrations_, OnShowDeviceKey()));
    Changed();
}

void TCalibrationDialog::ExportClick()
{
    // Export writes only the chosen file. It leaves path_ and askBeforeWriting_ alone, so an
    // unreadable user file is not replaced by exporting.
    const QString path = ChooseFile(this, QStringLiteral("ExportCalibrationsDialog"), true,
        LanguageMessage(TMessage::CalibrationFileType), QStringLiteral("txt"),
        QStringLiteral("calibrations.txt"));
    if (path.isEmpty())
        return;
    // The dialog has asked before a file is replaced.
    if (const platform::FILE_WRITE_RESULT written = SaveCalibrations(path, calibrations_); !written)
        MeasureBox(this, CannotWriteText(path, QString::fromStdString(written.Reason)), false);
}

void TCalibrationDialog::SetFileRefused(const QString& problem)
{
    // Until the user agrees, the next Changed asks before writing over the file that could not be
    // read.
    askBeforeWriting_ = true;
    status_->setText(problem);
}

void TCalibrationDialog::Changed()
{
    // The list and the window's scale are updated before the question, so they follow even when
    // the user declines to write.
    FillList();
    emit CalibrationsChanged();
    // Kept for this run only when the user would rather keep the file that could not be read.
    if (askBeforeWriting_
        && !MeasureBox(this,
            LanguageMessage(TMessage::ReplaceFileQuestion).arg(QDir::toNativeSeparators(path_)),
            true))
        return;
    // Once written, or once the user has agreed, later changes are written without asking. A
    // refusal returns before this line, so the question comes again with the next change.
    askBeforeWriting_ = false;
    // When writing fails, a box shows the reason; the calibrations in memory keep the change.
    if (const platform::FILE_WRITE_RESULT written = SaveCalibrations(path_, calibrations_);
        !written)
        MeasureBox(this, CannotWriteText(path_, QString::fromStdString(written.Reason)), false);
}

void TCalibrationDialog::showEvent(QShowEvent* event)
{
    // While the dialog is shown, drawn lines are distances. The target and the calibrations may
    // have changed while it was hidden, so both are refreshed.
    session_.SetCalibrating(true);
    Refresh();
    FillList();
    QDialog::showEvent(event);
}

void TCalibrationDialog::hideEvent(QHideEvent* event)
{
    // Once the dialog is hidden, drawn lines are measurements again.
    session_.SetCalibrating(false);
    QDialog::hideEvent(event);
}
