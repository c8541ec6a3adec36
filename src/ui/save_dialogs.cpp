// SPDX-License-Identifier: GPL-3.0-or-later
// The file dialogs of the picture list: OpenPictureDialog1 for Upload, SaveDialog1 and
// SavePictureDialog1 for one picture, SaveAllDialog1 for a folder; the file types they offer, and
// the folders they open in, kept per user.
#include "ui/picture_list_controls.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>

#include <array>
#include <cstring>

#include "texts/languages.h"
#include "texts/message_boxes.h"
#include "ui/main_form.h"

namespace {

// Before a file is replaced that the dialog did not ask about. %1 the file.
constexpr const char* ReplaceFileQuestionEnglish = "%1 already exists. Do you want to replace it?";

struct SAVE_FILE_TYPE {
    TPictureFormat Format;
    TMessage Name;
    const char* English;
    const char* Patterns;
};

// The save dialogs' file types, JPEG first as before.
constexpr std::array<SAVE_FILE_TYPE, 3> SaveFileTypes { {
    { TPictureFormat::Jpeg, TMessage::JpegFileType, "JPEG picture", "*.jpg *.jpeg" },
    { TPictureFormat::Tiff, TMessage::TiffFileType, "TIFF picture", "*.tif *.tiff" },
    { TPictureFormat::Png, TMessage::PngFileType, "PNG picture", "*.png" },
} };

QStringList SaveFilters()
{
    QStringList filters;
    for (const SAVE_FILE_TYPE& type : SaveFileTypes)
        filters << QStringLiteral("%1 (%2)").arg(
            LanguageMessageOr(type.Name, type.English), QLatin1String(type.Patterns));
    return filters;
}

TPictureFormat SelectedFormat(const QFileDialog& dialog)
{
    const qsizetype index = dialog.nameFilters().indexOf(dialog.selectedNameFilter());
    return index >= 0 && index < qsizetype(SaveFileTypes.size())
        ? SaveFileTypes[std::size_t(index)].Format
        : TPictureFormat::Jpeg;
}

void SelectFormat(QFileDialog& dialog, TPictureFormat format)
{
    for (std::size_t i = 0; i < SaveFileTypes.size(); ++i)
        if (SaveFileTypes[i].Format == format)
            dialog.selectNameFilter(dialog.nameFilters().value(qsizetype(i)));
}

} // namespace

std::unique_ptr<QFileDialog> TPictureListControls::MakeFileDialog(const char* name) const
{
    // Qt's own dialog: it behaves alike everywhere and leaves the working folder alone. Made for
    // each use, as the system's dialog is, so no file-watching thread lives on in between.
    auto dialog = std::make_unique<QFileDialog>(&window_);
    dialog->setObjectName(QLatin1String(name));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    const bool reference = std::strcmp(name, "ReferenceDialog1") == 0;
    if (std::strcmp(name, "OpenPictureDialog1") == 0 || reference) {
        // The file is read as what its bytes are; the filters only choose what is listed.
        dialog->setNameFilters({
            LanguageMessageOr(TMessage::AllPicturesFileType, "All pictures")
                + QStringLiteral(" (*.jpg *.jpeg *.png *.tif *.tiff *.bmp)"),
            LanguageMessageOr(TMessage::JpegFileType, "JPEG picture")
                + QStringLiteral(" (*.jpg *.jpeg)"),
            LanguageMessageOr(TMessage::PngFileType, "PNG picture") + QStringLiteral(" (*.png)"),
            LanguageMessageOr(TMessage::TiffFileType, "TIFF picture")
                + QStringLiteral(" (*.tif *.tiff)"),
            LanguageMessageOr(TMessage::BitmapFileType, "Bitmap picture")
                + QStringLiteral(" (*.bmp)"),
        });
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        if (reference)
            dialog->setWindowTitle(LanguageMessage(TMessage::ReferenceDialogTitle));
    } else if (std::strcmp(name, "SaveAllDialog1") == 0) {
        // A folder, and the file type every picture is written as. The mode comes first: setting
        // it puts a "Directories" entry in place of the file types.
        dialog->setFileMode(QFileDialog::Directory);
        SetSaveFilters(*dialog);
        dialog->setWindowTitle(
            LanguageMessageOr(TMessage::SaveAllTitle, "Save all pictures into a folder"));
        dialog->setLabelText(
            QFileDialog::FileType, LanguageMessageOr(TMessage::SaveAllFileType, "Save as:"));
    } else {
        SetSaveFilters(*dialog);
    }
    dialog->setDirectory(DialogFolder(QLatin1String(name)));
    return dialog;
}

