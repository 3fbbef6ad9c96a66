// The panel emulator as the other tests and the demo rely on it, through the real link.
#include "emulator_fixture.h"
#include "link_rig.h"
#include "protocol/panel_commands.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace {

// A Superenalotto data body of the newest layout (17 lines), as the updater builds it.
QString supeBody(const QString &header)
{
    const QStringList lines = {
        header,       "11 22 33 44 55 66 77", "88",         "6655544433", "0005144433", "0005544433",
        "0000044433", "0000003322",           "0000000000", "6855544433", "0105144433", "0138610825",
        "0004443300", "0000332200",           "0000010000", "0000001000", "0000000500"};
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nE");
}

// One open link to a running emulator.
struct Session
{
    explicit Session(const EmulatorFixture &panel) : rig(panel.slavePath()) { opened = rig.link.OpenPort(); }
    QString send(const QString &command, int timeoutMs = 3000)
    {
        return rig.link.Transact(command, timeoutMs);
    }
    LinkRig rig;
    bool opened = false;
};

} // namespace

class TestPanelEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_settings.isValid()); }

    void answers_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("reply");
        const QStringList none;
        QTest::newRow("an L panel answers SLPE with its number") << none << "SLPE"
                                                                 << "P0588000204OK";
        QTest::newRow("an L panel does not answer SJPE") << none << "SJPE"
                                                         << "";
        QTest::newRow("a J panel answers SJPE")
            << QStringList{"--letter", "J", "--number", "0123456789"} << "SJPE"
            << "P0123456789OK";
        QTest::newRow("a panel without letter answers SPE") << QStringList{"--letter", "none"} << "SPE"
                                                            << "P0588000204OK";
        QTest::newRow("a query left out of --answer gets no reply")
            << QStringList{"--answer", "SLRPRE"} << "SLPE"
            << "";
        QTest::newRow("the fallback query named in --answer is answered")
            << QStringList{"--answer", "SLRPRE"} << "SLRPRE"
            << "P0588000204OK";
        QTest::newRow("SLVE gives the Lotto version") << none << "SLVE"
                                                      << "V2005092205OK";
        QTest::newRow("SJVE gives the Superenalotto version")
            << QStringList{"--supe-version", "200608023"} << "SJVE"
            << "V200608023OK";
        QTest::newRow("an empty version is no answer") << QStringList{"--supe-version", ""} << "SJVE"
                                                       << "";
        QTest::newRow("SLRDE gives the draw shown") << QStringList{"--lotto-draw", "123/31/12"} << "SLRDE"
                                                    << "P1233112OK";
        QTest::newRow("a panel never written answers SLRDE with zeros")
            << QStringList{"--never-written"} << "SLRDE"
            << "P0000000OK";
        QTest::newRow("a panel never written answers SJR00E with zeros")
            << QStringList{"--never-written"} << "SJR00E"
            << "0000000OK";
        QTest::newRow("--short-draw-reply answers SLRDE with POK")
            << QStringList{"--short-draw-reply"} << "SLRDE"
            << "POK";
        QTest::newRow("--short-draw-reply answers SJR01E with OK")
            << QStringList{"--short-draw-reply"} << "SJR01E"
            << "OK";
        QTest::newRow("--error-on takes a list") << QStringList{"--error-on", "3,1"} << "SLPE"
                                                 << "ERROR";
        QTest::newRow("SJR01E gives the Superenalotto draw, zero-filled")
            << QStringList{"--supe-draw", "7/3/1"} << "SJR01E"
            << "0070301OK";
        QTest::newRow("a well-formed draw row is acknowledged") << none << "SLWR01  01 02 03 04 05 E"
                                                                << "OK";
        QTest::newRow("a draw row with one blank after the code is refused")
            << none << "SLWR01 01 02 03 04 05 E"
            << "ERROR";
        QTest::newRow("wheel 12 is refused") << none << "SLWR12  01 02 03 04 05 E"
                                             << "ERROR";
        QTest::newRow("a late-numbers row is acknowledged") << none << "SLWT03  03 103 03 103 03 103 E"
                                                            << "OK";
        QTest::newRow("a late-numbers row with a short delay is refused")
            << none << "SLWT03  03 10 03 103 03 103 E"
            << "ERROR";
        QTest::newRow("the date row is acknowledged") << none << "SLWD 000 31 12 E"
                                                      << "OK";
        QTest::newRow("a row under another letter is refused") << none << "SJWD 123 31 12 E"
                                                               << "ERROR";
        QTest::newRow("a letterless panel takes letterless rows")
            << QStringList{"--letter", "none"} << "SWR05  01 02 03 04 05 E"
            << "OK";
        QTest::newRow("the Superenalotto closing row goes under J on an L panel") << none << "SJWME"
                                                                                  << "OK";
        QTest::newRow("the WY00E end row is acknowledged") << none << "SLWY00E"
                                                           << "OK";
        QTest::newRow("the history store is acknowledged") << none << "SLWNE"
                                                           << "OK";
        QTest::newRow("an empty command is refused") << none << ""
                                                     << "ERROR";
        QTest::newRow("an unknown command is refused") << none << "SLXE"
                                                       << "ERROR";
        QTest::newRow("--error-on answers ERROR to that command") << QStringList{"--error-on", "1"} << "SLPE"
                                                                  << "ERROR";
        QTest::newRow("--silent never answers") << QStringList{"--silent"} << "SLPE"
                                                << "";
    }
    void answers()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, command);
        QFETCH(QString, reply);
        EmulatorFixture panel(args);
        QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
        Session line(panel);
        QVERIFY(line.opened);
        QCOMPARE(line.send(command, reply.isEmpty() ? 300 : 3000), reply);
        QTRY_COMPARE(panel.transcriptLines(), QStringList{command});
    }

    void slowRepliesStillArriveWhole_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("atLeastMs");
        QTest::newRow("a delayed reply") << QStringList{"--delay", "150"} << 150;
        QTest::newRow("a reply in three pieces 40 ms apart") << QStringList{"--split", "3:40"} << 80;
        QTest::newRow("a reply paced at 9600 baud") << QStringList{"--pace"} << 9; // 10 bytes, ~1.04 ms each
    }
    void slowRepliesStillArriveWhole()
    {
        QFETCH(QStringList, args);
        QFETCH(int, atLeastMs);
        EmulatorFixture panel(args);
        QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
        Session line(panel);
        QVERIFY(line.opened);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(line.send(QStringLiteral("SLRDE")), QStringLiteral("P0321403OK"));
        QVERIFY(clock.elapsed() >= atLeastMs);
    }

    void noiseComesBeforeTheReply()
    {
        EmulatorFixture panel({"--noise"});
        QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
        Session line(panel);
        QVERIFY(line.opened);
        const QString reply = line.send(QStringLiteral("SLRDE"));
        QVERIFY2(reply.endsWith(QLatin1String("P0321403OK")) && reply.size() > 10, qPrintable(reply));
        for (const QChar c : reply.chopped(10))
            QVERIFY2(!c.isLetterOrNumber(), "junk must never spell a reply");
    }

    void superenalottoDataCommandIsFramedAndStored()
    {
        EmulatorFixture panel;
        QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
        Session line(panel);
        QVERIFY(line.opened);
        const QString store = QStringLiteral("SJW N0 ") + supeBody(QStringLiteral("1233112"));
        QCOMPARE(line.send(store), QStringLiteral("OK"));
        QCOMPARE(line.send(QStringLiteral("SJWME")), QStringLiteral("OK"));
        QCOMPARE(line.send(QStringLiteral("SJR00E")), QStringLiteral("1233112OK"));
        const QString rewrite = QStringLiteral("SJW 00 ") + supeBody(QStringLiteral("1233112"));
        QCOMPARE(line.send(rewrite), QStringLiteral("OK"));
        QCOMPARE(line.send(QStringLiteral("SLW N0 ") + supeBody(QStringLiteral("1233112"))),
                 QStringLiteral("ERROR"));
        QCOMPARE(line.send(QStringLiteral("SJW N0 1233112\r\n11 22\r\nE")), QStringLiteral("ERROR"));

        QCOMPARE(panel.transcriptLines().first(), EmulatorFixture::escaped(store));
        QCOMPARE(panel.transcriptLines().size(), 6);
        const QJsonObject state = panel.state();
        QCOMPARE(state["supe"]["body"].toString(), supeBody(QStringLiteral("1233112")));
        QCOMPARE(state["supe"]["prizes"].toArray().size(), 6);
        const QJsonArray history = state["history"]["supe"].toArray();
        QCOMPARE(history.size(), 1); // the rewrite stores nothing
        QCOMPARE(history.at(0)["draw"]["draw"].toString(), QStringLiteral("032"));
    }

    void lottoWriteReplacesTheDrawAfterTheHistoryStore()
    {
        EmulatorFixture panel({"--lotto-draw", "122/29/12"}, true);
        QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
        Session line(panel);
        QVERIFY(line.opened);
        for (const char *command : {"SLWZE", "SLWD 123 31 12 E", "SLWR10  90 01 45 07 12 E", "SLWY00E"})
            QCOMPARE(line.send(QString::fromLatin1(command)), QStringLiteral("OK"));
        QCOMPARE(line.send(QStringLiteral("SLRDE")), QStringLiteral("P1233112OK"));
        const QJsonObject state = panel.state();
        QCOMPARE(state["lotto"]["wheels"][9].toArray(), (QJsonArray{"90", "01", "45", "07", "12"}));
        QCOMPARE(state["history"]["lotto"][0]["draw"]["draw"].toString(), QStringLiteral("122"));
        QByteArray board;
        QTRY_VERIFY((board += panel.process().readAllStandardOutput()).contains("N°123 del 31/12"));
        QVERIFY(board.contains("VENEZIA    90 01 45 07 12"));
    }

    void transcriptEscapesOddBytes()
    {
        EmulatorFixture panel;
        QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
        Session line(panel);
        QVERIFY(line.opened);
        QCOMPARE(line.send(QString::fromLatin1("A\\B\x01\xff\tC")), QStringLiteral("ERROR"));
        QCOMPARE(line.send(QStringLiteral("X\nY")), QStringLiteral("ERROR"));
        QCOMPARE(panel.transcriptLines(), (QStringList{"A\\\\B\\x01\\xFF\\x09C", "X\\nY"}));
    }

    void hangUpLosesTheDevice()
    {
        EmulatorFixture panel({"--hangup-after", "2"});
        QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
        Session line(panel);
        QVERIFY(line.opened);
        QCOMPARE(line.send(QStringLiteral("SLPE")), QStringLiteral("P0588000204OK"));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(line.send(QStringLiteral("SLVE"), 10000), QString());
        QVERIFY2(clock.elapsed() < 10000, "the hang-up must end the wait");
        QVERIFY(!line.rig.link.isPortOpen());
        QCOMPARE(line.rig.bar.statTexts, QStringList{"Serial device lost: " + panel.slavePath()});
        QCOMPARE(panel.transcriptLines(), (QStringList{"SLPE", "SLVE"}));
    }

    // The first SLVE's reply goes only on SIGUSR1, while the link waits; the second is at once.
    void aHeldReplyWaitsForTheSignal()
    {
        EmulatorFixture panel({"--hold-reply", "SLVE"});
        QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
        Session line(panel);
        QVERIFY(line.opened);
        bool released = false;
        QTimer::singleShot(300, [&] { released = ::kill(pid_t(panel.process().processId()), SIGUSR1) == 0; });
        QCOMPARE(line.send(QStringLiteral("SLVE"), 10000), QStringLiteral("V2005092205OK"));
        QVERIFY(released);
        QCOMPARE(line.send(QStringLiteral("SLVE"), 1000), QStringLiteral("V2005092205OK"));
        QCOMPARE(panel.transcriptLines(), (QStringList{"SLVE", "SLVE"}));
    }

    void stateFileStartsALaterPanel()
    {
        EmulatorFixture first;
        QVERIFY2(first.isReady(), qPrintable(first.errorText()));
        {
            Session line(first);
            QVERIFY(line.opened);
            QCOMPARE(line.send(QStringLiteral("SLWD 150 14 03 E")), QStringLiteral("OK"));
        }
        EmulatorFixture second({"--state", first.statePath()});
        QVERIFY2(second.isReady(), qPrintable(second.errorText()));
        Session line(second);
        QVERIFY(line.opened);
        QCOMPARE(line.send(QStringLiteral("SLRDE")), QStringLiteral("P1501403OK"));
        line.rig.link.ClosePort();

        EmulatorFixture third({"--state", first.statePath(), "--lotto-draw", "5/1/1"});
        QVERIFY2(third.isReady(), qPrintable(third.errorText()));
        Session overridden(third);
        QVERIFY(overridden.opened);
        QCOMPARE(overridden.send(QStringLiteral("SLRDE")), QStringLiteral("P0050101OK"));
    }

    void linkPointsToThePtyUntilTheEmulatorStops()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath(QStringLiteral("panel"));
        {
            EmulatorFixture panel({"--link", link});
            QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
            QCOMPARE(QFileInfo(link).symLinkTarget(), panel.slavePath());
            LinkRig rig(link);
            QCOMPARE(rig.link.TransactOnce(QStringLiteral("SLPE"), PanelCommands::IdentifyTimeoutMs),
                     QStringLiteral("P0588000204OK"));
        }
        QVERIFY(!QFileInfo(link).isSymLink());
    }

private:
    TestSettings m_settings;
};

QTEST_GUILESS_MAIN(TestPanelEmulator)
#include "tst_panel_emulator.moc"
