// `quib --update` end to end: the real program, the panel emulator on ptys mapped through
// the "Ports" settings, and the data service on 127.0.0.1 with the sample data.

#include "core/data_sets.h"
#include "crlf_lines.h"
#include "data_service_fixture.h"
#include "emulator_fixture.h"
#include "panel_on_com3.h"
#include "pty_peer.h"
#include "test_proxy.h"
#include "test_socks5.h"
#include "tls_front.h"
#include "update_run.h"

#include "core/panel_link_api.h"
#include "protocol/panel_commands.h"
#include "session/session_parts.h"
#include "shell/update_command.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

namespace {
const QString eol = outputLines({QString()}); // standard output's line end

// The rows the sample Estr.txt gives a panel under "L", end row as the kind wants it.
QStringList sampleDrawRows(const QString &endRow)
{
    return {"SLWD 033 16 03 E",
            "SLWR01  61 20 47 02 84 E",
            "SLWR02  36 08 63 77 15 E",
            "SLWR03  52 29 71 04 88 E",
            "SLWR04  13 70 41 56 09 E",
            "SLWR05  80 33 18 65 47 E",
            "SLWR06  27 58 90 11 39 E",
            "SLWR07  03 44 76 21 68 E",
            "SLWR08  85 12 50 34 07 E",
            "SLWR09  19 62 28 81 55 E",
            "SLWR10  72 05 37 89 24 E",
            "SLWR11  46 31 10 79 66 E",
            endRow};
}

QStringList sampleLateRows()
{
    return {
        "SLWT01  17 098 53 087 06 074 E", "SLWT02  42 112 25 091 69 078 E", "SLWT03  80 101 14 086 33 071 E",
        "SLWT04  07 134 60 095 48 082 E", "SLWT05  22 089 71 077 03 070 E", "SLWT06  64 121 05 099 40 085 E",
        "SLWT07  35 107 82 093 59 076 E", "SLWT08  90 118 46 084 28 073 E", "SLWT09  11 096 67 088 02 079 E",
        "SLWT10  54 127 31 090 16 081 E", "SLWT11  08 143 75 102 39 094 E", "SLWME"};
}

QString request(const QString &word, const QString &pwd)
{
    return QStringLiteral("GET /lotto/get1.php?what=%1&ver=2.3&pwd=%2 HTTP/1.1").arg(word, pwd);
}

// Without a window there is no banner step: neither the picture nor its link is asked for.
QStringList requests(const QStringList &words, const QString &pwd)
{
    QStringList log;
    for (const QString &w : words)
        log << request(w, pwd);
    return log;
}

const QString sessionStart =
    outputLines({"Controllo collegamento del pannello...", "Prelievo dati in corso..."});
const QString dataSent = outputLines({"Dati prelevati...", "invio al pannello in corso..."});
const QString sessionEnd = outputLines({"Fine aggiornamento pannello."});

const QString lottoDrawLines = outputLines({QStringLiteral("Concorso sul pannello Lotto: N°032 del 14/03"),
                                            QStringLiteral("Dati prelevati del concorso N°033 del 16/03")});

QString lottoLines(const QString &history)
{
    return lottoDrawLines + history + QStringLiteral("invio estrazione attuale in corso .............") + eol;
}
const QString historyLine = outputLines({"memorizzazione estrazione nello storico..."});
const QString lateLine = QStringLiteral("............") + eol;
const QString supeStored =
    outputLines({QStringLiteral("Concorso sul pannello Superenalotto: N°032 del 14/03"),
                 QStringLiteral("Dati prelevati del concorso N°33 del 16/03"),
                 QStringLiteral("Aggiornamento Superenalotto con memorizzazione..."), ".."});

// The sample Supe.txt for firmware from 2016, 10-digit amounts.
const QString supeBody2016 = QStringLiteral(
    "0331603\\r\\n07 19 34 52 68 85 41\\r\\n23\\r\\n0000000000\\r\\n0061234567\\r\\n0003821045\\r\\n"
    "0000035612\\r\\n0000002847\\r\\n0000000541\\r\\n0000000000\\r\\n0161234567\\r\\n0095526125\\r\\n"
    "0003561200\\r\\n0000284700\\r\\n0000010000\\r\\n0000001000\\r\\n0000000500\\r\\nE");
// The same for firmware before 2006-07-28: no Superstar, five prizes, no derived lines.
const QString supeBodyOld =
    QStringLiteral("0331603\\r\\n07 19 34 52 68 85 41\\r\\n0000000000\\r\\n0061234567\\r\\n"
                   "0003821045\\r\\n0000035612\\r\\n0000002847\\r\\nE");

// What the kind 05 panel under "L" gets in a whole session that writes everything.
QStringList kind05Session()
{
    return QStringList({"SLPE", "SLVE", "SJVE", "SLRDE", "SLWZE"}) + sampleDrawRows("SLWY00E") +
           sampleLateRows() + QStringList({"SJR00E", "SJW N0 " + supeBody2016, "SJWME"});
}

// The log of a kind 05 session whose three downloads all failed for the same reason.
QString noDataArrived(const QString &reason)
{
    return sessionStart +
           outputLines({"connessione ad internet non presente...",
                        QStringLiteral("Aggiornamento incompleto: Lotto (%1), ritardatari (%1), "
                                       "Superenalotto (%1).")
                            .arg(reason)});
}

const QString restartLine =
    QStringLiteral("Il pannello risponde in ritardo: ricomincio con attese più lunghe.") + eol;

// The commands of the session's last pass: a loaded machine may hold a reply past its
// time-out, and the session then starts again from the panel's identification.
QStringList lastPass(const QStringList &sent, const QString &out)
{
    return out.contains(restartLine) ? sent.mid(sent.lastIndexOf(QStringLiteral("SLPE"))) : sent;
}

// The sample data folder with one data set replaced.
class DataFolder
{
public:
    DataFolder(const QString &word, const QByteArray &text)
    {
        const QDir sample(DataServiceFixture::sampleDir());
        for (const QString &name : sample.entryList(QDir::Files))
            QFile::copy(sample.filePath(name), m_dir.filePath(name));
        QFile file(m_dir.filePath(word + QStringLiteral(".txt")));
        m_ok = m_dir.isValid() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(text) == text.size();
    }
    bool isValid() const { return m_ok; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

QByteArray sampleText(const QString &word)
{
    QFile file(DataServiceFixture::sampleDir() + QLatin1Char('/') + word + QStringLiteral(".txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where the board an emulated panel's state shows differs from the sample data, written for
// firmware from 2016; empty when it holds all of it. With lottoOnly the Superenalotto part is
// not looked at.
QString boardDifference(const QJsonObject &state, bool lottoOnly = false)
{
    const QJsonObject lotto = state.value(QStringLiteral("lotto")).toObject();
    const auto list = [](const QJsonValue &value) { return value.toVariant().toStringList(); };
    const auto fields = [](const QString &row) { return row.split(QLatin1Char(' '), Qt::SkipEmptyParts); };
    QStringList drawn{lotto.value(QStringLiteral("draw")).toString(),
                      lotto.value(QStringLiteral("day")).toString(),
                      lotto.value(QStringLiteral("month")).toString()};
    if (drawn != QStringList{"033", "16", "03"})
        return QStringLiteral("Lotto draw ") + drawn.join(QLatin1Char('/'));
    for (int i = 0; i < 11; ++i) {
        if (list(lotto.value(QStringLiteral("wheels")).toArray().at(i)) !=
            fields(sampleDrawRows({}).at(i + 1)).mid(1, 5))
            return QStringLiteral("Lotto wheel %1").arg(i + 1);
        if (list(state.value(QStringLiteral("late")).toArray().at(i)) !=
            fields(sampleLateRows().at(i)).mid(1, 6))
            return QStringLiteral("late numbers of wheel %1").arg(i + 1);
    }
    if (lottoOnly)
        return QString();
    const QJsonObject supe = state.value(QStringLiteral("supe")).toObject();
    if (EmulatorFixture::escaped(supe.value(QStringLiteral("body")).toString()) != supeBody2016)
        return QStringLiteral("Superenalotto body ") + supe.value(QStringLiteral("body")).toString();
    return QString();
}

UpdateRun statusOf(UpdateCommand &quib)
{
    const QStringList arguments = quib.arguments;
    quib.arguments = {QStringLiteral("--status")};
    quib.writeSettings = false;
    const UpdateRun shown = quib.run(30000);
    quib.arguments = arguments;
    quib.writeSettings = true;
    return shown;
}

// `quib --status --json` on what the runs left: the object, checked to be one line that
// exits as --status does.
struct StatusObject
{
    QJsonObject object;
    QString problem; // empty when the answer was one JSON object, as --status exits
};

StatusObject statusObject(UpdateCommand &quib)
{
    const QStringList arguments = quib.arguments;
    const bool writeSettings = quib.writeSettings;
    quib.writeSettings = false;
    quib.arguments = {QStringLiteral("--status")};
    const UpdateRun lines = quib.run(30000);
    quib.arguments = {QStringLiteral("--status"), QStringLiteral("--json")};
    const UpdateRun json = quib.run(30000);
    quib.arguments = arguments;
    quib.writeSettings = writeSettings;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.out.toUtf8(), &error);
    StatusObject status{document.object(), {}};
    if (error.error != QJsonParseError::NoError || !document.isObject())
        status.problem = QStringLiteral("not one JSON object: ") + json.out;
    else if (json.out.count(QLatin1Char('\n')) != 1 || !json.out.endsWith(QLatin1Char('\n')))
        status.problem = QStringLiteral("not one line: ") + json.out;
    else if (json.exitCode != lines.exitCode || !json.err.isEmpty())
        status.problem =
            QStringLiteral("exit %1, --status %2: %3").arg(json.exitCode).arg(lines.exitCode).arg(json.err);
    const QStringList keys = status.object.keys();
    const QStringList documented = {"dataSets", "ok",     "origin", "panel", "pid",
                                    "recorded", "result", "state",  "time"};
    if (status.problem.isEmpty() && keys != documented)
        status.problem = QStringLiteral("keys ") + keys.join(QLatin1Char(','));
    return status;
}

// Each data set of the object as "key|draw|written|alreadyShown|write|reason", "-" for null.
QStringList dataSetFacts(const QJsonObject &status)
{
    const auto text = [](const QJsonValue &value) {
        return value.isNull()   ? QStringLiteral("-")
               : value.isBool() ? QString::fromLatin1(value.toBool() ? "true" : "false")
                                : value.toString();
    };
    QStringList facts;
    for (const QJsonValue &value : status.value(QStringLiteral("dataSets")).toArray()) {
        const QJsonObject set = value.toObject();
        QStringList fields;
        for (const char *key : {"key", "draw", "written", "alreadyShown", "write", "reason"})
            fields << text(set.value(QLatin1String(key)));
        facts << fields.join(QLatin1Char('|'));
    }
    return facts;
}
} // namespace

class TestUpdateCommand : public QObject
{
    Q_OBJECT

private slots:
    void lottoAndSuperenalottoPanelFoundAtOnce();
    void panelFoundOnlyInTheSecondAttempt();
    void noPanelAnywhere();
    void panelOnCom15AmongFourteenSilentPorts();
    void panelKinds_data();
    void panelKinds();
    void serviceDown();
    void throughAProxy_data();
    void throughAProxy();
    void serviceWithAnEndlessHeader();
    void aSilentServiceHoldsTheRunForOneBudget();
    void aReaderThatGoesAwayEndsNothing();
    void refusedRowStopsOnlyItsUpdater();
    void unplugDuringTheDrawRows();
    void malformedDataSets_data();
    void malformedDataSets();
    void aDataSetThatFailedIsAFailure();
    void aHalvedSuperenalottoReplyIsNotWritten();
    void aPanelNeverWrittenIsWrittenInFull_data();
    void aPanelNeverWrittenIsWrittenInFull();
    void anIncompleteSuperenalottoIsNotWritten_data();
    void anIncompleteSuperenalottoIsNotWritten();
    void aSilentSuperenalottoSectionIsNamed_data();
    void aSilentSuperenalottoSectionIsNamed();
    void theVerdictNamesEachMissingDataSet_data();
    void theVerdictNamesEachMissingDataSet();
    void aSignalLetsTheDataSetInFlightFinish_data();
    void aSignalLetsTheDataSetInFlightFinish();
    void ifNeededWritesOnlyWhatIsNew();
    void aRecordThatCannotBeWrittenIsAFailure_data();
    void aRecordThatCannotBeWrittenIsAFailure();
    void aSecondQuibFindsThePortBusy();
    void listPortsSendsNothing();
    void aLatePanel_data();
    void aLatePanel();
    void commandLineWithoutAnUpdate_data();
    void commandLineWithoutAnUpdate();
};

void TestUpdateCommand::lottoAndSuperenalottoPanelFoundAtOnce()
{
    PanelOnCom3 rig;
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    QCOMPARE(run.out, sessionStart + dataSent + lottoLines(historyLine) + lateLine + supeStored + sessionEnd);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    const QStringList expected = kind05Session();
    QCOMPARE(rig.panel.transcriptLines(), expected);
    QCOMPARE(rig.service.logLines(), requests(dataRequestWords("05"), "0588000204"));
    // The quick check answered: no scan, so "AddrPanel" stays as it was; the port is kept.
    QCOMPARE(rig.quib.storedSetting("Settings/AddrPanel"), QStringLiteral("L"));
    QCOMPARE(rig.quib.storedSetting("Settings/COMport"), QStringLiteral("3"));
}

void TestUpdateCommand::panelFoundOnlyInTheSecondAttempt()
{
    // COM1 holds a panel that never answers, so each scan spends seconds there; COM2 is
    // absent; the real panel's port appears only once the second attempt has begun.
    EmulatorFixture silent1({"--silent"});
    EmulatorFixture panel(behind);
    QVERIFY(silent1.isReady() && panel.isReady());
    DataServiceFixture service;
    QVERIFY(service.isReady());
    UpdateCommand quib;
    QTemporaryDir links;
    const QString com3 = links.filePath(QStringLiteral("COM3"));
    quib.settings = {
        {"Settings/COMport", "1"}, {"Settings/AddrPanel", "L"}, {"Settings/ServiceBase", service.base()}};
    quib.ports[1] = silent1.slavePath();
    quib.ports[3] = com3;

    bool plugged = false;
    const UpdateRun run = quib.run(240000, [&](const QString &out) {
        if (!plugged && out.startsWith(QStringLiteral("Controllo collegamento del pannello...."))) {
            plugged = QFile::link(panel.slavePath(), com3);
        }
    });
    QVERIFY(plugged);
    QVERIFY(run.finished);
    QCOMPARE(run.out, outputLines({"Controllo collegamento del pannello....", "Prelievo dati in corso..."}) +
                          dataSent + lottoLines(historyLine) + lateLine + supeStored + sessionEnd);
    QCOMPARE(run.exitCode, 0);
    // Found by the scan's first trial on COM3: the letter is saved, and so is the port.
    QCOMPARE(panel.transcriptLines().mid(0, 3), QStringList({"SLPE", "SLVE", "SJVE"}));
    QCOMPARE(quib.storedSetting("Settings/AddrPanel"), QStringLiteral("L"));
    QCOMPARE(quib.storedSetting("Settings/COMport"), QStringLiteral("3"));
}

void TestUpdateCommand::noPanelAnywhere()
{
    DataServiceFixture service;
    QVERIFY(service.isReady());
    UpdateCommand quib;
    quib.settings = {{"Settings/ServiceBase", service.base()}};

    const UpdateRun run = quib.run();
    QVERIFY(run.finished);
    QCOMPARE(run.out, QStringLiteral("Controllo collegamento del pannello....") + eol +
                          QStringLiteral("Impossibile comunicare con il pannello!") + eol);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(service.logLines(), QStringList());
    QVERIFY(!quib.hasStoredSetting("Settings/AddrPanel"));
    QCOMPARE(quib.storedSetting("Settings/COMport"), QStringLiteral("15"));
    qInfo("two scans over 15 absent ports: %lld ms for the whole process", run.wallMs);
}

// A first install: nothing remembered, fourteen ports with something that never answers, the
// panel on the last one. The search finds it as the one-by-one scan would, and the whole
// update goes through.
void TestUpdateCommand::panelOnCom15AmongFourteenSilentPorts()
{
    std::vector<std::unique_ptr<PtyPeer>> silent; // lines where nobody answers, in this process
    UpdateCommand quib;
    for (int port = 1; port <= 14; ++port) {
        silent.push_back(std::make_unique<PtyPeer>());
        QVERIFY(silent.back()->ready);
        quib.ports[port] = silent.back()->path();
    }
    EmulatorFixture panel(behind);
    DataServiceFixture service;
    QVERIFY(panel.isReady() && service.isReady());
    quib.ports[15] = panel.slavePath();
    quib.settings = {{"Settings/ServiceBase", service.base()}}; // COMport 5, no letter

    const UpdateRun run = quib.run();
    QVERIFY(run.finished);
    QCOMPARE(run.out, sessionStart + dataSent + lottoLines(historyLine) + lateLine + supeStored + sessionEnd);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    const QStringList expected = kind05Session();
    QCOMPARE(panel.transcriptLines(), expected);
    const QStringList scan = {"SLPE", "SLRPRE", "SJPE", "SRPRE", "SPE"};
    QCoreApplication::processEvents(); // what the silent lines have not read yet
    for (int port = 1; port <= 14; ++port) {
        const QString expected =
            (port == 5 ? QStringList{"SRPRE"} + scan : scan).join(QStringLiteral("\r\n"));
        QCOMPARE(QString::fromLatin1(silent[size_t(port - 1)]->received), expected + QStringLiteral("\r\n"));
    }
    QCOMPARE(quib.storedSetting("Settings/AddrPanel"), QStringLiteral("L"));
    QCOMPARE(quib.storedSetting("Settings/COMport"), QStringLiteral("15"));
    qInfo("panel on COM15 behind fourteen silent ports: %lld ms for the whole update", run.wallMs);
}

void TestUpdateCommand::panelKinds_data()
{
    QTest::addColumn<QStringList>("panelArgs");
    QTest::addColumn<QString>("addrPanel");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("transcript");
    QTest::addColumn<QString>("kind"); // whose request words it gets
    QTest::addColumn<int>("exitCode");

    const QString start = sessionStart + dataSent;
    QTest::newRow("kind 02 gets the draw only, without history commands")
        << (QStringList{"--number", "0288000001"} + behind) << "L"
        << start + lottoLines(historyLine) + sessionEnd
        << QStringList({"SLPE", "SLVE", "SJVE", "SLRDE"}) + sampleDrawRows("SLWME") << "02" << 0;

    QTest::newRow("kind 03 without letter is found by the fourth trial and gets the old layout")
        << (QStringList{"--number", "0300000009", "--letter", "none", "--answer", "SPE"} + behind) << ""
        << start + supeStored + sessionEnd
        << QStringList{"SLPE", "SLRPRE", "SJPE", "SRPRE", "SPE", "SJR01E", "SW N0 " + supeBodyOld, "SWME"}
        << "03" << 0;

    // Asked once more at its step; the layout would be a guess, so nothing of it goes out.
    QTest::newRow("kind 45 whose Superenalotto section never tells its version misses the Superenalotto")
        << (QStringList{"--number", "4500000001", "--supe-version", ""} + behind) << "L"
        << start + lottoLines(historyLine) + lateLine + sessionEnd +
               outputLines({"Aggiornamento incompleto: Superenalotto (il pannello non ha risposto alla "
                            "richiesta di versione)."})
        << QStringList({"SLPE", "SLVE", "SJVE", "SJVE", "SLRDE", "SLWNE", "SLWZE"}) +
               sampleDrawRows("SLWY00E") + sampleLateRows() + QStringList{"SJVE"}
        << "45" << 1;

    QTest::newRow("an unknown kind gets nothing but the closing lines")
        << (QStringList{"--number", "0700000001"} + behind) << "L" << start + sessionEnd
        << QStringList{"SLPE", "SLVE", "SJVE"} << "07" << 0;
}

void TestUpdateCommand::panelKinds()
{
    QFETCH(QStringList, panelArgs);
    QFETCH(QString, addrPanel);
    QFETCH(QString, out);
    QFETCH(QStringList, transcript);
    QFETCH(QString, kind);
    QFETCH(int, exitCode);

    // The panel hangs on COM2; the remembered port is COM1.
    EmulatorFixture panel(panelArgs);
    QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
    DataServiceFixture service;
    QVERIFY(service.isReady());
    UpdateCommand quib;
    quib.settings = {{"Settings/COMport", addrPanel.isEmpty() ? "1" : "2"},
                     {"Settings/ServiceBase", service.base()}};
    if (!addrPanel.isEmpty())
        quib.settings["Settings/AddrPanel"] = addrPanel;
    quib.ports[2] = panel.slavePath();

    const UpdateRun run = quib.run();
    QVERIFY(run.finished);
    QCOMPARE(run.out, out);
    QCOMPARE(panel.transcriptLines(), transcript);
    const QString number = panelArgs.at(panelArgs.indexOf("--number") + 1);
    QCOMPARE(service.logLines(), requests(dataRequestWords(kind), number));
    QCOMPARE(run.exitCode, exitCode);
    if (addrPanel.isEmpty()) {
        // Found by the scan under the empty letter: that is what is saved.
        QVERIFY(quib.hasStoredSetting("Settings/AddrPanel"));
        QCOMPARE(quib.storedSetting("Settings/AddrPanel"), QString());
    }
    QCOMPARE(quib.storedSetting("Settings/COMport"), QStringLiteral("2"));
}

void TestUpdateCommand::serviceDown()
{
    PanelOnCom3 rig;
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    rig.service.stop();
    // Port 1 on loopback: nobody listens there.
    rig.quib.settings["Settings/ServiceBase"] = QStringLiteral("http://127.0.0.1:1/lotto");

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    QCOMPARE(run.out, noDataArrived(QStringLiteral("errore 1: Connection refused")));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(rig.panel.transcriptLines(), QStringList({"SLPE", "SLVE", "SJVE"}));
}

void TestUpdateCommand::throughAProxy_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");   // %1: the HTTP proxy's address, %2: the SOCKS5 proxy's
    QTest::addColumn<QString>("service"); // the base address the settings give
    QTest::addColumn<QString>("failure"); // empty: the whole update succeeds; %1 and %2 as in value

    const QString byName = QStringLiteral("http://quib-data.test/lotto");
    QTest::newRow("plain HTTP through http_proxy goes in absolute form") << "http_proxy"
                                                                         << "http://%1" << byName << "";
    QTest::newRow("the credentials in http_proxy are sent, never shown")
        << "http_proxy"
        << "http://shop:s3cret-w0rd@%1" << byName << "";
    QTest::newRow("a proxy that wants credentials is named in the error")
        << "http_proxy"
        << "http://%1" << byName
        << "errore 105: il proxy %1 chiede utente e password (407): scriverli nell'indirizzo del proxy, come "
           "http://utente:password@%1";
    // The program trusts only the system's CAs: the test CA's certificate is refused.
    QTest::newRow("HTTPS through https_proxy is a CONNECT to the origin")
        << "https_proxy"
        << "http://%1"
        << "https://quib-data.test/lotto"
        << "errore 6: SSL handshake failed: The issuer certificate of a locally looked up certificate could "
           "not be found";
    QTest::newRow("http_proxy without a scheme is http://") << "http_proxy"
                                                            << "%1" << byName << "";
    QTest::newRow("all_proxy for plain HTTP") << "all_proxy"
                                              << "%1" << byName << "";
    QTest::newRow("ALL_PROXY for plain HTTP") << "ALL_PROXY"
                                              << "http://%1" << byName << "";
    QTest::newRow("socks5h:// in http_proxy: the proxy looks the name up") << "http_proxy"
                                                                           << "socks5h://%2" << byName << "";
    QTest::newRow("socks5:// in all_proxy carries the request") << "all_proxy"
                                                                << "socks5://%2"
                                                                << "http://192.0.2.1/lotto"
                                                                << "";
    QTest::newRow("a SOCKS5 proxy that wants credentials: the hint has its scheme")
        << "ALL_PROXY"
        << "socks5h://%2" << byName
        << "errore 105: il proxy %2 chiede utente e password (407): scriverli nell'indirizzo del proxy, come "
           "socks5h://utente:password@%2";
    QTest::newRow("a proxy that cannot be used is told, nothing goes direct")
        << "http_proxy"
        << "socks4://shop:s3cret-w0rd@%2" << byName
        << "errore 199: proxy socks4://%2 (http_proxy) non utilizzabile: lo schema socks4:// non è "
           "supportato, solo http://, socks5:// e socks5h://";
}

// The service under a name only the proxy reaches; the proxy refuses CONNECT to port 80.
void TestUpdateCommand::throughAProxy()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(QString, service);
    QFETCH(QString, failure);

    PanelOnCom3 rig;
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    TlsFront front(QStringLiteral("good.pem"), rig.service.port());
    QVERIFY2(front.isReady(), qPrintable(front.errorText()));
    TestProxy proxy;
    proxy.httpUpstream = rig.service.port();
    proxy.tlsUpstream = front.port();
    Socks5Server socks(rig.service.port());
    const QString socksAddress = QStringLiteral("127.0.0.1:%1").arg(socks.serverPort());
    const bool viaSocks = value.contains(QLatin1String("%2"));
    const auto addresses = [&](QString text) {
        return text.replace(QLatin1String("%1"), proxy.address()).replace(QLatin1String("%2"), socksAddress);
    };
    if (failure.startsWith(QLatin1String("errore 105"))) {
        proxy.requiredAuthorization = "Basic " + QByteArray("shop:s3cret-w0rd").toBase64();
        socks.wantsPassword = true;
    } else if (value.contains(QLatin1String("s3cret"))) {
        proxy.requiredAuthorization = "Basic " + QByteArray("shop:s3cret-w0rd").toBase64();
    }
    // Only the variable of the row: none the machine may have set.
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        rig.quib.environment[QLatin1String(name)] = QString();
    rig.quib.environment[variable] = addresses(value);
    rig.quib.settings["Settings/ServiceBase"] = service;

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    const QStringList words = dataRequestWords(QStringLiteral("05"));
    if (failure.isEmpty()) {
        QCOMPARE(run.out,
                 sessionStart + dataSent + lottoLines(historyLine) + lateLine + supeStored + sessionEnd);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(rig.panel.transcriptLines().size(), 5 + 13 + 12 + 3);
        if (viaSocks) {
            QCOMPARE(proxy.requestLines(), QList<QByteArray>());
            QCOMPARE(socks.targets, QList<QByteArray>(4, QUrl(service).host().toLatin1() + ":80"));
        } else {
            QList<QByteArray> absolute;
            for (const QString &line : requests(words, "0588000204"))
                absolute << line.toLatin1().replace("GET /", "GET http://quib-data.test/");
            QCOMPARE(proxy.requestLines(), absolute);
            QCOMPARE(socks.targets, QList<QByteArray>());
        }
        QCOMPARE(rig.service.logLines(), requests(words, "0588000204"));
        QCOMPARE(proxy.leakedAuthorizations(), 0);
    } else {
        QCOMPARE(run.out, noDataArrived(addresses(failure)));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(rig.panel.transcriptLines(), QStringList({"SLPE", "SLVE", "SJVE"}));
        QCOMPARE(rig.service.logLines(), QStringList());
        QCOMPARE(socks.targets, QList<QByteArray>());
        if (service.startsWith(QLatin1String("https")))
            QCOMPARE(proxy.requestLines(), QList<QByteArray>(dataRequestWords(QStringLiteral("05")).size(),
                                                             "CONNECT quib-data.test:443 HTTP/1.1"));
        else if (failure.startsWith(QLatin1String("errore 199")))
            QCOMPARE(proxy.requestLines(), QList<QByteArray>());
        // Told once, on standard error, not for each request.
        QCOMPARE(run.err,
                 QStringLiteral("Quib: ") +
                     addresses(failure).replace(QRegularExpression(QStringLiteral("^errore (\\d+): ")),
                                                QStringLiteral("errore (\\1 : ")) +
                     QStringLiteral(")") + eol);
    }
    for (const QString &secret :
         {QStringLiteral("s3cret"), QString::fromLatin1(QByteArray("shop:s3cret-w0rd").toBase64())}) {
        QVERIFY(!run.out.contains(secret));
        QVERIFY(!run.err.contains(secret));
    }
}

// Every reply is one header line that never ends, sent at full speed: each request fails on
// the header bound, so the run ends as with a service that is down, and CPU stays low.
void TestUpdateCommand::serviceWithAnEndlessHeader()
{
    PanelOnCom3 rig({}, {"--endless-header"});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));

