// SPDX-License-Identifier: GPL-3.0-or-later
// The window's saving: Save and Save All, and the File menu's choices of what a save writes (the
// device's own picture unless the user asks for the picture as shown, with or without the overlays
// drawn in). The choices are kept per user.
#include "ui/picture_list_controls.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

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

// Save All's question before it replaces files. %1 the folder, %2 how many of the files are there
// already.
constexpr const char* ReplaceQuestionEnglish
    = "The folder %1 already has %2 of these picture files. Replace them or skip them?";

} // namespace

TSavedRendition TPictureListControls::SavedRendition() const
{
    if (window_.SaveWithOverlays1->isChecked())
        return TSavedRendition::AsShownWithOverlays;
    return window_.SaveAsShown1->isChecked() ? TSavedRendition::AsShown : TSavedRendition::Original;
}

bool TPictureListControls::CanSave(const PictureStream& stream, std::uint32_t tag) const
{
    return CanSaveStoredPicture(stream, Scope().Pictures().WorkingPictureFile(tag));
}

void TPictureListControls::SaveBtnClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const std::optional<ROW_PICTURE> picture = Scope().RowPicture(row);
    if (!picture || !CanSave(picture->Stream, picture->PictureTag)) {
        // The row's picture never came or could not be shown: nothing is saved, least of all
        // another picture.
        InfoBox(window_.Device().Bridge(), LanguageMessage(TMessage::NoPicture).toStdString());
        return;
    }
    const QString target = RunSaveDialog("SaveDialog1", PictureFileName(picture->PictureTag));
    if (target.isEmpty())
        return;
    // The working file was rendered with the catalogue entry's zoom.
    const std::vector<MEASUREMENT> measured
        = window_.Measuring().MeasurementsOfPicture(picture->PictureTag, *picture->Stream);
    SavePicture({ *picture->Stream, picture->CatalogueTag,
                    Scope().Pictures().WorkingPictureFile(picture->PictureTag), std::nullopt,
                    &window_.Measuring().Calibrations(), measured },
        target, PictureFormatOfName(target).value_or(TPictureFormat::Jpeg), SavedRendition(),
        SelectedPictureJpegQuality);
    RememberSaved({ row });
}

void TPictureListControls::SaveAllBtnClick()
{
    const IMAGE_BUFFER& pictureList = Scope().Pictures().PictureList;
    const int count = pictureList.GetCount();
    if (count == 0) {
        InfoBox(window_.Device().Bridge(), LanguageMessage(TMessage::NoPicture).toStdString());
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
        int Row;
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
        const std::optional<ROW_PICTURE> row = Scope().RowPicture(i);
        const std::uint32_t rendered
            = row && PictureNumber(row->PictureTag) == PictureNumber(tag) ? row->CatalogueTag : tag;
        targets.push_back({ std::move(stream), tag, rendered, path, exists, i });
    }
    // One question for all of them, before anything is written.
    bool replace = true;
    if (existing > 0) {
        const QString question
            = LanguageMessageOr(TMessage::ReplaceQuestion, ReplaceQuestionEnglish)
                  .arg(QDir::toNativeSeparators(folder.absolutePath()), QString::number(existing));
        switch (
            window_.ShowQuestionBox(question, LanguageMessageOr(TMessage::ReplaceAnswer, "Replace"),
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
        const std::vector<MEASUREMENT> measured
            = window_.Measuring().MeasurementsOfPicture(target.Tag, *target.Stream);
        SavePicture(
            { *target.Stream, target.RenderedTag, Scope().Pictures().WorkingPictureFile(target.Tag),
                std::nullopt, &window_.Measuring().Calibrations(), measured },
            target.Path, chosen->Format, rendition, DefaultJpegQuality);
        RememberSaved({ target.Row });
    }
}

void TPictureListControls::RememberSaved(std::initializer_list<int> rows)
{
    const std::vector<CATALOGUE_ENTRY> catalogue = Scope().Catalogue();
    std::vector<CATALOGUE_ENTRY> saved;
    for (const int row : rows)
        if (row >= 0 && std::size_t(row) < catalogue.size())
            saved.push_back(catalogue[std::size_t(row)]);
    // Not being able to keep the record costs only a second transfer of these pictures.
    (void)Scope().Pictures().Record.Remember(Scope().Pictures().ListDevice(), saved);
}

void TPictureListControls::ApplySaveOptionLanguage()
{
    window_.SaveAsShown1->setText(LanguageMessageOr(TMessage::SaveAsShownItem, SaveAsShownEnglish));
    window_.SaveWithOverlays1->setText(
        LanguageMessageOr(TMessage::SaveWithOverlaysItem, SaveWithOverlaysEnglish));
}

void TPictureListControls::RestoreSaveOptions()
{
    window_.SaveAsShown1->setChecked(
        window_.UserSettings().CheckBox(window_.SaveAsShown1->objectName()).value_or(false));
    window_.SaveWithOverlays1->setChecked(
        window_.UserSettings().CheckBox(window_.SaveWithOverlays1->objectName()).value_or(false));
    ShowSaveOptions();
}

void TPictureListControls::ShowSaveOptions()
{
    // The overlays are drawn into the picture as shown: with them, that is what is saved.
    const bool overlays = window_.SaveWithOverlays1->isChecked();
    window_.SaveAsShown1->setEnabled(!overlays);
    if (overlays)
        window_.SaveAsShown1->setChecked(true);
    else
        window_.SaveAsShown1->setChecked(
            window_.UserSettings().CheckBox(window_.SaveAsShown1->objectName()).value_or(false));
}

void TPictureListControls::SaveAsShown1Click()
{
    // Not being able to keep it for the next start costs only the choice.
    (void)window_.UserSettings().SetCheckBox(
        window_.SaveAsShown1->objectName(), window_.SaveAsShown1->isChecked());
}

void TPictureListControls::SaveWithOverlays1Click()
{
    (void)window_.UserSettings().SetCheckBox(
        window_.SaveWithOverlays1->objectName(), window_.SaveWithOverlays1->isChecked());
    ShowSaveOptions();
}
