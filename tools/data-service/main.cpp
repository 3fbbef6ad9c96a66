#include "data_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quib-data-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A local data service for Quib on 127.0.0.1. Serves /lotto/get1.php?what=WORD&ver=...&pwd=... "
        "from WORD.txt in the data folder (from its subfolder named after pwd when that has the file) "
        "and /lotto/banner.jpg. Prints \"PORT <n>\" when it listens. Faults apply to every request, "
        "or only to the word given with --fault-word (\"banner\" for the banner picture)."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on (0 = any free one)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Folder of the data files."),
                                  QStringLiteral("DIR"), QStringLiteral("."));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Append every request line to FILE."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption status(QStringLiteral("status"), QStringLiteral("Answer with this HTTP status."),
                                    QStringLiteral("CODE"));
    const QCommandLineOption delay(QStringLiteral("delay"), QStringLiteral("Wait MS before answering."),
                                   QStringLiteral("MS"));
    const QCommandLineOption stall(QStringLiteral("stall"),
                                   QStringLiteral("Send the headers, then nothing."));
    const QCommandLineOption drip(QStringLiteral("drip"), QStringLiteral("Send the body one byte every MS."),
                                  QStringLiteral("MS"));
    const QCommandLineOption reset(
        QStringLiteral("reset"),
        QStringLiteral("Send the headers and half the body, then reset the connection."));
    const QCommandLineOption oversize(QStringLiteral("oversize"),
                                      QStringLiteral("Serve a body of BYTES bytes instead of the file."),
                                      QStringLiteral("BYTES"));
    const QCommandLineOption noLength(QStringLiteral("no-length"),
                                      QStringLiteral("Send no Content-Length; the body ends at the close."));
    const QCommandLineOption endlessHeader(
        QStringLiteral("endless-header"),
        QStringLiteral(
            "Send the status line, then one header line that never ends, as fast as it is taken."));
    const QCommandLineOption headerSize(
        QStringLiteral("header-size"),
        QStringLiteral("Pad the header block, status line to empty line, to BYTES bytes."),
        QStringLiteral("BYTES"));
    const QCommandLineOption chunked(QStringLiteral("chunked"),
                                     QStringLiteral("Send the body in chunks of 7 bytes, with a trailer."));
    const QCommandLineOption redirect(QStringLiteral("redirect-to"),
                                      QStringLiteral("Answer 302 Found with this Location."),
                                      QStringLiteral("URL"));
    const QCommandLineOption faultWord(QStringLiteral("fault-word"),
                                       QStringLiteral("Inject the faults only for this request word."),
                                       QStringLiteral("WORD"));
    parser.addOptions({port, data, log, status, delay, stall, drip, reset, oversize, noLength, chunked,
                       headerSize, endlessHeader, redirect, faultWord});
    parser.process(app);

    auto number = [&parser](const QCommandLineOption &option, qint64 low, qint64 high, qint64 *value) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        *value = parser.value(option).toLongLong(&ok);
        if (ok && *value >= low && *value <= high)
            return true;
        std::fprintf(stderr, "quib-data-service: --%s must be a number from %lld to %lld\n",
                     qPrintable(option.names().constFirst()), low, high);
        return false;
    };
    ServiceOptions options;
    qint64 portValue = 0, statusValue = 0, delayValue = 0, dripValue = 0, oversizeValue = -1,
           headerSizeValue = 0;
    if (!number(port, 0, 65535, &portValue) || !number(status, 100, 999, &statusValue) ||
        !number(delay, 0, 3600000, &delayValue) || !number(drip, 1, 3600000, &dripValue) ||
        !number(oversize, 0, qint64(64) << 20, &oversizeValue) ||
        !number(headerSize, 0, qint64(16) << 20, &headerSizeValue))
        return 2;
    options.dataDir = parser.value(data);
    options.logPath = parser.value(log);
    options.status = int(statusValue);
    options.delayMs = int(delayValue);
    options.stall = parser.isSet(stall);
    options.dripMs = int(dripValue);
    options.reset = parser.isSet(reset);
    options.oversize = oversizeValue;
    options.noLength = parser.isSet(noLength);
    options.endlessHeader = parser.isSet(endlessHeader);
    options.headerSize = headerSizeValue;
    options.chunked = parser.isSet(chunked);
    options.redirectTo = parser.value(redirect);
    options.faultWord = parser.value(faultWord);
    if (!QDir(options.dataDir).exists()) {
        std::fprintf(stderr, "quib-data-service: no data folder %s\n", qPrintable(options.dataDir));
        return 2;
    }

    DataServer server(options);
    if (!server.listen(quint16(portValue))) {
        std::fprintf(stderr, "quib-data-service: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::printf("PORT %u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
