// The command line, read before any application object exists, and what the program prints.
#include "core/version.h"
#include "shell/command_line.h"
#include "shell/console_io.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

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
        QTest::newRow("--status --json") << QStringList{"--status", "--json"} << int(Mode::Status) << false;
        QTest::newRow("--json without --status")
            << QStringList{"--update", "--json"} << int(Mode::Error) << false;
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
        QTest::newRow("--schedule on --notify")
            << QStringList{"--schedule", "on", "--notify"} << int(Mode::Schedule) << false;
        QTest::newRow("--help-all is help") << QStringList{"--help-all"} << int(Mode::Help) << false;
#ifdef Q_OS_WIN
        QTest::newRow("/? is help on Windows") << QStringList{"/?"} << int(Mode::Help) << false;
#else
        QTest::newRow("/? is a stray argument off Windows") << QStringList{"/?"} << int(Mode::Error) << false;
#endif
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
        QCOMPARE(line.json, arguments.contains(QStringLiteral("--json")));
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

    // The usage line names the program as it was started, though no application object exists.
    void helpText_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("usage");
        QTest::addColumn<bool>("qtOptions");
        QTest::newRow("--help names quib")
            << QStringList{"/usr/bin/quib", "--help"} << "Usage: quib [options]" << false;
        QTest::newRow("--help names a renamed program")
            << QStringList{"/opt/test/quib-nightly", "-h"} << "Usage: quib-nightly [options]" << false;
        QTest::newRow("--help-all adds Qt's options")
            << QStringList{"quib", "--help-all"} << "Usage: quib [options]" << true;
#ifdef Q_OS_WIN
        QTest::newRow("/? names quib.exe") << QStringList{"C:\\Program Files\\Quib\\bin\\quib.exe", "/?"}
                                           << "Usage: quib.exe [options]" << false;
