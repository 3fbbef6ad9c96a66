// The three updaters against a fake panel link: what they send, log and show.
#include "content/updaters.h"

#include "fake_panel_link.h"
#include "test_seams.h"

#include "protocol/panel_commands.h"

#include <QtTest>

namespace {
const QString crlf = QStringLiteral("\r\n");

struct Fixture : TestSeams
{
    // The texts are the debug window's test texts, as in the local-data mode.
    Fixture() : TestSeams({.samplePanel = true}) { ctx.debug.localTexts = true; }
    FakePanelLink link;
    UpdaterContext ctx = updaterContext(link);

    // The panel answers every command with "OK", except those that the map names.
    void answer(const QHash<QString, QString> &special)
    {
        link.replyFor = [special](const QString &command) {
            return special.value(command, QStringLiteral("OK"));
        };
    }
};

// The 13 rows of the local Lotto test text as the panel receives them.
QStringList estrRows(const QString &dateRow, const QString &endRow)
{
    QStringList rows{dateRow};
    for (int i = 1; i <= 11; ++i)
        rows << QStringLiteral("SLWR%1  %1 %1 %1 %1 %1 E").arg(i, 2, 10, QLatin1Char('0'));
    rows << endRow;
    return rows;
}

QStringList ritaRows()
{
    QStringList rows;
    for (int i = 1; i <= 11; ++i)
        rows << QStringLiteral("SLWT%1  %1 1%1 %1 1%1 %1 1%1 E").arg(i, 2, 10, QLatin1Char('0'));
    return rows << QStringLiteral("SLWME");
}

QString estrText(const QString &draw, const QString &date)
{
    return DebugDefaults::estrText()
        .replace(QStringLiteral("estrazione:00"), QStringLiteral("estrazione:") + draw)
        .replace(QStringLiteral("data:2010/12/31"), QStringLiteral("data:") + date);
}

UpdateOutcome run(Fixture &f, const QString &updater)
{
    if (updater == "Estr")
        return UpdateEstr(f.ctx, f.dbg.text(DebugBox::rtfEstr)).outcome;
    if (updater == "Rita")
        return UpdateRita(f.ctx, f.dbg.text(DebugBox::rtfRita)).outcome;
    return UpdateSupe(f.ctx, f.dbg.text(DebugBox::rtfSupe), "03").outcome;
}

DebugBox boxOf(const QString &updater)
{
    return updater == "Estr" ? DebugBox::rtfEstr : updater == "Rita" ? DebugBox::rtfRita : DebugBox::rtfSupe;
}

const QString supeBody2016 =
    QStringLiteral("0003112\r\n11 22 33 44 55 66 77\r\n88\r\n6655544433\r\n0005144433\r\n"
                   "0005544433\r\n0000044433\r\n0000003322\r\n0000000000\r\n6855544433\r\n"
                   "0105144433\r\n0138610825\r\n0004443300\r\n0000332200\r\n0000010000\r\n"
                   "0000001000\r\n0000000500\r\nE");
} // namespace

class TestContentUpdaters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void estrDrawComparison_data();
    void estrDrawComparison();
    void estrHistoryByKind_data();
    void estrHistoryByKind();
    void estrRefusedRow_data();
    void estrRefusedRow();
    void estrIncompleteTable_data();
    void estrIncompleteTable();
    void estrDateRefused();
    void estrListing();

    void ritaHappyPath();
    void ritaRefusedRow_data();
    void ritaRefusedRow();
    void ritaIncompleteTable();
    void ritaListing();

    void supeDrawComparison_data();
    void supeDrawComparison();
    void supeOldFirmwareWithoutLetter();
    void supeRefused_data();
    void supeRefused();
    void supeListing();

    void drawReplyNotOfItsForm_data();
    void drawReplyNotOfItsForm();
    void supeDownloadedText_data();
    void supeDownloadedText();
    void supeLocalTextKeepsZeroPrizes();
    void nothingToDo_data();
    void nothingToDo();
    void portFails_data();
    void portFails();

    void eachCommandClassWaitsItsOwnTime_data();
    void eachCommandClassWaitsItsOwnTime();

private:
    TestSettings m_settings;
};

void TestContentUpdaters::initTestCase()
{
    QVERIFY(m_settings.isValid());
}

