// quib-panel-emulator: plays the LED panel on a pseudo-terminal (tests, demo, support).
#include "emulator.h"
#include "panel_model.h"
#include "pty_line.h"

#include "core/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <functional>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

// What SIGUSR1 does (the held reply goes out); set once the emulator runs.
std::function<void()> g_onRelease;

void onSignal(int signal)
{
    const char byte = signal == SIGUSR1 ? 2 : 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "quib-panel-emulator: %s\n", qPrintable(message));
    std::exit(2);
}

int intOption(const QCommandLineParser &parser, const QString &name, int min)
{
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < min)
        fail(QStringLiteral("--%1 needs a whole number of at least %2").arg(name).arg(min));
    return value;
}

// "NNN/DD/MM" -> draw (3 digits or more), day, month (2 digits or more).
void drawOption(const QCommandLineParser &parser, const QString &name, QString *draw, QString *day,
                QString *month)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,6})/([0-9]{1,2})/([0-9]{1,2})$"));
    const QRegularExpressionMatch m = form.match(parser.value(name));
    if (!m.hasMatch())
        fail(QStringLiteral("--%1 needs NNN/DD/MM, for example 123/31/12").arg(name));
    *draw = m.captured(1).rightJustified(3, QLatin1Char('0'));
    *day = m.captured(2).rightJustified(2, QLatin1Char('0'));
    *month = m.captured(3).rightJustified(2, QLatin1Char('0'));
}

const char *const Description =
    R"(Plays the LED lottery panel on a pseudo-terminal, for tests, demos and support.

It creates a pty pair and prints exactly one line "PTY <slave path>" when ready; Quib (or any
serial program, at 9600 8N1) opens that path, or the --link path, as the panel's port. It
serves until SIGINT or SIGTERM (Ctrl+C); standard input is not read.

The panel answers the identification queries it is told to (an unanswered query gets no
reply at all), "SLRDE" with "P" + draw + day + month + "OK", "SJR00E"/"SJR01E" with draw +
day + month + "OK" (zeros on a panel never written; see --never-written), the history commands "SLWNE"/"SLWZE" with "OK", well-formed rows (WD, WR,
WT, WME, WY00E and the Superenalotto data command) with "OK" and anything else with "ERROR".
Replies carry no line end. Rows must carry the panel's letter; the Superenalotto data command
and its closing "WME" use "J" on a panel found under "L". After each end row (WME, WY00E)
it prints the board as the panel shows it.

Example, for Quib's settings group [Ports] COM1=/tmp/panel:
  quib-panel-emulator --link /tmp/panel --lotto-draw 100/02/12 --transcript /tmp/panel.log)";

