// The line-event table, fed code by code.
#include "link_rig.h"
#include "panel_link/port_events.h"
#include "pty_peer.h"
#include "recording_dialogs.h"

#include <QTest>

// Notes what had happened when the box came up, to check the order of the steps.
class OrderDialogs : public RecordingDialogs
{
public:
    explicit OrderDialogs(LinkRig &rig) : m_rig(rig) {}
    bool askOkCancel(const QString &prompt, const QString &title) override
    {
        statAtDialog = m_rig.bar.panelText(QStringLiteral("stat"));
        beepsAtDialog = beeps;
        timer2AtDialog = m_rig.status.timer2().isActive();
        return RecordingDialogs::askOkCancel(prompt, title);
    }
    QString statAtDialog;
    int beepsAtDialog = -1;
    bool timer2AtDialog = true;

private:
    LinkRig &m_rig;
};

class TestPanelLinkEvents : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_settings.isValid()); }

    void eventTable_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("error");
        QTest::newRow("a CTS change is a line event") << 3 << "Change in CTS Detected" << false;
        QTest::newRow("a DSR change is a line event") << 4 << "Change in DSR Detected" << false;
        QTest::newRow("a CD change is a line event") << 5 << "Change in CD Detected" << false;
        QTest::newRow("the ring indicator is a line event") << 6 << "The Phone is Ringing" << false;
        QTest::newRow("end of file is a line event") << 7 << "End of File Detected" << false;
        QTest::newRow("a break is an error") << 1001 << "Break Received" << true;
        QTest::newRow("a CTS time-out is an error") << 1002 << "CTS Timeout" << true;
        QTest::newRow("a DSR time-out is an error") << 1003 << "DSR Timeout" << true;
        QTest::newRow("a framing error") << 1004 << "Framing Error" << true;
        QTest::newRow("1005 is not in the table") << 1005 << "Unknown error or event" << true;
        QTest::newRow("an overrun") << 1006 << "Overrun Error" << true;
        QTest::newRow("a carrier-detect time-out") << 1007 << "Carrier Detect Timeout" << true;
        QTest::newRow("a receive buffer overflow") << 1008 << "Receive Buffer Overflow" << true;
        QTest::newRow("a parity error") << 1009 << "Parity Error" << true;
        QTest::newRow("a full transmit buffer") << 1010 << "Transmit Buffer Full" << true;
        QTest::newRow("a DCB failure") << 1011 << "Error retrieving DCB" << true;
        QTest::newRow("code 0 is unknown") << 0 << "Unknown error or event" << true;
        QTest::newRow("a negative code is unknown") << -1 << "Unknown error or event" << true;
        QTest::newRow("code 8 is unknown") << 8 << "Unknown error or event" << true;
        QTest::newRow("the transmit threshold shows nothing") << 1 << "" << false;
        QTest::newRow("the receive threshold shows nothing") << 2 << "" << false;
    }
    void eventTable()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(bool, error);
        LinkRig rig(QStringLiteral("/nonexistent"));
        rig.bar.setPanelText(QStringLiteral("stat"), QStringLiteral("earlier"));
        rig.link.OnPortEvent(code);
        QCOMPARE(rig.bar.panelText(QStringLiteral("stat")),
                 text.isEmpty() ? QStringLiteral("earlier") : text);
        QCOMPARE(rig.dialogs.beeps, error ? 1 : 0);
        QCOMPARE(rig.dialogs.okCancelPrompts, error ? QStringList{text} : QStringList{});
        QCOMPARE(rig.dialogs.okCancelTitles,
                 error ? QStringList{"Click Cancel to quit, OK to ignore."} : QStringList{});
        QCOMPARE(rig.status.timer2().isActive(), !text.isEmpty());
    }

    void errorBoxComesAfterTextAndBeepAndBeforeTimer2_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK leaves the port open") << true;
        QTest::newRow("Cancel closes the port") << false;
    }
    void errorBoxComesAfterTextAndBeepAndBeforeTimer2()
    {
        QFETCH(bool, ok);
        PtyPeer peer;
        QVERIFY(peer.ready);
        LinkRig rig(peer.path());
        OrderDialogs dialogs(rig);
        dialogs.okCancelAnswer = ok;
        PanelLink link(rig.dbg, rig.status, dialogs, rig.settings);
        link.setPort(rig.panel.port);
        QVERIFY(link.OpenPort());
        link.OnPortEvent(1004);
        QCOMPARE(dialogs.statAtDialog, QStringLiteral("Framing Error"));
        QCOMPARE(dialogs.beepsAtDialog, 1);
        QVERIFY(!dialogs.timer2AtDialog);
        QVERIFY(rig.status.timer2().isActive());
        QCOMPARE(link.isPortOpen(), ok);
    }

    void errorAfterLineEventShowsItsOwnBox()
    {
        LinkRig rig(QStringLiteral("/nonexistent"));
        rig.link.OnPortEvent(3);
        rig.link.OnPortEvent(1009);
        QCOMPARE(rig.dialogs.okCancelPrompts, QStringList{"Parity Error"});
        QCOMPARE(rig.bar.panelText(QStringLiteral("stat")), QStringLiteral("Parity Error"));
    }

    void timer2EmptiesTheMessageAfterThreeSeconds()
    {
        LinkRig rig(QStringLiteral("/nonexistent"));
        QCOMPARE(rig.status.timer2().interval(), 3000);
        rig.link.OnPortEvent(3);
        QCOMPARE(rig.bar.panelText(QStringLiteral("stat")), QStringLiteral("Change in CTS Detected"));
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE_WITH_TIMEOUT(rig.bar.panelText(QStringLiteral("stat")), QString(), 5000);
        QVERIFY(clock.elapsed() >= 2990);
        QVERIFY(!rig.status.timer2().isActive());
    }

private:
    TestSettings m_settings;
};

QTEST_GUILESS_MAIN(TestPanelLinkEvents)
#include "tst_panel_link_events.moc"
