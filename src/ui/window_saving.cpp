// The window's saving: Save and Save All, the save dialogs with their file types, and the File
// menu's choices of what a save writes (the device's own picture unless the user asks for the
// picture as shown, with or without the overlays drawn in). The choices are kept per user.
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>

#include <algorithm>
#include <array>
#include <vector>

#include "link/protocol.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/picture_list.h"
#include "pictures/picture_saving.h"
#include "pictures/row_pictures.h"
#include "pictures/working_file.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"
#include "ui/main_form.h"
#include "ui/window_bridge.h"

namespace {

constexpr const char* SaveWithOverlaysEnglish = "Save with magnification and scale bar";
constexpr const char* SaveAsShownEnglish = "Save as shown (enlarged, 320 x 240)";

// Save All's question before it replaces files. %1 the folder, %2 how many of the files are there
// already.
constexpr const char* ReplaceQuestionEnglish
    = "The folder %1 already has %2 of these picture files. Replace them or skip them?";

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

void TForm1::SetSaveFilters(QFileDialog& dialog) const
{
    dialog.setNameFilters(SaveFilters());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The suffix a name without one gets is the file type's, added by RunSaveDialog.
    dialog.setDefaultSuffix({});
    QFileDialog* shown = &dialog;
    // The file type chosen is the one written: the name shown takes its suffix at once.
    connect(shown, &QFileDialog::filterSelected, shown, [shown] {
        if (shown->fileMode() == QFileDialog::Directory)
            return;
        const TPictureFormat format = SelectedFormat(*shown);
        if (auto* name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name && !name->text().isEmpty() && PictureFormatOfName(name->text()) != format)
            name->setText(WithPictureFormatSuffix(name->text(), format));
    });
    // And the other way round: a name typed with a picture suffix chooses its file type.
    if (auto* name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        connect(name, &QLineEdit::textEdited, shown, [shown](const QString& text) {
            if (shown->fileMode() == QFileDialog::Directory)
                return;
            if (const std::optional<TPictureFormat> typed = PictureFormatOfName(text)) {
                const QSignalBlocker quiet(shown);
                SelectFormat(*shown, *typed);
            }
        });
    }
}

QString TForm1::RunSaveDialog(const char* name, const QString& proposedName, bool askToReplace)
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
        && ShowMessageBox(
               LanguageMessageOr(TMessage::ReplaceFileQuestion, ReplaceFileQuestionEnglish)
                   .arg(QDir::toNativeSeparators(chosen)),
               MessageBoxCaptionText(), MB_OKCANCEL | MB_TOPMOST)
            != IDOK)
        return {};
    return chosen;
}

std::optional<SAVE_ALL_CHOICE> TForm1::RunSaveAllDialog()
{
    const std::unique_ptr<QFileDialog> dialog = MakeFileDialog("SaveAllDialog1");
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    const QString folder = dialog->selectedFiles().value(0);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    // Not being able to keep it for the next start costs only the folder.
    (void)userSettings_.SetDialogFolder(QStringLiteral("SaveAllDialog1"), folder);
    return SAVE_ALL_CHOICE { folder, SelectedFormat(*dialog) };
}

TSavedRendition TForm1::SavedRendition() const
{
    if (SaveWithOverlays1->isChecked())
        return TSavedRendition::AsShownWithOverlays;
    return SaveAsShown1->isChecked() ? TSavedRendition::AsShown : TSavedRendition::Original;
}

bool TForm1::CanSave(const PictureStream& stream, std::uint32_t tag) const
{
    return CanSaveStoredPicture(stream, microscope_.Pictures().WorkingPictureFile(tag));
}

void TForm1::SaveBtnClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const std::optional<ROW_PICTURE> picture = microscope_.RowPicture(row);
    if (!picture || !CanSave(picture->Stream, picture->PictureTag)) {
        // The row's picture never came or could not be shown: nothing is saved, least of all
        // another picture.
        InfoBox(*bridge_, LanguageMessage(TMessage::NoPicture).toStdString());
        return;
    }
    const QString target = RunSaveDialog("SaveDialog1", PictureFileName(picture->PictureTag));
    if (target.isEmpty())
        return;
    // The working file was rendered with the catalogue entry's zoom.
    SavePicture({ *picture->Stream, picture->CatalogueTag,
                    microscope_.Pictures().WorkingPictureFile(picture->PictureTag), std::nullopt },
        target, PictureFormatOfName(target).value_or(TPictureFormat::Jpeg), SavedRendition(),
        SelectedPictureJpegQuality);
}