#endif
    }
    void helpText()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, usage);
        QFETCH(bool, qtOptions);
        const CommandLine line = parseCommandLine(arguments);
        QCOMPARE(int(line.mode), int(CommandLine::Mode::Help));
        QCOMPARE(line.helpText.section(QLatin1Char('\n'), 0, 0), usage);
        QVERIFY(line.helpText.contains(QLatin1String("--list-ports")));
        for (const char *qt : {"--platform <", "--style <", "--reverse"})
            QVERIFY2(line.helpText.contains(QLatin1String(qt)) == qtOptions, qt);
    }

    // --update's standard output: the log's CR LF as the platform's line end.
    void updateOutputLineEnds_data()
    {
        QTest::addColumn<QStringList>("appended");
        QTest::addColumn<QByteArray>("onLinux");
        QTest::addColumn<QByteArray>("onWindows");
        QTest::newRow("whole lines") << QStringList{"Controllo collegamento del pannello....\r\n",
                                                    "Fine.\r\n"}
                                     << QByteArray("Controllo collegamento del pannello....\nFine.\n")
                                     << QByteArray("Controllo collegamento del pannello....\r\nFine.\r\n");
        QTest::newRow("a line end split between two texts")
            << QStringList{"Prelievo dati in corso...\r", "\nDati prelevati...\r\n"}
            << QByteArray("Prelievo dati in corso...\nDati prelevati...\n")
            << QByteArray("Prelievo dati in corso...\r\nDati prelevati...\r\n");
        QTest::newRow("a CR without LF stays, the last one too")
            << QStringList{"a\rb", "\r"} << QByteArray("a\rb\r") << QByteArray("a\rb\r");
        QTest::newRow("non-ASCII text") << QStringList{"N°032\r\n"}
                                        << QByteArray("N\xc2\xb0"
                                                      "032\n")
                                        << QByteArray("N\xc2\xb0"
                                                      "032\r\n");
    }
    void updateOutputLineEnds()
    {
        QFETCH(QStringList, appended);
        QFETCH(QByteArray, onLinux);
        QFETCH(QByteArray, onWindows);
        std::FILE *file = std::tmpfile();
        QVERIFY(file);
        QString logged;
        {
            ConsoleProgressLog log(file);
            for (const QString &text : appended)
                log.append(text);
            logged = log.text();
        }
        std::rewind(file);
        QByteArray written(256, '\0');
        written.resize(qsizetype(std::fread(written.data(), 1, size_t(written.size()), file)));
        std::fclose(file);
        QCOMPARE(logged, appended.join(QString())); // the log itself keeps its CR LF
#ifdef Q_OS_WIN
        QCOMPARE(written, onWindows);
#else
        QCOMPARE(written, onLinux);
#endif
    }

    // The real programs: what they print, and their exit code when standard output cannot take it.
    void printedOutput_data()
    {
#ifdef Q_OS_WIN
        QSKIP("Linux only: /dev/full and the display check (the Windows lane prints through a console)");
#else
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("outputStart");
        QTest::addColumn<QString>("error"); // the whole of standard error
        const QString quib = QStringLiteral(QUIB_PATH);
        const QString service = QStringLiteral(QUIB_DATA_SERVICE_PATH);
        const QString emulator = QStringLiteral(QUIB_PANEL_EMULATOR_PATH);
        const QString usage = QStringLiteral("Usage: quib [options]\n");
        const auto version = [](const char *name) {
            return QStringLiteral("%1 %2\n"
                                  "Copyright (C) 2026 Quib developers\n"
                                  "License MIT: <https://opensource.org/licenses/MIT>.\n"
                                  "This is free software: you are free to change and redistribute it.\n"
                                  "There is NO WARRANTY, to the extent permitted by law.\n")
                .arg(QLatin1String(name), quibVersionText());
        };
        const QString fullDisk =
            QStringLiteral("%1: cannot write to standard output: No space left on device\n");
        const auto tryHelp = [](const char *name, const QString &problem) {
            return QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n")
                .arg(QLatin1String(name), problem);
        };
        QTest::newRow("--help names quib") << quib << QStringList{"--help"} << false << 0 << usage << "";
        QTest::newRow("--help-all prints without a display")
            << quib << QStringList{"--help-all"} << false << 0 << usage << "";
        QTest::newRow("--version: the version, copyright and licence")
            << quib << QStringList{"--version"} << false << 0 << version("quib") << "";
        QTest::newRow("--version to a full disk")
            << quib << QStringList{"--version"} << true << 1 << QString() << fullDisk.arg("quib");
        QTest::newRow("--help to a full disk")
            << quib << QStringList{"--help"} << true << 1 << QString() << fullDisk.arg("quib");
        QTest::newRow("--help-all to a full disk")
            << quib << QStringList{"--help-all"} << true << 1 << QString() << fullDisk.arg("quib");
        QTest::newRow("an unknown option ends with the way to the help")
            << quib << QStringList{"--bogus"} << false << 1 << QString()
            << tryHelp("quib", QStringLiteral("Unknown option 'bogus'."));
        QTest::newRow("an option without its mode ends with the way to the help")
            << quib << QStringList{"--json"} << false << 1 << QString()
            << tryHelp("quib", QStringLiteral("--json goes with --status."));
        QTest::newRow("the data service's --version")
            << service << QStringList{"--version"} << false << 0 << version("quib-data-service") << "";
        QTest::newRow("the data service's --version to a full disk")
            << service << QStringList{"--version"} << true << 1 << QString()
            << fullDisk.arg("quib-data-service");
        QTest::newRow("the data service's --help to a full disk")
            << service << QStringList{"--help"} << true << 1 << QString()
            << fullDisk.arg("quib-data-service");
        QTest::newRow("the data service's unknown option")
            << service << QStringList{"--bogus"} << false << 2 << QString()
            << tryHelp("quib-data-service", QStringLiteral("Unknown option 'bogus'."));
        QTest::newRow("the emulator's --version")
            << emulator << QStringList{"--version"} << false << 0 << version("quib-panel-emulator") << "";
        QTest::newRow("the emulator's --help") << emulator << QStringList{"--help"} << false << 0
                                               << QStringLiteral("Usage: %1 [options]\n").arg(emulator) << "";
        QTest::newRow("the emulator's --version to a full disk")
            << emulator << QStringList{"--version"} << true << 1 << QString()
            << fullDisk.arg("quib-panel-emulator");
        QTest::newRow("the emulator's unknown option")
            << emulator << QStringList{"--bogus"} << false << 2 << QString()
            << tryHelp("quib-panel-emulator", QStringLiteral("Unknown option 'bogus'."));
#endif
    }
    void printedOutput()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(bool, fullDisk);
        QFETCH(int, exitCode);
        QFETCH(QString, outputStart);
        QFETCH(QString, error);
        QProcess process;
        // No display at all: help must not need one.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C")); // strerror's words
        process.setProcessEnvironment(env);
        if (fullDisk)
            process.setStandardOutputFile(QStringLiteral("/dev/full"));
        process.start(program, arguments);
        QVERIFY2(process.waitForFinished(30000), qPrintable(process.errorString()));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == exitCode,
                 qPrintable(QString::number(process.exitCode()) + QLatin1Char(' ') + err));
        QCOMPARE(err, error);
        QVERIFY2(out.startsWith(outputStart), qPrintable(out));
        if (arguments == QStringList{QStringLiteral("--version")} && !fullDisk)
            QCOMPARE(out, outputStart); // the version text is all of it
        if (program == QLatin1String(QUIB_PATH) && !fullDisk && exitCode == 0)
            QCOMPARE(out.contains(QLatin1String("--platform <")),
                     arguments.contains(QLatin1String("--help-all")));
    }

    // A platform plugin that cannot start (a Wayland display that is not there, a plugin name
    // that is none, a frame buffer that is missing): one line, exit status 1, no abort.
    void aDisplayThatCannotBeUsedIsOneLine_data()
    {
#ifdef Q_OS_WIN
        QSKIP("Linux platform plugins");
#endif
        QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM; empty: unset
        QTest::addColumn<QString>("told");
        QTest::newRow("a Wayland display that is not there")
            << QString() << "no Qt platform plugin could start: wayland, xcb";
        QTest::newRow("Wayland asked for") << "wayland"
                                           << "no Qt platform plugin could start: wayland";
        QTest::newRow("a plugin that does not exist") << "nosuch"
                                                      << "no Qt platform plugin could start: nosuch";
        QTest::newRow("a frame buffer that is not there") << "linuxfb:fb=/dev/nosuchfb"
                                                          << "the Qt platform plugin linuxfb found no screen";
    }
    void aDisplayThatCannotBeUsedIsOneLine()
    {
        QFETCH(QString, platform);
        QFETCH(QString, told);
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QProcess quib;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (!platform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), runtime.filePath(QStringLiteral("no-such-display")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        quib.setProcessEnvironment(env);
        quib.start(QStringLiteral(QUIB_PATH), QStringList());
        QVERIFY2(quib.waitForFinished(30000), qPrintable(quib.errorString()));
        const QString err = QString::fromUtf8(quib.readAllStandardError());
        QCOMPARE(quib.exitStatus(), QProcess::NormalExit);
        QVERIFY2(quib.exitCode() == 1, qPrintable(QString::number(quib.exitCode()) + QLatin1Char(' ') + err));
        QCOMPARE(err,
                 QStringLiteral("quib: no display to show the window on (%1); 'quib --update' updates the "
                                "panel without one.\n")
                     .arg(told));
    }

    // --list-ports says /dev/null is no serial port, as the chooser does.
    void listPortsTellsANonTerminal()
    {
#ifdef Q_OS_WIN
        QSKIP("Linux devices");
#endif
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString ini = dir.filePath(QStringLiteral("quib.ini"));
        {
            QSettings settings(ini, QSettings::IniFormat);
            settings.setValue(QStringLiteral("Ports/COM1"), QStringLiteral("/dev/null"));
        }
        QProcess quib;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUIB_SETTINGS_FILE"), ini);
        quib.setProcessEnvironment(env);
        quib.start(QStringLiteral(QUIB_PATH), {QStringLiteral("--list-ports")});
        QVERIFY(quib.waitForFinished(30000));
        QCOMPARE(quib.exitCode(), 0);
        const QString first =
            QString::fromUtf8(quib.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
        QCOMPARE(first, QStringLiteral("COM1   /dev/null  presente, non è una porta seriale"));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