QString TPictureListControls::DialogFolder(const QString& name) const
{
    QString kept = window_.UserSettings().DialogFolder(name);
    // Save All starts where single pictures were last saved, until it has a folder of its own.
    if ((kept.isEmpty() || !QFileInfo(kept).isDir()) && name == QLatin1String("SaveAllDialog1"))
        kept = window_.UserSettings().DialogFolder(QStringLiteral("SaveDialog1"));
    return !kept.isEmpty() && QFileInfo(kept).isDir() ? kept : QDir::currentPath();
}

void TPictureListControls::RememberDialogFolder(const QString& name, const QString& chosenFile)
{
    if (chosenFile.isEmpty())
        return;
    // Not being able to keep it for the next start costs only the folder.
    (void)window_.UserSettings().SetDialogFolder(name, QFileInfo(chosenFile).absolutePath());
}

void TPictureListControls::SetSaveFilters(QFileDialog& dialog) const
{
    dialog.setNameFilters(SaveFilters());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The suffix a name without one gets is the file type's, added by RunSaveDialog.
    dialog.setDefaultSuffix({});
    QFileDialog* shown = &dialog;
    // The file type chosen is the one written: the name shown takes its suffix at once.
    QObject::connect(shown, &QFileDialog::filterSelected, shown, [shown] {
        if (shown->fileMode() == QFileDialog::Directory)
            return;
        const TPictureFormat format = SelectedFormat(*shown);
        if (auto* name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name && !name->text().isEmpty() && PictureFormatOfName(name->text()) != format)
            name->setText(WithPictureFormatSuffix(name->text(), format));
    });
    // And the other way round: a name typed with a picture suffix chooses its file type.
    if (auto* name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        QObject::connect(name, &QLineEdit::textEdited, shown, [shown](const QString& text) {
            if (shown->fileMode() == QFileDialog::Directory)
                return;
            if (const std::optional<TPictureFormat> typed = PictureFormatOfName(text)) {
                const QSignalBlocker quiet(shown);
                SelectFormat(*shown, *typed);
            }
        });
    }
}

QString TPictureListControls::RunSaveDialog(
    const char* name, const QString& proposedName, bool askToReplace)
{
    const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(name);
    // Otherwise the toolkit's own question comes before an existing file is replaced.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !askToReplace);
    dialog->selectFile(proposedName);
    if (const std::optional<TPictureFormat> proposed = PictureFormatOfName(proposedName))
        SelectFormat(*dialog, *proposed);
    if (dialog->exec() != QDialog::Accepted)
        return {};
    const QString selected = dialog->selectedFiles().value(0);
    RememberDialogFolder(QLatin1String(name), selected);
    if (selected.isEmpty())
        return {};
    // The suffix typed decides; without one, the file type chosen.
    if (PictureFormatOfName(selected))
        return selected;
    const QString chosen = WithPictureFormatSuffix(selected, SelectedFormat(*dialog));
    // A name the dialog did not ask about: asked here before it is replaced.
    if (askToReplace && QFileInfo::exists(chosen)
        && window_.ShowMessageBox(
               LanguageMessageOr(TMessage::ReplaceFileQuestion, ReplaceFileQuestionEnglish)
                   .arg(QDir::toNativeSeparators(chosen)),
               MessageBoxCaptionText(), MB_OKCANCEL | MB_TOPMOST)
            != IDOK)
        return {};
    return chosen;
}

std::optional<SAVE_ALL_CHOICE> TPictureListControls::RunSaveAllDialog()
{
    const std::unique_ptr<QFileDialog> dialog = MakeFileDialog("SaveAllDialog1");
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    const QString folder = dialog->selectedFiles().value(0);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    // Not being able to keep it for the next start costs only the folder.
    (void)window_.UserSettings().SetDialogFolder(QStringLiteral("SaveAllDialog1"), folder);
    return SAVE_ALL_CHOICE { folder, SelectedFormat(*dialog) };
}

QString TPictureListControls::RunSavePictureDialog(
    const std::function<QString(std::uint32_t)>& names)
{
    // Past this many taken names, the dialog's own question guards the last one proposed.
    constexpr std::uint32_t MostNamesTried = 65536;
    const QDir folder(DialogFolder(QStringLiteral("SavePictureDialog1")));
    QString proposed = names(0);
    for (std::uint32_t later = 1;
         later < MostNamesTried && QFileInfo::exists(folder.filePath(proposed)); ++later)
        proposed = names(later);
    return RunSaveDialog("SavePictureDialog1", proposed);
}

QString TPictureListControls::RunOpenPictureDialog(const char* name)
{
    const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(name);
    if (dialog->exec() != QDialog::Accepted)
        return {};
    const QString chosen = dialog->selectedFiles().value(0);
    RememberDialogFolder(QLatin1String(name), chosen);
    return chosen;
}