void TestContentUpdaters::estrDrawComparison_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("draw");
    QTest::addColumn<QString>("date");
    QTest::addColumn<bool>("history");
    QTest::addColumn<bool>("rows");
    QTest::addColumn<QString>("panelLine");
    QTest::addColumn<QString>("dataLine");
    QTest::addColumn<QString>("dateRow");

    QTest::newRow("panel lower: history, then the rows") << "P1231312OK"
                                                         << "124"
                                                         << "2016/12/13" << true << true << "N°123 del 13/12"
                                                         << "N°124 del 13/12"
                                                         << "SLWD 124 13 12 E";
    QTest::newRow("equal: the rows only") << "P1241312OK"
                                          << "124"
                                          << "2016/12/13" << false << true << "N°124 del 13/12"
                                          << "N°124 del 13/12"
                                          << "SLWD 124 13 12 E";
    QTest::newRow("panel higher in January: history and rows")
        << "P1561312OK"
        << "1"
        << "2017/1/3" << true << true << "N°156 del 13/12"
        << "N°001 del 03/01"
        << "SLWD 001 03 01 E";
    QTest::newRow("panel higher in December: nothing after the query")
        << "P1561312OK"
        << "1"
        << "2016/12/3" << false << false << "N°156 del 13/12"
        << "N°001 del 03/12"
        << "";
    QTest::newRow("no reply counts as draw 0") << ""
                                               << "124"
                                               << "2016/12/13" << true << true << "N° del /"
                                               << "N°124 del 13/12"
                                               << "SLWD 124 13 12 E";
}

void TestContentUpdaters::estrDrawComparison()
{
    QFETCH(QString, reply);
    QFETCH(QString, draw);
    QFETCH(QString, date);
    QFETCH(bool, history);
    QFETCH(bool, rows);
    QFETCH(QString, panelLine);
    QFETCH(QString, dataLine);
    QFETCH(QString, dateRow);

    Fixture f;
    f.dbg.setText(DebugBox::rtfEstr, estrText(draw, date));
    f.answer({{"SLRDE", reply}});
    const UpdateOutcome outcome = UpdateEstr(f.ctx, f.dbg.text(DebugBox::rtfEstr)).outcome;

    QStringList expected{"SLRDE"};
    QString log =
        "Concorso sul pannello Lotto: " + panelLine + crlf + "Dati prelevati del concorso " + dataLine + crlf;
    if (history) {
        expected << "SLWZE";
        log += "memorizzazione estrazione nello storico..." + crlf;
    }
    if (rows) {
        expected << estrRows(dateRow, "SLWY00E");
        log += "invio estrazione attuale in corso " + QString(13, QLatin1Char('.')) + crlf;
    }
    QCOMPARE(f.link.commands(), expected);
    QCOMPARE(f.log.text(), log);
    QCOMPARE(outcome, rows ? UpdateOutcome::Written : UpdateOutcome::NotNeeded);
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(f.link.opens, 1);
    QCOMPARE(f.link.closes, 1);
    QCOMPARE(f.link.sentWhileClosed, 0);
    for (const FakePanelLink::Sent &s : f.link.sent)
        QCOMPARE(s.timeoutMs, s.command == "SLWZE" ? 8000 : 2000);
}

void TestContentUpdaters::estrHistoryByKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<QList<int>>("timeouts");
    QTest::addColumn<QString>("endRow");

    QTest::newRow("01 stores nothing") << "01" << QStringList{} << QList<int>{} << "SLWME";
    QTest::newRow("02 stores nothing") << "02" << QStringList{} << QList<int>{} << "SLWME";
    QTest::newRow("04 stores with WN") << "04" << QStringList{"SLWNE"} << QList<int>{2500} << "SLWME";
    QTest::newRow("05 stores with WZ and ends with WY00E")
        << "05" << QStringList{"SLWZE"} << QList<int>{8000} << "SLWY00E";
    QTest::newRow("06 stores with WN then WZ")
        << "06" << QStringList{"SLWNE", "SLWZE"} << QList<int>{2500, 8000} << "SLWY00E";
    QTest::newRow("35 stores with WZ") << "35" << QStringList{"SLWZE"} << QList<int>{8000} << "SLWY00E";
    QTest::newRow("36 stores with WN then WZ")
        << "36" << QStringList{"SLWNE", "SLWZE"} << QList<int>{2500, 8000} << "SLWY00E";
    QTest::newRow("45 stores with WN then WZ")
        << "45" << QStringList{"SLWNE", "SLWZE"} << QList<int>{2500, 8000} << "SLWY00E";
    QTest::newRow("an unknown kind stores nothing") << "99" << QStringList{} << QList<int>{} << "SLWME";
}

void TestContentUpdaters::estrHistoryByKind()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, history);
    QFETCH(QList<int>, timeouts);
    QFETCH(QString, endRow);

    Fixture f;
    f.ctx.panel.panelNumber = kind + "00000001";
    f.dbg.setText(DebugBox::rtfEstr, estrText("124", "2016/12/13"));
    // History replies are not looked at: a refusal there changes nothing.
    f.answer({{"SLRDE", "P1231312OK"}, {"SLWNE", "ERROR"}, {"SLWZE", ""}});
    QCOMPARE(UpdateEstr(f.ctx, f.dbg.text(DebugBox::rtfEstr)), UpdateOutcome::Written);
    QCOMPARE(f.link.commands(), QStringList{"SLRDE"} + history + estrRows("SLWD 124 13 12 E", endRow));
    for (int i = 0; i < timeouts.size(); ++i)
        QCOMPARE(f.link.sent[1 + i].timeoutMs, timeouts[i]);
    for (int i = 1 + timeouts.size(); i < f.link.sent.size(); ++i)
        QCOMPARE(f.link.sent[i].timeoutMs, 2000);
    QVERIFY(f.log.text().contains("memorizzazione estrazione nello storico..." + crlf));
}

