// Reading the data texts, the Lotto row builders and tables, and the draw comparison.
#include "content/data_text.h"
#include "content/draw_reply.h"
#include "content/lotto_tables.h"
#include "content/row_builders.h"
#include "core/debug_texts.h"

#include <QtTest>

class TestContentReading : public QObject
{
    Q_OBJECT

private slots:
    void readLine_data();
    void readLine();
    void readDataLines_data();
    void readDataLines();
    void buildRow_data();
    void buildRow();
    void parseDrawDate_data();
    void parseDrawDate();
    void estrTable_data();
    void estrTable();
    void estrTableStopsAtRefusedDate();
    void ritaTable();
    void firstBadRow_data();
    void firstBadRow();
    void drawReply_data();
    void drawReply();
    void decideDraw_data();
    void decideDraw();
};

namespace {
QString joined(const QList<DataLine> &lines)
{
    QStringList parts;
    for (const DataLine &line : lines)
        parts << line.key + QLatin1Char('=') + line.value;
    return parts.join(QLatin1Char('|'));
}

QStringList estrTestRows(const QString &dateRow)
{
    QStringList rows{dateRow};
    for (int i = 1; i <= 11; ++i)
        rows << QStringLiteral("SLWR%1  %1 %1 %1 %1 %1 E").arg(i, 2, 10, QLatin1Char('0'));
    rows << QStringLiteral("SLWME");
    return rows;
}
} // namespace

void TestContentReading::readLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("rest");

    QTest::newRow("CR LF splits off the first line") << "data:2010/12/31\r\nBari:1,1,1,1,1"
                                                     << "data:2010/12/31"
                                                     << "Bari:1,1,1,1,1";
    QTest::newRow("a last line without CR LF is taken whole") << "Bari:1,1,1,1,1"
                                                              << "Bari:1,1,1,1,1"
                                                              << "";
    QTest::newRow("the empty text gives the empty line") << ""
                                                         << ""
                                                         << "";
    QTest::newRow("a text that starts with CR LF gives the empty line") << "\r\nBari:1"
                                                                        << ""
                                                                        << "Bari:1";
    QTest::newRow("a lone LF is an ordinary character") << "a\nb\r\nc"
                                                        << "a\nb"
                                                        << "c";
    QTest::newRow("a lone CR is an ordinary character") << "a\rb"
                                                        << "a\rb"
                                                        << "";
    QTest::newRow("a CR before the CR LF stays in the line") << "a\r\r\nb"
                                                             << "a\r"
                                                             << "b";
    QTest::newRow("LF CR is not a line end") << "a\n\rb"
                                             << "a\n\rb"
                                             << "";
    const QString longLine(100000, QLatin1Char('7'));
    QTest::newRow("a line of 100000 characters is read whole") << longLine + "\r\nnext" << longLine << "next";
}

void TestContentReading::readLine()
{
    QFETCH(QString, text);
    QFETCH(QString, line);
    QFETCH(QString, rest);
    const LineSplit split = ReadLine(text);
    QCOMPARE(split.line.toString(), line);
    QCOMPARE(split.rest.toString(), rest);
}

void TestContentReading::readDataLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lines");

    QTest::newRow("keys are upper-cased and values kept") << "Bari:1,2\r\nbari:3\r\nBARI:x"
                                                          << "BARI=1,2|BARI=3|BARI=x";
    QTest::newRow("the value keeps every further colon") << "a:b:c"
                                                         << "A=b:c";
    QTest::newRow("key and value are not trimmed") << "Bari : 1"
                                                   << "BARI = 1";
    QTest::newRow("a line without colon is skipped") << "note\r\nRoma:8"
                                                     << "ROMA=8";
    QTest::newRow("the first empty line ends the reading") << "Roma:8\r\n\r\nBari:1"
                                                           << "ROMA=8";
    QTest::newRow("a text that starts with CR LF reads nothing") << "\r\nRoma:8"
                                                                 << "";
    QTest::newRow("a line with only blanks does not end the reading") << "Roma:8\r\n \r\nBari:1"
                                                                      << "ROMA=8|BARI=1";
    QTest::newRow("an empty key is still a line") << ":x\r\nRoma:"
                                                  << "=x|ROMA=";
    QTest::newRow("the local Lotto text reads 13 lines")
        << DebugDefaults::estrText()
        << "DATA=2010/12/31|BARI=1,1,1,1,1|CAGLIARI=2,2,2,2,2|FIRENZE=3,3,3,3,3|GENOVA=4,4,4,4,4|"
           "MILANO=5,5,5,5,5|NAPOLI=6,6,6,6,6|PALERMO=7,7,7,7,7|ROMA=8,8,8,8,8|TORINO=9,9,9,9,9|"
           "VENEZIA=10,10,10,10,10|NAZIONALE=11,11,11,11,11|ESTRAZIONE=00";
}

