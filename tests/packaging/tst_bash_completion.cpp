// The bash completion as bash runs it: sourced, then asked for the words of a command line.
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class TestBashCompletion : public QObject
{
    Q_OBJECT

private slots:
    void completes_data();
    void completes();
};

void TestBashCompletion::completes_data()
{
    QTest::addColumn<QStringList>("words"); // the last one is being completed
    QTest::addColumn<QStringList>("offered");

    QTest::newRow("every option at first")
        << QStringList{"quib", ""}
        << QStringList{"--update",     "--if-needed", "--notify", "--status",   "--json",
                       "--list-ports", "--schedule",  "--help",   "--help-all", "--version"};
    QTest::newRow("the options that start so")
        << QStringList{"quib", "--s"} << QStringList{"--status", "--schedule"};
    QTest::newRow("--schedule takes on, off or status")
        << QStringList{"quib", "--schedule", ""} << QStringList{"on", "off", "status"};
    QTest::newRow("--schedule's word that starts so")
        << QStringList{"quib", "--schedule", "o"} << QStringList{"on", "off"};
    QTest::newRow("--schedule= with its word")
        << QStringList{"quib", "--schedule=st"} << QStringList{"--schedule=status"};
    QTest::newRow("after --update, what goes with it")
        << QStringList{"quib", "--update", ""} << QStringList{"--if-needed", "--notify"};
    QTest::newRow("an option is not offered twice")
        << QStringList{"quib", "--update", "--notify", "--"} << QStringList{"--if-needed"};
    QTest::newRow("after --status, --json")
        << QStringList{"quib", "--status", "--j"} << QStringList{"--json"};
    QTest::newRow("nothing after --version") << QStringList{"quib", "--version", ""} << QStringList{};
    QTest::newRow("nothing after --list-ports") << QStringList{"quib", "--list-ports", "--"} << QStringList{};
    QTest::newRow("Qt's -platform takes a plugin")
        << QStringList{"quib", "-platform", "off"} << QStringList{"offscreen"};
}

void TestBashCompletion::completes()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, offered);
    const QString bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
    if (bash.isEmpty())
        QSKIP("no bash here");

    // The words go in as arguments, never into the script's text.
    const QString script = QStringLiteral("source \"$0\" || exit 3\n"
                                          "[[ $(complete -p quib) == 'complete -F _quib quib' ]] || exit 4\n"
                                          "COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                                          "_quib\n"
                                          "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
    QProcess process;
    process.start(bash,
                  QStringList{QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-c"),
                              script, QStringLiteral(QUIB_SOURCE_DIR "/packaging/bash-completion/quib")} +
                      words);
    QVERIFY2(process.waitForFinished(30000), qPrintable(process.errorString()));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             qPrintable(QString::number(process.exitCode()) + QLatin1Char(' ') + err));
    QCOMPARE(err, QString());
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             offered);
}

QTEST_GUILESS_MAIN(TestBashCompletion)
#include "tst_bash_completion.moc"
