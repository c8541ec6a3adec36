#include "commands/snapshot.h"

#include <array>
#include <mutex>

#include "commands/command_state.h"
#include "link/serial_port.h"
#include "link/shared_flags.h"
#include "pictures/picture_list.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"
#include "texts/ui_bridge.h"

namespace {

std::mutex SnapshotNamesLock; // guards SnapshotNames
std::array<std::string, std::size_t(SnapshotLimit) + 1> SnapshotNames;

std::mutex ClockLock; // guards Today
std::function<QDate()> Today;

QDate CurrentDate()
{
    std::lock_guard guard(ClockLock);
    return Today ? Today() : QDate::currentDate();
}

bool HasEntryNumbered(const IMAGE_BUFFER& list, std::int32_t number)
{
    for (int i = list.GetCount() - 1; i >= 0; --i)
        if (list.NumberAt(i) == number)
            return true;
    return false;
}

void RefuseFull()
{
    ErrorBox(SnapshotFullText);
    SnapshotBusy = false;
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

void SetSnapshotClock(std::function<QDate()> today)
{
    std::lock_guard guard(ClockLock);
    Today = std::move(today);
}

std::uint16_t SnapshotsLeft()
{
    const std::uint16_t taken = SnapshotNumber.load();
    return taken >= SnapshotLimit - 1 ? 0 : std::uint16_t(SnapshotLimit - 1 - taken);
}

std::string SnapshotNameAt(std::uint32_t number)
{
    if (number >= SnapshotNames.size())
        return {};
    std::lock_guard guard(SnapshotNamesLock);
    return SnapshotNames[number];
}

bool RequestSnapshot()
{
    TransferResult = TRANSFER_WAITING;
    WriteMessage(MSG_GET_SNAPSHOT, SNAPSHOT_SIZE_SELECTOR);
    const TTransferWait wait = WaitForTransfer(ProcedureTimings().Snapshot);
    if (wait == TTransferWait::TimedOut)
        Trace("GetSnapshot timeout");
    return wait != TTransferWait::Stopping;
}

void TakeSnapshot()
{
    const std::string question = LanguageMessage(TMessage::SaveSnapshotQuestion).toStdString();
    SnapshotBusy = true;
    Ui().SetControlsBusy();
    // The receive thread files the picture under this number.
    const std::uint16_t number = SnapshotNumber.load();
    const bool alreadyFull = number >= SnapshotLimit;
    const bool requested = alreadyFull || RequestSnapshot();
    // When no picture came the one-shot is still armed, and the next live frame would be taken
    // for this snapshot.
    StoreNextFrame = false;
    if (!requested) {
        SnapshotBusy = false;
        return;
    }
    const bool pictureCame = !alreadyFull && HasEntryNumbered(SnapshotList, number);
    Ui().SetControlsReady();

    // Once full, the counter stays at the last slot and every later snapshot is refused.
    if (alreadyFull) {
        RefuseFull();
        return;
    }
    const std::uint16_t counted = number + 1;
    SnapshotNumber = counted;
    if (counted == SnapshotLimit) {
        RefuseFull();
        return;
    }
    const QDate today = CurrentDate();
    const std::string name = SnapshotName(today, counted);
    {
        std::lock_guard guard(SnapshotNamesLock);
        SnapshotNames[counted] = name;
    }
    if (!pictureCame) {
        // Nothing to save: an older snapshot must not be offered in its place.
        ErrorBox(LanguageMessage(TMessage::SnapshotWithoutPicture).toStdString());
        SnapshotBusy = false;
        return;
    }
    if (SnapshotUnattended.load()) {
        // Nobody is asked: the window saves it under a name of its own.
        SetSnapshotFileName({});
        SnapshotSaveWanted = true;
        SnapshotBusy = false;
        return;
    }
    const std::string caption
        = LanguageMessageOr(TMessage::WarningCaption, SnapshotQuestionCaption).toStdString();
    if (Ui().MessageBox(question, caption, MB_OKCANCEL) == IDOK) {
        // A file of an earlier run may carry this number: propose the next free one.
        const std::string path = Ui().RunSavePictureDialog([today, counted](std::uint32_t later) {
            return SnapshotName(today, std::uint32_t(counted) + later) + ".jpg";
        });
        if (!path.empty()) {
            SetSnapshotFileName(path);
            SnapshotSaveWanted = true;
        }
    }
    SnapshotBusy = false;
}