void TestContentUpdaters::estrRefusedRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("reply");

    QTest::newRow("the date row is refused") << 0 << "ERROR";
    QTest::newRow("wheel 7 times out") << 7 << "";
    QTest::newRow("the end row is refused") << 12 << "ok";
}

void TestContentUpdaters::estrRefusedRow()
{
    QFETCH(int, row);
    QFETCH(QString, reply);

    Fixture f;
    f.ctx.panel.panelNumber = "0100000001";
    const QStringList rows = estrRows("SLWD 000 31 12 E", "SLWME");
    f.answer({{"SLRDE", "P0003112OK"}, {rows[row], reply}});
    QCOMPARE(UpdateEstr(f.ctx, f.dbg.text(DebugBox::rtfEstr)), UpdateOutcome::Failed);

    QCOMPARE(f.link.commands(), QStringList{"SLRDE"} + rows.mid(0, row + 1));
    QVERIFY(f.log.text().endsWith("invio estrazione attuale in corso " + QString(row, QLatin1Char('.')) +
                                  "Errore alla riga  " + QString::number(row) + crlf));
    QCOMPARE(f.dialogs.messages,
             QStringList{"Impossibile completare l'aggiornamento del pannello Estrazioni"});
    QCOMPARE(f.dbg.text(DebugBox::rtfDbg), "Estr: scrittura riga  " + QString::number(row) + crlf);
    QCOMPARE(f.link.closes, 1);
    QVERIFY(!f.link.open);
}

void TestContentUpdaters::estrIncompleteTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("boxes");

    const QString failure = "Impossibile completare l'aggiornamento del pannello Estrazioni";
    const QString test = DebugDefaults::estrText();
    QTest::newRow("a wheel line is missing")
        << QString(test).remove("Roma:8,8,8,8,8\r\n") << 8 << QStringList{failure};
    QTest::newRow("two wheels are refused and reported in reading order")
        << QString(test).replace("Napoli:6,6,6,6,6", "Napoli:6").replace("Cagliari:2,2,2,2,2", "Cagliari:2,2")
        << 2
        << QStringList{"ERRORE: dati insufficienti sulla ruota n.02!",
                       "ERRORE: dati insufficienti sulla ruota n.06!", failure};
    QTest::newRow("an empty line hides the wheels")
        << "data:2016/02/13\r\n\r\n" + test << 1 << QStringList{failure};
}

void TestContentUpdaters::estrIncompleteTable()
{
    QFETCH(QString, text);
    QFETCH(int, row);
    QFETCH(QStringList, boxes);

    Fixture f;
    f.dbg.setText(DebugBox::rtfEstr, text);
    QCOMPARE(UpdateEstr(f.ctx, f.dbg.text(DebugBox::rtfEstr)), UpdateOutcome::Failed);
    QVERIFY(f.link.sent.isEmpty());
    QCOMPARE(f.link.opens, 0);
    QCOMPARE(f.log.text(), "Errore alla riga  " + QString::number(row) + crlf);
    QCOMPARE(f.dialogs.messages, boxes);
    QCOMPARE(f.dbg.text(DebugBox::rtfDbg), "Estr: scrittura riga  " + QString::number(row) + crlf);
}

void TestContentUpdaters::estrDateRefused()
{
    Fixture f;
    f.dbg.setText(DebugBox::rtfEstr, "Bari:1,2\r\ndata:13-02-2016\r\nRoma:1\r\n" + DebugDefaults::estrText());
    QCOMPARE(UpdateEstr(f.ctx, f.dbg.text(DebugBox::rtfEstr)), UpdateOutcome::Failed);
    QCOMPARE(f.dialogs.messages, (QStringList{"ERRORE: dati insufficienti sulla ruota n.01!",
                                              "ERRORE: formato data non riconosciuto!"}));
    QCOMPARE(f.link.opens, 0);
    QVERIFY(f.link.sent.isEmpty());
    QVERIFY(f.log.text().isEmpty());

    Fixture g;
    g.dbg.setText(DebugBox::rtfEstr, QString(DebugDefaults::estrText()).replace("2010/12/31", "02/2016"));
    QCOMPARE(UpdateEstr(g.ctx, g.dbg.text(DebugBox::rtfEstr)), UpdateOutcome::Failed);
    QCOMPARE(g.dialogs.messages, QStringList{"ERRORE: formato data non riconosciuto!"});
    QCOMPARE(g.link.opens, 0);
}

