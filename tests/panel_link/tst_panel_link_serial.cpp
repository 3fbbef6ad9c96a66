// The panel link through the real QSerialPort on a pseudo-terminal.
#include "emulator_fixture.h"
#include "link_rig.h"
#include "protocol/panel_commands.h"
#include "pty_peer.h"

#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

using Pieces = QList<PtyPeer::Piece>;
Q_DECLARE_METATYPE(Pieces)

class TestPanelLinkSerial : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_settings.isValid()); }

    void timer1StartsStopped()
    {
        LinkRig rig(QStringLiteral("/nonexistent"));
        QCOMPARE(rig.link.timer1().objectName(), QStringLiteral("Timer1"));
        QCOMPARE(rig.link.timer1().interval(), 2000);
        QCOMPARE(rig.link.timer1().timerType(), Qt::PreciseTimer);
        QVERIFY(!rig.link.timer1().isActive());
    }

    void framing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("a plain command gets CR LF") << "SLPE" << QByteArray("SLPE\r\n");
        QTest::newRow("a command holding CR LF goes unchanged")
            << "SJW N0 1233112\r\n11 22\r\nE" << QByteArray("SJW N0 1233112\r\n11 22\r\nE");
        QTest::newRow("a command ending in CR LF gets no second one") << "SLPE\r\n" << QByteArray("SLPE\r\n");
        QTest::newRow("a lone LF is not a line end") << "A\nB" << QByteArray("A\nB\r\n");
        QTest::newRow("the empty command is CR LF alone") << "" << QByteArray("\r\n");
    }
    void framing()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, bytes);
        PtyPeer peer;
        QVERIFY(peer.ready);
        LinkRig rig(peer.path());
        QVERIFY(rig.link.OpenPort());
        QCOMPARE(rig.link.Transact(command, 100), QString());
        QTRY_COMPARE(peer.received, bytes);
        QCOMPARE(rig.trafficLog(), "3-> " + command + "\r\n3<- [timeout  .1 sec.]\r\n");
    }

    void collection_data()
    {
        QTest::addColumn<Pieces>("pieces");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("logged");
        QTest::newRow("a reply in three pieces is collected whole")
            << Pieces{{0, "P0588"}, {30, "000204"}, {60, "OK"}} << 5000 << "P0588000204OK"
            << "P0588000204OK";
        QTest::newRow("OK followed by more characters is returned whole")
            << Pieces{{0, "P05OKxyz"}} << 5000 << "P05OKxyz"
            << "P05OKxyz";
        QTest::newRow("O and K arriving apart complete the reply")
            << Pieces{{0, "P05O"}, {30, "K"}} << 5000 << "P05OK"
            << "P05OK";
        QTest::newRow("ERROR ends the collection at once") << Pieces{{0, "xERRORy"}} << 5000 << "xERRORy"
                                                           << "xERRORy";
        QTest::newRow("lower-case ok runs to the time-out") << Pieces{{0, "P05ok"}} << 500 << "P05ok"
                                                            << "[timeout  .5 sec.]";
        QTest::newRow("a partial reply is returned at the time-out but not logged")
            << Pieces{{0, "P0588"}} << 500 << "P0588"
            << "[timeout  .5 sec.]";
        QTest::newRow("no answer gives nothing after the time-out") << Pieces{} << 500 << ""
                                                                    << "[timeout  .5 sec.]";
    }
    void collection()
    {
        QFETCH(Pieces, pieces);
        QFETCH(int, timeoutMs);
        QFETCH(QString, reply);
        QFETCH(QString, logged);
        PtyPeer peer;
        QVERIFY(peer.ready);
        peer.answer = pieces;
        LinkRig rig(peer.path());
        QVERIFY(rig.link.OpenPort());

        const CpuMeter cpu;
        QCOMPARE(rig.link.Transact(QStringLiteral("SLPE"), timeoutMs), reply);
        const bool timedOut = logged.startsWith(QLatin1String("[timeout"));
        if (timedOut) {
            QVERIFY2(cpu.wallMs() >= timeoutMs - 1, "a time-out must not end early");
            QVERIFY2(cpu.share() < 0.2,
                     qPrintable(QStringLiteral("CPU share %1 while waiting").arg(cpu.share())));
        } else {
            QVERIFY2(cpu.wallMs() < timeoutMs, "a complete reply must end the wait");
        }
        QCOMPARE(rig.trafficLog(), "3-> SLPE\r\n3<- " + logged + "\r\n");
        QVERIFY(!rig.link.timer1().isActive());
    }

    // The thread is busy while the reply arrives and the time-out passes: both land in one pass.
    void replyCompletingAsTheTimerExpiresIsKeptButLoggedAsTimeout()
    {
        PtyPeer peer;
        QVERIFY(peer.ready);
        LinkRig rig(peer.path());
        QVERIFY(rig.link.OpenPort());
        QTimer::singleShot(100, Qt::PreciseTimer, &rig.link, [&peer] {
            peer.line.send("P0588000204OK", 0);
            QThread::msleep(400);
        });
        QCOMPARE(rig.link.Transact(QStringLiteral("SLPE"), 300), QStringLiteral("P0588000204OK"));
        QCOMPARE(rig.trafficLog(), QStringLiteral("3-> SLPE\r\n3<- [timeout  .3 sec.]\r\n"));
    }

    void aFloodWithoutAnEndIsCappedAtTheTimeOut()
    {
        PtyPeer peer;
        QVERIFY(peer.ready);
        peer.answer = {{0, QByteArray(PanelLink::MaxReply + 4096, '#')}, {100, "OK"}};
        LinkRig rig(peer.path());
        QVERIFY(rig.link.OpenPort());
        QCOMPARE(rig.link.Transact(QStringLiteral("SLPE"), 500).size(), PanelLink::MaxReply);
        QVERIFY(rig.trafficLog().endsWith(QLatin1String("3<- [timeout  .5 sec.]\r\n")));
    }

    // A handler that runs inside the wait (a timer, a button) cannot start a second exchange.
    void anExchangeStartedInsideTheWaitGetsNothing()
    {
        PtyPeer peer;
        QVERIFY(peer.ready);
        peer.answer = {{150, "P0588000204OK"}};
        LinkRig rig(peer.path());
        QVERIFY(rig.link.OpenPort());
        QString nested = QStringLiteral("not run");
        bool reopened = true;
        QTimer::singleShot(50, &rig.link, [&] {
            nested = rig.link.Transact(QStringLiteral("SLVE"), 500);
            reopened = rig.link.OpenPort();
        });
        QCOMPARE(rig.link.Transact(QStringLiteral("SLPE"), 3000), QStringLiteral("P0588000204OK"));
        QCOMPARE(nested, QString());
        QVERIFY(!reopened);
        QCOMPARE(peer.received, QByteArray("SLPE\r\n"));
        QCOMPARE(rig.trafficLog(), QStringLiteral("3-> SLPE\r\n3<- P0588000204OK\r\n"));
    }

    // A reply that comes after its time-out must not answer the command after it, whether the
    // port stayed open (rows) or was closed and opened again (identification): the line is
    // out of step, so the next command does not go out at all. Once the line is quiet again
    // (resync), the next command gets its own reply, or none.
    void aLateReplyNeverAnswersTheNextCommand_data()
    {
        QTest::addColumn<bool>("reopen");
        QTest::addColumn<QByteArray>("lateReply");
        QTest::addColumn<Pieces>("nextReply");
        QTest::addColumn<QString>("expected");
        QTest::newRow("identification: a late number is not the version")
            << true << QByteArray("P0588000204OK") << Pieces{} << QString();
        QTest::newRow("identification: the next reply is its own")
            << true << QByteArray("P0588000204OK") << Pieces{{50, "V2005092205OK"}} << "V2005092205OK";
        QTest::newRow("rows: a late OK does not hide the next row's ERROR")
            << false << QByteArray("OK") << Pieces{{50, "ERROR"}} << "ERROR";
        QTest::newRow("rows: a late OK does not acknowledge a row the panel ignores")
            << false << QByteArray("OK") << Pieces{} << QString();
    }
    void aLateReplyNeverAnswersTheNextCommand()
    {
        QFETCH(bool, reopen);
        QFETCH(QByteArray, lateReply);
        QFETCH(Pieces, nextReply);
        QFETCH(QString, expected);
        PtyPeer peer;
        QVERIFY(peer.ready);
        peer.answers = {{{reopen ? 700 : 300, lateReply}}, nextReply}; // after a 500 or a 200 ms time-out
        LinkRig rig(peer.path());
        const QString first = reopen ? QStringLiteral("SLPE") : QStringLiteral("SLWR01  01 01 01 01 01 E");
        const QString next = reopen ? QStringLiteral("SLVE") : QStringLiteral("SLWR02  02 02 02 02 02 E");
        const auto send = [&](const QString &command) {
            return reopen ? rig.link.TransactOnce(command, PanelCommands::IdentifyTimeoutMs)
                          : rig.link.Transact(command, 200);
        };
        if (!reopen)
            QVERIFY(rig.link.OpenPort());
        QCOMPARE(send(first), QString());
        QVERIFY(!rig.link.outOfStep()); // a time-out alone says nothing
        QTest::qWait(400);              // the late reply arrives, the port closed or open
        QCOMPARE(send(next), QString());
        QVERIFY(rig.link.outOfStep());
        QCOMPARE(peer.received, first.toLatin1() + "\r\n");

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(rig.link.resync(), 0); // the late reply had come: nothing later
        // Quiet for QuietMs after the first command: its time-out, the 400 ms and the opening
        // for the next one have passed.
        const int settle = reopen ? rig.link.waits().settlePauseMs : 0; // the next command's opening
        QVERIFY(clock.elapsed() >= PanelLink::QuietMs - (reopen ? 500 : 200) - 400 - settle - 100);
        QVERIFY(!rig.link.outOfStep());
        QVERIFY(rig.link.waitsLonger());
        clock.restart();
        QCOMPARE(send(next), expected);
        QCOMPARE(peer.received, (first + QStringLiteral("\r\n") + next + QStringLiteral("\r\n")).toLatin1());
        if (nextReply.isEmpty()) // the named wait and the allowance of a late line
            QVERIFY(clock.elapsed() >= (reopen ? 500 : 200) + IPanelLink::LateAllowanceMs);
    }

    // A reply of another command's form: the line is out of step at once.
    void aReplyOfAnotherCommandsFormPutsTheLineOutOfStep()
    {
        PtyPeer peer;
        QVERIFY(peer.ready);
        peer.answers = {{{20, "V2005092205OK"}}, {{20, "OK"}}};
        LinkRig rig(peer.path());
        QVERIFY(rig.link.OpenPort());
        QCOMPARE(rig.link.Transact(QStringLiteral("SLRDE"), 2000), QStringLiteral("V2005092205OK"));
        QVERIFY(rig.link.outOfStep());
        QCOMPARE(rig.link.Transact(QStringLiteral("SLWME"), 2000), QString());
        QCOMPARE(peer.received, QByteArray("SLRDE\r\n"));
        rig.link.resetLateness(); // a new session
        QVERIFY(!rig.link.outOfStep());
        QVERIFY(!rig.link.waitsLonger());
        QCOMPARE(rig.link.Transact(QStringLiteral("SLWME"), 2000), QStringLiteral("OK"));
    }

    void unopenablePortGivesNoComWithoutLogOrPause()
    {
        LinkRig rig(QStringLiteral("/nonexistent/quib-serial"));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(rig.link.TransactOnce(QStringLiteral("SLPE"), PanelCommands::IdentifyTimeoutMs),
                 QStringLiteral("NO_COM"));
        QVERIFY2(clock.elapsed() < PanelLink::SettlePauseMs, "no settle pause after a failed open");
        QCOMPARE(rig.trafficLog(), QString());
        QVERIFY(!rig.link.accessProblem());
    }

    void portHeldByAnotherProgramIsRecorded()
    {
        PtyPeer peer;
        QVERIFY(peer.ready);
        LinkRig owner(peer.path(), 3);
        QVERIFY(owner.link.OpenPort());
        LinkRig second(peer.path(), 4);
        QVERIFY(!second.link.OpenPort());
        const std::optional<PortAccessProblem> problem = second.link.accessProblem();
        QVERIFY(problem);
        QCOMPARE(problem->device, peer.path());
        QVERIFY(problem->heldByOther);
        QVERIFY(problem->group.isEmpty()); // access is not the trouble: no group to join
        second.link.clearAccessProblem();
        QVERIFY(!second.link.accessProblem());
    }

    // Joining a group cannot help the owner of a node that grants nothing.
    void deniedOwnPortNamesNoGroup()
    {
        if (::geteuid() == 0)
            QSKIP("root may open any device");
        PtyPeer peer;
        QVERIFY(peer.ready);
        QCOMPARE(::chmod(peer.path().toLocal8Bit().constData(), 0), 0);
        LinkRig rig(peer.path());
        QVERIFY(!rig.link.OpenPort());
        QVERIFY(rig.link.accessProblem());
        QVERIFY(!rig.link.accessProblem()->heldByOther);
        QVERIFY(rig.link.accessProblem()->group.isEmpty());
    }

    void deviceLostMidReplyEndsTheExchangeOnce()
    {
        PtyPeer peer;
        QVERIFY(peer.ready);
        peer.answer = {{0, "P05"}};
        peer.hangUpAtMs = 50;
        const QString device = peer.path();
        LinkRig rig(device);
        QVERIFY(rig.link.OpenPort());

        const CpuMeter cpu;
        QCOMPARE(rig.link.Transact(QStringLiteral("SLPE"), 10000), QStringLiteral("P05"));
        QVERIFY2(cpu.wallMs() < 10000, "the lost device must end the wait");
        QVERIFY(!rig.link.isPortOpen());
        QCOMPARE(rig.trafficLog(), QStringLiteral("3-> SLPE\r\n3<- [timeout  10 sec.]\r\n"));
        QTest::qWait(500); // a storm of errors would show here, in messages and in CPU
        QCOMPARE(rig.bar.statTexts, QStringList{"Serial device lost: " + device});
        QVERIFY2(cpu.share() < 0.2, qPrintable(QStringLiteral("CPU share %1").arg(cpu.share())));
        QCOMPARE(rig.link.Transact(QStringLiteral("SLPE"), 50), QString());
    }

    void cancelAllEndsTheWaitAndLaterWaits()
    {
        PtyPeer peer;
        QVERIFY(peer.ready);
        LinkRig rig(peer.path());
        QVERIFY(rig.link.OpenPort());
        QTimer::singleShot(50, &rig.link, [&rig] { rig.link.cancelAll(); });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(rig.link.Transact(QStringLiteral("SLPE"), 10000), QString());
        QCOMPARE(rig.link.Transact(QStringLiteral("SLVE"), 10000), QString());
        QVERIFY2(clock.elapsed() < 10000, "cancelled waits end at once");
        // Once the program ends, nothing more goes out on the line.
        QCOMPARE(rig.trafficLog(), QStringLiteral("3-> SLPE\r\n3<- [timeout  10 sec.]\r\n"));
        QTest::qWait(50);
        QCOMPARE(peer.received, QByteArray("SLPE\r\n"));
        rig.link.resetCancel();
        clock.restart();
        rig.link.Transact(QStringLiteral("SJVE"), 200);
        QVERIFY(clock.elapsed() >= 199);
    }

    // Closing the program quits the event loops; the wait must end with them, not spin.
    void quittingTheProgramEndsTheWait()
    {
        PtyPeer peer;
        QVERIFY(peer.ready);
        LinkRig rig(peer.path());
        QVERIFY(rig.link.OpenPort());
        QTimer::singleShot(50, QCoreApplication::instance(),
                           [] { QCoreApplication::exit(0); }); // where quit() ends
        const CpuMeter cpu;
        QCOMPARE(rig.link.Transact(QStringLiteral("SLPE"), 3000), QString());
        const qint64 wallMs = cpu.wallMs();
        const double share = cpu.share();
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec(); // lets later event loops of this test run again
        QVERIFY2(wallMs < 3000, "the wait must end with the program");
        QVERIFY2(share < 0.2, qPrintable(QStringLiteral("CPU share %1").arg(share)));
        QCOMPARE(rig.trafficLog(), QStringLiteral("3-> SLPE\r\n3<- [timeout  3 sec.]\r\n"));
    }

    void identificationThroughTheEmulator()
    {
        EmulatorFixture panel;
        QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
        LinkRig rig(panel.slavePath());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(rig.link.TransactOnce(QStringLiteral("SLPE"), PanelCommands::IdentifyTimeoutMs),
                 QStringLiteral("P0588000204OK"));
        QVERIFY2(clock.elapsed() >= PanelLink::SettlePauseMs, "the line settles after opening");
        QVERIFY(!rig.link.isPortOpen());
        QCOMPARE(rig.link.TransactOnce(QStringLiteral("SJPE"), PanelCommands::IdentifyTimeoutMs), QString());
        QCOMPARE(rig.trafficLog(), QStringLiteral("3-> SLPE\r\n3<- P0588000204OK\r\n"
                                                  "3-> SJPE\r\n3<- [timeout  .5 sec.]\r\n"));
        QCOMPARE(panel.transcriptLines(), (QStringList{"SLPE", "SJPE"}));
    }

private:
    TestSettings m_settings;
};

QTEST_GUILESS_MAIN(TestPanelLinkSerial)
#include "tst_panel_link_serial.moc"
