// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures stored in the microscope: the catalogue into the list view, then every picture
// into PictureList, in catalogue order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "commands/command_state.h"
#include "link/protocol.h"
#include "pictures/picture_list.h"

class TMicroscope;
class TUiBridge;

// The part of the progress bar the requests fill; the window fills the rest.
inline constexpr int DownloadProgressShare = 80;

// The list view's row of a catalogue entry: the picture's PictureFileName, "%08u" of the size,
// and the magnification of the zoom code ("?" for a zoom mode without one).
struct CATALOGUE_ROW {
    std::string Name;
    std::string Size;
    std::string Zoom;
};
CATALOGUE_ROW CatalogueRow(const CATALOGUE_ENTRY& entry);

// PictureList entry i belongs to catalogue entry i. Pictures arrive in request order unless one
// is lost, stalls or comes twice, so match them by picture number: each catalogue entry gets the
// first unused picture with its number, or an entry without a stream, numbered with the
// catalogue's tag, for a picture that never came. Pictures that match no entry are dropped.
std::vector<IMAGE_NODE> AlignToCatalogue(
    std::span<const IMAGE_NODE> received, std::span<const CATALOGUE_ENTRY> catalogue);

// Sends MSG_GET_PICTURE for number and waits until TransferResult is no longer 0:
// TProcedureTimings::Picture (about 5.1 s), then the request once more and as long again before
// giving up. False when the program is
// stopping.
bool RequestPicture(TMicroscope& microscope, std::uint32_t number);

// Sends MSG_GET_CATALOGUE and waits about 1.1 s for it (TransferResult 1, or 2 for a stalled
// one). Only the catalogue ends the wait: a picture that arrives meanwhile is no answer to it.
TTransferWait RequestCatalogue(TMicroscope& microscope);

// The list view's rows, one per catalogue entry, in place of those it had.
void ShowCatalogueRows(TUiBridge& ui, std::span<const CATALOGUE_ENTRY> catalogue);

// Reads the catalogue again and rebuilds the rows from it; each picture downloaded so far stays
// with its row, a row new to the list has none until the next download. False, with the rows
// as they were, when no whole catalogue came.
bool RefreshCatalogueRows(TMicroscope& microscope);

// The procedure of CMD_DOWNLOAD, posted once the window has set StoreFrames: asks for the
// catalogue, fills the list view, and when the catalogue is not empty runs DownloadAllPictures.
//
// Every download goes through the picture cache (Pictures().Cache, off until given a folder):
// each picture that comes is kept with its thumbnail, which its row gets at once (SetRowThumbnail);
// a picture whose identity (tag and size) the cache holds for this device is taken from it
// without a transfer, once the microscope on the port has sent one picture matching the cache's
// (the first one the cache holds is asked for after each connection); a mismatch leaves the
// cache alone for the rest of the download. Every picture that came is added to the record
// (Pictures().Record).
void DownloadCatalogue(TMicroscope& microscope);

// The procedure of CMD_CATALOGUE: the catalogue alone, read again into the rows
// (RefreshCatalogueRows); message 9 (no catalogue) when no whole catalogue came.
void ReadCatalogue(TMicroscope& microscope);

// The procedure of CMD_DOWNLOAD_CHOSEN: the pictures of the catalogue read last whose numbers
// TCommandState::ChosenPictures holds, in catalogue order, as DownloadAllPictures fetches them:
// PictureList entry i then belongs to the i-th of those catalogue entries.
void DownloadChosenPictures(TMicroscope& microscope);

// The procedure of CMD_DOWNLOAD_NEW: as DownloadCatalogue, but only the pictures whose identity
// (tag and size) the picture record does not know of are new and asked for (unless the cache
// has them); the others are taken from the cache where it has them and stay without a picture
// where it has not.
// NewPicturesWanted and NewPicturesArrived say how many were new and how many of them came.
void DownloadNewPictures(TMicroscope& microscope);

// Every picture of the catalogue into PictureList, with progress, then DownloadDone for the
// window's Timer2. The controls stay busy; the window makes them ready when it has shown the
// pictures.
void DownloadAllPictures(TMicroscope& microscope);
