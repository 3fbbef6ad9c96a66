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
#include <QGuiApplication>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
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

QString noDisplayLine(const QString &problem)
{
    return QStringLiteral("quib: no display to show the window on (%1); "
                          "'quib --update' updates the panel without one.")
        .arg(problem);
}

// While the application object starts its platform plugin, Qt's messages wait here: a plugin
// that cannot start makes Qt abort with a screenful about reinstalling; the user gets one
// line and exit status 1 instead. Once started, the messages are passed on as they came.
class PlatformStartGuard
{
public:
    PlatformStartGuard() { s_previous = qInstallMessageHandler(&PlatformStartGuard::hold); }
    ~PlatformStartGuard()
    {
        qInstallMessageHandler(s_previous);
        for (const Held &held : std::as_const(s_held)) {
            const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
            if (s_previous)
                s_previous(held.type, context, held.message);
            else
                printLine(stderr, held.message);
        }
        s_held.clear();
    }
    PlatformStartGuard(const PlatformStartGuard &) = delete;
    PlatformStartGuard &operator=(const PlatformStartGuard &) = delete;
    // What Qt said goes unsaid: the one line replaces it.
    static void forget() { s_held.clear(); }

private:
    struct Held
    {
        QtMsgType type;
        QByteArray category;
        QString message;
    };
    static void hold(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type != QtFatalMsg) {
            s_held.append({type, QByteArray(context.category ? context.category : "default"), message});
            return;
        }
        // The plugins Qt named as failing, in its order.
        QStringList plugins;
        static const QRegularExpression named(QStringLiteral("Qt platform plugin \"([^\"]*)\""));
        for (const Held &held : std::as_const(s_held))
            if (const QRegularExpressionMatch match = named.match(held.message); match.hasMatch())
                plugins << match.captured(1);
        plugins.removeDuplicates();
        QString problem = QStringLiteral("no Qt platform plugin could start");
        if (!plugins.isEmpty())
            problem += QStringLiteral(": ") + plugins.join(QStringLiteral(", "));
        printLine(stderr, noDisplayLine(problem));
        std::_Exit(1);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QList<Held> s_held;
};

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
        return runScheduleCommand(line.scheduleAction, line.notify);
    }
    case CommandLine::Mode::Windows:
        break;
    }

    if (const QString problem = displayProblem(line); !problem.isEmpty()) {
        printLine(stderr, noDisplayLine(problem));
        return 1;
    }
    std::optional<PlatformStartGuard> platformStart(std::in_place);
    QApplication app(argc, argv);
    // A plugin that starts without a screen (linuxfb with no frame buffer) would abort at the
    // first window.
    if (!QGuiApplication::primaryScreen()) {
        PlatformStartGuard::forget();
        platformStart.reset();
        printLine(stderr, noDisplayLine(QStringLiteral("the Qt platform plugin %1 found no screen")
                                            .arg(QGuiApplication::platformName())));
        // As a plugin that cannot start: nothing was made to clean up, and the plugin's input
        // handlers do not all let go of what they hold.
        std::_Exit(1);
    }
    platformStart.reset();
    ShownReport shownReport(app); // bench/run's start-up figure; off without QUIB_REPORT_SHOWN
    QuibApp quib;
    quib.StartUp();
    return app.exec();
}
