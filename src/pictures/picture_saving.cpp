#include "pictures/picture_saving.h"

#include <stdexcept>
#include <vector>

#include <QDir>
#include <QFile>
#include <QPainter>

#include "link/protocol.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/overlays.h"
#include "pictures/picture_file.h"
#include "pictures/picture_list.h"
#include "pictures/working_file.h"
#include "platform/file_write.h"

QString PictureFileName(std::uint32_t tag)
{
    // 24 bits have at most 8 digits, so every name has exactly 8.
    return QStringLiteral("%1.jpg").arg(PictureNumber(tag), 8, 10, QLatin1Char('0'));
}

namespace {

void WriteWhole(const QString& target, const std::vector<std::uint8_t>& bytes)
{
    // Complete or not at all: a full disk must not leave a cut-off picture under the user's name,
    // nor an emptied old one.
    const platform::FILE_WRITE_RESULT result
        = platform::WriteFileWhole(FileSystemPath(target), bytes);
    if (!result)
        throw platform::TFileWriteError(QDir::toNativeSeparators(target).toStdString(), result);
}

} // namespace

void SaveWorkingFileAsJpeg(const QString& workingFile, const QString& target, int quality)
{
    WriteWhole(
        target, BitmapToJpegStream(LoadPictureFile(workingFile, "BMP", "picture file"), quality));
}

void SaveWorkingFile(const QString& workingFile, const QString& target, TPictureFormat format,
    int quality, const PICTURE_FACTS& facts, bool withOverlays)
{
    QImage picture
        = LoadPictureFile(workingFile, "BMP", "picture file").convertToFormat(QImage::Format_RGB32);
    if (withOverlays) {
        // White behind the texts, as on the picture view.
        QPainter painter(&picture);
        DrawMagnification(painter, Qt::white, Magnification(facts.ZoomCode));
        DrawRuler(painter, Qt::white, facts.ZoomCode);
    }
    switch (format) {
    case TPictureFormat::Jpeg:
        WriteWhole(target, JpegWithExif(BitmapToJpegStream(picture, quality), facts));
        break;
    case TPictureFormat::Tiff:
        WriteWhole(target, PictureToTiff(picture, facts));
        break;
    case TPictureFormat::Png:
        WriteWhole(target, PictureToPng(picture, facts));
        break;
    }
}

void DeletePictureFiles(const IMAGE_BUFFER& list)
{
    const int count = list.GetCount();
    for (int i = 0; i < count; ++i)
        QFile::remove(WorkingPictureFile(std::uint32_t(list.NumberAt(i))));
}