void TestContentUpdaters::estrListing()
{
    Fixture f;
    f.ctx.debug.debugMode = true;
    f.ctx.debug.writeToPanel = false;
    // The listing shows rows as built, even a refused and a missing one.
    f.dbg.setText(
        DebugBox::rtfEstr,
        QString(DebugDefaults::estrText()).replace("Bari:1,1,1,1,1", "Bari:1").remove("Roma:8,8,8,8,8\r\n"));
    QCOMPARE(UpdateEstr(f.ctx, f.dbg.text(DebugBox::rtfEstr)),
             UpdateOutcome::Failed); // the refused wheel was reported
    QStringList rows = estrRows("SLWD 000 31 12 E", "SLWME");
    rows[1] = "ERROR";
    rows[8].clear();
    QCOMPARE(f.log.text(), "(scrivo qui anziché sul pannello)" + crlf + rows.join(crlf) + crlf);
    QCOMPARE(f.link.opens, 0);
    QVERIFY(f.link.sent.isEmpty());
    QCOMPARE(f.dialogs.messages, QStringList{"ERRORE: dati insufficienti sulla ruota n.01!"});

    Fixture h;
    h.ctx.debug.debugMode = true;
    h.ctx.debug.writeToPanel = false;
    QCOMPARE(UpdateEstr(h.ctx, h.dbg.text(DebugBox::rtfEstr)), UpdateOutcome::Listed);
    QCOMPARE(h.log.text(), "(scrivo qui anziché sul pannello)" + crlf +
                               estrRows("SLWD 000 31 12 E", "SLWME").join(crlf) + crlf);
    QCOMPARE(h.link.opens, 0);

    // Debug mode alone still writes to the panel.
    Fixture g;
    g.ctx.debug.debugMode = true;
    g.answer({{"SLRDE", "P0003112OK"}});
    QCOMPARE(UpdateEstr(g.ctx, g.dbg.text(DebugBox::rtfEstr)), UpdateOutcome::Written);
    QCOMPARE(g.link.sent.size(), 1 + 13); // the panel shows draw 000, the same as "00"
}

void TestContentUpdaters::ritaHappyPath()
{
    Fixture f;
    f.answer({});
    QCOMPARE(UpdateRita(f.ctx, f.dbg.text(DebugBox::rtfRita)), UpdateOutcome::Written);
    QCOMPARE(f.link.commands(), ritaRows());
    for (const FakePanelLink::Sent &s : f.link.sent)
        QCOMPARE(s.timeoutMs, 2000);
    QCOMPARE(f.log.text(), QString(12, QLatin1Char('.')) + crlf);
    QCOMPARE(f.link.opens, 1);
    QCOMPARE(f.link.closes, 1);
    QCOMPARE(f.link.sentWhileClosed, 0);
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestContentUpdaters::ritaRefusedRow_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("the first wheel row") << 1;
    QTest::newRow("a middle wheel row") << 6;
    QTest::newRow("the end row") << 12;
}

void TestContentUpdaters::ritaRefusedRow()
{
    QFETCH(int, row);
    Fixture f;
    const QStringList rows = ritaRows();
    f.answer({{rows[row - 1], "ERROR"}});
    QCOMPARE(UpdateRita(f.ctx, f.dbg.text(DebugBox::rtfRita)), UpdateOutcome::Failed);
    QCOMPARE(f.link.commands(), rows.mid(0, row));
    QCOMPARE(f.log.text(),
             QString(row - 1, QLatin1Char('.')) + "Errore alla riga  " + QString::number(row) + crlf);
    QCOMPARE(f.dialogs.messages,
             QStringList{"Impossibile completare l'aggiornamento del pannello Ritardatari"});
    QCOMPARE(f.dbg.text(DebugBox::rtfDbg), "Rita: scrittura riga  " + QString::number(row) + crlf);
    QCOMPARE(f.link.closes, 1);
}

void TestContentUpdaters::ritaIncompleteTable()
{
    Fixture f;
    f.dbg.setText(DebugBox::rtfRita, "Roma:8,108,8,108,8,108\r\nBari:1,2,3\r\n");
    QCOMPARE(UpdateRita(f.ctx, f.dbg.text(DebugBox::rtfRita)), UpdateOutcome::Failed);
    QCOMPARE(f.link.opens, 0);
    QVERIFY(f.link.sent.isEmpty());
    QCOMPARE(f.log.text(), "Errore alla riga  1" + crlf);
    QCOMPARE(f.dialogs.messages,
             (QStringList{"ERRORE: dati insufficienti sulla ruota n.01!",
                          "Impossibile completare l'aggiornamento del pannello Ritardatari"}));
    QCOMPARE(f.dbg.text(DebugBox::rtfDbg), "Rita: scrittura riga  1" + crlf);
}

