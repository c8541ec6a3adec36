// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/snapshot.h"

#include "commands/microscope.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"

namespace {

bool HasEntryNumbered(const IMAGE_BUFFER& list, std::int32_t number)
{
    for (int i = list.GetCount() - 1; i >= 0; --i)
        if (list.NumberAt(i) == number)
            return true;
    return false;
}

void RefuseFull(TMicroscope& microscope)
{
    ErrorBox(microscope.Ui(), SnapshotFullText);
    microscope.State().SnapshotBusy = false;
}

} // namespace

std::string SnapshotName(QDate date, std::uint32_t number)
{
    std::string name = "P";
    name += std::to_string(date.year());
    name += std::to_string(date.month());
    name += std::to_string(date.day());
    name += '_';
    name += std::to_string(number);
    return name;
}

std::uint16_t SnapshotsLeft(std::uint16_t taken)
{
    return taken >= SnapshotLimit - 1 ? 0 : std::uint16_t(SnapshotLimit - 1 - taken);
}

bool RequestSnapshot(TMicroscope& microscope)
{
    TCommandState& state = microscope.State();
    microscope.Link().TransferResult = TRANSFER_WAITING;
    microscope.Port().WriteMessage(MSG_GET_SNAPSHOT, SNAPSHOT_SIZE_SELECTOR);
    const TTransferWait wait = state.WaitForTransfer(state.ProcedureTimings().Snapshot);
    if (wait == TTransferWait::TimedOut)
        Trace("snapshot: no answer in time");
    return wait != TTransferWait::Stopping;
}

void TakeSnapshot(TMicroscope& microscope)
{
    TLinkState& link = microscope.Link();
    TCommandState& state = microscope.State();
    TUiBridge& ui = microscope.Ui();
    const std::string question = LanguageMessage(TMessage::SaveSnapshotQuestion).toStdString();
    state.SnapshotBusy = true;
    ui.SetControlsBusy();
    // The receive thread files the picture under this number.
    const std::uint16_t number = link.SnapshotNumber.load();
    const bool alreadyFull = number >= SnapshotLimit;
    const bool requested = alreadyFull || RequestSnapshot(microscope);
    // When no picture came the one-shot is still armed, and the next live frame would be taken
    // for this snapshot.
    link.StoreNextFrame = false;
    if (!requested) {
        state.SnapshotBusy = false;
        return;
    }
    const bool pictureCame
        = !alreadyFull && HasEntryNumbered(microscope.Pictures().SnapshotList, number);
    ui.SetControlsReady();

    // Once full, the counter stays at the last slot and every later snapshot is refused.
    if (alreadyFull) {
        RefuseFull(microscope);
        return;
    }
    const std::uint16_t counted = number + 1;
    link.SnapshotNumber = counted;
    if (counted == SnapshotLimit) {
        RefuseFull(microscope);
        return;
    }
    const QDate today = state.SnapshotDate();
    state.SetSnapshotName(counted, SnapshotName(today, counted));
    if (!pictureCame) {
        // Nothing to save: an older snapshot must not be offered in its place.
        Trace("snapshot: no picture came");
        ErrorBox(ui, LanguageMessage(TMessage::SnapshotWithoutPicture).toStdString());
        state.SnapshotBusy = false;
        return;
    }
    if (state.SnapshotUnattended.load()) {
        // Nobody is asked: the window saves it under a name of its own.
        state.SetSnapshotFileName({});
        state.SnapshotSaveWanted = true;
        state.SnapshotBusy = false;
        return;
    }
    const std::string caption
        = LanguageMessageOr(TMessage::WarningCaption, SnapshotQuestionCaption).toStdString();
    if (ui.MessageBox(question, caption, MB_OKCANCEL) == IDOK) {
        // A file of an earlier run may carry this number: propose the next free one.
        const std::string path = ui.RunSavePictureDialog([today, counted](std::uint32_t later) {
            return SnapshotName(today, std::uint32_t(counted) + later) + ".jpg";
        });
        if (!path.empty()) {
            state.SetSnapshotFileName(path);
            state.SnapshotSaveWanted = true;
        }
    }
    state.SnapshotBusy = false;
}
