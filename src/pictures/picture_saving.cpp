// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/picture_saving.h"

#include <stdexcept>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include "link/protocol.h"
#include "pictures/calibration.h"
#include "pictures/jpeg_codec.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/measurement_drawing.h"
#include "pictures/measurement_files.h"
#include "pictures/overlays.h"
#include "pictures/picture_file.h"
#include "pictures/picture_list.h"
#include "pictures/working_file.h"
#include "platform/file_write.h"
#include "platform/trace.h"

QString PictureFileName(std::uint32_t tag)
{
    // 24 bits have at most 8 digits, so every name has exactly 8.
    return QStringLiteral("%1.jpg").arg(PictureNumber(tag), 8, 10, QLatin1Char('0'));
}

namespace {

void WriteWhole(const QString& target, const std::vector<std::uint8_t>& bytes,
    platform::TExisting existing)
{
    // Complete or not at all: a full disk must not leave a cut-off picture under the user's name,
    // nor an emptied old one.
    const platform::FILE_WRITE_RESULT result
        = platform::WriteFileWhole(FileSystemPath(target), bytes, existing);
    // The failure is thrown as TFileWriteError with the native path. SavePicture lets this type
    // through unwrapped.
    if (!result)
        throw platform::TFileWriteError(QDir::toNativeSeparators(target).toStdString(), result);
}

// A save's file and what it says of its pixels.
struct SAVED_PICTURE {
    std::vector<std::uint8_t> Bytes;
    PICTURE_FACTS Facts;
    QSize Size; // of the pixels saved
};

std::vector<MEASUREMENT> Mapped(std::span<const MEASUREMENT> measurements, const QTransform& by)
{
    // The caller's measurements are copied first and only the copy's points are moved, so the span
    // passed in is left as measured on the view.
    std::vector<MEASUREMENT> mapped(measurements.begin(), measurements.end());
    for (MEASUREMENT& measurement : mapped)
        for (QPointF& point : measurement.Points)
            point = by.map(point);
    return mapped;
}

SAVED_PICTURE MakeSavedPicture(
    const PICTURE_TO_SAVE& picture, TPictureFormat format, TSavedRendition rendition, int quality)
{
    // A picture without calibrations is scaled with a default-constructed set, which the header
    // describes as the ruler table for every zoom code.
    const TCalibrations noCalibrations;
    const TCalibrations& calibrations
        = picture.Calibrations ? *picture.Calibrations : noCalibrations;
    const std::uint8_t zoomCode = ZoomCode(picture.Tag);
    if (rendition == TSavedRendition::Original) {
        // For the device's own picture, the scale is taken over its own pixels (Original), not the
        // view's.
        PICTURE_FACTS facts = PictureFacts(picture.Tag,
            PictureScale(zoomCode, picture.Jpeg, TPictureShown::Original, calibrations),
            picture.CaptureTime);
        const JPEG_HEADER header = ReadJpegHeader(picture.Jpeg);
        // An unreadable header leaves the size empty, and then the measurements are not mapped
        // here.
        const QSize size = header.Ok ? QSize(header.Width, header.Height) : QSize();
        // Measured on the view: taken back to the device's own pixels.
        if (!picture.Measurements.empty() && !size.isEmpty())
            facts.Measurements = Mapped(picture.Measurements,
                ShownFromDevice(zoomCode, size, TPictureShown::Stored).inverted());
        // A JPEG keeps the device's bytes and gets only the facts inserted. TIFF and PNG decode
        // the whole picture and report its decoded size.
        if (format == TPictureFormat::Jpeg)
            return { JpegWithMetadata(picture.Jpeg, facts), facts, size };
        const QImage whole = JpegStreamToBitmap(picture.Jpeg);
        return { format == TPictureFormat::Tiff ? PictureToTiff(whole, facts)
                                                : PictureToPng(whole, facts),
            facts, whole.size() };
    }
    // The as-shown renditions start from the working BMP, converted to RGB32 so QPainter can draw
    // into it. A file that cannot be loaded throws from LoadPictureFile.
    QImage shown = LoadPictureFile(picture.WorkingFile, "BMP", "picture file")
                       .convertToFormat(QImage::Format_RGB32);
    const PICTURE_SCALE scale
        = PictureScale(zoomCode, picture.Jpeg, TPictureShown::Stored, calibrations);
    // Overlays are painted into this loaded copy only; the working file on disk is left as it was.
    if (rendition == TSavedRendition::AsShownWithOverlays) {
        // White behind the texts, as on the picture view.
        QPainter painter(&shown);
        DrawMagnification(painter, Qt::white, Magnification(zoomCode));
        DrawRuler(painter, Qt::white, scale);
        MEASUREMENT_STYLE style;
        style.LabelBounds = QRectF(shown.rect());
        // An identity transform is used because the measurements are already in the shown
        // picture's pixels.
        DrawMeasurements(painter, picture.Measurements, scale, QTransform(), style);
    }
    PICTURE_FACTS facts = PictureFacts(picture.Tag, scale, picture.CaptureTime, true);
    // The measurements are recorded unmapped, since this rendition's pixels are the view's pixels.
    facts.Measurements.assign(picture.Measurements.begin(), picture.Measurements.end());
    switch (format) {
    case TPictureFormat::Tiff:
        return { PictureToTiff(shown, facts), facts, shown.size() };
    case TPictureFormat::Png:
        return { PictureToPng(shown, facts), facts, shown.size() };
    case TPictureFormat::Jpeg:
        // JPEG falls out of the switch and is encoded anew from the shown pixels at the caller's
        // quality.
        break;
    }
    return { JpegWithMetadata(BitmapToJpegStream(shown, quality), facts), facts, shown.size() };
}

} // namespace

