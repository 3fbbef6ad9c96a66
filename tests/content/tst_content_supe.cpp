// Numbers as digit text, amounts, and the Superenalotto data body in its three layouts.
#include "content/numbers.h"
#include "content/row_builders.h"
#include "content/supe_body.h"
#include "core/debug_texts.h"

#include <QtTest>

class TestContentSupe : public QObject
{
    Q_OBJECT

private slots:
    void padDigits_data();
    void padDigits();
    void amountDigits_data();
    void amountDigits();
    void digitArithmetic_data();
    void digitArithmetic();
    void layout_data();
    void layout();
    void numbersLine_data();
    void numbersLine();
    void readSupeData();
    void body_data();
    void body();
    void bodyKeepsItsFraming();
    void derivedAmountsOfHugePrizes();
    void commands();
};

namespace {
QString bodyOf(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nE");
}

const QStringList derived10 = {"6855544433", "0105144433", "0138610825", "0004443300",
                               "0000332200", "0000010000", "0000001000", "0000000500"};
} // namespace

void TestContentSupe::padDigits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("written");

    QTest::newRow("one digit gets a zero") << "5" << 2 << "05";
    QTest::newRow("two zeros become three") << "00" << 3 << "000";
    QTest::newRow("a longer number is written in full") << "1234" << 2 << "1234";
    QTest::newRow("the empty text stays empty") << "" << 2 << "";
    QTest::newRow("a sign is kept as it is") << "-5" << 3 << "-5";
    QTest::newRow("letters are kept as they are") << "x" << 2 << "x";
    QTest::newRow("an amount gets its width") << "44433" << 11 << "00000044433";
}

void TestContentSupe::padDigits()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, written);
    QCOMPARE(Numbers::padDigits(text, width), written);
}

void TestContentSupe::amountDigits_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("positive");
    QTest::addColumn<QString>("digits");

    QTest::newRow("thousands and decimals") << "66.555.444,33" << true << "6655544433";
    QTest::newRow("the test text's odd separators") << "51.444.33" << true << "5144433";
    QTest::newRow("hundreds with decimals") << "444,33" << true << "44433";
    QTest::newRow("zero with decimals is zero") << "0,00" << false << "0";
    QTest::newRow("fifty cents read as 0 are zero") << "0,50" << false << "0";
    QTest::newRow("a negative amount is zero") << "-5,00" << false << "0";
    QTest::newRow("a point reads as the decimal point") << "1.234" << true << "1234";
    QTest::newRow("a fraction after the point is positive") << "0.5" << true << "5";
    QTest::newRow("leading zeros are not part of the amount") << "0000000012,34" << true << "1234";
    QTest::newRow("a second point ends the number") << "0.0.5" << false << "0";
    QTest::newRow("blanks are ignored") << " 1 2" << true << "12";
    QTest::newRow("a plus sign is read") << "+7" << true << "7";
    QTest::newRow("a sign after a blank is read") << " - 7" << false << "0";
    QTest::newRow("letters read as nothing") << "abc1" << false << "0";
    QTest::newRow("the empty text is zero") << "" << false << "0";
    const QString huge = "9." + QString(400, QLatin1Char('9'));
    QTest::newRow("an amount of 402 characters is kept whole")
        << huge << true << QString(401, QLatin1Char('9'));
}

void TestContentSupe::amountDigits()
{
    QFETCH(QString, value);
    QFETCH(bool, positive);
    QFETCH(QString, digits);
    QCOMPARE(IsPositiveAmount(value), positive);
    QCOMPARE(AmountDigits(value), digits);
}

void TestContentSupe::digitArithmetic_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<uint>("factor");
    QTest::addColumn<QString>("sum");
    QTest::addColumn<QString>("product");

    QTest::newRow("small numbers") << "6655544433"
                                   << "200000000" << 25u << "6855544433"
                                   << "166388610825";
    QTest::newRow("a carry through every digit") << "99999999999999999999"
                                                 << "1" << 100u << "100000000000000000000"
                                                 << "9999999999999999999900";
    QTest::newRow("beyond 64 bits") << "12345678901234567890"
                                    << "0" << 25u << "12345678901234567890"
                                    << "308641972530864197250";
    QTest::newRow("leading zeros are dropped") << "000"
                                               << "007" << 100u << "7"
                                               << "0";
}

