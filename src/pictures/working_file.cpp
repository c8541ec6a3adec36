#include "pictures/working_file.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <mutex>

#include "link/protocol.h"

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

bool TempPicDirWritable()
{
    const QString folder = TempPicDir();
    if (folder.isEmpty())
        return false;
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
        return false;
    // Permissions alone do not tell (root writes everywhere, a full disk takes nothing): try.
    QTemporaryFile probe(folder + QStringLiteral("probe-XXXXXX"));
    return probe.open() && probe.write("x", 1) == 1 && probe.flush();
}

QString WorkingPictureFile(std::uint32_t tag)
{
    return TempPicDir() + NumberText(std::int32_t(PictureNumber(tag))) + QStringLiteral(".bmp");
}

QString SnapshotWorkingFile()
{
    return TempPicDir() + QStringLiteral("snapshot.bmp");
}