void TForm1::SaveAllBtnClick()
{
    const IMAGE_BUFFER& pictureList = microscope_.Pictures().PictureList;
    const int count = pictureList.GetCount();
    if (count == 0) {
        InfoBox(*bridge_, LanguageMessage(TMessage::NoPicture).toStdString());
        return;
    }
    const std::optional<SAVE_ALL_CHOICE> chosen = RunSaveAllDialog();
    if (!chosen)
        return;
    // Every picture under its own name in the chosen folder, of the file type chosen.
    const QDir folder(chosen->Folder);
    struct TARGET {
        PictureStream Stream;
        std::uint32_t Tag;
        std::uint32_t RenderedTag; // the tag its working file was rendered with
        QString Path;
        bool Exists;
    };
    std::vector<TARGET> targets;
    int existing = 0;
    for (int i = 0; i < count; ++i) {
        PictureStream stream = pictureList.StreamAt(i);
        const auto tag = std::uint32_t(pictureList.NumberAt(i));
        // A picture that never came, or could not be shown, has nothing to save.
        if (!CanSave(stream, tag))
            continue;
        const QString path = folder.filePath(SavedPictureName(tag, chosen->Format));
        if (std::any_of(targets.begin(), targets.end(),
                [&path](const TARGET& target) { return target.Path == path; }))
            continue; // the same picture number twice: one file
        const bool exists = QFileInfo::exists(path);
        existing += exists ? 1 : 0;
        const std::optional<ROW_PICTURE> row = microscope_.RowPicture(i);
        const std::uint32_t rendered
            = row && PictureNumber(row->PictureTag) == PictureNumber(tag) ? row->CatalogueTag : tag;
        targets.push_back({ std::move(stream), tag, rendered, path, exists });
    }
    // One question for all of them, before anything is written.
    bool replace = true;
    if (existing > 0) {
        const QString question
            = LanguageMessageOr(TMessage::ReplaceQuestion, ReplaceQuestionEnglish)
                  .arg(QDir::toNativeSeparators(folder.absolutePath()), QString::number(existing));
        switch (ShowQuestionBox(question, LanguageMessageOr(TMessage::ReplaceAnswer, "Replace"),
            LanguageMessageOr(TMessage::SkipAnswer, "Skip"))) {
        case IDYES:
            break;
        case IDNO:
            replace = false;
            break;
        default:
            return;
        }
    }
    const TSavedRendition rendition = SavedRendition();
    for (const TARGET& target : targets) {
        if (target.Exists && !replace)
            continue;
        SavePicture({ *target.Stream, target.RenderedTag,
                        microscope_.Pictures().WorkingPictureFile(target.Tag), std::nullopt },
            target.Path, chosen->Format, rendition, DefaultJpegQuality);
    }
}

void TForm1::CreateSaveOptionMenu()
{
    // Above Exit, set apart from it.
    SaveAsShown1 = new QAction(QString::fromUtf8(SaveAsShownEnglish), F1);
    SaveAsShown1->setObjectName(QStringLiteral("SaveAsShown1"));
    SaveAsShown1->setCheckable(true);
    SaveWithOverlays1 = new QAction(QString::fromUtf8(SaveWithOverlaysEnglish), F1);
    SaveWithOverlays1->setObjectName(QStringLiteral("SaveWithOverlays1"));
    SaveWithOverlays1->setCheckable(true);
    F1->insertActions(Exit1, { SaveAsShown1, SaveWithOverlays1 });
    F1->insertSeparator(Exit1);
    connect(SaveAsShown1, &QAction::triggered, this,
        [this] { Guarded([this] { SaveAsShown1Click(); }); });
    connect(SaveWithOverlays1, &QAction::triggered, this,
        [this] { Guarded([this] { SaveWithOverlays1Click(); }); });
}

void TForm1::ApplySaveOptionLanguage()
{
    SaveAsShown1->setText(LanguageMessageOr(TMessage::SaveAsShownItem, SaveAsShownEnglish));
    SaveWithOverlays1->setText(
        LanguageMessageOr(TMessage::SaveWithOverlaysItem, SaveWithOverlaysEnglish));
}

void TForm1::RestoreSaveOptions()
{
    SaveAsShown1->setChecked(userSettings_.CheckBox(SaveAsShown1->objectName()).value_or(false));
    SaveWithOverlays1->setChecked(
        userSettings_.CheckBox(SaveWithOverlays1->objectName()).value_or(false));
    ShowSaveOptions();
}

void TForm1::ShowSaveOptions()
{
    // The overlays are drawn into the picture as shown: with them, that is what is saved.
    const bool overlays = SaveWithOverlays1->isChecked();
    SaveAsShown1->setEnabled(!overlays);
    if (overlays)
        SaveAsShown1->setChecked(true);
    else
        SaveAsShown1->setChecked(
            userSettings_.CheckBox(SaveAsShown1->objectName()).value_or(false));
}

bool TForm1::SaveWithOverlays() const
{
    return SaveWithOverlays1->isChecked();
}

void TForm1::SaveAsShown1Click()
{
    // Not being able to keep it for the next start costs only the choice.
    (void)userSettings_.SetCheckBox(SaveAsShown1->objectName(), SaveAsShown1->isChecked());
}

void TForm1::SaveWithOverlays1Click()
{
    (void)userSettings_.SetCheckBox(
        SaveWithOverlays1->objectName(), SaveWithOverlays1->isChecked());
    ShowSaveOptions();
}