void TestContentUpdaters::ritaListing()
{
    Fixture f;
    f.ctx.debug.debugMode = true;
    f.ctx.debug.writeToPanel = false;
    f.ctx.panel.addressLetter = "J";
    f.dbg.setText(DebugBox::rtfRita, "Roma:8,108,8,108,8,108");
    QCOMPARE(UpdateRita(f.ctx, f.dbg.text(DebugBox::rtfRita)), UpdateOutcome::Listed);
    QStringList rows(12);
    rows[7] = "SJWT08  08 108 08 108 08 108 E";
    rows[11] = "SJWME";
    QCOMPARE(f.log.text(), "(scrivo qui anziché sul pannello)" + crlf + rows.join(crlf) + crlf);
    QCOMPARE(f.link.opens, 0);
}

void TestContentUpdaters::supeDrawComparison_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("draw");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("kind"); // "store", "rewrite" or "" (closing only)
    QTest::addColumn<QString>("panelLine");

    QTest::newRow("panel lower: stored with N0") << "1233112OK"
                                                 << "124"
                                                 << "12"
                                                 << "store"
                                                 << "N°123 del 31/12";
    QTest::newRow("equal: rewritten with 00") << "1233112OK"
                                              << "123"
                                              << "12"
                                              << "rewrite"
                                              << "N°123 del 31/12";
    QTest::newRow("panel higher, Mese:1: stored") << "1043112OK"
                                                  << "1"
                                                  << "1"
                                                  << "store"
                                                  << "N°104 del 31/12";
    QTest::newRow("panel higher, Mese:01: stored") << "1043112OK"
                                                   << "1"
                                                   << "01"
                                                   << "store"
                                                   << "N°104 del 31/12";
    QTest::newRow("panel higher, Mese:12: closing only") << "1043112OK"
                                                         << "1"
                                                         << "12"
                                                         << ""
                                                         << "N°104 del 31/12";
    QTest::newRow("no reply and draw 00: rewritten") << ""
                                                     << "00"
                                                     << "12"
                                                     << "rewrite"
                                                     << "N° del /";
    QTest::newRow("no reply and draw 5: stored") << ""
                                                 << "5"
                                                 << "12"
                                                 << "store"
                                                 << "N° del /";
}

void TestContentUpdaters::supeDrawComparison()
{
    QFETCH(QString, reply);
    QFETCH(QString, draw);
    QFETCH(QString, month);
    QFETCH(QString, kind);
    QFETCH(QString, panelLine);

    Fixture f;
    f.ctx.panel.addressLetter = "J";
    f.dbg.setText(DebugBox::rtfSupe, QString(DebugDefaults::supeText())
                                         .replace("Concorso:00", "Concorso:" + draw)
                                         .replace("Mese:12", "Mese:" + month));
    f.answer({{"SJR00E", reply}});
    const UpdateOutcome outcome = UpdateSupe(f.ctx, f.dbg.text(DebugBox::rtfSupe), "03").outcome;

    const QString body =
        QString(supeBody2016).replace(0, 7, QString(draw).rightJustified(3, '0') + "31" + month);
    QStringList expected{"SJR00E"};
    QString log = "Concorso sul pannello Superenalotto: " + panelLine + crlf +
                  "Dati prelevati del concorso N°" + draw + " del 31/" + month + crlf;
    if (kind == "store") {
        expected << "SJW N0 " + body;
        log += "Aggiornamento Superenalotto con memorizzazione..." + crlf;
    } else if (kind == "rewrite") {
        expected << "SJW 00 " + body;
        log += "Aggiornamento Superenalotto senza memorizzazione..." + crlf;
    }
    expected << "SJWME";
    log += QString(expected.size() - 1, QLatin1Char('.')) + crlf;
    QCOMPARE(f.link.commands(), expected);
    QCOMPARE(f.log.text(), log);
    QCOMPARE(outcome, kind.isEmpty() ? UpdateOutcome::NotNeeded : UpdateOutcome::Written);
    for (const FakePanelLink::Sent &s : f.link.sent)
        QCOMPARE(s.timeoutMs, 2000);
    QCOMPARE(f.link.opens, 1);
    QCOMPARE(f.link.closes, 1);
    QCOMPARE(f.link.sentWhileClosed, 0);
}

void TestContentUpdaters::supeOldFirmwareWithoutLetter()
{
    Fixture f;
    f.ctx.panel.addressLetter.clear();
    f.ctx.panel.supeVersion.clear();
    f.answer({{"SJR01E", "0003112OK"}});
    QCOMPARE(UpdateSupe(f.ctx, f.dbg.text(DebugBox::rtfSupe), "40"), UpdateOutcome::Written);
    const QString body = "0003112\r\n11 22 33 44 55 66 77\r\n06655544433\r\n00005144433\r\n00005544433\r\n"
                         "00000044433\r\n00000003322\r\nE";
    QCOMPARE(f.link.commands(), (QStringList{"SJR01E", "SW 00 " + body, "SWME"}));
}