    const int deadlineMs = 60000; // one request's, as quib uses it
    const UpdateRun run = rig.quib.run(deadlineMs + 10000);
    QVERIFY2(run.finished, qPrintable(QStringLiteral("still running after %1 ms").arg(run.wallMs)));
    QVERIFY2(run.cpuSeconds < 5, qPrintable(QStringLiteral("%1 s of CPU").arg(run.cpuSeconds)));
    QCOMPARE(run.out, noDataArrived(QStringLiteral("errore 399: Reply header larger than 65536 bytes")));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(rig.panel.transcriptLines(), QStringList({"SLPE", "SLVE", "SJVE"}));
    // Each request went out and failed on its own, all in the same words: told once.
    QCOMPARE(rig.service.logLines(), requests(dataRequestWords("05"), "0588000204"));
    QVERIFY2(run.err.startsWith(QLatin1String("Quib: errore (")) && run.err.count(QLatin1Char('\n')) == 1,
             qPrintable(run.err));
    qInfo("%lld ms, %.2f s of CPU", run.wallMs, run.cpuSeconds);
}

// The service takes the request and never answers: the first request has the whole budget,
// the others fail at once without going out, and the run says why once. The command runs
// in-process with a budget of seconds instead of its minute, which it is shown to have.
void TestUpdateCommand::aSilentServiceHoldsTheRunForOneBudget()
{
    PanelOnCom3 rig({}, {"--delay", "3600000"});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    const int budgetMs = 2000;
    int shippedBudgetMs = 0;
    setUpdateCommandPartsHook([&](SessionParts &parts) {
        shippedBudgetMs = parts.requests.fetch().deadlineMs();
        parts.requests.fetch().setDeadlineMs(budgetMs);
    });
    const UpdateRun run = rig.quib.runHere([] { return runUpdateCommand({}); });
    setUpdateCommandPartsHook({});

    QCOMPARE(shippedBudgetMs, 60000);
    qInfo("%lld ms", run.wallMs);
    QVERIFY2(run.wallMs >= budgetMs && run.wallMs < budgetMs + 5000,
             qPrintable(QStringLiteral("%1 ms").arg(run.wallMs)));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("Quib: errore (4 : Operation timed out after 2 s)\n"));
    QCOMPARE(run.out, noDataArrived(QStringLiteral("errore 4: Operation timed out after 2 s")));
    QCOMPARE(rig.service.logLines(), requests({"Estr"}, "0588000204"));
    QCOMPARE(rig.panel.transcriptLines(), QStringList({"SLPE", "SLVE", "SJVE"}));
}

