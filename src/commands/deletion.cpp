// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/deletion.h"

#include <array>
#include <mutex>
#include <string>

#include <QFile>

#include "commands/microscope.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"
#include "texts/message_format.h"

namespace {

// The rows after the deleted one move up, and their catalogue entries with them. The count of
// entries stays: the next download replaces them.
void ShiftCatalogueDown(TLinkState& link, int removed, int rowsBefore)
{
    std::lock_guard guard(link.CatalogueLock);
    const int last = std::min<int>(rowsBefore, int(link.CatalogueEntries.size())) - 1;
    for (int j = removed; j < last; ++j)
        link.CatalogueEntries[std::size_t(j)] = link.CatalogueEntries[std::size_t(j) + 1];
}

// A file that is not there is nothing to delete.
void DeleteWorkingFile(const TPictureReceiver& pictures, std::uint32_t tag)
{
    QFile::remove(pictures.WorkingPictureFile(tag));
}

} // namespace

void DeleteSelectedPicture(TMicroscope& microscope)
{
    TUiBridge& ui = microscope.Ui();
    TPictureReceiver& pictures = microscope.Pictures();
    const int row = ui.SelectedRow();
    const int rows = pictures.PictureList.GetCount();
    // Row i and PictureList entry i are the same picture; a row without an entry names no
    // picture that could safely be deleted.
    if (row < 0 || row >= rows)
        return;
    const auto tag = std::uint32_t(pictures.PictureList.NumberAt(row));
    const QString question
        = FormatLanguageMessage(LanguageMessage(TMessage::DeleteOneQuestion), tag);
    if (ConfirmBox(ui, question.toStdString()) != IDOK) {
        Trace("delete picture " + std::to_string(tag) + ": declined");
        return;
    }

    std::array<std::uint8_t, 4> argument;
    WriteU32LE(argument, tag);
    TCommandState& state = microscope.State();
    for (int i = 0; i < DeletePictureRepeats; ++i) {
        microscope.Port().WriteMessage(MSG_DELETE_PICTURE, argument.size(), argument);
        if (!state.CommandSleep(state.ProcedureTimings().DeletePicturePause))
            return;
    }
    pictures.PictureList.RemoveAt(row);
    ShiftCatalogueDown(microscope.Link(), row, rows);
    DeleteWorkingFile(pictures, tag);
    ui.DeleteRow(row);
    microscope.Link().DeviceMemoryFull = false;
    Trace("delete picture " + std::to_string(tag) + ": asked of the device");
}

void DeleteAllPictures(TMicroscope& microscope)
{
    TUiBridge& ui = microscope.Ui();
    TPictureReceiver& pictures = microscope.Pictures();
    const QString question
        = FormatLanguageMessage(LanguageMessage(TMessage::DeleteAllQuestion), {});
    if (ConfirmBox(ui, question.toStdString()) != IDOK) {
        Trace("delete all: declined");
        return;
    }
    microscope.Port().WriteMessage(MSG_DELETE_ALL);
    Trace("delete all: asked of the device");
    for (int i = 0; i < pictures.PictureList.GetCount(); ++i)
        DeleteWorkingFile(pictures, std::uint32_t(pictures.PictureList.NumberAt(i)));
    ui.ClearRows();
    pictures.PictureList.Clear();
    microscope.Link().DeviceMemoryFull = false;
}