void TestContentUpdaters::supeRefused_data()
{
    QTest::addColumn<QString>("draw");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<int>("sent");
    QTest::addColumn<QString>("logEnd");

    QTest::newRow("the data command is refused") << "124"
                                                 << "data" << 2 << "Errore alla riga  1";
    QTest::newRow("the closing command is refused") << "124"
                                                    << "SJWME" << 3 << ".Errore alla riga  2";
    QTest::newRow("the lone closing command is refused") << "100"
                                                         << "SJWME" << 2 << "Errore alla riga  2";
}

void TestContentUpdaters::supeRefused()
{
    QFETCH(QString, draw);
    QFETCH(QString, refused);
    QFETCH(int, sent);
    QFETCH(QString, logEnd);

    Fixture f;
    f.dbg.setText(DebugBox::rtfSupe,
                  QString(DebugDefaults::supeText()).replace("Concorso:00", "Concorso:" + draw));
    f.link.replyFor = [refused](const QString &command) {
        if (command == "SJR00E")
            return QStringLiteral("1233112OK");
        const bool refuse = refused == "data" ? command.startsWith("SJW N0 ") : command == refused;
        return refuse ? QStringLiteral("ERROR") : QStringLiteral("OK");
    };
    QCOMPARE(UpdateSupe(f.ctx, f.dbg.text(DebugBox::rtfSupe), "05"), UpdateOutcome::Failed);
    QCOMPARE(f.link.sent.size(), sent);
    QVERIFY2(f.log.text().endsWith(logEnd + crlf), qPrintable(f.log.text()));
    QCOMPARE(f.dialogs.messages,
             QStringList{"Impossibile completare l'aggiornamento del pannello Superenalotto"});
    QVERIFY(f.dbg.text(DebugBox::rtfDbg).isEmpty());
    QCOMPARE(f.link.closes, 1);
}

void TestContentUpdaters::supeListing()
{
    Fixture f;
    f.ctx.debug.debugMode = true;
    f.ctx.debug.writeToPanel = false;
    QCOMPARE(UpdateSupe(f.ctx, f.dbg.text(DebugBox::rtfSupe), "05"), UpdateOutcome::Listed);
    QCOMPARE(f.log.text(), "(scrivo qui anziché sul pannello)" + crlf + supeBody2016 + crlf + "SJWME" + crlf);
    QCOMPARE(f.link.opens, 0);
    QVERIFY(f.link.sent.isEmpty());
}

void TestContentUpdaters::drawReplyNotOfItsForm_data()
{
    QTest::addColumn<QString>("updater");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("reply");

    QTest::newRow("Estr: a late version reply") << "Estr"
                                                << "SLRDE"
                                                << "V2016000001OK";
    QTest::newRow("Estr: a row acknowledgement") << "Estr"
                                                 << "SLRDE"
                                                 << "OK";
    QTest::newRow("Estr: the short reply POK") << "Estr"
                                               << "SLRDE"
                                               << "POK";
    QTest::newRow("Estr: a refusal") << "Estr"
                                     << "SLRDE"
                                     << "ERROR";
    QTest::newRow("Estr: a Superenalotto draw reply") << "Estr"
                                                      << "SLRDE"
                                                      << "1233112OK";
    QTest::newRow("Estr: a reply cut short") << "Estr"
                                             << "SLRDE"
                                             << "P1231";
    QTest::newRow("Supe: a Lotto draw reply") << "Supe"
                                              << "SJR00E"
                                              << "P0321403OK";
    QTest::newRow("Supe: a late version reply") << "Supe"
                                                << "SJR00E"
                                                << "V2016000001OK";
    QTest::newRow("Supe: the short reply OK") << "Supe"
                                              << "SJR00E"
                                              << "OK";
    QTest::newRow("Supe: a refusal") << "Supe"
                                     << "SJR00E"
                                     << "ERROR";
}

