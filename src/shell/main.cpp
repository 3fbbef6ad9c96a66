#include "core/program_state.h"
#include "core/version.h"
#include "session/proxy_route.h"
#include "shell/command_line.h"
#include "shell/list_ports_command.h"
#include "shell/quib_app.h"
#include "shell/schedule_command.h"
#include "shell/shown_report.h"
#include "shell/update_command.h"
#include "shell/windows_console.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstring>
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <dlfcn.h>
#endif
#include <cstdio>

namespace {
QStringList argumentList(int argc, char *argv[])
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// Whether an X server answers at this display name ("" for $DISPLAY). Qt would abort on one
// that does not; asking libxcb first, as Qt itself will, costs one connection.
bool x11DisplayOpens(const QString &name)
{
    void *xcb = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!xcb)
        return true; // cannot tell: Qt will say what is missing
    using Connect = void *(*)(const char *, int *);
    using HasError = int (*)(void *);
    using Disconnect = void (*)(void *);
    const auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
    bool opens = true;
    if (connect && hasError && disconnect) {
        const QByteArray display = name.toLocal8Bit();
        void *connection = connect(name.isEmpty() ? nullptr : display.constData(), nullptr);
        opens = connection && hasError(connection) == 0;
        if (connection)
            disconnect(connection); // also frees a connection in error
    }
    ::dlclose(xcb);
    return opens;
}
#endif

// Why the window cannot be shown, "" when it can: Qt aborts when no display can be reached.
QString displayProblem(const CommandLine &line)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    QString platform = line.platform.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : line.platform;
    platform = platform.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(';'), 0, 0);
    const bool x11 = !line.display.isEmpty() || !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const bool wantsX11 = platform.startsWith(QLatin1String("xcb")) || (platform.isEmpty() && !wayland);
    if (platform.isEmpty() && !x11 && !wayland)
        return QStringLiteral("DISPLAY is not set");
    if (platform.startsWith(QLatin1String("wayland")) && !wayland)
        return QStringLiteral("WAYLAND_DISPLAY is not set");
    if (wantsX11) {
        if (!x11)
            return QStringLiteral("DISPLAY is not set");
        const QString name = line.display.isEmpty() ? qEnvironmentVariable("DISPLAY") : line.display;
        if (!x11DisplayOpens(name))
            return QStringLiteral("cannot open display \"%1\"").arg(name);
    }
    return {}; // offscreen, minimal, vnc, eglfs ... need no display server
#else
    Q_UNUSED(line)
    return {};
#endif
}

void printLine(std::FILE *to, const QString &text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), to);
    std::fflush(to);
}

// A text that did not reach standard output (a full disk, a closed pipe) fails the command.
int checkedOutput(int code)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return code;
    const int error = errno;
    printLine(stderr, QStringLiteral("quib: cannot write to standard output: ") +
                          QString::fromLocal8Bit(std::strerror(error)));
    return code != 0 ? code : 1;
}
} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_UNIX
    // A reader of our output that goes away (`quib --update | head`) must not end an update
    // before its record is written: a failed write is enough.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    attachParentConsole();
    sendDiagnosticsToStandardError();
    QCoreApplication::setOrganizationName(QStringLiteral("Quib"));
    QCoreApplication::setApplicationName(QStringLiteral("quib"));
    QCoreApplication::setApplicationVersion(ProgramState::versionText());
    // Each request takes its proxy as the system says: the environment on Linux, the
    // system settings on Windows.
    ProxyRoute::useSystemProxiesFromFirstRoute();

    const CommandLine line = parseCommandLine(argumentList(argc, argv));
    switch (line.mode) {
    case CommandLine::Mode::Help:
        std::fputs(qPrintable(line.helpText), stdout);
        return checkedOutput(0);
    case CommandLine::Mode::Version:
        std::fputs(qPrintable(versionMessage(QStringLiteral("quib"))), stdout);
        return checkedOutput(0);
    case CommandLine::Mode::Error:
        printLine(stderr, QStringLiteral("quib: ") + line.error +
                              QStringLiteral("\nTry 'quib --help' for more information."));
        return 1;
    case CommandLine::Mode::Update: {
        QCoreApplication app(argc, argv);
        return runUpdateCommand({.onlyIfNeeded = line.ifNeeded, .notify = line.notify});
    }
    case CommandLine::Mode::Status: {
        QCoreApplication app(argc, argv);
        return checkedOutput(runStatusCommand(stdout, line.json));
    }
    case CommandLine::Mode::ListPorts:
        return checkedOutput(runListPortsCommand(stdout));
    case CommandLine::Mode::Schedule: {
        QCoreApplication app(argc, argv);
        return runScheduleCommand(line.scheduleAction);
    }
    case CommandLine::Mode::Windows:
        break;
    }

    if (const QString problem = displayProblem(line); !problem.isEmpty()) {
        printLine(stderr, QStringLiteral("quib: no display to show the window on (%1); "
                                         "'quib --update' updates the panel without one.")
                              .arg(problem));
        return 1;
    }
    QApplication app(argc, argv);
    ShownReport shownReport(app); // bench/run's start-up figure; off without QUIB_REPORT_SHOWN
    QuibApp quib;
    quib.StartUp();
    return app.exec();
}
