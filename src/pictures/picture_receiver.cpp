// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/picture_receiver.h"

#include "link/protocol.h"
#include "pictures/picture_saving.h"

// The lists number their entries in signed 32 bits; a tag with a zoom code of 0x80 or more comes
// out negative, and is taken back bit for bit.
void TPictureReceiver::AppendToPictureList(std::uint32_t tag, std::span<const std::uint8_t> jpeg)
{
    // The entry's number is the tag's bits reinterpreted as signed; DeletePictureFiles casts
    // NumberAt back to std::uint32_t to rebuild the same working file name.
    PictureList.Append(std::int32_t(tag), jpeg);
}

void TPictureReceiver::AppendToSnapshotList(
    std::uint32_t number, std::uint32_t tag, std::span<const std::uint8_t> jpeg)
{
    // The snapshot number becomes the entry's number, and the device's whole tag is stored with
    // the entry as its third argument.
    SnapshotList.Append(std::int32_t(number), jpeg, tag);
}

STORED_PICTURE_VIEW TPictureReceiver::ShowStoredPicture(
    QImage& mainViewPicture, std::span<const std::uint8_t> jpeg, std::uint32_t tag)
{
    // The working file is named from the tag by Folder, so a stored picture always lands in this
    // microscope's picture folder.
    return ShowStoredPicture(mainViewPicture, jpeg, tag, WorkingPictureFile(tag));
}

STORED_PICTURE_VIEW TPictureReceiver::ShowStoredPicture(QImage& mainViewPicture,
    std::span<const std::uint8_t> jpeg, std::uint32_t tag, const QString& workingFile)
{
    // storedScratch_ is reused on every call, so only the UI thread may show stored pictures.
    STORED_PICTURE_VIEW view
        = ::ShowStoredPicture(mainViewPicture, jpeg, tag, workingFile, storedScratch_);
    // The scale is recomputed here as Stored from one snapshot of the current calibrations. No
    // device key is passed, so the calibration is looked up with an empty one.
    view.Scale = PictureScale(ZoomCode(tag), jpeg, TPictureShown::Stored, *Calibrations());
    // This is set only after the view is built. The receive thread takes the flag on the next live
    // frame and asks the main view for its live geometry back.
    mainViewEnlarged_.store(true);
    return view;
}

void TPictureReceiver::DeleteWorkingFiles() const
{
    DeletePictureFiles(PictureList, Folder.Path());
}

void TPictureReceiver::SetOverlays(OVERLAY_CHOICE choice)
{
    rulerChecked_.store(choice.Ruler);
    magnificationChecked_.store(choice.Magnification);
}

OVERLAY_CHOICE TPictureReceiver::Overlays() const
{
    return { magnificationChecked_.load(), rulerChecked_.load() };
}

void TPictureReceiver::SetCalibrations(const TCalibrations& calibrations)
{
    // The calibrations are copied into a new immutable object and swapped in whole, so a reader
    // still holding the previous pointer keeps seeing the old set unchanged.
    calibrations_.Set(std::make_shared<const TCalibrations>(calibrations));
}

std::shared_ptr<const TCalibrations> TPictureReceiver::Calibrations() const
{
    // The shared pointer keeps the returned set alive even if SetCalibrations replaces it
    // meanwhile.
    return calibrations_.Get();
}

void TPictureReceiver::SetListDevice(const QString& device)
{
    std::lock_guard guard(listDeviceLock_);
    listDevice_ = device;
}

QString TPictureReceiver::ListDevice() const
{
    std::lock_guard guard(listDeviceLock_);
    return listDevice_;
}

void TPictureReceiver::SetCacheVerified(const QString& device)
{
    std::lock_guard guard(listDeviceLock_);
    verifiedDevice_ = device;
}

bool TPictureReceiver::CacheVerified(const QString& device) const
{
    std::lock_guard guard(listDeviceLock_);
    // An empty device never counts as verified, so clearing with an empty string makes every check
    // false until the next SetCacheVerified.
    return !device.isEmpty() && verifiedDevice_ == device;
}
