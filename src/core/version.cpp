#include "core/version.h"

#include "quib_version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

QString quibVersionText()
{
    return QStringLiteral("%1.%2").arg(QUIB_VERSION_MAJOR).arg(QUIB_VERSION_MINOR);
}

QString quibAppId()
{
    return QStringLiteral(QUIB_APP_ID);
}

QString versionMessage(const QString &program)
{
    return program + QLatin1Char(' ') + quibVersionText() +
           QStringLiteral("\nCopyright (C) 2026 Quib developers\n"
                          "License MIT: <https://opensource.org/licenses/MIT>.\n"
                          "This is free software: you are free to change and redistribute it.\n"
                          "There is NO WARRANTY, to the extent permitted by law.\n");
}

int printToStandardOutput(const QString &program, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
    if (written && std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    const int error = errno;
    const QByteArray line = (program + QStringLiteral(": cannot write to standard output: ") +
                             QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('\n'))
                                .toLocal8Bit();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
    return 1;
}
