#include "working_file.h"

#include <mutex>

#include "protocol.h"

namespace {

std::mutex TempPicDirLock; // guards TempPicDirPath
QString TempPicDirPath;

} // namespace

QString NumberText(std::int32_t n)
{
    return QString::number(n);
}

void SetTempPicDir(const QString& folder)
{
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    std::lock_guard guard(TempPicDirLock);
    TempPicDirPath = path;
}

QString TempPicDir()
{
    std::lock_guard guard(TempPicDirLock);
    return TempPicDirPath;
}

QString WorkingPictureFile(std::uint32_t tag)
{
    return TempPicDir() + NumberText(std::int32_t(PictureNumber(tag))) + QStringLiteral(".bmp");
}

QString SnapshotWorkingFile()
{
    return TempPicDir() + QStringLiteral("snapshot.bmp");
}