QString SavedPictureName(std::uint32_t tag, TPictureFormat format)
{
    return WithPictureFormatSuffix(PictureFileName(tag), format);
}

bool CanSaveStoredPicture(const PictureStream& stream, const QString& workingFile)
{
    // Saving needs a non-null, non-empty stream and a working file that exists on disk.
    return stream && !stream->empty() && QFile::exists(workingFile);
}

PICTURE_TO_SAVE SnapshotToSave(std::span<const std::uint8_t> jpeg, std::uint32_t deviceTag,
    std::int32_t snapshotNumber, const QString& workingFile, const QDateTime& takenAt)
{
    // The picture number comes from the snapshot number, while the zoom code comes from the
    // device's tag. The saved scale therefore follows the zoom the snapshot was taken at.
    return { jpeg, MakePictureTag(std::uint32_t(snapshotNumber), ZoomCode(deviceTag)), workingFile,
        takenAt };
}

std::vector<std::uint8_t> SavedPictureBytes(
    const PICTURE_TO_SAVE& picture, TPictureFormat format, TSavedRendition rendition, int quality)
{
    return MakeSavedPicture(picture, format, rendition, quality).Bytes;
}

void SavePicture(const PICTURE_TO_SAVE& picture, const QString& target, TPictureFormat format,
    TSavedRendition rendition, int quality, platform::TExisting existing)
{
    // The name is built before the try block so that both the trace and the rethrown message can
    // use it.
    const std::string name = QDir::toNativeSeparators(target).toStdString();
    SAVED_PICTURE saved;
    try {
        saved = MakeSavedPicture(picture, format, rendition, quality);
        WriteWhole(target, saved.Bytes, existing);
    } catch (const std::exception& error) {
        platform::Trace(platform::TTraceArea::Pictures, "not saved " + name + ": " + error.what());
        // A failed write propagates as TFileWriteError. Any other failure, such as reading or
        // encoding, is rewrapped as std::runtime_error naming the file.
        if (dynamic_cast<const platform::TFileWriteError*>(&error))
            throw;
        throw std::runtime_error("Cannot save " + name + ": " + error.what());
    }
    platform::Trace(platform::TTraceArea::Pictures,
        "saved " + name + ", " + std::to_string(saved.Bytes.size()) + " bytes"
            + (rendition == TSavedRendition::Original ? ", the device's picture"
                                                      : ", the picture as shown"));
    // No measurements means no sidecar file is written.
    if (saved.Facts.Measurements.empty())
        return;
    // The sidecar records the saved rendition's pixel size. This is empty for an Original whose
    // JPEG header could not be read.
    const QByteArray sidecar = MeasurementSidecar(
        { QFileInfo(target).fileName(), saved.Facts.Scale, saved.Facts.Measurements }, saved.Size);
    // This write follows the same Keep or Replace rule. If it fails, it throws only after the
    // picture file has already been written, so the picture stays.
    WriteWhole(MeasurementSidecarPath(target),
        std::vector<std::uint8_t>(sidecar.begin(), sidecar.end()), existing);
    platform::Trace(platform::TTraceArea::Pictures,
        "saved " + QDir::toNativeSeparators(MeasurementSidecarPath(target)).toStdString() + ", "
            + std::to_string(saved.Facts.Measurements.size()) + " measurements");
}

void DeletePictureFiles(const IMAGE_BUFFER& list, const QString& folder)
{
    const int count = list.GetCount();
    // QFile::remove simply returns false for a file that is missing, so the loop goes on through
    // every entry.
    for (int i = 0; i < count; ++i)
        QFile::remove(WorkingPictureFile(folder, std::uint32_t(list.NumberAt(i))));
}