void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QString::fromUtf8(Description));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("version"), QStringLiteral("Displays version information.")});
    const auto add = [&parser](const char *name, const char *help, const char *valueName = nullptr,
                               const char *defaultValue = nullptr) {
        QCommandLineOption option(QString::fromLatin1(name), QString::fromUtf8(help));
        if (valueName)
            option.setValueName(QString::fromLatin1(valueName));
        if (defaultValue)
            option.setDefaultValue(QString::fromLatin1(defaultValue));
        parser.addOption(option);
    };
    add("link", "Create a symbolic link PATH to the pty slave (removed on exit).", "PATH");
    add("number", "Panel number (its first two digits are the kind). Default 0588000204.", "DIGITS");
    add("letter", "Address letter of the panel: L, J or none. Default L.", "L|J|none");
    add("answer",
        "Comma list of the number queries answered (SLPE, SLRPRE, SJPE, SRPRE, SPE). Default by letter: "
        "L: SLPE; J: SJPE; none: SRPRE,SPE.",
        "LIST");
    add("lotto-version", "Reply V<TEXT>OK to SLVE; \"\" = no answer. Default 2005092205.", "TEXT");
    add("supe-version", "Reply V<TEXT>OK to SJVE; \"\" = no answer. Default 2016000001.", "TEXT");
    add("never-written",
        "A panel that was never written: nothing on the board, draws 000 of 00/00, so SLRDE gets P0000000OK "
        "and SJR00E/SJR01E 0000000OK until a write; before --lotto-draw and --supe-draw.");
    add("short-draw-reply", "Answer the draw queries with a short reply: POK to SLRDE, OK to SJR00E/SJR01E.");
    add("lotto-draw", "Lotto draw the panel shows. Default 032/14/03.", "NNN/DD/MM");
    add("supe-draw", "Superenalotto draw the panel shows. Default 032/14/03.", "NNN/DD/MM");
    add("state", "Start from this state file (JSON, as written by --save-state); options given override it.",
        "FILE");
    add("save-state", "Write the whole state (JSON) after every command.", "FILE");
    add("transcript",
        "Append every command received, one line each, without the CR LF that ended it; \\ as \\\\, CR as "
        "\\r, "
        "LF as \\n, other bytes outside 0x20..0x7E as \\xHH.",
        "FILE");
    add("silent", "Never answer anything (commands change nothing).");
    add("error-on", "Answer \"ERROR\" to the N-th command received (1-based); a comma list names several.",
        "N[,N...]");
    add("delay", "Wait MS milliseconds before each reply.", "MS");
    add("split", "Send each reply in N pieces, MS milliseconds apart.", "N:MS");
    add("noise", "Put a few random junk bytes (no letters, no digits) before each reply.");
    add("hold-reply",
        "Hold the reply to the first command that starts with TEXT until the emulator gets SIGUSR1 (a test "
        "then acts while the peer waits for it).",
        "TEXT");
    add("hangup-after", "Close the line (device loss) on receiving the N-th command, without answering it.",
        "N");
    add("pace", "Send at 9600-baud line speed (about 1.04 ms a byte).");
    add("quiet", "Do not print the board after writes.");
}

// The panel the options describe: a state file first, then each option over it.
PanelModel modelFrom(const QCommandLineParser &parser)
{
    PanelModel model;
    if (parser.isSet(QStringLiteral("state"))) {
        QFile file(parser.value(QStringLiteral("state")));
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot read the state %1: %2").arg(file.fileName(), file.errorString()));
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        QString error = parseError.errorString();
        if (!doc.isObject() || !model.fromJson(doc.object(), &error))
            fail(QStringLiteral("bad state %1: %2").arg(file.fileName(), error));
    }
    if (parser.isSet(QStringLiteral("number")))
        model.number = parser.value(QStringLiteral("number"));
    if (parser.isSet(QStringLiteral("letter"))) {
        const QString letter = parser.value(QStringLiteral("letter"));
        if (letter != QLatin1String("L") && letter != QLatin1String("J") && letter != QLatin1String("none"))
            fail(QStringLiteral("--letter is L, J or none"));
        model.letter = letter == QLatin1String("none") ? QString() : letter;
        model.answered = PanelModel::defaultAnswers(model.letter);
    }
    if (parser.isSet(QStringLiteral("answer"))) {
        model.answered = parser.value(QStringLiteral("answer")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &query : std::as_const(model.answered))
            if (!PanelModel::numberQueries().contains(query))
                fail(QStringLiteral("--answer: %1 is not a number query (%2)")
                         .arg(query, PanelModel::numberQueries().join(QLatin1Char(','))));
    }
    if (parser.isSet(QStringLiteral("lotto-version")))
        model.lottoVersion = parser.value(QStringLiteral("lotto-version"));
    if (parser.isSet(QStringLiteral("supe-version")))
        model.supeVersion = parser.value(QStringLiteral("supe-version"));
    if (parser.isSet(QStringLiteral("never-written")))
        model.forgetContent();
    if (parser.isSet(QStringLiteral("short-draw-reply")))
        model.shortDrawReplies = true;
    if (parser.isSet(QStringLiteral("lotto-draw")))
        drawOption(parser, QStringLiteral("lotto-draw"), &model.lotto.draw, &model.lotto.day,
                   &model.lotto.month);
    if (parser.isSet(QStringLiteral("supe-draw")))
        drawOption(parser, QStringLiteral("supe-draw"), &model.supe.draw, &model.supe.day, &model.supe.month);

    return model;
}

