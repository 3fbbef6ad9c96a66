// The diagnostics of `quib --update` on standard error: the logging categories quib.link,
// quib.http and quib.session, on only through QT_LOGGING_RULES, tracing a whole run against
// the panel emulator and the data service.

#include "core/data_sets.h"
#include "data_service_fixture.h"
#include "emulator_fixture.h"
#include "panel_on_com3.h"
#include "test_proxy.h"
#include "update_run.h"

#include <QRegularExpression>
#include <QTest>

namespace {
const QString panelNumber = QStringLiteral("0588000204"); // the requests' "pwd"
const QString proxySecret = QStringLiteral("s3cret-w0rd");
const QStringList words = dataRequestWords(QStringLiteral("05"));

// Standard error of a traced run, line by line, by category.
struct Trace
{
    explicit Trace(const QString &err)
    {
        for (const QString &line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("quib.link: ")))
                link << line.mid(11);
            else if (line.startsWith(QLatin1String("quib.http: ")))
                http << line.mid(11);
            else if (line.startsWith(QLatin1String("quib.session: ")))
                session << line.mid(14);
            else
                other << line;
        }
    }
    QStringList link, http, session, other;
};

// The bytes of a string as QDebug quotes it ("SLPE\r\n"); empty when it is not quoted.
QByteArray unquoted(const QString &quoted)
{
    QByteArray bytes;
    if (quoted.size() < 2 || !quoted.startsWith(QLatin1Char('"')) || !quoted.endsWith(QLatin1Char('"')))
        return bytes;
    const QByteArray text = quoted.mid(1, quoted.size() - 2).toLatin1();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '"' && i + 1 < text.size() && text.at(i + 1) == '"') {
            ++i; // where QDebug splits a hex escape from a hex digit that follows it
            continue;
        }
        if (c != '\\' || i + 1 >= text.size()) {
            bytes += c;
            continue;
        }
        const char e = text.at(++i);
        if (e == 'x' && i + 2 < text.size()) {
            bytes += char(text.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            static const QByteArray from("rntbf"), to("\r\n\t\b\f");
            const qsizetype at = from.indexOf(e);
            bytes += at >= 0 ? to.at(at) : e;
        }
    }
    return bytes;
}

// What the panel shows in its transcript for the bytes a command went out as.
QString asTranscribed(QByteArray sent)
{
    if (sent.endsWith("\r\n"))
        sent.chop(2);
    return EmulatorFixture::escaped(sent);
}
} // namespace

class TestUpdateDiagnostics : public QObject
{
    Q_OBJECT

private slots:
    void aWholeUpdateIsTraced_data();
    void aWholeUpdateIsTraced();
    void failedRequestsAreTraced_data();
    void failedRequestsAreTraced();
    void withoutTheRulesNothingChanges();
};

void TestUpdateDiagnostics::aWholeUpdateIsTraced_data()
{
    QTest::addColumn<bool>("viaProxy");
    QTest::newRow("straight to the service") << false;
    QTest::newRow("through an HTTP proxy with credentials, which are never shown") << true;
}

