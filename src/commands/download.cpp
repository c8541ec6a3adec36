#include "commands/download.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>

#include "commands/command_state.h"
#include "link/recv_buffer.h"
#include "link/serial_port.h"
#include "link/shared_flags.h"
#include "pictures/overlays.h"
#include "pictures/picture_saving.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"
#include "texts/ui_bridge.h"

namespace {

std::vector<CATALOGUE_ENTRY> CopyCatalogue()
{
    std::lock_guard guard(CatalogueLock);
    const std::size_t count = std::min<std::size_t>(CatalogueCount.load(), CatalogueEntries.size());
    return { CatalogueEntries.begin(), CatalogueEntries.begin() + std::ptrdiff_t(count) };
}

void SendPictureRequest(std::uint32_t number)
{
    std::array<std::uint8_t, 4> argument;
    WriteU32LE(argument, number);
    WriteMessage(MSG_GET_PICTURE, argument.size(), argument);
}

void DownloadPictures(std::span<const CATALOGUE_ENTRY> catalogue)
{
    PictureList.Clear();
    Ui().SetControlsBusy();
    Ui().SetCameraButtonEnabled(false);
    Ui().SetProgress(0);
    DownloadStopRequested = false;
    Ui().SetDownloadStoppable(true);
    const int count = int(catalogue.size());
    // Stopped by the user or by a lost device, the pictures so far are kept and shown.
    for (int i = 0; i < count && !DownloadStopRequested.load(); ++i) {
        if (!RequestPicture(PictureNumber(catalogue[std::size_t(i)].Tag)))
            break;
        Ui().SetProgress((DownloadProgressShare * i + DownloadProgressShare) / count);
    }
    Ui().SetDownloadStoppable(false);
    if (CommandsCancelled())
        return;
    // Only the receive thread appends meanwhile, at the end, so the indices hold still.
    std::vector<IMAGE_NODE> received;
    for (int i = 0; i < PictureList.GetCount(); ++i)
        received.push_back({ PictureList.NumberAt(i), PictureList.StreamAt(i) });
    PictureList.Assign(AlignToCatalogue(received, catalogue));
    DownloadDone = true;
    Ui().DownloadFinished();
}

} // namespace

CATALOGUE_ROW CatalogueRow(const CATALOGUE_ENTRY& entry)
{
    // The size comes from the device: unsigned, so no byte pattern shows as a negative size.
    char size[32];
    std::snprintf(size, sizeof size, "%08u", unsigned(entry.Size));
    const std::uint8_t magnification = Magnification(ZoomCode(entry.Tag));
    // The same name the Save buttons propose and write.
    return { PictureFileName(entry.Tag).toStdString(), size,
        magnification == 0 ? "?" : std::to_string(magnification) };
}

std::vector<IMAGE_NODE> AlignToCatalogue(
    std::span<const IMAGE_NODE> received, std::span<const CATALOGUE_ENTRY> catalogue)
{
    std::vector<bool> used(received.size(), false);
    std::vector<IMAGE_NODE> aligned;
    aligned.reserve(catalogue.size());
    for (const CATALOGUE_ENTRY& entry : catalogue) {
        IMAGE_NODE node { std::int32_t(entry.Tag), nullptr, entry.Tag };
        for (std::size_t i = 0; i < received.size(); ++i) {
            if (used[i] || !received[i].Stream
                || PictureNumber(std::uint32_t(received[i].Number)) != PictureNumber(entry.Tag))
                continue;
            used[i] = true;
            node = received[i];
            break;
        }
        aligned.push_back(std::move(node));
    }
    return aligned;
}

bool RequestPicture(std::uint32_t number)
{
    AwaitedPicture = number;
    TransferResult = TRANSFER_WAITING;
    SendPictureRequest(number);
    TTransferWait wait = WaitForTransfer(ProcedureTimings().Picture);
    // A device that stays silent must not hold the command thread: one repeat, then the next
    // picture. Whatever part of the first answer came is dropped first, so the repeat's answer
    // is parsed on its own instead of completing a stalled frame.
    if (wait == TTransferWait::TimedOut) {
        DiscardPartialMessage();
        if (TransferResult.load() == TRANSFER_WAITING) {
            SendPictureRequest(number);
            wait = WaitForTransfer(ProcedureTimings().Picture);
        }
    }
    AwaitedPicture = AnyPicture;
    return wait != TTransferWait::Stopping;
}

TTransferWait RequestCatalogue()
{
    AwaitedPicture = NoPicture;
    TransferResult = TRANSFER_WAITING;
    WriteMessage(MSG_GET_CATALOGUE);
    const TTransferWait wait = WaitForTransfer(ProcedureTimings().Catalogue);
    AwaitedPicture = AnyPicture;
    return wait;
}

void ShowCatalogueRows(std::span<const CATALOGUE_ENTRY> catalogue)
{
    Ui().ClearRows();
    for (const CATALOGUE_ENTRY& entry : catalogue) {
        const CATALOGUE_ROW row = CatalogueRow(entry);
        Ui().AddRow(row.Name, row.Size, row.Zoom);
    }
}

bool RefreshCatalogueRows()
{
    if (RequestCatalogue() != TTransferWait::Arrived || TransferResult.load() != TRANSFER_DONE)
        return false;
    const std::vector<CATALOGUE_ENTRY> catalogue = CopyCatalogue();
    std::vector<IMAGE_NODE> kept;
    for (int i = 0; i < PictureList.GetCount(); ++i)
        kept.push_back({ PictureList.NumberAt(i), PictureList.StreamAt(i) });
    PictureList.Assign(AlignToCatalogue(kept, catalogue));
    ShowCatalogueRows(catalogue);
    return true;
}

void DownloadCatalogue()
{
    switch (RequestCatalogue()) {
    case TTransferWait::Stopping:
        return;
    case TTransferWait::TimedOut:
        ErrorBox(LanguageMessage(TMessage::NoCatalogue).toStdString());
        return;
    case TTransferWait::Arrived:
        break;
    }
    // A stalled catalogue: nothing is shown and nothing changes.
    if (TransferResult.load() == TRANSFER_FAILED)
        return;

    const std::vector<CATALOGUE_ENTRY> catalogue = CopyCatalogue();
    // The list is replaced: its working files go with it, or a picture of the same number from
    // another device would show and save in place of one that does not come.
    DeletePictureFiles(PictureList);
    ShowCatalogueRows(catalogue);
    if (!catalogue.empty()) {
        DownloadPictures(catalogue);
        return;
    }
    InfoBox(LanguageMessage(TMessage::NoPicture).toStdString());
    PictureList.Clear();
}

void DownloadAllPictures()
{
    DownloadPictures(CopyCatalogue());
}