// The faults and records the options ask for.
EmulatorOptions optionsFrom(const QCommandLineParser &parser)
{
    EmulatorOptions options;
    options.transcriptPath = parser.value(QStringLiteral("transcript"));
    options.saveStatePath = parser.value(QStringLiteral("save-state"));
    options.silent = parser.isSet(QStringLiteral("silent"));
    options.noise = parser.isSet(QStringLiteral("noise"));
    options.pace = parser.isSet(QStringLiteral("pace"));
    options.quiet = parser.isSet(QStringLiteral("quiet"));
    if (parser.isSet(QStringLiteral("error-on"))) {
        for (const QString &item : parser.value(QStringLiteral("error-on")).split(QLatin1Char(','))) {
            bool ok = false;
            const int n = item.toInt(&ok);
            if (!ok || n < 1)
                fail(QStringLiteral("--error-on needs command numbers of at least 1, for example 3 or 3,4"));
            options.errorOn << n;
        }
    }
    options.holdReplyTo = parser.value(QStringLiteral("hold-reply")).toLatin1();
    if (parser.isSet(QStringLiteral("delay")))
        options.delayMs = intOption(parser, QStringLiteral("delay"), 0);
    if (parser.isSet(QStringLiteral("hangup-after")))
        options.hangupAfter = intOption(parser, QStringLiteral("hangup-after"), 1);
    if (parser.isSet(QStringLiteral("split"))) {
        static const QRegularExpression form(QStringLiteral("^([0-9]{1,4}):([0-9]{1,6})$"));
        const QRegularExpressionMatch m = form.match(parser.value(QStringLiteral("split")));
        if (!m.hasMatch() || m.captured(1).toInt() < 1)
            fail(QStringLiteral("--split needs N:MS with N at least 1, for example 3:20"));
        options.splitPieces = m.captured(1).toInt();
        options.splitMs = m.captured(2).toInt();
    }

    return options;
}

// SIGINT and SIGTERM quit the event loop, so the link is removed on the way out; SIGUSR1
// lets a held reply go.
void quitOnSignals(QCoreApplication &app)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        fail(QStringLiteral("socketpair failed"));
    auto *signalNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(signalNotifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        if (::read(g_signalPipe[0], &byte, 1) == 1 && byte == 2) {
            if (g_onRelease)
                g_onRelease();
            return;
        }
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGUSR1, &action, nullptr);
}

// The --link path to the pty slave; empty when none was asked for.
QString makeLink(const QCommandLineParser &parser, const PtyLine &line)
{
    const QString link = parser.value(QStringLiteral("link"));
    if (!link.isEmpty()) {
        const QFileInfo existing(link);
        if (existing.isSymLink())
            QFile::remove(link); // a link left by an earlier run
        else if (existing.exists())
            fail(QStringLiteral("--link %1 exists and is not a symbolic link").arg(link));
        if (!QFile::link(line.slavePath(), link))
            fail(QStringLiteral("cannot create the link %1").arg(link));
    }

    return link;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quib-panel-emulator"));

    QCommandLineParser parser;
    addOptions(parser);
    // Help and version by hand: Qt's own would end with 0 even when nothing could be printed.
    if (!parser.parse(app.arguments()))
        fail(parser.errorText() + QStringLiteral("\nTry 'quib-panel-emulator --help' for more information."));
    if (parser.isSet(QStringLiteral("help")))
        return printToStandardOutput(QCoreApplication::applicationName(), parser.helpText());
    if (parser.isSet(QStringLiteral("version")))
        return printToStandardOutput(QCoreApplication::applicationName(),
                                     versionMessage(QCoreApplication::applicationName()));
    PanelModel model = modelFrom(parser);
    const EmulatorOptions options = optionsFrom(parser);
    quitOnSignals(app);

    PtyLine line;
    line.setPaced(options.pace);
    QString error;
    if (!line.open(&error))
        fail(error);
    Emulator emulator(model, line, options);
    if (!emulator.start(&error))
        fail(error);
    g_onRelease = [&emulator] { emulator.releaseHeld(); };
    const QString link = makeLink(parser, line);

    std::printf("PTY %s\n", qPrintable(line.slavePath()));
    std::fflush(stdout);
    const int status = app.exec();

    if (!link.isEmpty() && QFileInfo(link).symLinkTarget() == QFileInfo(line.slavePath()).absoluteFilePath())
        QFile::remove(link);
    return status;
}
