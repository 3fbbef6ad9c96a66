// Discovery through the simulator's reply fields and through a scripted panel link.

#include "fake_panel_link.h"
#include "test_seams.h"

#include "panel_link/reply.h"
#include "session/discovery.h"
#include "session/port_search.h"

#include <QHash>
#include <QTest>
#include <QTimer>

namespace {

struct Seams : TestSeams
{
    Seams() : TestSeams({.clearSettings = true}) {}
    FakePanelLink link;
    QuibContext ctx = context(link);
};

// "CMD=REPLY" pairs; every other command gets no answer (an empty reply).
QHash<QString, QString> answers(const QStringList &pairs)
{
    QHash<QString, QString> map;
    for (const QString &pair : pairs)
        map.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    return map;
}

const QStringList scanOfOnePort = {"SLPE", "SLRPRE", "SJPE", "SRPRE", "SPE"};

} // namespace

class TestDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_settings.isValid()); }

    void simulatorPresets_data();
    void simulatorPresets();
    void quickCheck_data();
    void quickCheck();
    void unknownRememberedLetter_data();
    void unknownRememberedLetter();
    void scanFindsWhatTheOneByOneScanFinds_data();
    void scanFindsWhatTheOneByOneScanFinds();
    void comTextNamesThePortsStillTried_data();
    void comTextNamesThePortsStillTried();
    void cancelStopsEveryPort();
    void scanThatFindsNothing();
    void panelNumberBounds_data();
    void panelNumberBounds();
    void replyForms_data();
    void replyForms();
    void repliesOfAnotherFormAreNoAnswers_data();
    void repliesOfAnotherFormAreNoAnswers();
    void simulatorTickedBetweenTwoCommands();
    void versions_data();
    void versions();
    void runKindIsSetOnce();

private:
    TestSettings m_settings;
};

void TestDiscovery::simulatorPresets_data()
{
    QTest::addColumn<QStringList>("fields"); // reply fields, "CMD=TEXT"
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("lottoVersion");
    QTest::addColumn<QString>("supeVersion");

    QTest::newRow("preset 1 is found by the fallback of the first trial under L")
        << QStringList{"SLRPRE=P0588000204OK", "SLVE=V2005092205OK", "SJVE=V200608023OK"}
        << QStringList{"SRPRE", "SLPE", "SLRPRE", "SLVE", "SJVE"} << "L"
        << "0588000204"
        << "2005092205"
        << "200608023";
    QTest::newRow("preset 2 is found by the second trial under J")
        << QStringList{"SJPE=P0123456789OK", "SJVE=V2006060403OK"}
        << QStringList{"SRPRE", "SLPE", "SLRPRE", "SJPE", "SJVE"} << "J"
        << "0123456789"
        << ""
        << "2006060403";
    QTest::newRow("preset 3 is found by the fourth trial without a letter and asked no version")
        << QStringList{"SPE=P0300000009OK", "SJVE=V2016000001OK"}
        << QStringList{"SRPRE", "SLPE", "SLRPRE", "SJPE", "SRPRE", "SPE"} << ""
        << "0300000009"
        << ""
        << "";
}

// First session of a run, remembered letter empty, simulator on: the fields answer.
void TestDiscovery::simulatorPresets()
{
    QFETCH(QStringList, fields);
    QFETCH(QStringList, asked);
    QFETCH(QString, letter);
    QFETCH(QString, number);
    QFETCH(QString, lottoVersion);
    QFETCH(QString, supeVersion);

    Seams s;
    s.dbg.setChecked(DebugOption::chkDbgEmulator, true);
    const QHash<QString, QString> texts = answers(fields);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        DebugBox box;
        QVERIFY(DebugDefaults::replyBoxFor(it.key(), &box));
        s.dbg.setText(box, it.value());
    }
    s.panel.port = 5;

    Discovery discovery(s.ctx);
    s.panel = discovery.FindPanel(s.panel);
    s.panel = discovery.CompletePanelIdentity(s.panel);

    QCOMPARE(s.dbg.asked, asked);
    QCOMPARE(s.link.opens, 0); // nothing went out on the line
    QVERIFY(s.link.sent.isEmpty());
    QCOMPARE(s.panel.port, quint8(1));
    QCOMPARE(s.panel.addressLetter, letter);
    QCOMPARE(s.panel.panelNumber, number);
    QCOMPARE(s.panel.runKind, number.left(2));
    QCOMPARE(s.panel.lottoVersion, lottoVersion);
    QCOMPARE(s.panel.supeVersion, supeVersion);
    QVERIFY(s.settings.contains(SettingsKeys::AddrPanel));
    QCOMPARE(s.settings.value(SettingsKeys::AddrPanel, QStringLiteral("unset")), letter);
    QCOMPARE(s.bar.panelText(QStringLiteral("COM")), QStringLiteral(" COM:1 "));
    QCOMPARE(s.bar.progress, (QList<int>{1, -1}));
    QCOMPARE(s.bar.totals, (QList<int>{15, 15}));
}