// `quib --update | head -c 10`: the reader is gone long before the session ends; the panel
// still gets everything, the run ends as it deserves and its record is kept.
void TestUpdateCommand::aReaderThatGoesAwayEndsNothing()
{
    PanelOnCom3 rig;
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    UpdateCommand &quib = rig.quib;
    quib.outputReaderBytes = 10;
    QStringList sentWhenTheReaderLeft{QStringLiteral("none yet")};
    const UpdateRun run = quib.run(240000, [&](const QString &out) {
        if (out.size() >= 10)
            sentWhenTheReaderLeft = rig.panel.transcriptLines();
    });
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0); // -1 when a signal ended it
    QCOMPARE(run.out, QStringLiteral("Controllo "));
    // The session still had lines to write after the reader left: the last draw was not out yet.
    QVERIFY2(!sentWhenTheReaderLeft.contains(QStringLiteral("SJWME")),
             qPrintable(sentWhenTheReaderLeft.join(QLatin1Char('|'))));
    const QStringList expected = kind05Session();
    QCOMPARE(rig.panel.transcriptLines(), expected);
    QCOMPARE(run.err, QString());
    QCOMPARE(quib.storedSetting("Settings/COMport"), QStringLiteral("3"));

    quib.outputReaderBytes = -1;
    quib.arguments = {QStringLiteral("--status")};
    quib.writeSettings = false;
    const UpdateRun status = quib.run();
    QCOMPARE(status.exitCode, 0);
    QVERIFY2(status.out.contains(QStringLiteral("Esito: scritto\nPannello: 0588000204\n")),
             qPrintable(status.out));
}

