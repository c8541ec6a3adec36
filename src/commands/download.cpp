// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/download.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <string>

#include "commands/microscope.h"
#include "pictures/overlays.h"
#include "pictures/picture_cache.h"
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

// Which pictures a download asks the device for.
enum class TFetch {
    All, // every one the cache has not kept
    New, // only those the record does not know of
};

// The list row of a catalogue entry: its place in the catalogue read last.
int RowOf(std::span<const CATALOGUE_ENTRY> rows, const CATALOGUE_ENTRY& entry)
{
    for (std::size_t row = 0; row < rows.size(); ++row)
        if (rows[row].Tag == entry.Tag)
            return int(row);
    return -1;
}

// The newest picture with this number appended at or after index from; null when none came.
PictureStream ArrivedSince(const IMAGE_BUFFER& pictureList, int from, std::uint32_t tag)
{
    for (int i = pictureList.GetCount(); i-- > from;) {
        PictureStream stream = pictureList.StreamAt(i);
        if (stream && !stream->empty()
            && PictureNumber(std::uint32_t(pictureList.NumberAt(i))) == PictureNumber(tag))
            return stream;
    }
    return nullptr;
}

// A picture that came from the device: kept in the cache with its thumbnail, which its row
// shows at once.
void KeepArrived(TMicroscope& microscope, const QString& device, const CATALOGUE_ENTRY& entry,
    int row, const std::vector<std::uint8_t>& jpeg)
{
    const QImage thumbnail = MakeThumbnail(jpeg);
    if (thumbnail.isNull())
        return;
    microscope.Pictures().Cache.Store(device, entry, jpeg, thumbnail);
    if (row >= 0)
        microscope.Ui().SetRowThumbnail(row, thumbnail);
}