void TestDiscovery::quickCheck_data()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("runKind");
    QTest::addColumn<QStringList>("panel"); // what the panel answers, "CMD=REPLY"
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("number");

    QTest::newRow("L answered by SLPE takes one command")
        << "L"
        << "" << QStringList{"SLPE=P0588000204OK"} << QStringList{"SLPE"} << "0588000204";
    QTest::newRow("L with SLPE ignored falls back to SLRPRE without a scan")
        << "L"
        << "" << QStringList{"SLRPRE=P0588000204OK"} << QStringList{"SLPE", "SLRPRE"} << "0588000204";
    QTest::newRow("L with an ERROR reply to SLPE falls back to SLRPRE")
        << "L"
        << "" << QStringList{"SLPE=ERROR", "SLRPRE=P0400000001OK"} << QStringList{"SLPE", "SLRPRE"}
        << "0400000001";
    QTest::newRow("J asks SJPE") << "J"
                                 << "05" << QStringList{"SJPE=P0123456789OK"} << QStringList{"SJPE"}
                                 << "0123456789";
    QTest::newRow("no letter in the first session asks SRPRE")
        << ""
        << "" << QStringList{"SRPRE=P0100000002OK"} << QStringList{"SRPRE"} << "0100000002";
    QTest::newRow("no letter with run kind 03 asks SPE")
        << ""
        << "03" << QStringList{"SPE=P0300000009OK"} << QStringList{"SPE"} << "0300000009";
    QTest::newRow("no letter with run kind 05 asks SPE")
        << ""
        << "05" << QStringList{"SPE=P0588000204OK"} << QStringList{"SPE"} << "0588000204";
    QTest::newRow("no letter with run kind 01 asks SRPRE")
        << ""
        << "01" << QStringList{"SRPRE=P0123456789OK"} << QStringList{"SRPRE"} << "0123456789";
}

void TestDiscovery::quickCheck()
{
    QFETCH(QString, letter);
    QFETCH(QString, runKind);
    QFETCH(QStringList, panel);
    QFETCH(QStringList, sent);
    QFETCH(QString, number);

    Seams s;
    s.panel.addressLetter = letter;
    s.panel.runKind = runKind;
    s.panel.port = 3;
    const QHash<QString, QString> replies = answers(panel);
    s.link.replyFor = [&replies](const QString &command) { return replies.value(command); };

    s.panel = Discovery(s.ctx).FindPanel(s.panel);

    QCOMPARE(s.link.commands(), sent);
    QCOMPARE(s.panel.panelNumber, number);
    QCOMPARE(s.panel.port, quint8(3));
    QCOMPARE(s.panel.addressLetter, letter);
    QVERIFY(!s.settings.contains(SettingsKeys::AddrPanel));
    QVERIFY(s.bar.progress.isEmpty()); // no scan
    // Simulator off: each field shows the real reply of its command.
    DebugBox box;
    QVERIFY(DebugDefaults::replyBoxFor(sent.last(), &box));
    QCOMPARE(s.dbg.text(box), replies.value(sent.last()));
}

void TestDiscovery::unknownRememberedLetter_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("commands");

    QTest::newRow("keeps a panel number it already has and asks nothing") << "0588000204" << 0;
    QTest::newRow("without a panel number goes straight to the scan") << "" << 15 * 5;
}