void TestUpdateCommand::refusedRowStopsOnlyItsUpdater()
{
    // Command 10 is the row of wheel 04 (after SLPE, SLVE, SJVE, SLRDE, SLWZE, WD and 3 rows).
    PanelOnCom3 rig({"--error-on", "10"});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    const QString lotto = lottoDrawLines + historyLine +
                          QStringLiteral("invio estrazione attuale in corso ....Errore alla riga  4") + eol;
    QCOMPARE(run.out, sessionStart + dataSent + lotto + lateLine + supeStored + sessionEnd +
                          outputLines({"Aggiornamento incompleto: Lotto (riga 4 rifiutata dal pannello)."}));
    QCOMPARE(run.err,
             QStringLiteral("Quib: Impossibile completare l'aggiornamento del pannello Estrazioni\n"));
    QCOMPARE(run.exitCode, 1);
    const QStringList sent = rig.panel.transcriptLines();
    QCOMPARE(sent.mid(0, 10),
             QStringList({"SLPE", "SLVE", "SJVE", "SLRDE", "SLWZE"}) + sampleDrawRows("").mid(0, 5));
    QCOMPARE(sent.mid(10), sampleLateRows() + QStringList({"SJR00E", "SJW N0 " + supeBody2016, "SJWME"}));
}

void TestUpdateCommand::unplugDuringTheDrawRows()
{
    // The line goes dead on command 9, the row of wheel 03, which gets no answer.
    PanelOnCom3 rig({"--hangup-after", "9"});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    const QString lotto = lottoDrawLines + historyLine +
                          QStringLiteral("invio estrazione attuale in corso ...Errore alla riga  3") + eol;
    // The later updaters find no port to open and say so.
    const QString noPort = QStringLiteral("Impossibile aprire la porta COM3: nessun dato inviato.") + eol;
    QCOMPARE(
        run.out,
        sessionStart + dataSent + lotto + noPort + noPort + sessionEnd +
            outputLines({"Aggiornamento incompleto: Lotto (riga 3 senza risposta dal pannello), "
                         "ritardatari (porta COM3 non apribile), Superenalotto (porta COM3 non apribile)."}));
    QCOMPARE(run.err,
             QStringLiteral("Quib: Impossibile completare l'aggiornamento del pannello Estrazioni\n"));
    QCOMPARE(run.exitCode, 1);
    // A spinning error handler would burn the whole wait; a sound one hardly any CPU.
    QVERIFY2(run.cpuSeconds < 0.5 * double(run.wallMs) / 1000.0,
             qPrintable(QStringLiteral("cpu %1 s over %2 ms").arg(run.cpuSeconds).arg(run.wallMs)));
}

void TestUpdateCommand::malformedDataSets_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("sent"); // after the identification, as the transcript shows them
    QTest::addColumn<QString>("logLine");  // a line the progress log must hold
    QTest::addColumn<QString>("err");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("verdict"); // the log's last line after "Fine", if any

    const QString estrFailure =
        QStringLiteral("Quib: Impossibile completare l'aggiornamento del pannello Estrazioni\n");
    const QStringList draw = QStringList{"SLRDE", "SLWZE"} + sampleDrawRows("SLWY00E");
    const QStringList supe{"SJR00E", "SJW N0 " + supeBody2016, "SJWME"};

    QTest::newRow("a draw without its date line sends nothing of the draw")
        << "Estr" << QByteArray(sampleText("Estr")).replace("data:2024/03/16\r\n", "")
        << sampleLateRows() + supe << "Errore alla riga  0" << estrFailure << 1
        << "Aggiornamento incompleto: Lotto (dati non validi alla riga 0).";
    QStringList blanks = draw;
    blanks[2 + 8] = "SLWR08  04 14 24 34 84 E";
    QTest::newRow("blanks around the numbers of a wheel are not part of them")
        << "Estr" << QByteArray(sampleText("Estr")).replace("Roma:85,12,50,34,7", "Roma: 4, 14 ,24,34,84 ")
        << blanks + sampleLateRows() + supe << "invio estrazione attuale in corso ............." << QString()
        << 0 << QString();
    QTest::newRow("a wheel that is not all numbers sends nothing of the draw")
        << "Estr" << QByteArray(sampleText("Estr")).replace("Roma:85,12,50,34,7", "Roma:85,12,5O,34,7")
        << sampleLateRows() + supe << "Errore alla riga  8" << estrFailure << 1
        << "Aggiornamento incompleto: Lotto (dati non validi alla riga 8).";
    QTest::newRow("a refused wheel replaced by a later line is still a failure")
        << "Estr"
        << "Bari:1,2\r\n" + sampleText("Estr") << draw + sampleLateRows() + supe
        << "invio estrazione attuale in corso ............."
        << QStringLiteral("Quib: ERRORE: dati insufficienti sulla ruota n.01!\n") << 1
        << "Aggiornamento incompleto: Lotto (dati insufficienti sulla ruota n.01).";
    QTest::newRow("late numbers with a delay missing send none of them")
        << "Rita"
        << QByteArray(sampleText("Rita")).replace("Roma:90,118,46,84,28,73", "Roma:90,118,46,84,28,")
        << draw + supe << "Errore alla riga  8"
        << QStringLiteral("Quib: Impossibile completare l'aggiornamento del pannello Ritardatari\n") << 1
        << "Aggiornamento incompleto: ritardatari (dati non validi alla riga 8).";
    QTest::newRow("leading zeros are not part of an amount")
        << "Supe" << QByteArray(sampleText("Supe")).replace("premio4:356,12", "premio4:0000000356,12")
        << draw + sampleLateRows() + supe << "Aggiornamento Superenalotto con memorizzazione..." << QString()
        << 0 << QString();
    QTest::newRow("a Superenalotto draw without its Superstar sends nothing of it")
        << "Supe" << QByteArray(sampleText("Supe")).replace("Superstar:23\r\n", "") << draw + sampleLateRows()
        << "Errore alla riga  1"
        << QStringLiteral("Quib: Impossibile completare l'aggiornamento del pannello Superenalotto\n") << 1
        << "Aggiornamento incompleto: Superenalotto (dati incompleti: manca superstar).";
    QTest::newRow("a Superenalotto Superstar that is no number sends nothing of it")
        << "Supe" << QByteArray(sampleText("Supe")).replace("Superstar:23", "Superstar:2x")
        << draw + sampleLateRows() << "Errore alla riga  1"
        << QStringLiteral("Quib: Impossibile completare l'aggiornamento del pannello Superenalotto\n") << 1
        << "Aggiornamento incompleto: Superenalotto (dati non validi alla riga 1).";
}

