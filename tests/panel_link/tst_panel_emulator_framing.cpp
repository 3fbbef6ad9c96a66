// How the emulator cuts the byte stream into commands, whatever pieces it arrives in.
#include "command_framer.h"

#include <QTest>

class TestEmulatorFraming : public QObject
{
    Q_OBJECT
private slots:
    void framing_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<QByteArray>>("commands");
        QTest::newRow("commands end at CR LF")
            << QByteArray("SLPE\r\nSLVE\r\n") << QList<QByteArray>{"SLPE", "SLVE"};
        QTest::newRow("CR LF alone is an empty command") << QByteArray("\r\n") << QList<QByteArray>{""};
        QTest::newRow("a lone LF belongs to the command")
            << QByteArray("A\nB\r\n") << QList<QByteArray>{"A\nB"};
        QTest::newRow("the data command ends at the E after a CR LF")
            << QByteArray("SJW N0 1233112\r\n11 22\r\nESJWME\r\n")
            << QList<QByteArray>{"SJW N0 1233112\r\n11 22\r\nE", "SJWME"};
        QTest::newRow("a rewriting data command without letter")
            << QByteArray("SW 00 0003112\r\nE") << QList<QByteArray>{"SW 00 0003112\r\nE"};
        QTest::newRow("an E inside a line does not end the data command")
            << QByteArray("SJW N0 1E2\r\n3\r\nE") << QList<QByteArray>{"SJW N0 1E2\r\n3\r\nE"};
        QTest::newRow("a data command still waiting for its E")
            << QByteArray("SJW N0 1\r\n2\r\n") << QList<QByteArray>{};
        QTest::newRow("a command still waiting for its CR LF") << QByteArray("SLPE\r") << QList<QByteArray>{};
    }
    void framing()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<QByteArray>, commands);
        // Byte by byte: the split that decides the most.
        CommandFramer framer;
        QList<QByteArray> got;
        for (const char c : stream) {
            framer.feed(QByteArray(1, c));
            while (const std::optional<QByteArray> command = framer.next())
                got << *command;
        }
        QCOMPARE(got, commands);
    }

    void anEndlessCommandIsCutAtTheLimit()
    {
        CommandFramer framer;
        framer.feed(QByteArray(CommandFramer::MaxCommand + 1, 'x'));
        const std::optional<QByteArray> command = framer.next();
        QVERIFY(command);
        QCOMPARE(command->size(), CommandFramer::MaxCommand + 1);
        QVERIFY(!framer.next());
    }
};

QTEST_GUILESS_MAIN(TestEmulatorFraming)
#include "tst_panel_emulator_framing.moc"