// A stored letter other than "L", "J" or empty sends no quick-check command.
void TestDiscovery::unknownRememberedLetter()
{
    QFETCH(QString, number);
    QFETCH(int, commands);

    Seams s;
    s.panel.addressLetter = QStringLiteral("X");
    s.panel.panelNumber = number;
    s.link.defaultReply = QString();

    s.panel = Discovery(s.ctx).FindPanel(s.panel);

    QCOMPARE(s.link.commands().size(), commands);
    if (commands)
        QCOMPARE(s.link.commandsOn(1), scanOfOnePort);
    else
        QCOMPARE(s.panel.panelNumber, number);
}

// Panels on some ports ("port:CMD=REPLY"), each exchange taking its port's time: the scan
// tries the ports side by side and ends with what the one-by-one scan finds, the lowest port
// that gives a panel number, with the letter of its first trial that did, however fast a
// higher port answers.
void TestDiscovery::scanFindsWhatTheOneByOneScanFinds_data()
{
    QTest::addColumn<QStringList>("panels");
    QTest::addColumn<QList<int>>("delays"); // ms per exchange on ports 1..; the rest 1 ms
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("lastPortSent"); // what went out on that port

    QTest::newRow("a panel that answers only SPE on COM2 is found by the fourth trial, letter empty")
        << QStringList{"2:SPE=P0300000009OK"} << QList<int>{} << 2 << ""
        << "0300000009" << scanOfOnePort;
    QTest::newRow("a panel on COM1 under L is found by its first trial")
        << QStringList{"1:SLPE=P0588000204OK"} << QList<int>{} << 1 << "L"
        << "0588000204" << QStringList{"SLPE"};
    QTest::newRow("a panel on COM8 under J")
        << QStringList{"8:SJPE=P0123456789OK"} << QList<int>{} << 8 << "J"
        << "0123456789" << QStringList{"SLPE", "SLRPRE", "SJPE"};
    QTest::newRow("a panel on COM15 answering the fallback SLRPRE keeps the letter L")
        << QStringList{"15:SLRPRE=P0588000204OK"} << QList<int>{} << 15 << "L"
        << "0588000204" << QStringList{"SLPE", "SLRPRE"};
    QTest::newRow("a lower port answering its last trial wins over a faster higher port")
        << QStringList{"3:SPE=P0300000009OK", "9:SLPE=P0588000204OK"} << QList<int>{20, 20, 20} << 3 << ""
        << "0300000009" << scanOfOnePort;
    QTest::newRow("of two panels answering alike the lower one wins, though it is slower")
        << QStringList{"4:SJPE=P0123456789OK", "5:SJPE=P0123456700OK"} << QList<int>{1, 1, 1, 30} << 4 << "J"
        << "0123456789" << QStringList{"SLPE", "SLRPRE", "SJPE"};
    QTest::newRow("a reply that is no panel number on a lower port does not stop the search")
        << QStringList{"2:SLPE=P0000000001OK", "6:SRPRE=P0100000002OK"} << QList<int>{} << 6 << ""
        << "0100000002" << QStringList{"SLPE", "SLRPRE", "SJPE", "SRPRE"};
}