void TestUpdateCommand::malformedDataSets()
{
    QFETCH(QString, word);
    QFETCH(QByteArray, text);
    QFETCH(QStringList, sent);
    QFETCH(QString, logLine);
    QFETCH(QString, err);
    QFETCH(int, exitCode);
    QFETCH(QString, verdict);

    DataFolder data(word, text);
    QVERIFY(data.isValid());
    PanelOnCom3 rig({}, {"--data", data.path()});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    EmulatorFixture &panel = rig.panel;
    UpdateCommand &quib = rig.quib;

    const UpdateRun run = quib.run();
    QVERIFY(run.finished);
    QCOMPARE(panel.transcriptLines().mid(0, 3), (QStringList{"SLPE", "SLVE", "SJVE"}));
    QCOMPARE(panel.transcriptLines().mid(3), sent);
    QVERIFY2(run.out.split(eol).contains(logLine), qPrintable(run.out));
    QVERIFY2(run.out.endsWith(sessionEnd + (verdict.isEmpty() ? QString() : verdict + eol)),
             qPrintable(run.out));
    QCOMPARE(run.err, err);
    QCOMPARE(run.exitCode, exitCode);
}

// Kind 05 with the draw refused by the service: the Superenalotto text still passes the data
// check, the Lotto part sends nothing, and the run says why and fails.
void TestUpdateCommand::aDataSetThatFailedIsAFailure()
{
    PanelOnCom3 rig({}, {"--status", "500", "--fault-word", "Estr"});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    UpdateCommand &quib = rig.quib;

    const UpdateRun run = quib.run();
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("Quib: errore (500 : Internal Server Error)\n"));
    QVERIFY2(!run.out.contains(QLatin1String("errore (")), qPrintable(run.out)); // stdout is the log
    QCOMPARE(run.out, sessionStart + dataSent + lateLine + supeStored + sessionEnd +
                          outputLines({"Aggiornamento incompleto: Lotto (errore 500)."}));
    quib.arguments = {QStringLiteral("--status")};
    quib.writeSettings = false;
    const UpdateRun status = quib.run();
    QCOMPARE(status.exitCode, 1);
    QVERIFY2(status.out.contains(QLatin1String("Esito: dati incompleti\n")), qPrintable(status.out));
    QVERIFY2(status.out.contains(QLatin1String("Non scritti: Lotto (errore 500)\n")), qPrintable(status.out));
}

// The Superenalotto reply runs to the close and is reset halfway: what came is not a data
// set, so no prize goes to the panel as zeros, and the run fails naming it.
void TestUpdateCommand::aHalvedSuperenalottoReplyIsNotWritten()
{
    PanelOnCom3 rig({}, {"--no-length", "--reset", "--fault-word", "Supe"});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    const QString why = QStringLiteral("errore 2: Connection reset before the end of a reply without length");
    QCOMPARE(run.err, QStringLiteral(
                          "Quib: errore (2 : Connection reset before the end of a reply without length)\n"));
    const QStringList log = run.out.split(eol);
    QCOMPARE(log.value(log.size() - 2), QStringLiteral("Aggiornamento incompleto: Lotto (scartato per %1 su "
                                                       "Superenalotto), ritardatari (scartato per %1 su "
                                                       "Superenalotto), Superenalotto (%1).")
                                            .arg(why));
    QCOMPARE(rig.panel.transcriptLines(), (QStringList{"SLPE", "SLVE", "SJVE"})); // no row, no zero prize
    QCOMPARE(run.exitCode, 1);
}

void TestUpdateCommand::aPanelNeverWrittenIsWrittenInFull_data()
{
    QTest::addColumn<QStringList>("panelArgs");
    QTest::addColumn<QString>("shown"); // the panel's draws as the log names them

    QTest::newRow("never written: the draw queries answer zeros")
        << QStringList{"--never-written"} << QStringLiteral("N°000 del 00/00");
    QTest::newRow("short replies to the draw queries")
        << QStringList{"--short-draw-reply"} << QStringLiteral("N° del /");
    QTest::newRow("never written, with short replies")
        << QStringList{"--never-written", "--short-draw-reply"} << QStringLiteral("N° del /");
}

// A panel with nothing stored, or one whose draw queries get a short reply: its draws count
// as 0, so a single run stores and writes everything, and says so.
void TestUpdateCommand::aPanelNeverWrittenIsWrittenInFull()
{
    QFETCH(QStringList, panelArgs);
    QFETCH(QString, shown);
    PanelOnCom3 rig(panelArgs, {}, PanelOnCom3::Draws::AsGiven);
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    const QString lotto = outputLines({QStringLiteral("Concorso sul pannello Lotto: ") + shown,
                                       QStringLiteral("Dati prelevati del concorso N°033 del 16/03")}) +
                          historyLine + QStringLiteral("invio estrazione attuale in corso .............") +
                          eol;
    const QString supe =
        outputLines({QStringLiteral("Concorso sul pannello Superenalotto: ") + shown,
                     QStringLiteral("Dati prelevati del concorso N°33 del 16/03"),
                     QStringLiteral("Aggiornamento Superenalotto con memorizzazione..."), ".."});
    QCOMPARE(run.out, sessionStart + dataSent + lotto + lateLine + supe + sessionEnd);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(rig.panel.transcriptLines(), QStringList({"SLPE", "SLVE", "SJVE", "SLRDE", "SLWZE"}) +
                                              sampleDrawRows("SLWY00E") + sampleLateRows() +
                                              QStringList({"SJR00E", "SJW N0 " + supeBody2016, "SJWME"}));
    QCOMPARE(boardDifference(rig.panel.state()), QString());
    const UpdateRun shownStatus = statusOf(rig.quib);
    QCOMPARE(shownStatus.exitCode, 0);
    QVERIFY2(shownStatus.out.contains(QLatin1String("Esito: scritto\n")), qPrintable(shownStatus.out));
}

void TestUpdateCommand::anIncompleteSuperenalottoIsNotWritten_data()
{
    QTest::addColumn<QStringList>("serviceArgs");
    QTest::addColumn<QByteArray>("text"); // what the service holds as Supe.txt
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("err");

    const QByteArray whole = sampleText("Supe");
    QVERIFY(whole.endsWith("premio2:5,41\r\n"));
    const QString box =
        QStringLiteral("Quib: Impossibile completare l'aggiornamento del pannello Superenalotto\n");
    QTest::newRow("a body without a length, cut by the close after the numbers")
        << QStringList{"--no-length"} << whole.left(whole.indexOf("Superstar"))
        << "Superenalotto (dati incompleti: manca superstar)" << box;
    QTest::newRow("a text that ends after the Superstar")
        << QStringList() << whole.left(whole.indexOf("premio6"))
        << "Superenalotto (dati incompleti: manca premio6)" << box;
    QTest::newRow("a text without its premio2 line")
        << QStringList() << whole.left(whole.indexOf("premio2"))
        << "Superenalotto (dati incompleti: manca premio2)" << box;
    const QString partial =
        QStringLiteral("Lotto (scartato per errore 206 su Superenalotto), ritardatari "
                       "(scartato per errore 206 su Superenalotto), Superenalotto (errore 206)");
    const QString partialErr = QStringLiteral("Quib: errore (206 : Partial Content)\n");
    QTest::newRow("206 Partial Content, however whole it looks")
        << QStringList{"--partial", QString::number(whole.size()), "--fault-word", "Supe"} << whole << partial
        << partialErr;
    QTest::newRow("206 Partial Content cut after the numbers")
        << QStringList{"--partial", QString::number(whole.indexOf("Superstar")), "--fault-word", "Supe"}
        << whole << partial << partialErr;
}

// A Superenalotto text that lacks a line its layout shows, or came as a part of a reply, goes
// to the panel as nothing at all (no zero prizes), the run fails naming it, and the next
// --if-needed writes it once the service sends the whole text.
void TestUpdateCommand::anIncompleteSuperenalottoIsNotWritten()
{
    QFETCH(QStringList, serviceArgs);
    QFETCH(QByteArray, text);
    QFETCH(QString, verdict);
    QFETCH(QString, err);

    DataFolder data(QStringLiteral("Supe"), text);
    QVERIFY(data.isValid());
    PanelOnCom3 rig({}, serviceArgs + QStringList{"--data", data.path()});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    UpdateCommand &quib = rig.quib;
    quib.arguments = {QStringLiteral("--update"), QStringLiteral("--if-needed")};

    const UpdateRun run = quib.run();
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, err);
    const QStringList log = run.out.split(eol);
    QCOMPARE(log.value(log.size() - 2),
             QStringLiteral("Aggiornamento incompleto: ") + verdict + QLatin1Char('.'));
    const QString sent = rig.panel.transcriptLines().join(QLatin1Char('|'));
    QVERIFY2(!sent.contains(QLatin1String("SJR")) && !sent.contains(QLatin1String("SJW")), qPrintable(sent));
    const UpdateRun shown = statusOf(quib);
    QCOMPARE(shown.exitCode, 1);
    QVERIFY2(shown.out.contains(QStringLiteral("Non scritti: ") + verdict + QLatin1Char('\n')),
             qPrintable(shown.out));

    // The service mends its text.
    DataServiceFixture mended({"--data", DataServiceFixture::sampleDir()});
    QVERIFY(mended.isReady());
    quib.settings["Settings/ServiceBase"] = mended.base();
    const qsizetype before = rig.panel.transcriptLines().size();
    const UpdateRun next = quib.run();
    QCOMPARE(next.exitCode, 0);
    QVERIFY2(!next.out.contains(QLatin1String("Aggiornamento incompleto")), qPrintable(next.out));
    const QStringList again = rig.panel.transcriptLines().mid(before);
    QCOMPARE(again.mid(again.size() - 3), (QStringList{"SJR00E", "SJW N0 " + supeBody2016, "SJWME"}));
    QCOMPARE(boardDifference(rig.panel.state()), QString());
    QCOMPARE(statusOf(quib).exitCode, 0);
}