void TestContentReading::readDataLines()
{
    QFETCH(QString, text);
    QFETCH(QString, lines);
    QCOMPARE(joined(ReadDataLines(text)), lines);
}

void TestContentReading::buildRow_data()
{
    QTest::addColumn<QString>("letters");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("addr");
    QTest::addColumn<QString>("row");

    QTest::newRow("draw: ones for Bari") << "WR"
                                         << "01"
                                         << "1,1,1,1,1"
                                         << "L"
                                         << "SLWR01  01 01 01 01 01 E";
    QTest::newRow("draw: mixed widths for Nazionale") << "WR"
                                                      << "11"
                                                      << "90,1,45,7,12"
                                                      << "L"
                                                      << "SLWR11  90 01 45 07 12 E";
    QTest::newRow("draw: longer numbers are written in full") << "WR"
                                                              << "03"
                                                              << "123,4567,1,1,1"
                                                              << "J"
                                                              << "SJWR03  123 4567 01 01 01 E";
    QTest::newRow("draw: a sixth number stays in the fifth field") << "WR"
                                                                   << "01"
                                                                   << "1,2,3,4,5,6"
                                                                   << "L"
                                                                   << "SLWR01  01 02 03 04 5,6 E";
    QTest::newRow("draw: an empty field stays empty") << "WR"
                                                      << "01"
                                                      << "1,,3,4,5"
                                                      << "L"
                                                      << "SLWR01  01  03 04 05 E";
    QTest::newRow("draw: a text that is not a number is kept") << "WR"
                                                               << "01"
                                                               << "1,-2,x,4,5"
                                                               << "L"
                                                               << "SLWR01  01 -2 x 04 05 E";
    QTest::newRow("draw: an empty address gives SWR") << "WR"
                                                      << "05"
                                                      << "1,2,3,4,5"
                                                      << ""
                                                      << "SWR05  01 02 03 04 05 E";
    QTest::newRow("draw: four numbers are refused") << "WR"
                                                    << "01"
                                                    << "1,2,3,4"
                                                    << "L"
                                                    << "ERROR";
    QTest::newRow("draw: an empty list is refused") << "WR"
                                                    << "01"
                                                    << ""
                                                    << "L"
                                                    << "ERROR";
    const QString huge(300, QLatin1Char('9'));
    QTest::newRow("draw: a field of 300 digits is written whole") << "WR"
                                                                  << "02"
                                                                  << "1,2,3,4," + huge << "L"
                                                                  << "SLWR02  01 02 03 04 " + huge + " E";
    QTest::newRow("late: ones for Bari") << "WT"
                                         << "01"
                                         << "1,101,1,101,1,101"
                                         << "L"
                                         << "SLWT01  01 101 01 101 01 101 E";
    QTest::newRow("late: Firenze") << "WT"
                                   << "03"
                                   << "3,103,3,103,3,103"
                                   << "L"
                                   << "SLWT03  03 103 03 103 03 103 E";
    QTest::newRow("late: delays get three digits") << "WT"
                                                   << "07"
                                                   << "1,2,3,4,5,6"
                                                   << "L"
                                                   << "SLWT07  01 002 03 004 05 006 E";
    QTest::newRow("late: a seventh number stays in the sixth field") << "WT"
                                                                     << "01"
                                                                     << "1,2,3,4,5,6,7"
                                                                     << "L"
                                                                     << "SLWT01  01 002 03 004 05 6,7 E";
    QTest::newRow("late: an empty address gives SWT") << "WT"
                                                      << "01"
                                                      << "1,2,3,4,5,6"
                                                      << ""
                                                      << "SWT01  01 002 03 004 05 006 E";
    QTest::newRow("late: five numbers are refused") << "WT"
                                                    << "01"
                                                    << "1,2,3,4,5"
                                                    << "L"
                                                    << "ERROR";
}