// Any reply to the draw query that is not of its form counts as no reply: the panel's draw is
// 0, so the downloaded draw is stored and written in full, and the panel's values show empty.
void TestContentUpdaters::drawReplyNotOfItsForm()
{
    QFETCH(QString, updater);
    QFETCH(QString, query);
    QFETCH(QString, reply);

    Fixture f;
    f.dbg.setText(DebugBox::rtfEstr, estrText("124", "2016/12/13"));
    f.dbg.setText(DebugBox::rtfSupe,
                  QString(DebugDefaults::supeText()).replace("Concorso:00", "Concorso:124"));
    f.answer({{query, reply}});
    const bool lotto = updater == "Estr";
    const UpdateResult result = lotto ? UpdateEstr(f.ctx, f.dbg.text(DebugBox::rtfEstr))
                                      : UpdateSupe(f.ctx, f.dbg.text(DebugBox::rtfSupe), "05");

    const QStringList expected =
        lotto ? QStringList{query, "SLWZE"} + estrRows("SLWD 124 13 12 E", "SLWY00E")
              : QStringList{query, "SJW N0 " + QString(supeBody2016).replace(0, 3, "124"), "SJWME"};
    QCOMPARE(f.link.commands(), expected);
    const QString section = lotto ? "Lotto" : "Superenalotto";
    QVERIFY2(f.log.text().startsWith("Concorso sul pannello " + section + ": N° del /" + crlf),
             qPrintable(f.log.text()));
    QVERIFY2(!f.log.text().contains("non compresa"), qPrintable(f.log.text()));
    QCOMPARE(result.outcome, UpdateOutcome::Written);
    QVERIFY(result.wrote);
    QCOMPARE(f.link.closes, 1);
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestContentUpdaters::supeDownloadedText_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("missing"); // empty: written

    const QString whole = DebugDefaults::supeText() + "premio2:5,41\r\n";
    QTest::newRow("the whole text for 2016 is written") << "2016000001" << whole << "";
    QTest::newRow("a prize of 0,00 is a value")
        << "2016000001" << QString(whole).replace("premio4:444,33", "premio4:0,00") << "";
    QTest::newRow("without premio2 for 2016") << "2016000001" << DebugDefaults::supeText() << "premio2";
    QTest::newRow("without premio2 for 2006: not in its layout")
        << "200608023" << DebugDefaults::supeText() << "";
    QTest::newRow("without Superstar before 2006-07-28: not in its layout")
        << "2006060403" << QString(DebugDefaults::supeText()).remove("Superstar:88\r\n") << "";
    QTest::newRow("cut after the numbers")
        << "2016000001" << DebugDefaults::supeText().section("Superstar", 0, 0) << "superstar";
    QTest::newRow("ending after the Superstar")
        << "2016000001" << DebugDefaults::supeText().section("premio6", 0, 0) << "premio6";
    QTest::newRow("a prize line without a value")
        << "2016000001" << QString(whole).replace("premio3:33,22", "premio3: ") << "premio3";
    QTest::newRow("the first missing line is named")
        << "2016000001" << QString(whole).remove("Giorno:31\r\n").remove("premio5:55.444,33\r\n") << "giorno";
    QTest::newRow("a later line with a value mends an empty one") << "2016000001"
                                                                  << "premio2:\r\n" + whole << "";
}

// A downloaded text goes to the panel only with every line its layout shows; otherwise
// nothing of it is sent, not even the draw query, and the reason names the first missing key.
void TestContentUpdaters::supeDownloadedText()
{
    QFETCH(QString, version);
    QFETCH(QString, text);
    QFETCH(QString, missing);

    Fixture f;
    f.ctx.debug.localTexts = false;
    f.ctx.panel.supeVersion = version;
    f.answer({{"SJR00E", "0003112OK"}, {"SJR01E", "0003112OK"}});
    const UpdateResult result = UpdateSupe(f.ctx, text, "05");
    if (missing.isEmpty()) {
        QCOMPARE(result.outcome, UpdateOutcome::Written);
        QCOMPARE(f.link.commands().size(), 3);
        return;
    }
    QCOMPARE(result.outcome, UpdateOutcome::Failed);
    QCOMPARE(result.reason, "dati incompleti: manca " + missing);
    QVERIFY(!result.wrote);
    QCOMPARE(f.link.opens, 0);
    QVERIFY(f.link.sent.isEmpty());
    QCOMPARE(f.log.text(), "Errore alla riga  1" + crlf);
    QCOMPARE(f.dialogs.messages,
             QStringList{"Impossibile completare l'aggiornamento del pannello Superenalotto"});
}

// The window's own test text has no "premio2": there a missing prize is a zero prize.
void TestContentUpdaters::supeLocalTextKeepsZeroPrizes()
{
    Fixture f;
    QVERIFY(!DebugDefaults::supeText().contains("premio2"));
    f.answer({{"SJR00E", "0003112OK"}});
    QCOMPARE(UpdateSupe(f.ctx, DebugDefaults::supeText(), "03"), UpdateOutcome::Written);
    QCOMPARE(f.link.commands(), (QStringList{"SJR00E", "SJW 00 " + supeBody2016, "SJWME"}));
}