void DownloadPictures(
    TMicroscope& microscope, std::span<const CATALOGUE_ENTRY> catalogue, TFetch fetch)
{
    TCommandState& state = microscope.State();
    IMAGE_BUFFER& pictureList = microscope.Pictures().PictureList;
    TPictureCache& cache = microscope.Pictures().Cache;
    const TPictureRecord& record = microscope.Pictures().Record;
    TUiBridge& ui = microscope.Ui();
    const QString device = microscope.DeviceKey();
    const std::vector<CATALOGUE_ENTRY> rows = microscope.Link().CopyCatalogue();
    pictureList.Clear();
    microscope.Pictures().SetListDevice(device);
    ui.SetControlsBusy();
    ui.SetCameraButtonEnabled(false);
    ui.SetProgress(0);
    state.DownloadStopRequested = false;
    ui.SetDownloadStoppable(true);
    const int count = int(catalogue.size());
    std::vector<bool> wanted(catalogue.size(), true);
    if (fetch == TFetch::New)
        for (std::size_t i = 0; i < catalogue.size(); ++i)
            wanted[i] = !record.Known(device, catalogue[i]);
    // Each picture's thumbnail is shown as it comes; the ones left are made at the end.
    std::vector<bool> shown(catalogue.size(), false);
    int cached = 0;
    // Another microscope on the same port numbers its pictures alike, and two pictures may
    // have the same size: the cache is taken at its word only once a picture this microscope
    // sent matched the one kept for its identity. Until then each picture the cache holds is
    // asked for, and the first one that differs means the cache is not this microscope's.
    bool trusted = microscope.Pictures().CacheVerified(device);
    bool distrusted = false;
    // Stopped by the user or by a lost device, the pictures so far are kept and shown.
    for (int i = 0; i < count && !state.DownloadStopRequested.load(); ++i) {
        const CATALOGUE_ENTRY& entry = catalogue[std::size_t(i)];
        const int row = RowOf(rows, entry);
        std::optional<std::vector<std::uint8_t>> kept;
        if (!distrusted)
            kept = cache.Picture(device, entry);
        if (kept && !trusted) {
            const int before = pictureList.GetCount();
            if (!RequestPicture(microscope, PictureNumber(entry.Tag)))
                break;
            if (const PictureStream arrived = ArrivedSince(pictureList, before, entry.Tag)) {
                trusted = *arrived == *kept;
                distrusted = !trusted;
                Trace(std::string("download: the picture cache is ")
                    + (trusted ? "this microscope's" : "another microscope's, not used"));
                if (trusted)
                    microscope.Pictures().SetCacheVerified(device);
                KeepArrived(microscope, device, entry, row, *arrived);
                shown[std::size_t(i)] = true;
            }
        } else if (kept) {
            // A picture of the same identity from this microscope came before: no transfer.
            pictureList.Append(std::int32_t(entry.Tag), *kept, entry.Tag);
            ++cached;
            QImage thumbnail = cache.Thumbnail(device, entry);
            if (thumbnail.isNull()) {
                // Its thumbnail's file was damaged: made again and kept.
                thumbnail = MakeThumbnail(*kept);
                cache.Store(device, entry, *kept, thumbnail);
            }
            if (row >= 0 && !thumbnail.isNull())
                ui.SetRowThumbnail(row, thumbnail);
            shown[std::size_t(i)] = true;
        } else if (wanted[std::size_t(i)]) {
            const int before = pictureList.GetCount();
            if (!RequestPicture(microscope, PictureNumber(entry.Tag)))
                break;
            if (const PictureStream arrived = ArrivedSince(pictureList, before, entry.Tag)) {
                KeepArrived(microscope, device, entry, row, *arrived);
                shown[std::size_t(i)] = true;
            }
        }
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
    std::vector<CATALOGUE_ENTRY> arrivedEntries;
    int newWanted = 0;
    int newArrived = 0;
    for (std::size_t i = 0; i < aligned.size(); ++i) {
        const bool arrived = bool(aligned[i].Stream);
        if (wanted[i]) {
            ++newWanted;
            newArrived += arrived ? 1 : 0;
        }
        if (!arrived)
            continue;
        arrivedEntries.push_back(catalogue[i]);
        // A picture that came late, after its request had been given up.
        if (!shown[i])
            KeepArrived(microscope, device, catalogue[i], RowOf(rows, catalogue[i]),
                *aligned[i].Stream);
    }
    microscope.Pictures().Record.Remember(device, arrivedEntries);
    // What came in this connection is this microscope's: once every picture listed came from
    // it or from a cache it has vouched for, the cache is its own for the next download.
    if (!arrivedEntries.empty() && (!distrusted || int(arrivedEntries.size()) == count)
        && microscope.PortOpen())
        microscope.Pictures().SetCacheVerified(device);
    Trace("download: " + std::to_string(arrivedEntries.size()) + " of " + std::to_string(count)
        + " pictures received"
        + (cached > 0 ? ", " + std::to_string(cached) + " of them from the cache" : "")
        + (fetch == TFetch::New ? ", " + std::to_string(newWanted) + " new" : "")
        + (state.DownloadStopRequested.load() ? ", stopped by the user" : ""));
    pictureList.Assign(std::move(aligned));
    state.NewPicturesWanted = fetch == TFetch::New ? newWanted : -1;
    state.NewPicturesArrived = newArrived;
    state.DownloadDone = true;
    ui.DownloadFinished();
}

// The catalogue into the rows, then its pictures as fetch says.
void DownloadListed(TMicroscope& microscope, TFetch fetch)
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
        DownloadPictures(microscope, catalogue, fetch);
        return;
    }
    InfoBox(microscope.Ui(), LanguageMessage(TMessage::NoPicture).toStdString());
    microscope.Pictures().PictureList.Clear();
}

// The thumbnails of the rows whose pictures are here, from the cache or made afresh.
void ShowRowThumbnails(TMicroscope& microscope, std::span<const CATALOGUE_ENTRY> catalogue)
{
    const QString device = microscope.DeviceKey();
    for (int row = 0; row < int(catalogue.size()); ++row) {
        const std::optional<ROW_PICTURE> picture = microscope.RowPicture(row);
        if (!picture)
            continue;
        QImage thumbnail = microscope.Pictures().Cache.Thumbnail(device, catalogue[std::size_t(row)]);
        if (thumbnail.isNull())
            thumbnail = MakeThumbnail(*picture->Stream);
        if (!thumbnail.isNull())
            microscope.Ui().SetRowThumbnail(row, thumbnail);
    }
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
    ShowRowThumbnails(microscope, catalogue);
    return true;
}

void DownloadCatalogue(TMicroscope& microscope)
{
    DownloadListed(microscope, TFetch::All);
}

void DownloadNewPictures(TMicroscope& microscope)
{
    DownloadListed(microscope, TFetch::New);
}

void DownloadAllPictures(TMicroscope& microscope)
{
    DownloadPictures(microscope, microscope.Link().CopyCatalogue(), TFetch::All);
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
        microscope.State().NewPicturesWanted = -1;
        microscope.State().DownloadDone = true;
        return;
    }
    DownloadPictures(microscope, chosen, TFetch::All);
}