void TestUpdateDiagnostics::aWholeUpdateIsTraced()
{
    QFETCH(bool, viaProxy);
    PanelOnCom3 rig;
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    TestProxy proxy;
    QString host = QStringLiteral("127.0.0.1:%1").arg(rig.service.port());
    if (viaProxy) {
        proxy.httpUpstream = rig.service.port();
        proxy.requiredAuthorization = "Basic " + QByteArray("shop:" + proxySecret.toLatin1()).toBase64();
        rig.quib.environment[QStringLiteral("http_proxy")] =
            QStringLiteral("http://shop:%1@%2").arg(proxySecret, proxy.address());
        host = QStringLiteral("quib-data.test"); // a name only the proxy reaches
        rig.quib.settings[QStringLiteral("Settings/ServiceBase")] =
            QStringLiteral("http://%1/lotto").arg(host);
    }
    rig.quib.environment[QStringLiteral("QT_LOGGING_RULES")] = QStringLiteral("quib.*=true");

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    const Trace trace(run.err);
    QVERIFY2(trace.other.isEmpty(), qPrintable(trace.other.join(QLatin1Char('\n'))));

    // The link: every command the panel received, each followed by its reply, on a port
    // opened before and closed after.
    const QString opened = QStringLiteral("COM3 (%1) opened").arg(rig.panel.slavePath());
    const QString closed = QStringLiteral("COM3 closed");
    static const QRegularExpression sent(QStringLiteral("^COM3 sent (\".*\")$"));
    static const QRegularExpression reply(QStringLiteral("^COM3 reply after \\d+ ms: (\".*\")$"));
    QStringList commands;
    QList<QByteArray> replies;
    bool open = false;
    for (qsizetype i = 0; i < trace.link.size(); ++i) {
        const QString &line = trace.link[i];
        if (line == opened || line == closed) {
            QVERIFY2(open == (line == closed), qPrintable(line));
            open = !open;
            continue;
        }
        const QRegularExpressionMatch command = sent.match(line);
        QVERIFY2(open && command.hasMatch(), qPrintable(line));
        QVERIFY(i + 1 < trace.link.size());
        const QRegularExpressionMatch answer = reply.match(trace.link[++i]);
        QVERIFY2(answer.hasMatch(), qPrintable(trace.link[i]));
        commands << asTranscribed(unquoted(command.captured(1)));
        replies << unquoted(answer.captured(1));
    }
    QVERIFY(!open);
    QCOMPARE(commands, rig.panel.transcriptLines());
    QCOMPARE(commands.first(), QStringLiteral("SLPE"));
    QVERIFY2(replies.first().contains(panelNumber.toLatin1()) && replies.first().contains("OK"),
             replies.first().constData());
    for (const QByteArray &answer : replies)
        QVERIFY2(answer.contains("OK"), answer.constData());

    // Each request with its status, the panel number masked, and what it brought.
    QStringList expected;
    for (const QString &word : words) {
        const QString url =
            QStringLiteral("http://%1/lotto/get1.php?what=%2&ver=2.3&pwd=***").arg(host, word);
        expected << QStringLiteral("GET ") + url;
        if (viaProxy)
            expected << QStringLiteral("through HTTP proxy ") + proxy.address();
        expected << QStringLiteral("status 200 \"OK\"") << QStringLiteral("GET %1 done: \\d+ bytes").arg(url);
    }
    QCOMPARE(trace.http.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QRegularExpression line(QLatin1Char('^') +
                                      QRegularExpression::escape(expected[i])
                                          .replace(QLatin1String("\\\\d\\+"), QLatin1String("\\d+")) +
                                      QLatin1Char('$'));
        QVERIFY2(line.match(trace.http[i]).hasMatch(), qPrintable(trace.http[i] + " / " + expected[i]));
    }
    QCOMPARE(rig.service.logLines().size(), words.size());

    // The session's steps, in order.
    const QStringList steps = {
        QStringLiteral("session started by comando \\(rewrite\\)"),
        QStringLiteral("looking for the panel, attempt 1"),
        QStringLiteral("panel found, kind 05 - requests ") + words.join(QLatin1Char(' ')),
        QStringLiteral("requests done after \\d+ ms; missing: none"),
        QStringLiteral("Estr started: N°033 del 16/03 \\(rewrite\\)"),
        QStringLiteral("Estr written"),
        QStringLiteral("Rita started: N°033 del 16/03 \\(rewrite\\)"),
        QStringLiteral("Rita written"),
        QStringLiteral("Supe started: N°33 del 16/03 \\(rewrite\\)"),
        QStringLiteral("Supe written"),
        QStringLiteral("session ended: ok; written: Lotto N°033 del 16/03, Ritardatari, "
                       "Superenalotto N°33 del 16/03; already shown: none; record written")};
    QCOMPARE(trace.session.size(), steps.size());
    for (qsizetype i = 0; i < steps.size(); ++i)
        QVERIFY2(QRegularExpression(QLatin1Char('^') + steps[i] + QLatin1Char('$'))
                     .match(trace.session[i])
                     .hasMatch(),
                 qPrintable(trace.session[i]));

    // The panel number only where the panel says it; the proxy's credentials nowhere.
    for (const QString &line : trace.http + trace.session)
        QVERIFY2(!line.contains(panelNumber), qPrintable(line));
    QVERIFY(!run.err.contains(proxySecret));
    if (viaProxy)
        QVERIFY(!run.err.contains(QString::fromLatin1(proxy.requiredAuthorization.mid(6))));
    QCOMPARE(proxy.requestLines().size(), viaProxy ? words.size() : 0);
}

