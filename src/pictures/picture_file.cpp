#include "picture_file.h"

#include <stdexcept>
#include <string>

#include <QDir>
#include <QImageReader>

QImage LoadPictureFile(const QString& path, const char* format, const char* what)
{
    QImageReader reader(path, format);
    QImage picture = reader.read();
    if (picture.isNull())
        throw std::runtime_error(std::string("Cannot load the ") + what + " "
            + QDir::toNativeSeparators(path).toStdString() + ": "
            + reader.errorString().toStdString());
    return picture;
}