void TestContentReading::buildRow()
{
    QFETCH(QString, letters);
    QFETCH(QString, code);
    QFETCH(QString, list);
    QFETCH(QString, addr);
    QFETCH(QString, row);
    QCOMPARE(letters == "WR" ? BuildDrawRow(code, list, addr) : BuildLateRow(code, list, addr), row);
}

void TestContentReading::parseDrawDate_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("month");

    QTest::newRow("year first with two-digit month and day") << "2010/12/31" << true << "31"
                                                             << "12";
    QTest::newRow("one-digit month and day are zero-filled") << "2016/2/3" << true << "03"
                                                             << "02";
    QTest::newRow("the day is everything after the second slash") << "2016/02/13/x" << true << "13/x"
                                                                  << "02";
    QTest::newRow("empty parts stay empty") << "//" << true << ""
                                            << "";
    QTest::newRow("dashes are refused") << "13-02-2016" << false << ""
                                        << "";
    QTest::newRow("one slash is refused") << "02/2016" << false << ""
                                          << "";
}

void TestContentReading::parseDrawDate()
{
    QFETCH(QString, value);
    QFETCH(bool, ok);
    QFETCH(QString, day);
    QFETCH(QString, month);
    const std::optional<DrawDate> date = ParseDrawDate(value);
    QCOMPARE(date.has_value(), ok);
    if (ok) {
        QCOMPARE(date->day, day);
        QCOMPARE(date->month, month);
    }
}

void TestContentReading::estrTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("draw");
    QTest::addColumn<bool>("found");

    QTest::newRow("the local test text")
        << DebugDefaults::estrText() << estrTestRows("SLWD 000 31 12 E") << "000" << true;
    QStringList dateOnly(13);
    dateOnly[0] = "SLWD 123 13 02 E";
    dateOnly[12] = "SLWME";
    QTest::newRow("draw number before the date")
        << "estrazione:123\r\ndata:2016/02/13" << dateOnly << "123" << true;
    QTest::newRow("draw number after the date")
        << "data:2016/02/13\r\nestrazione:123" << dateOnly << "123" << true;
    QTest::newRow("an empty line after the date hides the wheels")
        << "estrazione:123\r\ndata:2016/02/13\r\n\r\nBari:1,1,1,1,1" << dateOnly << "123" << true;
    QStringList later = dateOnly;
    later[0] = "SLWD 007 13 02 E";
    QTest::newRow("a second draw number replaces the first in the row too")
        << "data:2016/02/13\r\nestrazione:1000\r\nestrazione:7" << later << "007" << true;
    QTest::newRow("only a draw number is nothing found")
        << "estrazione:123" << QStringList(13) << "123" << false;
    QStringList wheelOnly(13);
    wheelOnly[8] = "SLWR08  08 08 08 08 08 E";
    wheelOnly[12] = "SLWME";
    QTest::newRow("a wheel line alone leaves the date row empty")
        << "Roma:8,8,8,8,8" << wheelOnly << "" << true;
}

void TestContentReading::estrTable()
{
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    QFETCH(QString, draw);
    QFETCH(bool, found);
    const EstrTable table = ReadEstrTable(text, "L");
    QCOMPARE(table.rows, rows);
    QCOMPARE(table.draw, draw);
    QCOMPARE(table.found, found);
    QVERIFY(!table.dateRefused);
}