void TestUpdateCommand::aSilentSuperenalottoSectionIsNamed_data()
{
    QTest::addColumn<QStringList>("panelArgs");
    QTest::addColumn<bool>("answersAtLast"); // to the third "SJVE", at the Superenalotto step

    QTest::newRow("the section never answers SJVE") << QStringList{"--supe-version", ""} << false;
    QTest::newRow("the section answers only the third SJVE") << QStringList{"--error-on", "3,4"} << true;
}

// A kind 05 panel whose Superenalotto section gives no version in discovery is asked once
// more at the Superenalotto step; without an answer nothing of it is sent (its layout would be
// a guess), and the run fails naming it, in the record too.
void TestUpdateCommand::aSilentSuperenalottoSectionIsNamed()
{
    QFETCH(QStringList, panelArgs);
    QFETCH(bool, answersAtLast);
    PanelOnCom3 rig(panelArgs);
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    const QStringList lotto = QStringList({"SLPE", "SLVE", "SJVE", "SJVE", "SLRDE", "SLWZE"}) +
                              sampleDrawRows("SLWY00E") + sampleLateRows();
    const UpdateRun shown = statusOf(rig.quib);
    if (answersAtLast) {
        QCOMPARE(run.out,
                 sessionStart + dataSent + lottoLines(historyLine) + lateLine + supeStored + sessionEnd);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(rig.panel.transcriptLines(),
                 lotto + QStringList({"SJVE", "SJR00E", "SJW N0 " + supeBody2016, "SJWME"}));
        QCOMPARE(boardDifference(rig.panel.state()), QString());
        QCOMPARE(shown.exitCode, 0);
        return;
    }
    QCOMPARE(run.out, sessionStart + dataSent + lottoLines(historyLine) + lateLine + sessionEnd +
                          outputLines({"Aggiornamento incompleto: Superenalotto (il pannello non ha risposto "
                                       "alla richiesta di versione)."}));
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(rig.panel.transcriptLines(), lotto + QStringList{"SJVE"});
    QCOMPARE(boardDifference(rig.panel.state(), true), QString());
    QCOMPARE(shown.exitCode, 1);
    QVERIFY2(shown.out.contains(QStringLiteral("Scritti: Lotto N°033 del 16/03, Ritardatari\n")),
             qPrintable(shown.out));
    QVERIFY2(shown.out.contains(QLatin1String(
                 "Non scritti: Superenalotto (il pannello non ha risposto alla richiesta di versione)\n")),
             qPrintable(shown.out));
}

void TestUpdateCommand::theVerdictNamesEachMissingDataSet_data()
{
    QTest::addColumn<QStringList>("panelArgs");
    QTest::addColumn<QStringList>("serviceArgs");
    QTest::addColumn<QString>("word"); // a data set replaced in the service's folder, if any
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("verdict");

    QTest::newRow("a failed download empties the draw that came before it")
        << QStringList() << QStringList{"--status", "500", "--fault-word", "Rita"} << QString()
        << QByteArray() << "Lotto (scartato per errore 500 su ritardatari), ritardatari (errore 500)";
    QTest::newRow("a row the panel refused") << QStringList{"--error-on", "22"} << QStringList() << QString()
                                             << QByteArray() << "ritardatari (riga 4 rifiutata dal pannello)";
    QTest::newRow("the whole-set check") << QStringList() << QStringList() << "Supe"
                                         << QByteArray(sampleText("Supe")).replace("Numeri:", "Numeri:7,x,")
                                         << "Superenalotto (dati non validi alla riga 1)";
    QTest::newRow("no port for the data sets after a lost line")
        << QStringList{"--hangup-after", "19"} << QStringList() << QString() << QByteArray()
        << "ritardatari (riga 1 senza risposta dal pannello), Superenalotto (porta COM3 non apribile)";
    QTest::newRow("a web page where a data set should be")
        << QStringList() << QStringList() << "Rita"
        << QByteArray("<html><body>Accedi alla rete Wi-Fi</body></html>\r\n")
        << "ritardatari (risposta senza dati)";
}

// Whatever kept a data set off the panel, the last line of the log names it and why, the
// run fails, and --status says the same.
void TestUpdateCommand::theVerdictNamesEachMissingDataSet()
{
    QFETCH(QStringList, panelArgs);
    QFETCH(QStringList, serviceArgs);
    QFETCH(QString, word);
    QFETCH(QByteArray, text);
    QFETCH(QString, verdict);

    DataFolder data(word.isEmpty() ? QStringLiteral("unused") : word, text);
    QVERIFY(data.isValid());
    PanelOnCom3 rig(panelArgs, serviceArgs + QStringList{"--data", data.path()});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    const QStringList log = run.out.split(eol);
    QCOMPARE(log.constLast(), QString()); // ended by CR LF
    QCOMPARE(log.value(log.size() - 2),
             QStringLiteral("Aggiornamento incompleto: ") + verdict + QLatin1Char('.'));
    QCOMPARE(log.value(log.size() - 3), QStringLiteral("Fine aggiornamento pannello."));

    rig.quib.arguments = {QStringLiteral("--status")};
    rig.quib.writeSettings = false;
    const UpdateRun status = rig.quib.run(30000);
    QCOMPARE(status.exitCode, 1);
    QVERIFY2(status.out.contains(QStringLiteral("Non scritti: ") + verdict + QLatin1Char('\n')),
             qPrintable(status.out));

    // A script reads the same from the object: each data set not written, with its reason.
    const StatusObject json = statusObject(rig.quib);
    QVERIFY2(json.problem.isEmpty(), qPrintable(json.problem));
    QCOMPARE(json.object.value("state"), QJsonValue("finished"));
    QCOMPARE(json.object.value("ok"), QJsonValue(false));
    QStringList missing;
    for (const QJsonValue &value : json.object.value("dataSets").toArray()) {
        const QJsonObject set = value.toObject();
        QCOMPARE(set.value("written").toBool(), set.value("reason").isNull());
        if (!set.value("written").toBool())
            missing << set.value("name").toString() + QStringLiteral(" (") + set.value("reason").toString() +
                           QLatin1Char(')');
    }
    QCOMPARE(missing.join(QStringLiteral(", ")), verdict);
}

void TestUpdateCommand::aSignalLetsTheDataSetInFlightFinish_data()
{
    QTest::addColumn<int>("signalsSent");
    QTest::newRow("one signal: the draw is finished, nothing after it") << 1;
    QTest::newRow("two signals: stopped after the row in flight") << 2;
    QTest::newRow("killed: no chance to say anything") << 0;
}

// A stop during the draw rows, then the next --if-needed run: whatever the first left cut is
// written again, although the panel already answers with the new draw.
void TestUpdateCommand::aSignalLetsTheDataSetInFlightFinish()
{
    QFETCH(int, signalsSent);
    // Slow replies, so the signals land while the draw rows go out.
    PanelOnCom3 rig({"--delay", "150"});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    UpdateCommand &quib = rig.quib;
    quib.arguments = {QStringLiteral("--update"), QStringLiteral("--if-needed")};
    const QString rowsLine = QStringLiteral("invio estrazione attuale in corso ");
    int sent = 0;
    const UpdateRun run = quib.run(240000, [&](const QString &out) {
        const qsizetype at = out.indexOf(rowsLine);
        const qsizetype dots = at < 0 ? 0 : out.mid(at + rowsLine.size()).count(QLatin1Char('.'));
        // Each signal only once the one before it was taken in: a row acknowledged since.
        if (dots >= 3 + sent && sent < std::max(signalsSent, 1)) {
            ::kill(pid_t(quib.pid()), signalsSent == 0 ? SIGKILL : SIGTERM);
            ++sent;
        }
    });
    QVERIFY(run.finished);
    const QStringList draw =
        QStringList{"SLPE", "SLVE", "SJVE", "SLRDE", "SLWZE"} + sampleDrawRows("SLWY00E");
    const QStringList transcript = lastPass(rig.panel.transcriptLines(), run.out);
    const QString interruptedLines =
        outputLines({"Aggiornamento interrotto.", "Aggiornamento incompleto: ritardatari (interrotto), "
                                                  "Superenalotto (interrotto)."});
    if (signalsSent == 1) {
        QCOMPARE(run.exitCode, 128 + SIGTERM);
        QCOMPARE(transcript, draw);
        if (run.out.contains(restartLine))
            QVERIFY2(run.out.endsWith(lottoLines(historyLine) + interruptedLines), qPrintable(run.out));
        else
            QCOMPARE(run.out, sessionStart + dataSent + lottoLines(historyLine) + interruptedLines);
    } else {
        QVERIFY2(transcript.size() < draw.size() - 1, qPrintable(transcript.join(QLatin1Char('|'))));
        QCOMPARE(transcript, draw.mid(0, transcript.size()));
        if (signalsSent == 2) {
            QCOMPARE(run.exitCode, 128 + SIGTERM);
            const QStringList log = run.out.split(eol);
            QCOMPARE(log.value(log.size() - 3), QStringLiteral("Aggiornamento interrotto."));
            QCOMPARE(log.value(log.size() - 2),
                     QStringLiteral("Aggiornamento incompleto: Lotto (interrotto alla riga %1), ritardatari "
                                    "(interrotto), Superenalotto (interrotto).")
                         .arg(transcript.size() - 6)); // the last row sent is the one cut
            QVERIFY2(!run.out.contains(QLatin1String("Errore alla riga")), qPrintable(run.out));
        }
    }
    QCOMPARE(quib.storedSetting("Settings/COMport"), QStringLiteral("3"));
    QCOMPARE(run.err, QString());

    const auto status = [&quib] {
        quib.arguments = {QStringLiteral("--status")};
        quib.writeSettings = false;
        const UpdateRun shown = quib.run(30000);
        quib.arguments = {QStringLiteral("--update"), QStringLiteral("--if-needed")};
        quib.writeSettings = true;
        return shown;
    };
    const UpdateRun shown = status();
    QCOMPARE(shown.exitCode, 1);
    QVERIFY2(shown.out.contains(signalsSent == 0 ? QStringLiteral("Esito: interrotto (il processo ")
                                                 : QStringLiteral("Esito: interrotto\n")),
             qPrintable(shown.out));
    const StatusObject json = statusObject(quib);
    QVERIFY2(json.problem.isEmpty(), qPrintable(json.problem));
    QCOMPARE(json.object.value("state"), QJsonValue(signalsSent == 0 ? "cut" : "finished"));
    QCOMPARE(json.object.value("result"), QJsonValue("interrotto"));
    QCOMPARE(json.object.value("ok"), QJsonValue(false));
    const QString lotto = QStringLiteral("Estr|N°033 del 16/03|");
    if (signalsSent == 0) // only the data set whose write was cut has a record yet
        QCOMPARE(dataSetFacts(json.object),
                 QStringList{lotto + QStringLiteral("false|false|interrotta|interrotto")});
    else
        QCOMPARE(
            dataSetFacts(json.object),
            QStringList({lotto + (signalsSent == 1 ? QStringLiteral("true|false|completa|-")
                                                   : QStringLiteral("false|false|incompleta|interrotto alla "
                                                                    "riga %1")
                                                         .arg(transcript.size() - 6)),
                         QStringLiteral("Rita|-|false|false|-|interrotto"),
                         QStringLiteral("Supe|-|false|false|-|interrotto")}));

    // The panel now answers with the new draw: only the record tells what is missing.
    const qsizetype before = rig.panel.transcriptLines().size();
    const UpdateRun next = quib.run();
    QCOMPARE(next.exitCode, 0);
    const QStringList again = lastPass(rig.panel.transcriptLines().mid(before), next.out);
    const QStringList lateAndSupe =
        sampleLateRows() + QStringList({"SJR00E", "SJW N0 " + supeBody2016, "SJWME"});
    // On a loaded machine a slow identification reply may cost a fallback query; what is
    // written after the draw query is what counts.
    const qsizetype query = again.indexOf(QStringLiteral("SLRDE"));
    QVERIFY2(query >= 3, qPrintable(again.join(QLatin1Char('|'))));
    for (const QString &command : again.mid(0, query))
        QVERIFY2(QStringList({"SLPE", "SLRPRE", "SLVE", "SJVE"}).contains(command),
                 qPrintable(again.join(QLatin1Char('|'))));
    if (signalsSent == 1 && !next.out.contains(restartLine)) { // after a restart all is written
        QCOMPARE(again.mid(query), QStringList({"SLRDE"}) + lateAndSupe);
        QVERIFY(next.out.contains(QStringLiteral("Estrazione del Lotto N°033 del 16/03 già sul pannello")));
    } else {
        // The same draw again: no history store, every row.
        QCOMPARE(again.mid(query), QStringList({"SLRDE"}) + sampleDrawRows("SLWY00E") + lateAndSupe);
    }
    QVERIFY2(!next.out.contains(QLatin1String("Aggiornamento incompleto")), qPrintable(next.out));
    QCOMPARE(status().exitCode, 0);
}