void TestDiscovery::scanFindsWhatTheOneByOneScanFinds()
{
    QFETCH(QStringList, panels);
    QFETCH(QList<int>, delays);
    QFETCH(int, port);
    QFETCH(QString, letter);
    QFETCH(QString, number);
    QFETCH(QStringList, lastPortSent);

    Seams s;
    s.panel.port = 7;                // a port with no panel: the quick check finds nothing
    QHash<QString, QString> replies; // "port:CMD" -> reply
    for (const QString &panel : panels)
        replies.insert(panel.section(QLatin1Char('='), 0, 0), panel.section(QLatin1Char('='), 1));
    s.link.replyFor = [&s, &replies](const QString &command) {
        return replies.value(QStringLiteral("%1:%2").arg(s.link.port).arg(command));
    };
    s.link.lineDelayMs = [&delays](int linePort, const QString &) {
        return linePort <= delays.size() ? delays[linePort - 1] : 1;
    };
    s.settings.setValue(SettingsKeys::AddrPanel, QStringLiteral("X")); // to see it overwritten

    s.panel = Discovery(s.ctx).FindPanel(s.panel);

    QCOMPARE(s.panel.port, quint8(port));
    QCOMPARE(s.panel.addressLetter, letter);
    QCOMPARE(s.panel.panelNumber, number);
    QCOMPARE(s.settings.value(SettingsKeys::AddrPanel, QStringLiteral("unset")), letter);
    QCOMPARE(s.link.port, port); // the updaters go where the panel is
    // Every port below tried all its trials in order; the found one stopped at its answer;
    // none above went past the trials in order.
    for (int p = 1; p <= Discovery::PortCount; ++p) {
        const QStringList sent = s.link.commandsOn(p).mid(p == 7 ? 1 : 0); // 7: the quick check first
        if (p < port)
            QCOMPARE(sent, scanOfOnePort);
        else if (p == port)
            QCOMPARE(sent, lastPortSent);
        else
            QCOMPARE(sent, scanOfOnePort.mid(0, sent.size()));
    }
    QCOMPARE(s.bar.comTexts.first(), QStringLiteral(" COM:1-15 "));
    QCOMPARE(s.bar.comTexts.last(), QStringLiteral(" COM:%1 ").arg(port));
    QCOMPARE(s.bar.progress.last(), -1);
    // The reply fields end as the one-by-one scan leaves them: the found port's reply in its
    // command's field.
    DebugBox box;
    QVERIFY(DebugDefaults::replyBoxFor(lastPortSent.last(), &box));
    QCOMPARE(s.dbg.text(box), replies.value(QStringLiteral("%1:%2").arg(port).arg(lastPortSent.last())));
}

void TestDiscovery::comTextNamesThePortsStillTried_data()
{
    QTest::addColumn<QList<int>>("ports");
    QTest::addColumn<QString>("text");

    QTest::newRow("all fifteen are one range")
        << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15} << " COM:1-15 ";
    QTest::newRow("one port is its number") << QList<int>{8} << " COM:8 ";
    QTest::newRow("gaps split the ranges") << QList<int>{1, 2, 3, 5, 7, 8, 9} << " COM:1-3,5,7-9 ";
    QTest::newRow("two neighbours are a range") << QList<int>{14, 15} << " COM:14-15 ";
}

void TestDiscovery::comTextNamesThePortsStillTried()
{
    QFETCH(QList<int>, ports);
    QFETCH(QString, text);
    QCOMPARE(PortSearch::comText(ports), text);
}

// Closing the program mid-search: every port stops at once, nothing more goes out, no
// letter is saved.
void TestDiscovery::cancelStopsEveryPort()
{
    Seams s;
    s.link.defaultReply = QString();
    s.link.lineDelayMs = [](int, const QString &) { return 50; };
    s.settings.setValue(SettingsKeys::AddrPanel, QStringLiteral("J"));
    QTimer::singleShot(10, [&s] { s.link.cancelAll(); });

    s.panel = Discovery(s.ctx).FindPanel(s.panel);

    QVERIFY(s.link.sent.size() <= 1); // the quick check's command alone went out
    QCOMPARE(s.panel.panelNumber, QString());
    QCOMPARE(s.panel.addressLetter, QString());
    QCOMPARE(s.settings.value(SettingsKeys::AddrPanel), QStringLiteral("J"));
}

// No port can be opened: 1 + 75 requests, port 15, letter empty, no number ("NO_COM" is no
// number reply), and "AddrPanel" is not written.
void TestDiscovery::scanThatFindsNothing()
{
    Seams s;
    s.panel.addressLetter = QStringLiteral("L");
    s.link.openSucceeds = false;
    s.settings.setValue(SettingsKeys::AddrPanel, QStringLiteral("L"));

    s.panel = Discovery(s.ctx).FindPanel(s.panel);

    QCOMPARE(s.link.opens, 2 + 15 * 5);
    QVERIFY(s.link.sent.isEmpty());
    QCOMPARE(s.panel.port, quint8(15));
    QCOMPARE(s.panel.addressLetter, QString());
    QCOMPARE(s.panel.panelNumber, QString());
    QCOMPARE(s.settings.value(SettingsKeys::AddrPanel), QStringLiteral("L"));
    QList<int> progress; // ports done, then the indicator hidden
    for (int done = 0; done <= 15; ++done)
        progress << done;
    QCOMPARE(s.bar.progress, progress << -1);
    QCOMPARE(s.bar.comTexts.first(), QStringLiteral(" COM:1-15 "));
    QCOMPARE(s.bar.comTexts.last(), QStringLiteral(" COM:15 "));
    DebugBox box;
    QVERIFY(DebugDefaults::replyBoxFor(QStringLiteral("SPE"), &box));
    QCOMPARE(s.dbg.text(box), QStringLiteral("NO_COM"));
}