void TestContentReading::estrTableStopsAtRefusedDate()
{
    const EstrTable table = ReadEstrTable(u"Bari:1,2,3\r\ndata:13-02-2016\r\nRoma:1,2", "L");
    QVERIFY(table.dateRefused);
    // The wheel before the date was read and refused; the one after it never was.
    QCOMPARE(table.refusedWheels, QStringList{"01"});
    QCOMPARE(table.rows[1], QString("ERROR"));
    QVERIFY(table.rows[8].isEmpty());
}

void TestContentReading::ritaTable()
{
    RitaTable table = ReadRitaTable(DebugDefaults::ritaText(), "L");
    QVERIFY(table.found);
    QVERIFY(table.rows[0].isEmpty());
    QCOMPARE(table.rows[1], QString("SLWT01  01 101 01 101 01 101 E"));
    QCOMPARE(table.rows[11], QString("SLWT11  11 111 11 111 11 111 E"));
    QCOMPARE(table.rows[12], QString("SLWME"));
    QVERIFY(table.refusedWheels.isEmpty());

    table = ReadRitaTable(u"data:2010/12/31\r\nRoma:1\r\nestrazione:5\r\nBari:1,2,3,4,5", "J");
    QVERIFY(table.found);
    QCOMPARE(table.refusedWheels, (QStringList{"08", "01"}));
    QCOMPARE(table.rows[12], QString("SJWME"));

    QVERIFY(!ReadRitaTable(u"data:2010/12/31", "L").found);
}

void TestContentReading::firstBadRow_data()
{
    QTest::addColumn<bool>("lotto"); // the draw table, else the late numbers
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");

    const QString estr = DebugDefaults::estrText();
    const QString rita = DebugDefaults::ritaText();
    QTest::newRow("the local draw text can be sent whole") << true << estr << -1;
    QTest::newRow("a draw without its date line stops at the date row")
        << true << QString(estr).remove("data:2010/12/31\r\n") << 0;
    QTest::newRow("a month that is not a number stops at the date row")
        << true << QString(estr).replace("2010/12/31", "2010/x2/31") << 0;
    QTest::newRow("a draw number that is not a number stops at the date row")
        << true << QString(estr).replace("estrazione:00", "estrazione:12a") << 0;
    QTest::newRow("a draw without a draw number has the placeholder, a number")
        << true << QString(estr).remove("estrazione:00\r\n") << -1;
    QTest::newRow("a missing wheel line") << true << QString(estr).remove("Roma:8,8,8,8,8\r\n") << 8;
    QTest::newRow("a refused wheel") << true << QString(estr).replace("Bari:1,1,1,1,1", "Bari:1,2") << 1;
    QTest::newRow("a field that is not a number")
        << true << QString(estr).replace("Napoli:6,6,6,6,6", "Napoli:6,6,x,6,6") << 6;
    QTest::newRow("a sixth field leaves the fifth not a number")
        << true << QString(estr).replace("Genova:4,4,4,4,4", "Genova:4,4,4,4,4,4") << 4;
    QTest::newRow("an empty field is not a number")
        << true << QString(estr).replace("Torino:9,9,9,9,9", "Torino:9,,9,9,9") << 9;
    QTest::newRow("blanks around numbers are not part of them")
        << true << QString(estr).replace("Roma:8,8,8,8,8", "Roma: 4, 14 ,24,34,84 ") << -1;
    QTest::newRow("the first bad wheel counts")
        << true
        << QString(estr).replace("Nazionale:11,11,11,11,11", "Nazionale:1").remove("Milano:5,5,5,5,5\r\n")
        << 5;
    QTest::newRow("the local late numbers can be sent whole") << false << rita << -1;
    QTest::newRow("late numbers without a wheel")
        << false << QString(rita).remove("Bari:1,101,1,101,1,101\r\n") << 1;
    QTest::newRow("a delay that is not a number")
        << false << QString(rita).replace("Roma:8,108,8,108,8,108", "Roma:8,1O8,8,108,8,108") << 8;
    QTest::newRow("blanks around late numbers are not part of them")
        << false << QString(rita).replace("Roma:8,108,8,108,8,108", "Roma: 8 , 108,8,108,8,108 ") << -1;
}

