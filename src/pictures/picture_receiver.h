// SPDX-License-Identifier: GPL-3.0-or-later
// One microscope's pictures: the frame ring its live frames pass through, the two picture lists,
// the overlays drawn into live frames, and the folder of its working picture files. The receive
// thread hands it every picture (TPictureSink); the UI thread shows and saves what it holds.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include <QImage>
#include <QString>

#include "link/picture_sink.h"
#include "pictures/calibration.h"
#include "pictures/frame_ring.h"
#include "pictures/main_view.h"
#include "pictures/overlays.h"
#include "pictures/picture_cache.h"
#include "pictures/picture_list.h"
#include "pictures/recording.h"
#include "pictures/stored_picture.h"
#include "pictures/working_file.h"
#include "platform/locked_value.h"

class TPictureReceiver : public TPictureSink {
public:
    TPictureReceiver() = default;
    TPictureReceiver(const TPictureReceiver&) = delete;
    TPictureReceiver& operator=(const TPictureReceiver&) = delete;

    // Receive thread. Decodes a live frame into the frame ring's write slot (fitted smoothly into
    // 320 x 240 with its proportions kept unless it already has that size), draws the overlays
    // the check boxes ask for, sets CurrentPictureTag, moves the ring on and tells the main view.
    // A frame that cannot be decoded throws std::runtime_error; its slot is then drawn over by the
    // next frame.
    void ShowLiveFrame(std::uint32_t tag, std::span<const std::uint8_t> jpeg) override;
    // PictureList, numbered with the tag.
    void AppendToPictureList(std::uint32_t tag, std::span<const std::uint8_t> jpeg) override;
    // SnapshotList, numbered with SnapshotNumber, keeping the device's tag.
    void AppendToSnapshotList(
        std::uint32_t number, std::uint32_t tag, std::span<const std::uint8_t> jpeg) override;

    // The view told of finished frames and of a stored picture's enlargement that the next live
    // frame undoes; null (the start) tells nobody.
    void SetMainView(TMainView* view) { mainView_.store(view); }
    TMainView* MainView() const { return mainView_.load(); }

    // UI thread: ShowStoredPicture into this microscope's working file of the picture (or into
    // workingFile), with buffers kept from one picture to the next; the next live frame then asks
    // the main view for its live geometry back.
    STORED_PICTURE_VIEW ShowStoredPicture(
        QImage& mainViewPicture, std::span<const std::uint8_t> jpeg, std::uint32_t tag);
    STORED_PICTURE_VIEW ShowStoredPicture(QImage& mainViewPicture,
        std::span<const std::uint8_t> jpeg, std::uint32_t tag, const QString& workingFile);
    // The working file of every PictureList entry goes; files that are not there are skipped.
    void DeleteWorkingFiles() const;
    QString WorkingPictureFile(std::uint32_t tag) const { return Folder.WorkingPictureFile(tag); }

    // The overlays drawn into live frames, as the check boxes say.
    void SetOverlays(OVERLAY_CHOICE choice);
    OVERLAY_CHOICE Overlays() const;

    // The user's calibrations, which give the scale of live frames (their bar included) and of
    // stored pictures shown. Set by the UI thread; any thread reads the calibrations as they
    // were when it asked.
    void SetCalibrations(const TCalibrations& calibrations);
    std::shared_ptr<const TCalibrations> Calibrations() const;

    TFrameRing Frames;
    // Downloaded pictures in catalogue order; numbered with the PictureTag they arrived with.
    IMAGE_BUFFER PictureList;
    // Snapshots of this run, oldest first; numbered with SnapshotNumber.
    IMAGE_BUFFER SnapshotList;
    // Where the working picture files go.
    TPictureFolder Folder;
    // The live view recorded: each live frame that decodes is handed over with its time of
    // arrival. AVI has one frame rate, so a frame's time is a whole number of ticks; a tick of
    // 1/30 s, the rate of ordinary video, keeps each frame within 17 ms of when it came, gives
    // every frame of a device that sends up to 30 a second a tick of its own, and costs a slow
    // stream (a frame or two a second over the serial line) only a few empty chunks of 8 bytes
    // and their index entries between frames. A finer tick would multiply those and show as a
    // frame rate players find odd.
    static constexpr int LiveRecordingTicksPerSecond = 30;
    TRecorder Recorder { TRecordingTiming::AsReceived, LiveRecordingTicksPerSecond };
    // Downloaded pictures and their thumbnails kept between runs, and the record of those
    // downloaded or saved; both off until the window gives them their folders.
    TPictureCache Cache;
    TPictureRecord Record;
    // The device key (DeviceKey) of the microscope PictureList was downloaded from, so a save
    // records its picture against that device after the port has gone.
    void SetListDevice(const QString& device);
    QString ListDevice() const;
    // The microscope on the open port has shown that it is the one the cache knows under its
    // key: a picture it sent had the very bytes kept for that identity. Until then another
    // microscope may be on the same port, numbering its pictures alike. Cleared (an empty
    // device) whenever a port opens or closes.
    void SetCacheVerified(const QString& device);
    bool CacheVerified(const QString& device) const;
    // The whole tag of the last live frame. Atomic: written by the receive thread, read by any.
    std::atomic<std::uint32_t> CurrentPictureTag { 0 };

private:
    // Atomic: set on the UI thread (or a bench's), read by the receive thread for every frame.
    std::atomic<TMainView*> mainView_ { nullptr };
    // A stored picture has left Image3 enlarged: the first live frame after it asks for the live
    // geometry back. Atomic: set by the UI thread, taken by the receive thread.
    std::atomic<bool> mainViewEnlarged_ { false };
    // Set by the UI thread, read by the receive thread for every live frame.
    std::atomic<bool> rulerChecked_ { false };
    std::atomic<bool> magnificationChecked_ { false };
    // Replaced whole by the UI thread, read by the receive thread for every live frame.
    platform::TLockedValue<std::shared_ptr<const TCalibrations>> calibrations_ {
        std::make_shared<const TCalibrations>()
    };
    // Receive thread only: the last live frame of another size than the slot's, kept for the next
    // of that size, and the labels drawn into live frames.
    QImage liveFrameOfOtherSize_;
    OVERLAY_LABELS liveLabels_;
    // UI thread only.
    STORED_PICTURE_SCRATCH storedScratch_;
    mutable std::mutex listDeviceLock_; // guards listDevice_ and verifiedDevice_
    QString listDevice_;
    QString verifiedDevice_;
};
