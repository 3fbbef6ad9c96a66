#include "panel_link/reply.h"
#include "panel_link/reply_form.h"

#include <QTest>

class TestReply : public QObject
{
    Q_OBJECT
private slots:
    void replyValue_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("value");
        QTest::newRow("a number reply gives the panel number") << "P0588000204OK"
                                                               << "0588000204";
        QTest::newRow("a version reply gives the version") << "V2005092205OK"
                                                           << "2005092205";
        QTest::newRow("a short number reply gives its two digits") << "P05OK"
                                                                   << "05";
        QTest::newRow("NO_COM gives O_C") << "NO_COM"
                                          << "O_C";
        QTest::newRow("OK alone gives nothing") << "OK"
                                                << "";
        QTest::newRow("any three characters give nothing") << "ABC"
                                                           << "";
        QTest::newRow("one character gives nothing") << "P"
                                                     << "";
        QTest::newRow("the empty reply gives nothing") << ""
                                                       << "";
        QTest::newRow("the dropped characters are not checked") << "x12345yz"
                                                                << "12345";
    }
    void replyValue()
    {
        QFETCH(QString, reply);
        QFETCH(QString, value);
        QCOMPARE(ReplyValue(reply), value);
    }

    void isPanelNumber_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a real panel number is accepted") << "0588000204" << true;
        QTest::newRow("the lower bound itself is rejected") << "0000000001" << false;
        QTest::newRow("the value just above the lower bound is accepted") << "0000000002" << true;
        QTest::newRow("the upper bound itself is rejected") << "9999999999" << false;
        QTest::newRow("the value just below the upper bound is accepted") << "9999999998" << true;
        QTest::newRow("two digits pass by text comparison") << "05" << true;
        QTest::newRow("a single 1 passes") << "1" << true;
        QTest::newRow("a single 0 sorts below the lower bound") << "0" << false;
        QTest::newRow("a longer text that starts with the lower bound is above it") << "00000000010" << true;
        QTest::newRow("a longer text that starts with the upper bound is above it") << "99999999990" << false;
        QTest::newRow("eleven characters below the lower bound are rejected") << "00000000009" << false;
        QTest::newRow("the empty value is rejected") << "" << false;
        QTest::newRow("O_C is rejected") << "O_C" << false;
        QTest::newRow("a value that starts with a letter is rejected") << "A588000204" << false;
    }
    void isPanelNumber()
    {
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        QCOMPARE(IsPanelNumber(value), accepted);
    }

    void timeoutText_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("half a second has no zero before the point") << 500 << "[timeout  .5 sec.]";
        QTest::newRow("whole seconds have no point") << 2000 << "[timeout  2 sec.]";
        QTest::newRow("two and a half seconds") << 2500 << "[timeout  2.5 sec.]";
        QTest::newRow("the history time-out") << 8000 << "[timeout  8 sec.]";
        QTest::newRow("trailing zeros are dropped") << 1250 << "[timeout  1.25 sec.]";
        QTest::newRow("one millisecond") << 1 << "[timeout  .001 sec.]";
        QTest::newRow("tens of seconds with millis") << 12345 << "[timeout  12.345 sec.]";
        QTest::newRow("zero is written as 0") << 0 << "[timeout  0 sec.]";
        QTest::newRow("a negative value takes the sign position") << -500 << "[timeout -.5 sec.]";
    }
    void timeoutText()
    {
        QFETCH(int, ms);
        QFETCH(QString, text);
        QCOMPARE(::timeoutText(ms), text);
    }

    void replyOfAnotherCommand_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("another");
        QTest::newRow("a number query gets its number") << "SLPE" << QByteArray("P0588000204OK") << false;
        QTest::newRow("a number query gets a version") << "SLRPRE" << QByteArray("V2005092205OK") << true;
        QTest::newRow("a number query gets a Superenalotto draw") << "SPE" << QByteArray("0321403OK") << true;
        QTest::newRow("a version query gets its version") << "SJVE" << QByteArray("V2016000001OK") << false;
        QTest::newRow("a version query gets a panel number") << "SJVE" << QByteArray("P0588000204OK") << true;
        QTest::newRow("a version query gets a Lotto draw") << "SLVE" << QByteArray("P0321403OK") << true;
        QTest::newRow("the Lotto draw query gets its draw") << "SLRDE" << QByteArray("P0321403OK") << false;
        QTest::newRow("the Lotto draw query gets zeros") << "SLRDE" << QByteArray("P0000000OK") << false;
        QTest::newRow("the Lotto draw query gets a panel number")
            << "SLRDE" << QByteArray("P0588000204OK") << true;
        QTest::newRow("the Lotto draw query gets a version")
            << "SLRDE" << QByteArray("V2016000001OK") << true;
        QTest::newRow("the Lotto draw query gets the Superenalotto's draw")
            << "SLRDE" << QByteArray("0321403OK") << true;
        QTest::newRow("the Superenalotto query gets its draw")
            << "SJR00E" << QByteArray("0321403OK") << false;
        QTest::newRow("the Superenalotto query gets the Lotto's draw")
            << "SJR01E" << QByteArray("P0321403OK") << true;
        QTest::newRow("the Superenalotto query gets a version")
            << "SJR00E" << QByteArray("V200608023OK") << true;
        QTest::newRow("a row gets OK") << "SLWME" << QByteArray("OK") << false;
        QTest::newRow("a row gets a panel number")
            << "SLWR01  61 20 47 02 84 E" << QByteArray("P0588000204OK") << true;
        QTest::newRow("a history command gets a draw") << "SLWZE" << QByteArray("0321403OK") << true;
        // What any command may get from a panel that refuses, says little or is noisy.
        QTest::newRow("a refusal answers anything") << "SJVE" << QByteArray("ERROR") << false;
        QTest::newRow("a short reply answers a draw query") << "SLRDE" << QByteArray("POK") << false;
        QTest::newRow("OK alone answers a draw query") << "SJR00E" << QByteArray("OK") << false;
        QTest::newRow("nothing answers nothing") << "SLPE" << QByteArray() << false;
        QTest::newRow("noise before a number is no form at all")
            << "SLVE" << QByteArray("#%P0588000204OK") << false;
    }
    void replyOfAnotherCommand()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, reply);
        QFETCH(bool, another);
        QCOMPARE(IsReplyOfAnotherCommand(command, reply), another);
    }
};

QTEST_GUILESS_MAIN(TestReply)
#include "tst_panel_link_reply.moc"
