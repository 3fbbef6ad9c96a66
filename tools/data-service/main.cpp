#include "data_server.h"

#include "core/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <optional>

namespace {

struct OptionRow
{
    const char *name;
    const char *help;
    const char *valueName; // nullptr for a switch
    const char *defaultValue;
};

const OptionRow optionRows[] = {
    {"port", "Port to listen on (0 = any free one).", "N", "0"},
    {"data", "Folder of the data files.", "DIR", "."},
    {"log", "Append every request line to FILE.", "FILE", nullptr},
    {"status", "Answer with this HTTP status.", "CODE", nullptr},
    {"delay", "Wait MS before answering.", "MS", nullptr},
    {"stall", "Send the headers, then nothing.", nullptr, nullptr},
    {"drip", "Send the body one byte every MS.", "MS", nullptr},
    {"reset", "Send the headers and half the body, then reset the connection.", nullptr, nullptr},
    {"oversize", "Serve a body of BYTES bytes instead of the file.", "BYTES", nullptr},
    {"partial", "Answer 206 Partial Content with the first BYTES bytes of the file (all of it when shorter).",
     "BYTES", nullptr},
    {"no-length", "Send no Content-Length; the body ends at the close.", nullptr, nullptr},
    {"chunked", "Send the body in chunks of 7 bytes, with a trailer.", nullptr, nullptr},
    {"header-size", "Pad the header block, status line to empty line, to BYTES bytes.", "BYTES", nullptr},
    {"endless-header", "Send the status line, then one header line that never ends, as fast as it is taken.",
     nullptr, nullptr},
    {"redirect-to", "Answer 302 Found with this Location.", "URL", nullptr},
    {"fault-word", "Inject the faults only for this request word.", "WORD", nullptr},
};

void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "A local data service for Quib on 127.0.0.1. Serves /lotto/get1.php?what=WORD&ver=...&pwd=... "
        "from WORD.txt in the data folder (from its subfolder named after pwd when that has the file) "
        "and /lotto/banner.jpg. Prints \"PORT <n>\" when it listens. Faults apply to every request, "
        "or only to the word given with --fault-word (\"banner\" for the banner picture)."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("version"), QStringLiteral("Displays version information.")});
    for (const OptionRow &row : optionRows) {
        QCommandLineOption option(QString::fromLatin1(row.name), QString::fromLatin1(row.help));
        if (row.valueName)
            option.setValueName(QString::fromLatin1(row.valueName));
        if (row.defaultValue)
            option.setDefaultValue(QString::fromLatin1(row.defaultValue));
        parser.addOption(option);
    }
}

// A whole number option within its bounds; unset gives fallback; nullopt (and a message) when
// it is out of bounds or no number.
std::optional<qint64> number(const QCommandLineParser &parser, const char *name, qint64 low, qint64 high,
                             qint64 fallback)
{
    const QString option = QString::fromLatin1(name);
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const qint64 value = parser.value(option).toLongLong(&ok);
    if (ok && value >= low && value <= high)
        return value;
    std::fprintf(stderr, "quib-data-service: --%s must be a number from %lld to %lld\n", name, low, high);
    return std::nullopt;
}

// What to serve and which faults to inject; nullopt (after a message) for a bad option.
std::optional<ServiceOptions> serviceOptions(const QCommandLineParser &parser)
{
    const std::optional<qint64> status = number(parser, "status", 100, 999, 0);
    const std::optional<qint64> delay = number(parser, "delay", 0, 3600000, 0);
    const std::optional<qint64> drip = number(parser, "drip", 1, 3600000, 0);
    const std::optional<qint64> oversize = number(parser, "oversize", 0, qint64(64) << 20, -1);
    const std::optional<qint64> headerSize = number(parser, "header-size", 0, qint64(16) << 20, 0);
    const std::optional<qint64> partial = number(parser, "partial", 1, qint64(64) << 20, -1);
    if (!status || !delay || !drip || !oversize || !headerSize || !partial)
        return std::nullopt;
    ServiceOptions options;
    options.dataDir = parser.value(QStringLiteral("data"));
    options.logPath = parser.value(QStringLiteral("log"));
    options.status = int(*status);
    options.delayMs = int(*delay);
    options.stall = parser.isSet(QStringLiteral("stall"));
    options.dripMs = int(*drip);
    options.reset = parser.isSet(QStringLiteral("reset"));
    options.oversize = *oversize;
    options.partial = *partial;
    options.noLength = parser.isSet(QStringLiteral("no-length"));
    options.endlessHeader = parser.isSet(QStringLiteral("endless-header"));
    options.headerSize = *headerSize;
    options.chunked = parser.isSet(QStringLiteral("chunked"));
    options.redirectTo = parser.value(QStringLiteral("redirect-to"));
    options.faultWord = parser.value(QStringLiteral("fault-word"));
    if (!QDir(options.dataDir).exists()) {
        std::fprintf(stderr, "quib-data-service: no data folder %s\n", qPrintable(options.dataDir));
        return std::nullopt;
    }
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quib-data-service"));

    QCommandLineParser parser;
    addOptions(parser);
    // Help and version by hand: Qt's own would end with 0 even when nothing could be printed.
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "quib-data-service: %s\nTry 'quib-data-service --help' for more information.\n",
                     qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")))
        return printToStandardOutput(QCoreApplication::applicationName(), parser.helpText());
    if (parser.isSet(QStringLiteral("version")))
        return printToStandardOutput(QCoreApplication::applicationName(),
                                     versionMessage(QCoreApplication::applicationName()));
    const std::optional<qint64> port = number(parser, "port", 0, 65535, 0);
    const std::optional<ServiceOptions> options = serviceOptions(parser);
    if (!port || !options)
        return 2;

    DataServer server(*options);
    if (!server.listen(quint16(*port))) {
        std::fprintf(stderr, "quib-data-service: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::printf("PORT %u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
