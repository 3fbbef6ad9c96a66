#include "shell/special_folder.h"

#include <QDir>
#include <QStandardPaths>

#ifdef Q_OS_WIN
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on
#endif

QString GetSpecialFolder(int folderId)
{
    QString path;
#ifdef Q_OS_WIN
    wchar_t buffer[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, folderId, nullptr, SHGFP_TYPE_CURRENT, buffer)))
        path = QString::fromWCharArray(buffer);
#else
    if (folderId == commonAppDataFolderId)
        path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
    while (path.size() > 1 && (path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/'))))
        path.chop(1);
    return path;
}

QString dataFolderPath()
{
    return QDir::toNativeSeparators(GetSpecialFolder(commonAppDataFolderId) + QStringLiteral("/Quib"));
}

void ensureDataFolder(const QString &path)
{
    QDir dir(path);
    if (!dir.exists())
        (void)dir.mkpath(QStringLiteral("."));
}