void TestDiscovery::panelNumberBounds_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("kind");

    QTest::newRow("a ten-digit number is a panel") << "P0588000204OK" << true << "05";
    QTest::newRow("a short payload 05 passes as text") << "P05OK" << true << "05";
    QTest::newRow("the next value above the lower bound is a panel") << "P0000000002OK" << true << "00";
    QTest::newRow("the lower bound itself is no panel") << "P0000000001OK" << false << "";
    QTest::newRow("the upper bound itself is no panel") << "P9999999999OK" << false << "";
    QTest::newRow("a payload starting with a letter is no panel") << "PA588000204OK" << false << "";
    QTest::newRow("a two-character reply has no payload") << "OK" << false << "";
}

// The quick check under "J" decides by the reply alone; no panel means the scan runs.
void TestDiscovery::panelNumberBounds()
{
    QFETCH(QString, reply);
    QFETCH(bool, found);
    QFETCH(QString, kind);

    Seams s;
    s.panel.addressLetter = QStringLiteral("J");
    s.panel.port = 4;
    s.link.replyFor = [&reply](const QString &command) {
        return command == QLatin1String("SJPE") ? reply : QString();
    };
    Discovery discovery(s.ctx);
    s.panel = discovery.FindPanel(s.panel);

    QCOMPARE(s.link.commands().size() == 1, found);
    if (found) {
        s.panel = discovery.CompletePanelIdentity(s.panel);
        QCOMPARE(s.panel.runKind, kind);
        QCOMPARE(s.panel.port, quint8(4));
    } else {
        QCOMPARE(s.link.commands().size(), 1 + 15 * 5); // the whole scan
        QCOMPARE(s.panel.port, quint8(15));
    }
}

void TestDiscovery::replyForms_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QChar>("marker");
    QTest::addColumn<QString>("payload");

    const QChar number = u'P';
    const QChar version = u'V';
    QTest::newRow("a number reply gives its number") << "P0588000204OK" << number << "0588000204";
    QTest::newRow("a short number reply gives its two digits") << "P05OK" << number << "05";
    QTest::newRow("a version reply gives its version") << "V2016000001OK" << version << "2016000001";
    QTest::newRow("a nine-character version is still a version") << "V200608023OK" << version << "200608023";
    QTest::newRow("a version reply answers no number query") << "V2016000001OK" << number << "";
    QTest::newRow("a number reply answers no version query") << "P0588000204OK" << version << "";
    QTest::newRow("no reply gives nothing") << "" << number << "";
    QTest::newRow("an unopenable port gives nothing") << "NO_COM" << number << "";
    QTest::newRow("a refusal gives nothing") << "ERROR" << number << "";
    QTest::newRow("a refusal inside the marker and OK gives nothing") << "PERROR0OK" << number << "";
    QTest::newRow("a reply without OK gives nothing") << "P0588000204" << number << "";
    QTest::newRow("ok in lower case gives nothing") << "P0588000204ok" << number << "";
    QTest::newRow("the marker in lower case gives nothing") << "p0588000204OK" << number << "";
    QTest::newRow("bytes before the marker give nothing") << "#P0588000204OK" << number << "";
    QTest::newRow("a line end after the OK gives nothing") << "P0588000204OK\r\n" << number << "";
    QTest::newRow("two replies in one read give nothing") << "P0588000204OKV2005092205OK" << number << "";
}

void TestDiscovery::replyForms()
{
    QFETCH(QString, reply);
    QFETCH(QChar, marker);
    QFETCH(QString, payload);
    QCOMPARE(IdentificationPayload(reply, marker), payload);
}