void TestUpdateCommand::ifNeededWritesOnlyWhatIsNew()
{
    PanelOnCom3 rig;
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    EmulatorFixture &panel = rig.panel;
    UpdateCommand &quib = rig.quib;
    const auto status = [&quib] {
        const QStringList arguments = quib.arguments;
        quib.arguments = {QStringLiteral("--status")};
        quib.writeSettings = false;
        const UpdateRun run = quib.run();
        quib.arguments = arguments;
        quib.writeSettings = true;
        return run;
    };
    quib.arguments = {QStringLiteral("--update"), QStringLiteral("--if-needed")};

    // The panel is one draw behind: everything is written.
    UpdateRun run = quib.run();
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, sessionStart + dataSent + lottoLines(historyLine) + lateLine + supeStored + sessionEnd);
    UpdateRun shown = status();
    QCOMPARE(shown.exitCode, 0);
    QVERIFY2(
        shown.out.contains(QStringLiteral("Esito: scritto\nPannello: 0588000204\nScritti: Lotto N°033 del "
                                          "16/03, Ritardatari, Superenalotto N°33 del 16/03\n")),
        qPrintable(shown.out));
    StatusObject json = statusObject(quib);
    QVERIFY2(json.problem.isEmpty(), qPrintable(json.problem));
    QCOMPARE(json.object.value("recorded"), QJsonValue(true));
    QCOMPARE(json.object.value("state"), QJsonValue("finished"));
    QCOMPARE(json.object.value("ok"), QJsonValue(true));
    QCOMPARE(json.object.value("result"), QJsonValue("scritto"));
    QCOMPARE(json.object.value("origin"), QJsonValue("comando"));
    QCOMPARE(json.object.value("panel"), QJsonValue("0588000204"));
    QVERIFY(QDateTime::fromString(json.object.value("time").toString(), Qt::ISODate).isValid());
    QVERIFY(json.object.value("pid").toInteger() > 0);
    QCOMPARE(dataSetFacts(json.object),
             QStringList({QStringLiteral("Estr|N°033 del 16/03|true|false|completa|-"),
                          QStringLiteral("Rita|N°033 del 16/03|true|false|completa|-"),
                          QStringLiteral("Supe|N°33 del 16/03|true|false|completa|-")}));

    // The same data again: identification and the two draw queries, no row.
    const qsizetype before = panel.transcriptLines().size();
    run = quib.run();
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(panel.transcriptLines().mid(before), (QStringList{"SLPE", "SLVE", "SJVE", "SLRDE", "SJR00E"}));
    QCOMPARE(
        run.out,
        sessionStart + dataSent +
            outputLines({QStringLiteral("Concorso sul pannello Lotto: N°033 del 16/03"),
                         QStringLiteral("Dati prelevati del concorso N°033 del 16/03"),
                         QStringLiteral("Estrazione del Lotto N°033 del 16/03 già sul pannello: nulla da "
                                        "inviare."),
                         QStringLiteral("Ritardatari del concorso N°033 del 16/03 già sul pannello: nulla "
                                        "da inviare."),
                         QStringLiteral("Concorso sul pannello Superenalotto: N°033 del 16/03"),
                         QStringLiteral("Dati prelevati del concorso N°33 del 16/03"),
                         QStringLiteral("Concorso Superenalotto N°33 del 16/03 già sul pannello: nulla da "
                                        "inviare.")}) +
            sessionEnd);
    shown = status();
    QCOMPARE(shown.exitCode, 0);
    QVERIFY2(shown.out.contains(QLatin1String("Esito: nulla di nuovo\n")), qPrintable(shown.out));
    json = statusObject(quib);
    QVERIFY2(json.problem.isEmpty(), qPrintable(json.problem));
    QCOMPARE(json.object.value("result"), QJsonValue("nulla di nuovo"));
    QCOMPARE(json.object.value("ok"), QJsonValue(true));
    QCOMPARE(dataSetFacts(json.object),
             QStringList({QStringLiteral("Estr|N°033 del 16/03|true|true|completa|-"),
                          QStringLiteral("Rita|N°033 del 16/03|true|true|completa|-"),
                          QStringLiteral("Supe|N°33 del 16/03|true|true|completa|-")}));

    // The service moves on a draw: written again.
    DataFolder newer(QStringLiteral("Estr"),
                     QByteArray(sampleText("Estr")).replace("estrazione:33", "estrazione:34"));
    QVERIFY(newer.isValid());
    QFile supe(newer.path() + QStringLiteral("/Supe.txt"));
    QVERIFY(supe.open(QIODevice::WriteOnly | QIODevice::Truncate));
    supe.write(QByteArray(sampleText("Supe")).replace("Concorso:33", "Concorso:34"));
    supe.close();
    DataServiceFixture moved({"--data", newer.path()});
    QVERIFY(moved.isReady());
    quib.settings["Settings/ServiceBase"] = moved.base();
    const qsizetype second = panel.transcriptLines().size();
    run = quib.run();
    QCOMPARE(run.exitCode, 0);
    const QStringList sent = panel.transcriptLines().mid(second);
    QVERIFY2(sent.contains(QStringLiteral("SLWD 034 16 03 E")), qPrintable(sent.join('|')));
    QVERIFY(sent.contains(QStringLiteral("SLWME")));
    QCOMPARE(sent.constLast(), QStringLiteral("SJWME"));
    shown = status();
    QVERIFY2(
        shown.out.contains(QStringLiteral("Scritti: Lotto N°034 del 16/03, Ritardatari, Superenalotto N°34")),
        qPrintable(shown.out));
}

void TestUpdateCommand::aRecordThatCannotBeWrittenIsAFailure_data()
{
    QTest::addColumn<bool>("recordFile"); // which file nobody may change: the record's or the settings
    QTest::addColumn<QString>("storedPort");
    QTest::addColumn<QString>("told"); // the one line on standard error; empty: none
    QTest::newRow("the record's file: the run fails")
        << true << "3"
        << "Quib: impossibile scrivere il registro dell'aggiornamento in %1: l'esito non è stato registrato.";
    QTest::newRow("the settings, the port unchanged: nothing to write there") << false << "3" << QString();
    QTest::newRow("the settings, the panel found on another port: the run fails")
        << false << "4"
        << "Quib: impossibile scrivere le impostazioni in %1: la porta del pannello non è stata salvata.";
}

