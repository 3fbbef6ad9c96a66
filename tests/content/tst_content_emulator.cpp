// Each updater through the real serial link to the panel emulator on a pseudo-terminal.
#include "content/updaters.h"

#include "emulator_fixture.h"
#include "panel_link/panel_link.h"
#include "test_seams.h"

#include <QtTest>

namespace {
const QString crlf = QStringLiteral("\r\n");

// One program run wired to an emulated panel on COM3.
struct Session : TestSeams
{
    PanelLink link{dbg, status, dialogs, settings};
    UpdaterContext ctx = updaterContext(link);

    explicit Session(const EmulatorFixture &panel) : TestSeams({.samplePanel = true})
    {
        ctx.panel.port = 3;
        ctx.debug.localTexts = true; // the debug window's test texts, as in the local-data mode
        link.setPort(3);
        settings.raw().setValue(QStringLiteral("Ports/COM3"), panel.slavePath());
    }
    ~Session() { settings.raw().remove(QStringLiteral("Ports/COM3")); }
};

QStringList escapedAll(const QStringList &commands)
{
    QStringList lines;
    for (const QString &command : commands)
        lines << EmulatorFixture::escaped(command);
    return lines;
}

QStringList estrRows()
{
    QStringList rows{QStringLiteral("SLWD 124 13 02 E")};
    for (int i = 1; i <= 11; ++i)
        rows << QStringLiteral("SLWR%1  %1 %1 %1 %1 %1 E").arg(i, 2, 10, QLatin1Char('0'));
    return rows << QStringLiteral("SLWY00E");
}

QString estrText()
{
    return DebugDefaults::estrText()
        .replace(QStringLiteral("estrazione:00"), QStringLiteral("estrazione:124"))
        .replace(QStringLiteral("data:2010/12/31"), QStringLiteral("data:2016/02/13"));
}
} // namespace

class TestContentEmulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void estrStoresAndWritesTheNewDraw();
    void estrStopsAtTheRowThePanelRefuses();
    void ritaWritesTheLateNumbers();
    void supeStoresTheNewDraw();

private:
    TestSettings m_settings;
};

void TestContentEmulator::initTestCase()
{
    QVERIFY(m_settings.isValid());
}

void TestContentEmulator::estrStoresAndWritesTheNewDraw()
{
    EmulatorFixture panel({"--lotto-draw", "123/06/02"});
    QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
    Session s(panel);
    s.dbg.setText(DebugBox::rtfEstr, estrText());

    QCOMPARE(UpdateEstr(s.ctx, s.dbg.text(DebugBox::rtfEstr)), UpdateOutcome::Written);
    QCOMPARE(panel.transcriptLines(), escapedAll(QStringList{"SLRDE", "SLWZE"} + estrRows()));
    QCOMPARE(s.log.text(), "Concorso sul pannello Lotto: N°123 del 06/02" + crlf +
                               "Dati prelevati del concorso N°124 del 13/02" + crlf +
                               "memorizzazione estrazione nello storico..." + crlf +
                               "invio estrazione attuale in corso " + QString(13, QLatin1Char('.')) + crlf);
    QVERIFY(s.dialogs.messages.isEmpty());
    QVERIFY(!s.link.isPortOpen());
}

void TestContentEmulator::estrStopsAtTheRowThePanelRefuses()
{
    // The 5th command is row 2: query, history, rows 0 and 1 come first.
    EmulatorFixture panel({"--lotto-draw", "123/06/02", "--error-on", "5"});
    QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
    Session s(panel);
    s.dbg.setText(DebugBox::rtfEstr, estrText());

    QCOMPARE(UpdateEstr(s.ctx, s.dbg.text(DebugBox::rtfEstr)), UpdateOutcome::Failed);
    QCOMPARE(panel.transcriptLines(), escapedAll(QStringList{"SLRDE", "SLWZE"} + estrRows().mid(0, 3)));
    QVERIFY(s.log.text().endsWith("invio estrazione attuale in corso ..Errore alla riga  2" + crlf));
    QCOMPARE(s.dialogs.messages,
             QStringList{"Impossibile completare l'aggiornamento del pannello Estrazioni"});
    QCOMPARE(s.dbg.text(DebugBox::rtfDbg), "Estr: scrittura riga  2" + crlf);
    QVERIFY(!s.link.isPortOpen());
}

void TestContentEmulator::ritaWritesTheLateNumbers()
{
    EmulatorFixture panel;
    QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
    Session s(panel);

    QCOMPARE(UpdateRita(s.ctx, s.dbg.text(DebugBox::rtfRita)), UpdateOutcome::Written);
    QStringList rows;
    for (int i = 1; i <= 11; ++i)
        rows << QStringLiteral("SLWT%1  %1 1%1 %1 1%1 %1 1%1 E").arg(i, 2, 10, QLatin1Char('0'));
    QCOMPARE(panel.transcriptLines(), escapedAll(rows << "SLWME"));
    QCOMPARE(s.log.text(), QString(12, QLatin1Char('.')) + crlf);
    QVERIFY(s.dialogs.messages.isEmpty());
}

void TestContentEmulator::supeStoresTheNewDraw()
{
    EmulatorFixture panel({"--supe-draw", "100/24/12"});
    QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
    Session s(panel);
    s.dbg.setText(DebugBox::rtfSupe,
                  QString(DebugDefaults::supeText())
                      .replace(QStringLiteral("Concorso:00"), QStringLiteral("Concorso:101")));

    QCOMPARE(UpdateSupe(s.ctx, s.dbg.text(DebugBox::rtfSupe), QStringLiteral("05")), UpdateOutcome::Written);
    const QStringList transcript = panel.transcriptLines();
    QCOMPARE(
        transcript,
        (QStringList{"SJR00E",
                     "SJW N0 1013112\\r\\n11 22 33 44 55 66 77\\r\\n88\\r\\n6655544433\\r\\n0005144433\\r\\n"
                     "0005544433\\r\\n0000044433\\r\\n0000003322\\r\\n0000000000\\r\\n6855544433\\r\\n"
                     "0105144433\\r\\n0138610825\\r\\n0004443300\\r\\n0000332200\\r\\n0000010000\\r\\n"
                     "0000001000\\r\\n0000000500\\r\\nE",
                     "SJWME"}));
    QCOMPARE(s.log.text(), "Concorso sul pannello Superenalotto: N°100 del 24/12" + crlf +
                               "Dati prelevati del concorso N°101 del 31/12" + crlf +
                               "Aggiornamento Superenalotto con memorizzazione..." + crlf + ".." + crlf);
    QVERIFY(s.dialogs.messages.isEmpty());
}

QTEST_GUILESS_MAIN(TestContentEmulator)
#include "tst_content_emulator.moc"