void TestDiscovery::repliesOfAnotherFormAreNoAnswers_data()
{
    QTest::addColumn<bool>("simulator");
    QTest::addColumn<QStringList>("replies"); // the panel's or the fields', "CMD=TEXT"
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("lottoVersion");
    QTest::addColumn<QString>("supeVersion");

    QTest::newRow("a version reply to SLPE is no number, so SLRPRE is asked")
        << false
        << QStringList{"SLPE=V2005092205OK", "SLRPRE=P0588000204OK", "SLVE=V2005092205OK",
                       "SJVE=V2016000001OK"}
        << QStringList{"SLPE", "SLRPRE", "SLVE", "SJVE"} << "L"
        << "0588000204"
        << "2005092205"
        << "2016000001";
    QTest::newRow("number replies to SLVE and SJVE are no versions, so SJVE is asked again")
        << false << QStringList{"SLPE=P0588000204OK", "SLVE=P0588000204OK", "SJVE=P0321403OK"}
        << QStringList{"SLPE", "SLVE", "SJVE", "SJVE"} << "L"
        << "0588000204"
        << ""
        << "";
    QTest::newRow("text after the OK makes no number, so the scan goes on")
        << false << QStringList{"SLPE=P0588000204OKV2005092205OK", "SJPE=P0123456789OK", "SJVE=V2006060403OK"}
        << QStringList{"SLPE", "SLRPRE", "SLPE", "SLRPRE", "SJPE", "SJVE"} << "J"
        << "0123456789"
        << ""
        << "2006060403";
    QTest::newRow("the simulator's fields are judged the same way")
        << true
        << QStringList{"SLPE=V2005092205OK", "SLRPRE=ERROR", "SJPE=P0123456789OK ", "SRPRE=OK",
                       "SPE=P0300000009OK"}
        << QStringList{"SLPE", "SLRPRE", "SLPE", "SLRPRE", "SJPE", "SRPRE", "SPE"} << ""
        << "0300000009"
        << ""
        << "";
}

// Remembered letter "L" on COM3: a reply not of its command's form counts as no reply, and
// the command's field still shows what came.
void TestDiscovery::repliesOfAnotherFormAreNoAnswers()
{
    QFETCH(bool, simulator);
    QFETCH(QStringList, replies);
    QFETCH(QStringList, asked);
    QFETCH(QString, letter);
    QFETCH(QString, number);
    QFETCH(QString, lottoVersion);
    QFETCH(QString, supeVersion);

    Seams s;
    s.panel.addressLetter = QStringLiteral("L");
    s.panel.port = 3;
    const QHash<QString, QString> texts = answers(replies);
    if (simulator) {
        s.dbg.setChecked(DebugOption::chkDbgEmulator, true);
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            DebugBox box;
            QVERIFY(DebugDefaults::replyBoxFor(it.key(), &box));
            s.dbg.setText(box, it.value());
        }
    } else {
        s.link.replyFor = [&texts](const QString &command) { return texts.value(command); };
    }

    Discovery discovery(s.ctx);
    s.panel = discovery.FindPanel(s.panel);
    QVERIFY(IsPanelNumber(s.panel.panelNumber));
    s.panel = discovery.CompletePanelIdentity(s.panel);

    if (simulator) {
        QCOMPARE(s.dbg.asked, asked);
        QVERIFY(s.link.sent.isEmpty());
    } else {
        // The quick check on COM3, then, when it found nothing, what the found port was asked.
        QStringList onLink = s.link.commandsOn(3);
        if (s.panel.port != 3)
            onLink = onLink.mid(0, 2) + s.link.commandsOn(s.panel.port);
        QCOMPARE(onLink, asked);
    }
    QCOMPARE(s.panel.addressLetter, letter);
    QCOMPARE(s.panel.panelNumber, number);
    QCOMPARE(s.panel.runKind, number.left(2));
    QCOMPARE(s.panel.lottoVersion, lottoVersion);
    QCOMPARE(s.panel.supeVersion, supeVersion);
    for (const QString &command : asked) {
        DebugBox box;
        QVERIFY(DebugDefaults::replyBoxFor(command, &box));
        QCOMPARE(s.dbg.text(box), texts.value(command));
    }
}