void TestContentSupe::digitArithmetic()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(uint, factor);
    QFETCH(QString, sum);
    QFETCH(QString, product);
    QCOMPARE(Numbers::addDigits(a, b), sum);
    QCOMPARE(Numbers::multiplyDigits(a, factor), product);
}

void TestContentSupe::layout_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<SupeLayout>("layout");
    QTest::addColumn<QString>("query");

    QTest::newRow("no version is the oldest layout") << "" << SupeLayout::Before20060728 << "SJR01E";
    QTest::newRow("2006-06-04 is before the threshold")
        << "2006060403" << SupeLayout::Before20060728 << "SJR01E";
    QTest::newRow("a seven-character prefix sorts below")
        << "2006072" << SupeLayout::Before20060728 << "SJR01E";
    QTest::newRow("the threshold date itself") << "20060728" << SupeLayout::From20060728 << "SJR00E";
    QTest::newRow("2006-08-02 from a nine-character version")
        << "200608023" << SupeLayout::From20060728 << "SJR00E";
    QTest::newRow("2016 alone sorts between the thresholds")
        << "2016" << SupeLayout::From20060728 << "SJR00E";
    QTest::newRow("2016 firmware") << "2016000001" << SupeLayout::From20160000 << "SJR00E";
    QTest::newRow("letters sort above digits") << "V2016" << SupeLayout::From20160000 << "SJR00E";
}

void TestContentSupe::layout()
{
    QFETCH(QString, version);
    QFETCH(SupeLayout, layout);
    QFETCH(QString, query);
    QCOMPARE(supeLayoutFor(version), layout);
    QCOMPARE(supeDrawQuery(supeLayoutFor(version)), query);
}

void TestContentSupe::numbersLine_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("line");

    QTest::newRow("seven two-digit numbers") << "11,22,33,44,55,66,77"
                                             << "11 22 33 44 55 66 77";
    QTest::newRow("one-digit numbers are zero-filled") << "1,2,3"
                                                       << "01 02 03";
    QTest::newRow("an empty item stays empty") << "1,,2"
                                               << "01  02";
    QTest::newRow("trailing empty items are trimmed away") << "1,2,,"
                                                           << "01 02";
    QTest::newRow("leading empty items are trimmed away") << ",5"
                                                          << "05";
    QTest::newRow("blanks inside items are not written") << " 5, 7"
                                                         << "05 07";
    QTest::newRow("no item can start a line with E") << "E5,x1"
                                                     << "05 01";
    QTest::newRow("the empty value") << ""
                                     << "";
}

void TestContentSupe::numbersLine()
{
    QFETCH(QString, value);
    QFETCH(QString, line);
    QCOMPARE(BuildNumbersLine(value), line);
}

void TestContentSupe::readSupeData()
{
    const SupeData data = ReadSupeData(u"note\r\nConcorso:7\r\nconcorso:123\r\nMESE:01\r\npremio4:1.234\r\n"
                                       u"PREMIO4:0,50\r\nPremio2:1,00\r\nfoo:1\r\n\r\nGiorno:31");
    QVERIFY(data.found);
    QCOMPARE(data.draw, QString("123"));
    QCOMPARE(data.day, QString("00")); // below the empty line
    QCOMPARE(data.month, QString("01"));
    QCOMPARE(data.prizes[3], QString("0")); // the later line wins
    QCOMPARE(data.prizes[5], QString("100"));

    QVERIFY(!ReadSupeData(u"foo:1\r\nbar:2").found);
    QVERIFY(!ReadSupeData(u"\r\nConcorso:1").found);
}

