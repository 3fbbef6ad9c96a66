// The command line, read before any application object exists.
#include "shell/command_line.h"

#include <QTest>

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void modes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("ifNeeded");
        using Mode = CommandLine::Mode;
        QTest::newRow("no option opens the windows") << QStringList{} << int(Mode::Windows) << false;
        QTest::newRow("--update runs one session") << QStringList{"--update"} << int(Mode::Update) << false;
        QTest::newRow("--update --if-needed sends only what is new")
            << QStringList{"--update", "--if-needed"} << int(Mode::Update) << true;
        QTest::newRow("--status") << QStringList{"--status"} << int(Mode::Status) << false;
        QTest::newRow("--list-ports") << QStringList{"--list-ports"} << int(Mode::ListPorts) << false;
        QTest::newRow("--version") << QStringList{"--version"} << int(Mode::Version) << false;
        QTest::newRow("-h") << QStringList{"-h"} << int(Mode::Help) << false;
        QTest::newRow("Qt's -style with one dash is Qt's")
            << QStringList{"-style", "fusion"} << int(Mode::Windows) << false;
        QTest::newRow("Qt's --platform with --version")
            << QStringList{"--platform", "offscreen", "--version"} << int(Mode::Version) << false;
        QTest::newRow("an unknown option") << QStringList{"--bogus"} << int(Mode::Error) << false;
        QTest::newRow("a stray argument") << QStringList{"panel"} << int(Mode::Error) << false;
        QTest::newRow("--if-needed without --update")
            << QStringList{"--if-needed"} << int(Mode::Error) << true;
        QTest::newRow("two modes at once")
            << QStringList{"--update", "--status"} << int(Mode::Error) << false;
        QTest::newRow("--update --notify")
            << QStringList{"--update", "--notify"} << int(Mode::Update) << false;
        QTest::newRow("--schedule on") << QStringList{"--schedule", "on"} << int(Mode::Schedule) << false;
        QTest::newRow("--schedule=status")
            << QStringList{"--schedule=status"} << int(Mode::Schedule) << false;
        QTest::newRow("--schedule with another word")
            << QStringList{"--schedule", "sometimes"} << int(Mode::Error) << false;
        QTest::newRow("--schedule without a word") << QStringList{"--schedule"} << int(Mode::Error) << false;
        QTest::newRow("--schedule with --update")
            << QStringList{"--update", "--schedule", "on"} << int(Mode::Error) << false;
        QTest::newRow("--notify without --update")
            << QStringList{"--status", "--notify"} << int(Mode::Error) << false;
    }
    void modes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, mode);
        QFETCH(bool, ifNeeded);
        const CommandLine line = parseCommandLine(QStringList{QStringLiteral("quib")} + arguments);
        QCOMPARE(int(line.mode), mode);
        QCOMPARE(line.ifNeeded, ifNeeded);
        QCOMPARE(line.error.isEmpty(), mode != int(CommandLine::Mode::Error));
        QCOMPARE(line.notify, arguments.contains(QStringLiteral("--notify")));
    }

    void qtsOwnPlatformAndDisplayAreKept()
    {
        const CommandLine line = parseCommandLine({QStringLiteral("quib"), QStringLiteral("-platform"),
                                                   QStringLiteral("offscreen"), QStringLiteral("--display"),
                                                   QStringLiteral(":1")});
        QCOMPARE(line.platform, QStringLiteral("offscreen"));
        QCOMPARE(line.display, QStringLiteral(":1"));
        QVERIFY(line.helpText.contains(QLatin1String("--list-ports")));
        QVERIFY(!line.helpText.contains(QLatin1String("--platform"))); // Qt's own, not ours to explain
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
