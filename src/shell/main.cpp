#include "core/program_state.h"
#include "shell/command_line.h"
#include "shell/list_ports_command.h"
#include "shell/quib_app.h"
#include "shell/shown_report.h"
#include "shell/update_command.h"
#include "shell/windows_console.h"

#include <QApplication>
#include <QCoreApplication>
#include <QNetworkProxyFactory>
#include <QStringList>

#include <csignal>
#include <cstdio>

namespace {
QStringList argumentList(int argc, char *argv[])
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

// Qt aborts when no display can be reached; say so, and what works without one.
bool displayReachable(const CommandLine &line)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!line.display.isEmpty())
        return true;
    QString platform = line.platform.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : line.platform;
    platform = platform.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(';'), 0, 0);
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (platform.isEmpty())
        return x11 || wayland;
    if (platform.startsWith(QLatin1String("xcb")))
        return x11;
    if (platform.startsWith(QLatin1String("wayland")))
        return wayland;
    return true; // offscreen, minimal, vnc, eglfs ... need no display server
#else
    Q_UNUSED(line)
    return true;
#endif
}

void printLine(std::FILE *to, const QString &text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), to);
    std::fflush(to);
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
    QCoreApplication::setOrganizationName(QStringLiteral("Quib"));
    QCoreApplication::setApplicationName(QStringLiteral("quib"));
    QCoreApplication::setApplicationVersion(ProgramState::versionText());
    // Each request takes its proxy as the system says: the environment on Linux, the
    // system settings on Windows. Qt's default already, where it was built so.
    if (!QNetworkProxyFactory::usesSystemConfiguration())
        QNetworkProxyFactory::setUseSystemConfiguration(true);

    const CommandLine line = parseCommandLine(argumentList(argc, argv));
    switch (line.mode) {
    case CommandLine::Mode::Help:
        std::fputs(qPrintable(line.helpText), stdout);
        return 0;
    case CommandLine::Mode::Version:
        printLine(stdout, QStringLiteral("quib ") + ProgramState::versionText());
        return 0;
    case CommandLine::Mode::Error:
        printLine(stderr, QStringLiteral("quib: ") + line.error);
        return 1;
    case CommandLine::Mode::Update: {
        QCoreApplication app(argc, argv);
        return runUpdateCommand(line.ifNeeded);
    }
    case CommandLine::Mode::Status: {
        QCoreApplication app(argc, argv);
        return runStatusCommand(stdout);
    }
    case CommandLine::Mode::ListPorts:
        return runListPortsCommand(stdout);
    case CommandLine::Mode::Windows:
        break;
    }

    if (!displayReachable(line)) {
        printLine(stderr, QStringLiteral("quib: no display to show the window on (DISPLAY is not set); "
                                         "'quib --update' updates the panel without one."));
        return 1;
    }
    QApplication app(argc, argv);
    ShownReport shownReport(app); // bench/run's start-up figure; off without QUIB_REPORT_SHOWN
    QuibApp quib;
    quib.StartUp();
    return app.exec();
}
