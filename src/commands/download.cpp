#include "commands/download.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <string>

#include "commands/microscope.h"
#include "pictures/overlays.h"
#include "pictures/picture_saving.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"
#include "texts/ui_bridge.h"

namespace {

void SendPictureRequest(TMicroscope& microscope, std::uint32_t number)
{
    std::array<std::uint8_t, 4> argument;
    WriteU32LE(argument, number);
    microscope.Port().WriteMessage(MSG_GET_PICTURE, argument.size(), argument);
}

void DownloadPictures(TMicroscope& microscope, std::span<const CATALOGUE_ENTRY> catalogue)
{
    TCommandState& state = microscope.State();
    IMAGE_BUFFER& pictureList = microscope.Pictures().PictureList;
    TUiBridge& ui = microscope.Ui();
    pictureList.Clear();
    ui.SetControlsBusy();
    ui.SetCameraButtonEnabled(false);
    ui.SetProgress(0);
    state.DownloadStopRequested = false;
    ui.SetDownloadStoppable(true);
    const int count = int(catalogue.size());
    // Stopped by the user or by a lost device, the pictures so far are kept and shown.
    for (int i = 0; i < count && !state.DownloadStopRequested.load(); ++i) {
        if (!RequestPicture(microscope, PictureNumber(catalogue[std::size_t(i)].Tag)))
            break;
        ui.SetProgress((DownloadProgressShare * i + DownloadProgressShare) / count);
    }
    ui.SetDownloadStoppable(false);
    if (state.CommandsCancelled())
        return;
    // Only the receive thread appends meanwhile, at the end, so the indices hold still.
    std::vector<IMAGE_NODE> received;
    for (int i = 0; i < pictureList.GetCount(); ++i)
        received.push_back({ pictureList.NumberAt(i), pictureList.StreamAt(i) });
    std::vector<IMAGE_NODE> aligned = AlignToCatalogue(received, catalogue);
    const auto arrived = std::count_if(
        aligned.begin(), aligned.end(), [](const IMAGE_NODE& node) { return bool(node.Stream); });
    Trace("download: " + std::to_string(arrived) + " of " + std::to_string(count)
        + " pictures received" + (state.DownloadStopRequested.load() ? ", stopped by the user" : ""));
    pictureList.Assign(std::move(aligned));
    state.DownloadDone = true;
    ui.DownloadFinished();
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

bool RequestPicture(TMicroscope& microscope, std::uint32_t number)
{
    TLinkState& link = microscope.Link();
    TCommandState& state = microscope.State();
    link.AwaitedPicture = number;
    link.TransferResult = TRANSFER_WAITING;
    SendPictureRequest(microscope, number);
    TTransferWait wait = state.WaitForTransfer(state.ProcedureTimings().Picture);
    // A device that stays silent must not hold the command thread: one repeat, then the next
    // picture. Whatever part of the first answer came is dropped first, so the repeat's answer
    // is parsed on its own instead of completing a stalled frame.
    if (wait == TTransferWait::TimedOut) {
        link.DiscardPartialMessage();
        if (link.TransferResult.load() == TRANSFER_WAITING) {
            Trace("picture " + std::to_string(number) + ": no answer in time, asked again");
            SendPictureRequest(microscope, number);
            wait = state.WaitForTransfer(state.ProcedureTimings().Picture);
            if (wait == TTransferWait::TimedOut)
                Trace("picture " + std::to_string(number) + ": no answer again, skipped");
        }
    }
    if (wait == TTransferWait::Arrived && link.TransferResult.load() == TRANSFER_FAILED)
        Trace("picture " + std::to_string(number) + ": stalled or damaged, skipped");
    link.AwaitedPicture = AnyPicture;
    return wait != TTransferWait::Stopping;
}

TTransferWait RequestCatalogue(TMicroscope& microscope)
{
    TLinkState& link = microscope.Link();
    TCommandState& state = microscope.State();
    link.AwaitedPicture = NoPicture;
    link.TransferResult = TRANSFER_WAITING;
    microscope.Port().WriteMessage(MSG_GET_CATALOGUE);
    const TTransferWait wait = state.WaitForTransfer(state.ProcedureTimings().Catalogue);
    link.AwaitedPicture = AnyPicture;
    return wait;
}

void ShowCatalogueRows(TUiBridge& ui, std::span<const CATALOGUE_ENTRY> catalogue)
{
    ui.ClearRows();
    for (const CATALOGUE_ENTRY& entry : catalogue) {
        const CATALOGUE_ROW row = CatalogueRow(entry);
        ui.AddRow(row.Name, row.Size, row.Zoom);
    }
}

bool RefreshCatalogueRows(TMicroscope& microscope)
{
    if (RequestCatalogue(microscope) != TTransferWait::Arrived
        || microscope.Link().TransferResult.load() != TRANSFER_DONE)
        return false;
    const std::vector<CATALOGUE_ENTRY> catalogue = microscope.Link().CopyCatalogue();
    IMAGE_BUFFER& pictureList = microscope.Pictures().PictureList;
    std::vector<IMAGE_NODE> kept;
    for (int i = 0; i < pictureList.GetCount(); ++i)
        kept.push_back({ pictureList.NumberAt(i), pictureList.StreamAt(i) });
    pictureList.Assign(AlignToCatalogue(kept, catalogue));
    ShowCatalogueRows(microscope.Ui(), catalogue);
    return true;
}

void DownloadCatalogue(TMicroscope& microscope)
{
    switch (RequestCatalogue(microscope)) {
    case TTransferWait::Stopping:
        return;
    case TTransferWait::TimedOut:
        Trace("download: no catalogue in time");
        ErrorBox(microscope.Ui(), LanguageMessage(TMessage::NoCatalogue).toStdString());
        return;
    case TTransferWait::Arrived:
        break;
    }
    // A stalled catalogue: nothing is shown and nothing changes.
    if (microscope.Link().TransferResult.load() == TRANSFER_FAILED) {
        Trace("download: the catalogue stalled");
        return;
    }

    const std::vector<CATALOGUE_ENTRY> catalogue = microscope.Link().CopyCatalogue();
    Trace("download: " + std::to_string(catalogue.size()) + " pictures listed");
    // The list is replaced: its working files go with it, or a picture of the same number from
    // another device would show and save in place of one that does not come.
    microscope.Pictures().DeleteWorkingFiles();
    ShowCatalogueRows(microscope.Ui(), catalogue);
    if (!catalogue.empty()) {
        DownloadPictures(microscope, catalogue);
        return;
    }
    InfoBox(microscope.Ui(), LanguageMessage(TMessage::NoPicture).toStdString());
    microscope.Pictures().PictureList.Clear();
}

void DownloadAllPictures(TMicroscope& microscope)
{
    DownloadPictures(microscope, microscope.Link().CopyCatalogue());
}

void ReadCatalogue(TMicroscope& microscope)
{
    if (!RefreshCatalogueRows(microscope) && !microscope.State().ProcedureStopping())
        ErrorBox(microscope.Ui(), LanguageMessage(TMessage::NoCatalogue).toStdString());
}

void DownloadChosenPictures(TMicroscope& microscope)
{
    const std::vector<std::uint32_t> numbers = microscope.State().ChosenPictures();
    std::vector<CATALOGUE_ENTRY> chosen;
    for (const CATALOGUE_ENTRY& entry : microscope.Link().CopyCatalogue())
        if (std::find(numbers.begin(), numbers.end(), PictureNumber(entry.Tag)) != numbers.end())
            chosen.push_back(entry);
    if (chosen.empty()) {
        microscope.Pictures().PictureList.Clear();
        microscope.State().DownloadDone = true;
        return;
    }
    DownloadPictures(microscope, chosen);
}
