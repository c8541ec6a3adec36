#include "picture_saving.h"

#include <stdexcept>
#include <vector>

#include <QFile>
#include <QSaveFile>

#include "jpeg_conversion.h"
#include "picture_file.h"
#include "picture_list.h"
#include "working_file.h"

QString DefaultPictureFileName(std::uint32_t tag)
{
    return QString::asprintf("%08d.jpg", std::int32_t(tag));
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