// The switch is read at every command: ticked while "SLPE" is out, "SLRPRE" is simulated.
void TestDiscovery::simulatorTickedBetweenTwoCommands()
{
    Seams s;
    s.panel.addressLetter = QStringLiteral("L");
    DebugBox slrpre;
    QVERIFY(DebugDefaults::replyBoxFor(QStringLiteral("SLRPRE"), &slrpre));
    s.dbg.setText(slrpre, QStringLiteral("P0588000204OK"));
    s.link.replyFor = [&s](const QString &) {
        s.dbg.setChecked(DebugOption::chkDbgEmulator, true);
        return QString();
    };

    s.panel = Discovery(s.ctx).FindPanel(s.panel);

    QCOMPARE(s.link.commands(), QStringList{"SLPE"});
    QCOMPARE(s.panel.panelNumber, QStringLiteral("0588000204"));
}

void TestDiscovery::versions_data()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("lottoBefore");
    QTest::addColumn<QString>("supeBefore");
    QTest::addColumn<QString>("sjve"); // the panel's reply to SJVE
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("lotto");
    QTest::addColumn<QString>("supe");

    QTest::newRow("L in the first session asks SLVE then SJVE")
        << "L"
        << ""
        << ""
        << "V2006060403OK" << QStringList{"SLVE", "SJVE"} << "2005092205"
        << "2006060403";
    QTest::newRow("L without an SJVE answer asks SJVE twice")
        << "L"
        << ""
        << ""
        << "" << QStringList{"SLVE", "SJVE", "SJVE"} << "2005092205"
        << "";
    QTest::newRow("L later with the Lotto version known asks SJVE once")
        << "L"
        << "2005092205"
        << ""
        << "" << QStringList{"SJVE"} << "2005092205"
        << "";
    QTest::newRow("L with both versions known asks nothing") << "L"
                                                             << "2005092205"
                                                             << "2016000001"
                                                             << "V1OK" << QStringList{} << "2005092205"
                                                             << "2016000001";
    QTest::newRow("J asks only SJVE") << "J"
                                      << ""
                                      << ""
                                      << "V2016000001OK" << QStringList{"SJVE"} << ""
                                      << "2016000001";
    QTest::newRow("J with the version known asks nothing") << "J"
                                                           << ""
                                                           << "2016000001"
                                                           << "V1OK" << QStringList{} << ""
                                                           << "2016000001";
    QTest::newRow("no letter is never asked for a version") << ""
                                                            << ""
                                                            << ""
                                                            << "V2016000001OK" << QStringList{} << ""
                                                            << "";
}

void TestDiscovery::versions()
{
    QFETCH(QString, letter);
    QFETCH(QString, lottoBefore);
    QFETCH(QString, supeBefore);
    QFETCH(QString, sjve);
    QFETCH(QStringList, sent);
    QFETCH(QString, lotto);
    QFETCH(QString, supe);

    Seams s;
    s.panel.addressLetter = letter;
    s.panel.lottoVersion = lottoBefore;
    s.panel.supeVersion = supeBefore;
    s.link.replyFor = [&sjve](const QString &command) {
        return command == QLatin1String("SLVE") ? QStringLiteral("V2005092205OK") : sjve;
    };

    s.panel = Discovery(s.ctx).ReadPanelVersions(s.panel);

    QCOMPARE(s.link.commands(), sent);
    QCOMPARE(s.panel.lottoVersion, lotto);
    QCOMPARE(s.panel.supeVersion, supe);
}

void TestDiscovery::runKindIsSetOnce()
{
    Seams s;
    s.panel.addressLetter = QStringLiteral("J");
    s.panel.supeVersion = QStringLiteral("2016000001");
    s.panel.panelNumber = QStringLiteral("0588000204");
    Discovery discovery(s.ctx);
    s.panel = discovery.CompletePanelIdentity(s.panel);
    QCOMPARE(s.panel.runKind, QStringLiteral("05"));

    s.panel.panelNumber = QStringLiteral("0300000009"); // another panel later in the run
    s.panel = discovery.CompletePanelIdentity(s.panel);
    QCOMPARE(s.panel.runKind, QStringLiteral("05"));
}

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
