// One port of a search through the real QSerialPort on a pseudo-terminal: what an exchange
// returns and logs, its quib.link lines, a stop while it waits, a cancel, and that it never
// holds the event loop.
#include "core/log_categories.h"
#include "link_rig.h"
#include "pty_peer.h"

#include "panel_link/reply.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>

#include <optional>

using Pieces = QList<PtyPeer::Piece>;

namespace {
QStringList recorded;
QtMessageHandler before = nullptr;

void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, "quib.link") == 0)
        recorded << message;
    else
        before(type, context, message);
}

// One exchange on a line of the rig's link, waited for on the event loop.
std::optional<SearchReply> exchangeOnce(ISearchLine &line, const QString &command, int timeoutMs)
{
    std::optional<SearchReply> got;
    line.exchange(command, timeoutMs, [&got](const SearchReply &reply) { got = reply; });
    if (!QTest::qWaitFor([&got] { return got.has_value(); }, 10000))
        return std::nullopt;
    return got;
}
} // namespace

class TestSearchLine : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("quib.link=true"));
        recorded.clear();
        before = qInstallMessageHandler(record);
    }
    void cleanup()
    {
        qInstallMessageHandler(before);
        QLoggingCategory::setFilterRules(QString());
    }

    void anExchange_data()
    {
        QTest::addColumn<Pieces>("pieces");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("shown");   // in the traffic log
        QTest::addColumn<QString>("outcome"); // the quib.link line after the command

        QTest::newRow("a whole reply in pieces") << Pieces{{10, "P0588"}, {30, "000204OK"}} << "P0588000204OK"
                                                 << "P0588000204OK"
                                                 << R"(COM3 reply after \d+ ms: "P0588000204OK")";
        QTest::newRow("an ERROR ends it at once") << Pieces{{10, "ERROR"}} << "ERROR"
                                                  << "ERROR"
                                                  << R"(COM3 reply after \d+ ms: "ERROR")";
        QTest::newRow("a cut reply is returned, logged as a time-out")
            << Pieces{{10, "P0588"}} << "P0588" << timeoutText(500)
            << R"(COM3 time-out after \d+ of 150 ms, received: "P0588")";
        QTest::newRow("silence") << Pieces{} << "" << timeoutText(500)
                                 << R"(COM3 time-out after \d+ of 150 ms, received: "")";
    }

    // The named 500 ms waited as 150 ms, as a test shortens it; the log names the 500.
    void anExchange()
    {
        QFETCH(Pieces, pieces);
        QFETCH(QString, reply);
        QFETCH(QString, shown);
        QFETCH(QString, outcome);
        PtyPeer peer;
        QVERIFY(peer.ready);
        peer.answer = pieces;
        LinkRig rig(peer.path());
        rig.link.setWaits({.timeoutMs = {{500, 150}}, .settlePauseMs = 20});
        const std::unique_ptr<ISearchLine> line = rig.link.searchLine(3);

        const std::optional<SearchReply> got = exchangeOnce(*line, QStringLiteral("SLPE"), 500);

        QVERIFY(got);
        QCOMPARE(got->reply, reply);
        QVERIFY(!got->cancelled);
        QCOMPARE(got->traffic, QStringLiteral("3-> SLPE\r\n3<- ") + shown + QStringLiteral("\r\n"));
        QCOMPARE(peer.received, QByteArray("SLPE\r\n"));
        QCOMPARE(rig.trafficLog(), QString()); // the search writes the log, by port
        const QStringList expected = {
            QStringLiteral("COM3 \\(%1\\) opened").arg(QRegularExpression::escape(peer.path())),
            QStringLiteral(R"(COM3 sent "SLPE\\r\\n")"), outcome, QStringLiteral("COM3 closed")};
        QCOMPARE(recorded.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(QRegularExpression(QLatin1Char('^') + expected[i] + QLatin1Char('$'))
                         .match(recorded[i])
                         .hasMatch(),
                     qPrintable(recorded.join(QLatin1Char('\n'))));
    }

    // Bytes that came before the command (a late reply to an earlier one) never answer it.
    void onlyBytesAfterTheCommandCount()
    {
        PtyPeer peer;
        QVERIFY(peer.ready);
        LinkRig rig(peer.path());
        rig.link.setWaits({.timeoutMs = {{500, 150}}, .settlePauseMs = 30});
        const std::unique_ptr<ISearchLine> line = rig.link.searchLine(3);
        QTimer::singleShot(5, [&peer] { peer.line.send("P0588000204OK", peer.line.nowNs()); });

        const std::optional<SearchReply> got = exchangeOnce(*line, QStringLiteral("SLPE"), 500);

        QVERIFY(got);
        QCOMPARE(got->reply, QString());
    }

    void aPortThatDoesNotOpen()
    {
        QTemporaryDir dir;
        LinkRig rig(dir.filePath(QStringLiteral("absent")));
        const std::unique_ptr<ISearchLine> line = rig.link.searchLine(3);
        const std::optional<SearchReply> got = exchangeOnce(*line, QStringLiteral("SLPE"), 500);
        QVERIFY(got);
        QCOMPARE(got->reply, QStringLiteral("NO_COM"));
        QCOMPARE(got->traffic, QString());
        QCOMPARE(recorded.size(), 1);
        QVERIFY2(recorded[0].startsWith(QLatin1String("COM3 (")) &&
                     recorded[0].contains(QLatin1String("not opened")),
                 qPrintable(recorded[0]));
    }

    // A search that no longer needs the port: the wait ends at once, the port closes, the log
    // has the command and "[stopped]", and nothing is answered.
    void aStopWhileItWaits()
    {
        PtyPeer peer;
        QVERIFY(peer.ready);
        LinkRig rig(peer.path());
        rig.link.setWaits({.timeoutMs = {}, .settlePauseMs = 0});
        const std::unique_ptr<ISearchLine> line = rig.link.searchLine(3);
        bool answered = false;
        line->exchange(QStringLiteral("SJPE"), 60000, [&answered](const SearchReply &) { answered = true; });
        QTRY_COMPARE(peer.received, QByteArray("SJPE\r\n"));

        QCOMPARE(line->stop(), QStringLiteral("3-> SJPE\r\n3<- [stopped]\r\n"));
        QTest::qWait(50);
        QVERIFY(!answered);
        QVERIFY(recorded.last() == QLatin1String("COM3 closed"));
        QCOMPARE(line->stop(), QString()); // nothing running any more
    }

    // The program closes: a waiting line answers at once as cut off, and a new exchange
    // sends nothing.
    void aCancelWhileItWaits()
    {
        PtyPeer peer;
        QVERIFY(peer.ready);
        LinkRig rig(peer.path());
        rig.link.setWaits({.timeoutMs = {}, .settlePauseMs = 0});
        const std::unique_ptr<ISearchLine> line = rig.link.searchLine(3);
        std::optional<SearchReply> got;
        line->exchange(QStringLiteral("SLPE"), 60000, [&got](const SearchReply &reply) { got = reply; });
        QTRY_COMPARE(peer.received, QByteArray("SLPE\r\n"));
        QElapsedTimer clock;
        clock.start();

        rig.link.cancelAll();
        QTRY_VERIFY(got.has_value());
        QVERIFY(clock.elapsed() < 60000);
        QVERIFY(got->cancelled);
        QCOMPARE(got->traffic,
                 QStringLiteral("3-> SLPE\r\n3<- ") + timeoutText(60000) + QStringLiteral("\r\n"));

        const std::optional<SearchReply> after = exchangeOnce(*line, QStringLiteral("SLRPRE"), 500);
        QVERIFY(after && after->cancelled);
        QTest::qWait(50);
        QCOMPARE(peer.received, QByteArray("SLPE\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestSearchLine)
#include "tst_search_line.moc"
