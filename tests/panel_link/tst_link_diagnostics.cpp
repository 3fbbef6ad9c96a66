// The quib.link lines through the real QSerialPort on a pseudo-terminal, for what a whole run
// against the emulator does not show: a reply cut by its time-out, silence, a port that does
// not open; and nothing of them while the category is off.
#include "core/log_categories.h"
#include "link_rig.h"
#include "pty_peer.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>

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

// Records the quib.link lines while it lives.
struct LinkLines
{
    LinkLines()
    {
        recorded.clear();
        before = qInstallMessageHandler(record);
    }
    ~LinkLines() { qInstallMessageHandler(before); }
    QStringList lines() const { return recorded; }
};

bool matches(const QStringList &lines, const QStringList &patterns)
{
    if (lines.size() != patterns.size())
        return false;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (!QRegularExpression(QLatin1Char('^') + patterns[i] + QLatin1Char('$')).match(lines[i]).hasMatch())
            return false;
    return true;
}
} // namespace

class TestLinkDiagnostics : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLoggingCategory::setFilterRules(QStringLiteral("quib.link=true")); }
    void cleanup() { QLoggingCategory::setFilterRules(QString()); }

    void anExchangeIsTraced_data()
    {
        QTest::addColumn<Pieces>("pieces");
        QTest::addColumn<int>("timeoutMs");   // negative: that time-out, shortened in-process
        QTest::addColumn<QString>("outcome"); // the line after the command, as a pattern

        QTest::newRow("a whole reply, with the time it took")
            << Pieces{{20, "P0588000204OK"}} << 1000 << R"(COM3 reply after \d+ ms: "P0588000204OK")";
        QTest::newRow("a time-out, with what came before it")
            << Pieces{{20, "P0588"}} << 150 << R"(COM3 time-out after 150 of 150 ms, received: "P0588")";
        QTest::newRow("silence") << Pieces{} << 100 << R"(COM3 time-out after 100 of 100 ms, received: "")";
        // A test's shortened wait: the line tells the wait the link really made.
        QTest::newRow("a shortened wait")
            << Pieces{} << -500 << R"(COM3 time-out after 100 of 100 ms, received: "")";
        QTest::newRow("bytes that are no text are escaped")
            << Pieces{{20, QByteArray("\x01OK\r\n", 5)}} << 1000
            << R"(COM3 reply after \d+ ms: "\\x01OK\\r\\n")";
    }

    void anExchangeIsTraced()
    {
        QFETCH(Pieces, pieces);
        QFETCH(int, timeoutMs);
        QFETCH(QString, outcome);
        PtyPeer peer;
        QVERIFY(peer.ready);
        peer.answer = pieces;
        LinkRig rig(peer.path());
        if (timeoutMs < 0) { // the time-out as named, waited as 100 ms
            timeoutMs = -timeoutMs;
            rig.link.setWaits({.timeoutMs = {{timeoutMs, 100}}});
        }
        const LinkLines log;

        QVERIFY(rig.link.OpenPort());
        rig.link.Transact(QStringLiteral("SLPE"), timeoutMs);
        QVERIFY(rig.link.ClosePort());
        const QStringList expected = {
            QStringLiteral("COM3 \\(%1\\) opened").arg(QRegularExpression::escape(peer.path())),
            QStringLiteral(R"(COM3 sent "SLPE\\r\\n")"), outcome, QStringLiteral("COM3 closed")};
        QVERIFY2(matches(log.lines(), expected), qPrintable(log.lines().join(QLatin1Char('\n'))));
    }

    void aPortThatDoesNotOpenIsNamed()
    {
        QTemporaryDir dir;
        const QString absent = dir.filePath(QStringLiteral("no-such-device"));
        LinkRig rig(absent);
        const LinkLines log;
        QVERIFY(!rig.link.OpenPort());
        rig.link.Transact(QStringLiteral("SLPE"), 10);
        const QStringList expected = {
            QStringLiteral("COM3 \\(%1\\) not opened: .+").arg(QRegularExpression::escape(absent)),
            QStringLiteral(R"(COM3 not sent, the port is closed: "SLPE")"),
            QStringLiteral(R"(COM3 time-out after \d+ of 10 ms, received: "")")};
        QVERIFY2(matches(log.lines(), expected), qPrintable(log.lines().join(QLatin1Char('\n'))));
    }

    void offWithoutTheRules()
    {
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(!lcLink().isDebugEnabled() && !lcLink().isInfoEnabled());
        QVERIFY(!lcHttp().isDebugEnabled() && !lcSession().isDebugEnabled());
        PtyPeer peer;
        QVERIFY(peer.ready);
        peer.answer = {{10, "P0588000204OK"}};
        LinkRig rig(peer.path());
        const LinkLines log;
        QVERIFY(rig.link.OpenPort());
        QCOMPARE(rig.link.Transact(QStringLiteral("SLPE"), 1000), QStringLiteral("P0588000204OK"));
        QVERIFY(rig.link.ClosePort());
        QCOMPARE(log.lines(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestLinkDiagnostics)
#include "tst_link_diagnostics.moc"