void TestContentReading::firstBadRow()
{
    QFETCH(bool, lotto);
    QFETCH(QString, text);
    QFETCH(int, row);
    QCOMPARE(lotto ? ReadEstrTable(text, "L").firstBadRow : ReadRitaTable(text, "L").firstBadRow, row);
}

void TestContentReading::drawReply_data()
{
    QTest::addColumn<bool>("lotto");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("shown"); // draw, day, month; all empty for no reply

    QTest::newRow("Lotto: any marker, draw, day, month, OK")
        << true << QStringLiteral("x1231312OK") << QStringList{"123", "13", "12"};
    QTest::newRow("Lotto: the emulator's marker P")
        << true << QStringLiteral("P0321403OK") << QStringList{"032", "14", "03"};
    QTest::newRow("Lotto: a digit as marker")
        << true << QStringLiteral("01231312OK") << QStringList{"123", "13", "12"};
    QTest::newRow("Lotto: the lowest day and month")
        << true << QStringLiteral("P0000101OK") << QStringList{"000", "01", "01"};
    QTest::newRow("Lotto: the highest day and month")
        << true << QStringLiteral("P9993112OK") << QStringList{"999", "31", "12"};
    QTest::newRow("Lotto: no reply gives empty values")
        << true << QStringLiteral("") << QStringList{"", "", ""};
    QTest::newRow("Lotto: a late version reply counts as no reply")
        << true << QStringLiteral("V2016000001OK") << QStringList{"", "", ""};
    QTest::newRow("Lotto: a late panel number reply counts as no reply")
        << true << QStringLiteral("P0588000204OK") << QStringList{"", "", ""};
    QTest::newRow("Lotto: a late row acknowledgement counts as no reply")
        << true << QStringLiteral("OK") << QStringList{"", "", ""};
    QTest::newRow("Lotto: a Superenalotto draw reply counts as no reply")
        << true << QStringLiteral("0321403OK") << QStringList{"", "", ""};
    QTest::newRow("Lotto: a refusal counts as no reply")
        << true << QStringLiteral("ERROR") << QStringList{"", "", ""};
    QTest::newRow("Lotto: a reply cut short counts as no reply")
        << true << QStringLiteral("P1231") << QStringList{"", "", ""};
    QTest::newRow("Lotto: the digits without OK count as no reply")
        << true << QStringLiteral("P1231312") << QStringList{"", "", ""};
    QTest::newRow("Lotto: text after the OK counts as no reply")
        << true << QStringLiteral("P1231312OKOK") << QStringList{"", "", ""};
    QTest::newRow("Lotto: ok in lower case counts as no reply")
        << true << QStringLiteral("P1231312ok") << QStringList{"", "", ""};
    QTest::newRow("Lotto: a letter among the digits counts as no reply")
        << true << QStringLiteral("P12313l2OK") << QStringList{"", "", ""};
    QTest::newRow("Lotto: a blank among the digits counts as no reply")
        << true << QStringLiteral("P123 312OK") << QStringList{"", "", ""};
    QTest::newRow("Lotto: day 00 is read as it is")
        << true << QStringLiteral("P1230012OK") << QStringList{"123", "00", "12"};
    QTest::newRow("Lotto: day 32 is read as it is")
        << true << QStringLiteral("P1233212OK") << QStringList{"123", "32", "12"};
    QTest::newRow("Lotto: a panel never written shows zeros")
        << true << QStringLiteral("P0000000OK") << QStringList{"000", "00", "00"};
    QTest::newRow("Lotto: a short reply counts as no reply")
        << true << QStringLiteral("POK") << QStringList{"", "", ""};
    QTest::newRow("Lotto: month 13 is read as it is")
        << true << QStringLiteral("P1231313OK") << QStringList{"123", "13", "13"};
    QTest::newRow("Superenalotto: draw, day, month from the start")
        << false << QStringLiteral("1233112OK") << QStringList{"123", "31", "12"};
    QTest::newRow("Superenalotto: no reply gives empty values")
        << false << QStringLiteral("") << QStringList{"", "", ""};
    QTest::newRow("Superenalotto: a Lotto draw reply counts as no reply")
        << false << QStringLiteral("P0321403OK") << QStringList{"", "", ""};
    QTest::newRow("Superenalotto: a late version reply counts as no reply")
        << false << QStringLiteral("V2016000001OK") << QStringList{"", "", ""};
    QTest::newRow("Superenalotto: a late row acknowledgement counts as no reply")
        << false << QStringLiteral("OK") << QStringList{"", "", ""};
    QTest::newRow("Superenalotto: a short reply counts as no reply")
        << false << QStringLiteral("12") << QStringList{"", "", ""};
    QTest::newRow("Superenalotto: a line end after the OK counts as no reply")
        << false << QStringLiteral("1233112OK\r\n") << QStringList{"", "", ""};
    QTest::newRow("Superenalotto: a panel never written shows zeros")
        << false << QStringLiteral("0000000OK") << QStringList{"000", "00", "00"};
    QTest::newRow("Superenalotto: month 13 is read as it is")
        << false << QStringLiteral("1233113OK") << QStringList{"123", "31", "13"};
    QTest::newRow("Superenalotto: a refusal counts as no reply")
        << false << QStringLiteral("ERROR") << QStringList{"", "", ""};
}

