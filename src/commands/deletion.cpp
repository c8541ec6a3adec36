#include "commands/deletion.h"

#include <array>
#include <mutex>

#include <QFile>

#include "commands/command_state.h"
#include "link/serial_port.h"
#include "link/shared_flags.h"
#include "pictures/picture_list.h"
#include "pictures/working_file.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"
#include "texts/message_format.h"
#include "texts/ui_bridge.h"

namespace {

// The rows after the deleted one move up, and their catalogue entries with them. The count of
// entries stays: the next download replaces them.
void ShiftCatalogueDown(int removed, int rowsBefore)
{
    std::lock_guard guard(CatalogueLock);
    const int last = std::min<int>(rowsBefore, int(CatalogueEntries.size())) - 1;
    for (int j = removed; j < last; ++j)
        CatalogueEntries[std::size_t(j)] = CatalogueEntries[std::size_t(j) + 1];
}

// A file that is not there is nothing to delete.
void DeleteWorkingFile(std::uint32_t tag)
{
    QFile::remove(WorkingPictureFile(tag));
}

} // namespace

void DeleteSelectedPicture()
{
    const int row = Ui().SelectedRow();
    const int rows = PictureList.GetCount();
    // Row i and PictureList entry i are the same picture; a row without an entry names no
    // picture that could safely be deleted.
    if (row < 0 || row >= rows)
        return;
    const auto tag = std::uint32_t(PictureList.NumberAt(row));
    const QString question
        = FormatLanguageMessage(LanguageMessage(TMessage::DeleteOneQuestion), tag);
    if (ConfirmBox(question.toStdString()) != IDOK)
        return;

    std::array<std::uint8_t, 4> argument;
    WriteU32LE(argument, tag);
    for (int i = 0; i < DeletePictureRepeats; ++i) {
        WriteMessage(MSG_DELETE_PICTURE, argument.size(), argument);
        if (!CommandSleep(ProcedureTimings().DeletePicturePause))
            return;
    }
    PictureList.RemoveAt(row);
    ShiftCatalogueDown(row, rows);
    DeleteWorkingFile(tag);
    Ui().DeleteRow(row);
    DeviceMemoryFull = false;
}

void DeleteAllPictures()
{
    const QString question
        = FormatLanguageMessage(LanguageMessage(TMessage::DeleteAllQuestion), {});
    if (ConfirmBox(question.toStdString()) != IDOK)
        return;
    WriteMessage(MSG_DELETE_ALL);
    for (int i = 0; i < PictureList.GetCount(); ++i)
        DeleteWorkingFile(std::uint32_t(PictureList.NumberAt(i)));
    Ui().ClearRows();
    PictureList.Clear();
    DeviceMemoryFull = false;
}