void TestContentSupe::body_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("body");

    const QString test = DebugDefaults::supeText();
    const QStringList prizes = {"6655544433", "0005144433", "0005544433", "0000044433", "0000003322"};
    QTest::newRow("2016 firmware, width 10") << test << "2016000001" << 10
                                             << bodyOf(QStringList{"0003112", "11 22 33 44 55 66 77", "88"} +
                                                       prizes + QStringList{"0000000000"} + derived10);
    QTest::newRow("2006-08 firmware has no sixth prize")
        << test << "200608023" << 10
        << bodyOf(QStringList{"0003112", "11 22 33 44 55 66 77", "88"} + prizes + derived10);
    QTest::newRow("2006-06 firmware has no Superstar and no derived lines")
        << test << "2006060403" << 10 << bodyOf(QStringList{"0003112", "11 22 33 44 55 66 77"} + prizes);
    QStringList wide = QStringList{"0003112", "11 22 33 44 55 66 77", "88"};
    for (const QString &amount : prizes + QStringList{"0000000000"} + derived10)
        wide << "0" + amount;
    QTest::newRow("width 11 widens every amount") << test << "2016000001" << 11 << bodyOf(wide);
    QTest::newRow("defaults without draw lines")
        << "premio3:0,00"
        << "2016000001" << 10
        << bodyOf(QStringList{"0000000", "", ""} + QStringList(6, "0000000000") +
                  QStringList{"0000000000", "0000000000", "0000000000", "0000000000", "0000000000",
                              "0000010000", "0000001000", "0000000500"});
    QTest::newRow("a one-digit Superstar and a long draw")
        << "Concorso:1234\r\nGiorno:1\r\nMese:2\r\nSuperstar:8"
        << "20060728" << 10
        << bodyOf(QStringList{"123412", "", "08"} + QStringList(5, "0000000000") +
                  QStringList{"0000000000", "0000000000", "0000000000", "0000000000", "0000000000",
                              "0000010000", "0000001000", "0000000500"});
}

void TestContentSupe::body()
{
    QFETCH(QString, text);
    QFETCH(QString, version);
    QFETCH(int, width);
    QFETCH(QString, body);
    QCOMPARE(BuildSupeBody(ReadSupeData(text), supeLayoutFor(version), width), body);
}

void TestContentSupe::bodyKeepsItsFraming()
{
    // Values that would end the command early on the panel ("E" right after a CR LF).
    const SupeData data =
        ReadSupeData(u"Concorso:1\r\r\nGiorno:\nE\r\nMese:E\nE\r\nNumeri:E,1\r\nSuperstar:E8");
    const QString text = BuildSupeBody(data, SupeLayout::From20160000, 10);
    QCOMPARE(text.count(QStringLiteral("\r\n")), 17);
    QCOMPARE(text.indexOf(QStringLiteral("\r\nE")), text.size() - 3);
    QVERIFY(text.startsWith(QStringLiteral("001EEE\r\n01\r\n08\r\n")));
}

void TestContentSupe::derivedAmountsOfHugePrizes()
{
    std::array<QString, PrizeCount> prizes;
    prizes.fill(QString(30, QLatin1Char('9')));
    const std::array<QString, 8> derived = derivedAmounts(prizes);
    QCOMPARE(derived[0], QString("1000000000000000000000199999999"));
    QCOMPARE(derived[1], QString("1000000000000000000000099999999"));
    QCOMPARE(derived[2], QString("24999999999999999999999999999975"));
}

void TestContentSupe::commands()
{
    QCOMPARE(SupeLetter("L"), QString("J"));
    QCOMPARE(SupeLetter("J"), QString("J"));
    QCOMPARE(SupeLetter(""), QString(""));
    QCOMPARE(supeStoreCommand("J", "b\r\nE"), QString("SJW N0 b\r\nE"));
    QCOMPARE(supeRewriteCommand("", "b\r\nE"), QString("SW 00 b\r\nE"));
    QCOMPARE(BuildEndRow("J"), QString("SJWME"));
    QCOMPARE(BuildEndRow(""), QString("SWME"));
}

QTEST_APPLESS_MAIN(TestContentSupe)
#include "tst_content_supe.moc"