void TestUpdateDiagnostics::failedRequestsAreTraced_data()
{
    QTest::addColumn<QStringList>("serviceArgs");
    QTest::addColumn<bool>("serviceDown");
    QTest::addColumn<QString>("httpLine");  // one of the quib.http lines, "%1" the service
    QTest::addColumn<QString>("errorLine"); // the line standard error has without the rules

    QTest::newRow("an error status")
        << QStringList{"--status", "500", "--fault-word", "Estr"} << false
        << "GET http://%1/lotto/get1.php?what=Estr&ver=2.3&pwd=*** failed: status 500 Internal Server Error"
        << "Quib: errore (500 : Internal Server Error)";
    QTest::newRow("a refused connection")
        << QStringList() << true
        << "GET http://%1/lotto/get1.php?what=Estr&ver=2.3&pwd=*** failed: error 1 Connection refused"
        << "Quib: errore (1 : Connection refused)";
}

void TestUpdateDiagnostics::failedRequestsAreTraced()
{
    QFETCH(QStringList, serviceArgs);
    QFETCH(bool, serviceDown);
    QFETCH(QString, httpLine);
    QFETCH(QString, errorLine);

    PanelOnCom3 rig({}, serviceArgs);
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    QString host = QStringLiteral("127.0.0.1:%1").arg(rig.service.port());
    if (serviceDown) {
        rig.service.stop();
        host = QStringLiteral("127.0.0.1:1"); // nobody listens there
        rig.quib.settings[QStringLiteral("Settings/ServiceBase")] =
            QStringLiteral("http://%1/lotto").arg(host);
    }
    rig.quib.environment[QStringLiteral("QT_LOGGING_RULES")] = QStringLiteral("quib.http=true");

    const UpdateRun run = rig.quib.run();
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    const Trace trace(run.err);
    QVERIFY2(trace.http.contains(httpLine.arg(host)), qPrintable(trace.http.join(QLatin1Char('\n'))));
    if (!serviceDown)
        QVERIFY(trace.http.contains(QStringLiteral("status 500 \"Internal Server Error\"")));
    // Only the category asked for, and the program's own line as it was.
    QVERIFY(trace.link.isEmpty() && trace.session.isEmpty());
    QCOMPARE(trace.other, QStringList{errorLine});
}

// Without QT_LOGGING_RULES, or with the categories off, standard error and output are as
// they were; with them on, standard output and what the panel gets stay the same.
void TestUpdateDiagnostics::withoutTheRulesNothingChanges()
{
    struct Outcome
    {
        UpdateRun run;
        QStringList transcript;
    };
    const auto runWith = [](const QString &rules) {
        PanelOnCom3 rig;
        if (!rig.isReady())
            return Outcome();
        rig.quib.environment[QStringLiteral("QT_LOGGING_RULES")] = rules; // empty: unset
        Outcome outcome{rig.quib.run(), rig.panel.transcriptLines()};
        return outcome;
    };
    const Outcome plain = runWith(QString());
    const Outcome off = runWith(QStringLiteral("quib.*=false"));
    const Outcome traced = runWith(QStringLiteral("quib.*=true"));
    QVERIFY(plain.run.finished && off.run.finished && traced.run.finished);
    QCOMPARE(plain.run.exitCode, 0);
    QCOMPARE(plain.run.err, QString());
    QCOMPARE(off.run.err, QString());
    QVERIFY(traced.run.err.contains(QLatin1String("quib.link: COM3 sent \"SLPE\\r\\n\"\n")));
    QVERIFY(!plain.run.out.isEmpty());
    for (const Outcome *other : {&off, &traced}) {
        QCOMPARE(other->run.exitCode, plain.run.exitCode);
        QCOMPARE(other->run.out, plain.run.out);
        QCOMPARE(other->transcript, plain.transcript);
    }
}

QTEST_GUILESS_MAIN(TestUpdateDiagnostics)
#include "tst_update_diagnostics.moc"
