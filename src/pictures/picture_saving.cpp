#include "pictures/picture_saving.h"

#include <stdexcept>
#include <vector>

#include <QFile>
#include <QSaveFile>

#include "link/protocol.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/picture_file.h"
#include "pictures/picture_list.h"
#include "pictures/working_file.h"

QString PictureFileName(std::uint32_t tag)
{
    // 24 bits have at most 8 digits, so every name has exactly 8.
    return QStringLiteral("%1.jpg").arg(PictureNumber(tag), 8, 10, QLatin1Char('0'));
}

void SaveWorkingFileAsJpeg(const QString& workingFile, const QString& target, int quality)
{
    const std::vector<std::uint8_t> jpeg
        = BitmapToJpegStream(LoadPictureFile(workingFile, "BMP", "picture file"), quality);
    // Complete or not at all: a full disk must not leave a cut-off picture under the user's name.
    QSaveFile file(target);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(reinterpret_cast<const char*>(jpeg.data()), qint64(jpeg.size()))
            != qint64(jpeg.size())
        || !file.commit())
        throw std::runtime_error(
            "Cannot write " + target.toStdString() + ": " + file.errorString().toStdString());
}

void DeletePictureFiles(const IMAGE_BUFFER& list)
{
    const int count = list.GetCount();
    for (int i = 0; i < count; ++i)
        QFile::remove(WorkingPictureFile(std::uint32_t(list.NumberAt(i))));
}
