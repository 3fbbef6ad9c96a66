#include "shell/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

#include <algorithm>

namespace {
struct QtOption
{
    const char *name;
    const char *valueName; // nullptr: a flag
    const char *description;
};
// Qt's own options (QCoreApplication, QGuiApplication, QApplication, X11); they reach Qt
// untouched, so we only have to accept them, and --help-all lists them.
const QtOption qtOptions[] = {
    {"platform", "name[:options]", "The platform plugin: xcb, wayland, offscreen, windows and others."},
    {"platformpluginpath", "path", "Where to look for platform plugins."},
    {"platformtheme", "name", "The platform theme."},
    {"plugin", "name", "Loads this generic plugin as well."},
    {"qwindowgeometry", "geometry", "Geometry of the first window, as WIDTHxHEIGHT+X+Y."},
    {"qwindowtitle", "title", "Title of the first window."},
    {"qwindowicon", "file", "Icon of the windows."},
    {"style", "style", "The widget style, such as fusion."},
    {"stylesheet", "file", "A style sheet for the widgets."},
    {"session", "id", "Restores the desktop session with this id."},
    {"display", "name", "The X11 display to open."},
    {"geometry", "geometry", "X11: as --qwindowgeometry."},
    {"title", "title", "X11: as --qwindowtitle."},
    {"name", "name", "X11: the name for the X resources."},
    {"icon", "file", "X11: as --qwindowicon."},
    {"qmljsdebugger", "options", "Starts the QML debugger with these options."},
    {"reverse", nullptr, "Lays the windows out from right to left."},
    {"widgetcount", nullptr, "Prints at the end how many widgets were left."},
    {"nograb", nullptr, "X11: never grabs the mouse or the keyboard."},
    {"dograb", nullptr, "X11: grabs them even under a debugger."},
    {"sync", nullptr, "X11: talks to the X server synchronously, for debugging."},
};

void addOptions(QCommandLineParser &parser, bool listQtOptions)
{
    // "-style fusion" as Qt writes it, not "-s -t -y ...".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Updates an LED lottery-results panel over a serial line with data from the web service."));
    parser.addHelpOption(); // -h, --help, --help-all
    parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("update"), QStringLiteral("Run one update session without any window and exit.")},
        {QStringLiteral("if-needed"),
         QStringLiteral("With --update: send nothing for a data set whose draw the panel already shows.")},
        {QStringLiteral("notify"),
         QStringLiteral("With --update: tell a failed run in a desktop notification too. With "
                        "--schedule: tell the answer in one as well.")},
        {QStringLiteral("status"), QStringLiteral("Print the record of the last update and exit (1 when it "
                                                  "failed).")},
        {QStringLiteral("json"), QStringLiteral("With --status: print the record as one JSON object.")},
        {QStringLiteral("list-ports"),
         QStringLiteral("Print COM1 to COM15 with their devices and whether they can be opened; sends "
                        "nothing.")},
        {QStringLiteral("schedule"),
         QStringLiteral("Switch the automatic evening update of this user on or off, or "
                        "tell whether it is on."),
         QStringLiteral("on|off|status")},
    });
    for (const QtOption &qt : qtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name), QString::fromLatin1(qt.description));
        if (qt.valueName)
            option.setValueName(QString::fromLatin1(qt.valueName));
        if (!listQtOptions)
            option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// Qt names the program only once an application object exists, and none does yet.
QString helpText(const QString &program, bool withQtOptions)
{
    QCommandLineParser parser;
    addOptions(parser, withQtOptions);
    const QString text = parser.helpText();
    return QStringLiteral("Usage: %1 [options]").arg(program) + text.mid(text.indexOf(QLatin1Char('\n')));
}
} // namespace

CommandLine parseCommandLine(const QStringList &given)
{
    QStringList arguments = given;
#ifdef Q_OS_WIN
    // Windows programs answer /? with their help.
    std::replace(arguments.begin() + (arguments.isEmpty() ? 0 : 1), arguments.end(), QStringLiteral("/?"),
                 QStringLiteral("--help"));
#endif
    QCommandLineParser parser;
    addOptions(parser, false);
    QString program = QFileInfo(arguments.value(0)).fileName();
    if (program.isEmpty())
        program = QStringLiteral("quib");

    CommandLine line;
    line.helpText = helpText(program, false);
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
    const auto isSet = [&parser](const char *name) { return parser.isSet(QString::fromLatin1(name)); };
    line.ifNeeded = isSet("if-needed");
    line.notify = isSet("notify");
    line.json = isSet("json");
    const bool update = isSet("update");
    const bool status = isSet("status");
    const bool listPorts = isSet("list-ports");
    const bool schedule = isSet("schedule");

    if (isSet("help-all")) {
        line.mode = CommandLine::Mode::Help;
        line.helpText = helpText(program, true);
    } else if (isSet("help"))
        line.mode = CommandLine::Mode::Help;
    else if (isSet("version"))
        line.mode = CommandLine::Mode::Version;
    else if (int(update) + int(status) + int(listPorts) + int(schedule) > 1)
        return failed(QStringLiteral("--update, --status, --list-ports and --schedule exclude each other."));
    else if (line.ifNeeded && !update)
        return failed(QStringLiteral("--if-needed goes with --update."));
    else if (line.notify && !update && !schedule)
        return failed(QStringLiteral("--notify goes with --update or --schedule."));
    else if (line.json && !status)
        return failed(QStringLiteral("--json goes with --status."));
    else if (update)
        line.mode = CommandLine::Mode::Update;
    else if (status)
        line.mode = CommandLine::Mode::Status;
    else if (listPorts)
        line.mode = CommandLine::Mode::ListPorts;
    else if (schedule) {
        line.scheduleAction = parser.value(QStringLiteral("schedule"));
        if (!QStringList{QStringLiteral("on"), QStringLiteral("off"), QStringLiteral("status")}.contains(
                line.scheduleAction))
            return failed(
                QStringLiteral("--schedule takes on, off or status, not '%1'.").arg(line.scheduleAction));
        line.mode = CommandLine::Mode::Schedule;
    }
    return line;
}
