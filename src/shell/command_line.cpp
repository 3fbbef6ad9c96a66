#include "shell/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace {
// Qt's own options (QGuiApplication, QApplication, X11), with and without a value; they reach
// Qt untouched, so we only have to accept them.
const char *const qtValueOptions[] = {
    "platform",     "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry",
    "qwindowtitle", "qwindowicon",        "style",         "stylesheet", "session",
    "display",      "geometry",           "title",         "name",       "icon",
    "qmljsdebugger"};
const char *const qtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

void addHidden(QCommandLineParser &parser, const char *name, bool takesValue)
{
    QCommandLineOption option(QString::fromLatin1(name));
    if (takesValue)
        option.setValueName(QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
}
} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // "-style fusion" as Qt writes it, not "-s -t -y ...".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Updates an LED lottery-results panel over a serial line with data from the web service."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption update(QStringLiteral("update"),
                                    QStringLiteral("Run one update session without any window and exit."));
    const QCommandLineOption ifNeeded(
        QStringLiteral("if-needed"),
        QStringLiteral("With --update: send nothing for a data set whose draw the panel already shows."));
    const QCommandLineOption notify(
        QStringLiteral("notify"),
        QStringLiteral("With --update: tell a failed run in a desktop notification too."));
    const QCommandLineOption status(QStringLiteral("status"),
                                    QStringLiteral("Print the record of the last update and exit (1 when it "
                                                   "failed)."));
    const QCommandLineOption listPorts(
        QStringLiteral("list-ports"),
        QStringLiteral("Print COM1 to COM15 with their devices and whether they can be opened; sends "
                       "nothing."));
    QCommandLineOption schedule(
        QStringLiteral("schedule"),
        QStringLiteral("Switch the automatic evening update of this user on or off, or "
                       "tell whether it is on."),
        QStringLiteral("on|off|status"));
    parser.addOptions({update, ifNeeded, notify, status, listPorts, schedule});
    for (const char *name : qtValueOptions)
        addHidden(parser, name, true);
    for (const char *name : qtFlagOptions)
        addHidden(parser, name, false);

    CommandLine line;
    line.helpText = parser.helpText();
    const auto failed = [&line](const QString &text) {
        line.mode = CommandLine::Mode::Error;
        line.error = text;
        return line;
    };
    if (!parser.parse(arguments))
        return failed(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return failed(
            QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));
    line.platform = parser.value(QStringLiteral("platform"));
    line.display = parser.value(QStringLiteral("display"));
    line.ifNeeded = parser.isSet(ifNeeded);
    line.notify = parser.isSet(notify);

    if (parser.isSet(help))
        line.mode = CommandLine::Mode::Help;
    else if (parser.isSet(version))
        line.mode = CommandLine::Mode::Version;
    else if (int(parser.isSet(update)) + int(parser.isSet(status)) + int(parser.isSet(listPorts)) +
                 int(parser.isSet(schedule)) >
             1)
        return failed(QStringLiteral("--update, --status, --list-ports and --schedule exclude each other."));
    else if (line.ifNeeded && !parser.isSet(update))
        return failed(QStringLiteral("--if-needed goes with --update."));
    else if (line.notify && !parser.isSet(update))
        return failed(QStringLiteral("--notify goes with --update."));
    else if (parser.isSet(update))
        line.mode = CommandLine::Mode::Update;
    else if (parser.isSet(status))
        line.mode = CommandLine::Mode::Status;
    else if (parser.isSet(listPorts))
        line.mode = CommandLine::Mode::ListPorts;
    else if (parser.isSet(schedule)) {
        line.scheduleAction = parser.value(schedule);
        if (!QStringList{QStringLiteral("on"), QStringLiteral("off"), QStringLiteral("status")}.contains(
                line.scheduleAction))
            return failed(
                QStringLiteral("--schedule takes on, off or status, not '%1'.").arg(line.scheduleAction));
        line.mode = CommandLine::Mode::Schedule;
    }
    return line;
}