void TestContentReading::drawReply()
{
    QFETCH(bool, lotto);
    QFETCH(QString, reply);
    QFETCH(QStringList, shown);
    const PanelDraw panel = lotto ? ParseLottoDrawReply(reply) : ParseSupeDrawReply(reply);
    QCOMPARE((QStringList{panel.draw, panel.day, panel.month}), shown);
}

void TestContentReading::decideDraw_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("downloaded");
    QTest::addColumn<QString>("month");
    QTest::addColumn<DrawDecision>("decision");

    QTest::newRow("panel lower: store and write") << "123"
                                                  << "124"
                                                  << "05" << DrawDecision::StoreAndWrite;
    QTest::newRow("equal: rewrite") << "124"
                                    << "124"
                                    << "05" << DrawDecision::Rewrite;
    QTest::newRow("panel higher in January: store and write") << "156"
                                                              << "001"
                                                              << "01" << DrawDecision::StoreAndWrite;
    QTest::newRow("panel higher with month 1 unpadded") << "104"
                                                        << "1"
                                                        << "1" << DrawDecision::StoreAndWrite;
    QTest::newRow("panel higher in December: nothing") << "156"
                                                       << "001"
                                                       << "12" << DrawDecision::Nothing;
    QTest::newRow("panel higher, month not a number: nothing") << "156"
                                                               << "001"
                                                               << "x1" << DrawDecision::Nothing;
    QTest::newRow("no reply counts as 0 against a draw") << ""
                                                         << "124"
                                                         << "05" << DrawDecision::StoreAndWrite;
    QTest::newRow("no reply equals draw 00") << ""
                                             << "00"
                                             << "12" << DrawDecision::Rewrite;
    QTest::newRow("leading zeros do not count") << "007"
                                                << "7"
                                                << "12" << DrawDecision::Rewrite;
    QTest::newRow("only leading digits count") << "12x"
                                               << "12"
                                               << "12" << DrawDecision::Rewrite;
    QTest::newRow("a text without digits counts as 0") << "abc"
                                                       << "-5"
                                                       << "12" << DrawDecision::Rewrite;
    QTest::newRow("huge numbers compare without overflow") << "99999999999999999999999999"
                                                           << "100000000000000000000000000"
                                                           << "12" << DrawDecision::StoreAndWrite;
    QTest::newRow("a huge downloaded draw below the panel's") << "18446744073709551617"
                                                              << "18446744073709551616"
                                                              << "12" << DrawDecision::Nothing;
}

void TestContentReading::decideDraw()
{
    QFETCH(QString, panel);
    QFETCH(QString, downloaded);
    QFETCH(QString, month);
    QFETCH(DrawDecision, decision);
    QCOMPARE(::decideDraw(panel, downloaded, month), decision);
}

QTEST_APPLESS_MAIN(TestContentReading)
#include "tst_content_reading.moc"
