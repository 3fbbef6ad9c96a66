#include "shell/windows_console.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstring>

namespace {
bool hasHandle(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}
} // namespace

void attachParentConsole()
{
    const bool out = hasHandle(STD_OUTPUT_HANDLE);
    const bool err = hasHandle(STD_ERROR_HANDLE);
    // Joined even with both handles redirected (quib.com, "quib --update > log.txt"): Ctrl+C
    // typed in that console then reaches this program too. The handles are left as given.
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return; // started from the desktop or a scheduler: nothing to join
    if (!out && std::freopen("CONOUT$", "w", stdout))
        SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))));
    if (!err && std::freopen("CONOUT$", "w", stderr))
        SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))));
}

namespace {
QtMessageHandler qtHandler = nullptr;

void diagnosticsToStandardError(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && std::strncmp(context.category, "quib.", 5) == 0 && hasHandle(STD_ERROR_HANDLE)) {
        const QByteArray line = (qFormatLogMessage(type, context, message) + QLatin1Char('\n')).toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        return;
    }
    if (qtHandler)
        qtHandler(type, context, message);
}
} // namespace

void sendDiagnosticsToStandardError()
{
    qtHandler = qInstallMessageHandler(diagnosticsToStandardError);
}
#else
void attachParentConsole() {}
void sendDiagnosticsToStandardError() {}
#endif