// A file nobody may change (even root: immutable): the panel is written, but what the run had to
// keep cannot be, and the run says so and fails; a file it had nothing to write to is no failure.
void TestUpdateCommand::aRecordThatCannotBeWrittenIsAFailure()
{
    QFETCH(bool, recordFile);
    QFETCH(QString, storedPort);
    QFETCH(QString, told);
    PanelOnCom3 rig;
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    UpdateCommand &quib = rig.quib;
    QCOMPARE(quib.run().exitCode, 0);
    {
        SettingsStore stored(quib.settingsFile());
        stored.setValue(SettingsKeys::COMport, storedPort);
        QVERIFY(stored.sync());
    }
    const QString file = recordFile ? quib.stateFile() : quib.settingsFile();
    const auto chattr = [&file](const char *flag) {
        return QProcess::execute(QStringLiteral("chattr"), {QLatin1String(flag), file}) == 0;
    };
    if (!chattr("+i"))
        QSKIP("chattr +i is not available here: no way to make a file unwritable for root");
    const struct Undo
    {
        std::function<bool(const char *)> run;
        ~Undo() { run("-i"); }
    } undo{chattr};
    quib.writeSettings = false;
    const UpdateRun run = quib.run();
    QVERIFY(run.finished);
    QVERIFY(run.out.endsWith(sessionEnd));
    QCOMPARE(run.err, told.isEmpty() ? QString() : told.arg(file) + QLatin1Char('\n'));
    QCOMPARE(run.exitCode, told.isEmpty() ? 0 : 1);
}

// The window holds the port when a scheduled run starts: the run finds it busy, says so and
// fails, and the panel gets nothing from it.
void TestUpdateCommand::aSecondQuibFindsThePortBusy()
{
    PanelOnCom3 rig;
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    EmulatorFixture &panel = rig.panel;
    UpdateCommand &quib = rig.quib;
    QSerialPort window(panel.slavePath());
    QVERIFY(window.open(QIODevice::ReadWrite));
    // Another port held as well: the search tries both ten times, and names each once.
    EmulatorFixture other({"--silent"});
    QVERIFY2(other.isReady(), qPrintable(other.errorText()));
    quib.ports[7] = other.slavePath();
    QSerialPort otherProgram(other.slavePath());
    QVERIFY(otherProgram.open(QIODevice::ReadWrite));

    const UpdateRun run = quib.run();
    QCOMPARE(run.exitCode, 1);
    for (const QString &device : {panel.slavePath(), other.slavePath()})
        QVERIFY2(run.out.count(QStringLiteral("Porta %1 occupata da un altro programma").arg(device)) == 1,
                 qPrintable(run.out));
    QCOMPARE(panel.transcriptLines(), QStringList());
    QCOMPARE(rig.service.logLines(), QStringList());
    quib.arguments = {QStringLiteral("--status")};
    quib.writeSettings = false;
    const UpdateRun status = quib.run();
    QCOMPARE(status.exitCode, 1);
    QVERIFY2(status.out.contains(QLatin1String("Esito: pannello non trovato")), qPrintable(status.out));
}

void TestUpdateCommand::listPortsSendsNothing()
{
    EmulatorFixture panel;
    QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
    UpdateCommand quib;
    quib.ports[3] = panel.slavePath();
    quib.ports[5] = QStringLiteral("/nonexistent/odd\nname");
    quib.arguments = {QStringLiteral("--list-ports")};
    const UpdateRun run = quib.run(30000);
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 15);
    QCOMPARE(lines[2], QStringLiteral("COM3   %1  presente, accessibile").arg(panel.slavePath()));
    QCOMPARE(lines[0], QStringLiteral("COM1   %1  assente").arg(quib.ports[1]));
    QCOMPARE(lines[4],
             QStringLiteral("COM5   /nonexistent/odd?name  assente")); // one line, whatever the path
    QCOMPARE(panel.transcriptLines(), QStringList());
    QCOMPARE(run.err, QString());
}

void TestUpdateCommand::aLatePanel_data()
{
    QTest::addColumn<int>("lateMs");
    QTest::addColumn<int>("exitCode");
    // Up to 300 ms every reply is in time; from 600 ms identification replies come after their
    // 500 ms and land on the next command, so the line shows itself out of step; up to 2 s the
    // session starts again with longer waits; beyond, it fails and says so.
    for (const int lateMs : {0, 300, 600, 800, 1000, 1500, 2000, 3000})
        QTest::addRow("replies %d ms late", lateMs)
            << lateMs << (lateMs <= IPanelLink::MaxLatenessMs ? 0 : 1);
}

// A panel whose every reply comes late: the board ends exactly right, or the run fails with a
// verdict and nothing in a wrong layout; either way the next run with a prompt panel and
// --if-needed leaves it exactly right, and writes only what the first did not.
void TestUpdateCommand::aLatePanel()
{
    QFETCH(int, lateMs);
    QFETCH(int, exitCode);
    PanelOnCom3 rig({"--delay", QString::number(lateMs)});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    const QStringList sent = rig.panel.transcriptLines();
    const QString trace = run.out + QStringLiteral("--- sent:\n") + sent.join(QLatin1Char('\n'));
    QVERIFY2(run.exitCode == exitCode, qPrintable(trace));
    QCOMPARE(run.err, QString());
    // The Superenalotto goes out in the layout of the version the panel's section answers.
    for (const QString &command : sent)
        if (command.startsWith(QLatin1String("SJW ")))
            QCOMPARE(command.mid(7), supeBody2016);
    const QString &restarted = restartLine;
    const QString tooLate = QStringLiteral("Il pannello risponde con più di 2 s di ritardo.") + eol;
    if (exitCode == 0) {
        QVERIFY2(boardDifference(rig.panel.state()).isEmpty(),
                 qPrintable(boardDifference(rig.panel.state()) + QLatin1Char('\n') + trace));
        QVERIFY2(run.out.endsWith(sessionEnd), qPrintable(trace));
        // Below the time-out the line is in step, unless a loaded machine holds the emulator
        // back past it: then it is late, and the run starts again as it should.
        if (lateMs > PanelCommands::IdentifyTimeoutMs)
            QVERIFY2(run.out.contains(restarted), qPrintable(trace));
    } else {
        QVERIFY2(run.out.contains(tooLate), qPrintable(trace));
        QVERIFY2(!run.out.contains(sessionEnd), qPrintable(trace));
    }
    const QStringList arguments = rig.quib.arguments;
    rig.quib.arguments = {QStringLiteral("--status")};
    const UpdateRun status = rig.quib.run(30000);
    QCOMPARE(status.out.contains(QLatin1String("\nEsito: scritto\n")), exitCode == 0);
    rig.quib.arguments = arguments;

    EmulatorFixture prompt({"--state", rig.panel.statePath()});
    QVERIFY2(prompt.isReady(), qPrintable(prompt.errorText()));
    rig.quib.ports[3] = prompt.slavePath();
    rig.quib.arguments = {QStringLiteral("--update"), QStringLiteral("--if-needed")};
    const UpdateRun next = rig.quib.run();
    const QStringList nextSent = prompt.transcriptLines();
    const QString nextTrace = next.out + QStringLiteral("--- sent:\n") + nextSent.join(QLatin1Char('\n'));
    QVERIFY2(next.exitCode == 0, qPrintable(nextTrace));
    QVERIFY2(boardDifference(prompt.state()).isEmpty(), qPrintable(boardDifference(prompt.state())));
    const bool wroteAgain = std::any_of(nextSent.cbegin(), nextSent.cend(), [](const QString &command) {
        return command.startsWith(QLatin1String("SLW")) || command.startsWith(QLatin1String("SJW"));
    });
    // A prompt panel gets only what the first run could not write; all of it, should the
    // loaded machine make even this one late.
    QVERIFY2(wroteAgain == (exitCode != 0 || next.out.contains(restarted)), qPrintable(nextTrace));
}

void TestUpdateCommand::commandLineWithoutAnUpdate_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errStart");
    QTest::addColumn<QString>("display"); // DISPLAY, where set
    const QString version =
        QStringLiteral("quib 2.3\nCopyright (C) 2026 Quib developers\n"
                       "License MIT: <https://opensource.org/licenses/MIT>.\n"
                       "This is free software: you are free to change and redistribute it.\n"
                       "There is NO WARRANTY, to the extent permitted by law.\n");
    QTest::newRow("Qt's own platform option with --version")
        << QStringList{"--platform", "offscreen", "--version"} << 0 << version << "" << QString();
    QTest::newRow("Qt's own style option, one dash, with --version")
        << QStringList{"-style", "fusion", "--version"} << 0 << version << "" << QString();
    QTest::newRow("an unknown option") << QStringList{"--bogus"} << 1 << ""
                                       << "quib: Unknown option 'bogus'." << QString();
    QTest::newRow("--if-needed alone") << QStringList{"--if-needed"} << 1 << ""
                                       << "quib: --if-needed goes with" << QString();
    QTest::newRow("no display for the window") << QStringList{} << 1 << ""
                                               << "quib: no display" << QString();
    QTest::newRow("a display that cannot be opened") << QStringList{} << 1 << ""
                                                     << "quib: no display" << QStringLiteral(":4711");
    QTest::newRow("a -display that cannot be opened") << QStringList{"-display", ":4711"} << 1 << ""
                                                      << "quib: no display" << QString();
    QTest::newRow("the status before any update")
        << QStringList{"--status"} << 1 << "Nessun aggiornamento registrato.\n"
        << "" << QString();
}

void TestUpdateCommand::commandLineWithoutAnUpdate()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, errStart);
    QFETCH(QString, display);
    UpdateCommand quib;
    quib.arguments = arguments;
    if (!display.isEmpty())
        quib.environment.insert(QStringLiteral("DISPLAY"), display);
    const UpdateRun run = quib.run(30000);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, out);
    // A mistake in the options is one line, then the way to the help.
    const QString tryHelp = QStringLiteral("Try 'quib --help' for more information.\n");
    const bool usage = errStart.startsWith(QLatin1String("quib: ")) && exitCode == 1 &&
                       !errStart.startsWith(QLatin1String("quib: no display"));
    if (errStart.isEmpty())
        QCOMPARE(run.err, QString());
    else
        QVERIFY2(run.err.startsWith(errStart) && run.err.count(QLatin1Char('\n')) == (usage ? 2 : 1) &&
                     run.err.endsWith(tryHelp) == usage,
                 qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestUpdateCommand)
#include "tst_update_command.moc"