void TestContentUpdaters::nothingToDo_data()
{
    QTest::addColumn<QString>("updater");
    QTest::addColumn<QString>("text");

    QTest::newRow("Estr: only a draw number") << "Estr"
                                              << "estrazione:123\r\nfoo:bar\r\n";
    QTest::newRow("Estr: the first line is empty") << "Estr"
                                                   << "\r\n" + DebugDefaults::estrText();
    QTest::newRow("Rita: only a date") << "Rita"
                                       << "data:2010/12/31\r\n";
    QTest::newRow("Rita: the empty text") << "Rita"
                                          << "";
    QTest::newRow("Supe: the first line is empty") << "Supe"
                                                   << "\r\n" + DebugDefaults::supeText();
    QTest::newRow("Supe: only unknown keys") << "Supe"
                                             << "Premio1:5\r\nnote\r\nConcorsi:1";
}

void TestContentUpdaters::nothingToDo()
{
    QFETCH(QString, updater);
    QFETCH(QString, text);
    Fixture f;
    f.dbg.setText(boxOf(updater), text);
    QCOMPARE(run(f, updater), UpdateOutcome::NothingToDo);
    QCOMPARE(f.link.opens, 0);
    QVERIFY(f.log.text().isEmpty());
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestContentUpdaters::portFails_data()
{
    QTest::addColumn<QString>("updater");
    QTest::newRow("Estr") << "Estr";
    QTest::newRow("Rita") << "Rita";
    QTest::newRow("Supe") << "Supe";
}

void TestContentUpdaters::portFails()
{
    QFETCH(QString, updater);
    Fixture f;
    f.link.openSucceeds = false;
    QCOMPARE(run(f, updater), UpdateOutcome::Failed);
    QCOMPARE(f.link.opens, 1);
    QVERIFY(f.link.sent.isEmpty());
    QCOMPARE(f.log.text(), "Impossibile aprire la porta COM5: nessun dato inviato." + crlf);
    QVERIFY(f.dialogs.messages.isEmpty());
}

// Every command a whole update of a kind 06 panel with the Superenalotto sends: each of the
// class's shape waits its class's time-out, the value of the panel's command table.
void TestContentUpdaters::eachCommandClassWaitsItsOwnTime_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("named");
    QTest::addColumn<int>("tableMs");

    QTest::newRow("the Lotto draw query") << "^SLRDE$" << PanelCommands::LottoDrawQueryTimeoutMs << 2000;
    QTest::newRow("the history command WN") << "^SLWNE$" << PanelCommands::HistoryWNTimeoutMs << 2500;
    QTest::newRow("the history command WZ") << "^SLWZE$" << PanelCommands::HistoryWZTimeoutMs << 8000;
    QTest::newRow("the Lotto rows") << "^SLW(D|R|Y00E$)" << PanelCommands::LottoRowTimeoutMs << 2000;
    QTest::newRow("the late-number rows") << "^SLWT" << PanelCommands::LateRowTimeoutMs << 2000;
    QTest::newRow("the Superenalotto draw query")
        << "^SJR0[01]E$" << PanelCommands::SupeDrawQueryTimeoutMs << 2000;
    QTest::newRow("the Superenalotto commands") << "^SJW" << PanelCommands::SupeCommandTimeoutMs << 2000;
}

void TestContentUpdaters::eachCommandClassWaitsItsOwnTime()
{
    QFETCH(QString, shape);
    QFETCH(int, named);
    QFETCH(int, tableMs);
    QCOMPARE(named, tableMs);

    Fixture f;
    f.ctx.panel.panelNumber = QStringLiteral("0600000001");
    f.dbg.setText(DebugBox::rtfEstr, estrText("124", "2016/12/13"));
    f.answer({{"SLRDE", "P1231312OK"}, {"SJR00E", "0001212OK"}});
    QCOMPARE(UpdateEstr(f.ctx, f.dbg.text(DebugBox::rtfEstr)), UpdateOutcome::Written);
    QCOMPARE(UpdateRita(f.ctx, f.dbg.text(DebugBox::rtfRita)), UpdateOutcome::Written);
    QCOMPARE(UpdateSupe(f.ctx, f.dbg.text(DebugBox::rtfSupe), "06"), UpdateOutcome::Written);
    // For this kind the draw ends with "SLWY00E": the one "SLWME" ends the late numbers.
    QCOMPARE(f.link.commands().count(QStringLiteral("SLWME")), 1);

    const QRegularExpression pattern(shape);
    int seen = 0;
    for (const FakePanelLink::Sent &sent : std::as_const(f.link.sent)) {
        const bool matches = sent.command == QLatin1String("SLWME") ? shape == QLatin1String("^SLWT")
                                                                    : pattern.match(sent.command).hasMatch();
        if (!matches)
            continue;
        ++seen;
        QVERIFY2(sent.timeoutMs == named,
                 qPrintable(sent.command + QStringLiteral(" waited %1 ms").arg(sent.timeoutMs)));
    }
    QVERIFY(seen > 0);
}

QTEST_GUILESS_MAIN(TestContentUpdaters)
#include "tst_content_updaters.moc"
