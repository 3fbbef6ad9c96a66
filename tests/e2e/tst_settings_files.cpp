// What a whole `quib --update` does with the user's files: the settings stay as the user wrote
// them, the record goes to a state file of its own, and a record an older Quib left in the
// settings is taken over once. Each case runs in the user's own places (XDG folders made for
// the test) and with a settings file named by QUIB_SETTINGS_FILE.

#include "data_service_fixture.h"
#include "emulator_fixture.h"
#include "update_run.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {
const QByteArray byteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The group [LastUpdate] an older Quib kept in the settings: every data set of the sample
// draws written in full to the sample panel.
QByteArray oldRecord(const QString &time, const QString &result = QStringLiteral("scritto"), qint64 pid = 1)
{
    return QStringLiteral("[LastUpdate]\n"
                          "Estr\\Draw=N°033 del 16/03\nEstr\\Panel=0588000204\nEstr\\Write=completa\n"
                          "Incomplete=\nOk=1\nOrigin=comando\nPanel=0588000204\nPid=%3\nResult=%2\n"
                          "Rita\\Draw=N°033 del 16/03\nRita\\Panel=0588000204\nRita\\Write=completa\n"
                          "Skipped=\n"
                          "Supe\\Draw=N°33 del 16/03\nSupe\\Panel=0588000204\nSupe\\Write=completa\n"
                          "Time=%1\n"
                          "Written=\"Lotto N°033 del 16/03; Ritardatari; Superenalotto N°33 del 16/03\"\n")
        .arg(time, result, QString::number(pid))
        .toUtf8();
}
} // namespace

// A panel on COM3 and the sample service, and Quib's files where the row says: the user's own
// places below a temporary home, or a file named by QUIB_SETTINGS_FILE.
class Rig
{
public:
    explicit Rig(bool ownPlaces, const QStringList &panelArgs = {}) : panel(panelArgs)
    {
        quib.writeSettings = false; // the test writes the file itself, byte by byte
        if (ownPlaces) {
            quib.environment = {{"QUIB_SETTINGS_FILE", QString()},
                                {"XDG_CONFIG_HOME", m_home.filePath("config")},
                                {"XDG_STATE_HOME", m_home.filePath("state")}};
            settingsFile = m_home.filePath("config/Quib/Quib.conf");
            stateFile = m_home.filePath("state/Quib/LastUpdate.conf");
        } else {
            settingsFile = quib.settingsFile();
            stateFile = quib.stateFile();
        }
    }
    bool isReady() const { return m_home.isValid() && panel.isReady() && service.isReady(); }

    // A settings file as a person writes it, with the port the panel is on unless told.
    QByteArray handWritten(const QByteArray &head, const QByteArray &middle = {}, int port = 3) const
    {
        QByteArray text = head + "[Settings]\n; the shop's panel\nCOMport=" + QByteArray::number(port) +
                          "\nAddrPanel=L\nServiceBase=" + service.base().toUtf8() + "\n\n" + middle +
                          "; each port that has no panel points at nothing\n[Ports]\n";
        for (int n = 1; n <= 15; ++n)
            text += "COM" + QByteArray::number(n) + "=" +
                    (n == 3 ? panel.slavePath() : m_home.filePath(QStringLiteral("absent-COM%1").arg(n)))
                        .toUtf8() +
                    "\n";
        return text;
    }
    UpdateRun run(const QStringList &arguments)
    {
        quib.arguments = arguments;
        return quib.run();
    }
    QString stored(const QString &file, const QString &key) const
    {
        return QSettings(file, QSettings::IniFormat).value(key).toString();
    }

    EmulatorFixture panel;
    DataServiceFixture service;
    UpdateCommand quib;
    QString settingsFile;
    QString stateFile;

private:
    QTemporaryDir m_home;
};

class TestSettingsFiles : public QObject
{
    Q_OBJECT
private slots:
    void aHandWrittenFileIsLeftAsItIs_data();
    void aHandWrittenFileIsLeftAsItIs();
    void theRecordOfAnOlderQuibIsTakenOver_data();
    void theRecordOfAnOlderQuibIsTakenOver();
    void aRecordFileThatIsAFolderIsAFailure();
};

void TestSettingsFiles::aHandWrittenFileIsLeftAsItIs_data()
{
    QTest::addColumn<bool>("ownPlaces");
    QTest::addColumn<QByteArray>("head");
    for (const bool own : {true, false}) {
        const char *where = own ? "the user's own places" : "QUIB_SETTINGS_FILE";
        QTest::addRow("%s: comments and a byte-order mark", where)
            << own << byteOrderMark + "# Quib, set by hand\n; by the shop's owner\n";
        QTest::addRow("%s: lines opened by a semicolon", where) << own << QByteArray("; set by hand\n\n");
    }
}

// The panel is written, the record kept in its own file, and the settings not rewritten: exit 0
// with nothing on standard error, every byte of the file as it was. A port that changes is
// saved, which rewrites the file, and that is no failure either.
void TestSettingsFiles::aHandWrittenFileIsLeftAsItIs()
{
    QFETCH(bool, ownPlaces);
    QFETCH(QByteArray, head);
    Rig rig(ownPlaces, {"--lotto-draw", "032/14/03", "--supe-draw", "032/14/03"});
    QVERIFY2(rig.isReady(), qPrintable(rig.panel.errorText() + rig.service.errorText()));
    const QByteArray written = rig.handWritten(head);
    QVERIFY(writeBytes(rig.settingsFile, written));

    UpdateRun run = rig.run({"--update"});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(rig.panel.transcriptLines().contains(QStringLiteral("SJWME")));
    QCOMPARE(fileBytes(rig.settingsFile), written);
    QCOMPARE(rig.stored(rig.stateFile, "LastUpdate/Result"), QStringLiteral("scritto"));
    QCOMPARE(rig.stored(rig.stateFile, "LastUpdate/Supe/Write"), QStringLiteral("completa"));
    if (ownPlaces)
        QCOMPARE(QFileInfo(QFileInfo(rig.stateFile).absolutePath()).permissions() & 0x0077, 0);

    run = rig.run({"--status"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("Esito: scritto\n")), qPrintable(run.out));
    run = rig.run({"--update", "--if-needed"});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("già sul pannello")), qPrintable(run.out));
    QCOMPARE(fileBytes(rig.settingsFile), written);
    QCOMPARE(rig.stored(rig.stateFile, "LastUpdate/Result"), QStringLiteral("nulla di nuovo"));

    // The file says COM5: the panel is found on COM3 and that is saved.
    QVERIFY(writeBytes(rig.settingsFile, rig.handWritten(head, {}, 5)));
    run = rig.run({"--update"});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(rig.stored(rig.settingsFile, "Settings/COMport"), QStringLiteral("3"));
    QCOMPARE(rig.stored(rig.settingsFile, "Settings/ServiceBase"), rig.service.base());
}

void TestSettingsFiles::theRecordOfAnOlderQuibIsTakenOver_data()
{
    QTest::addColumn<bool>("ownPlaces");
    QTest::addColumn<QByteArray>("stateBefore"); // empty: no state file yet
    QTest::addColumn<bool>("olderQuibRuns");
    QTest::addColumn<bool>("trusted"); // the settings' record is the one that counts
    const QByteArray older =
        oldRecord(QStringLiteral("2026-01-01T09:00:00"), QStringLiteral("errore nell'invio al pannello"))
            .replace("completa", "incompleta");
    for (const bool own : {true, false}) {
        const char *where = own ? "the user's own places" : "QUIB_SETTINGS_FILE";
        QTest::addRow("%s: no state file yet", where) << own << QByteArray() << false << true;
        QTest::addRow("%s: a state file with an older record", where) << own << older << false << true;
    }
    QTest::newRow("the user's own places: an older Quib runs now") << true << QByteArray() << true << true;
    QTest::newRow("the user's own places: a later record in the state file")
        << true << QByteArray(older).replace("2026-01-01T09:00:00", "2026-12-01T10:00:00") << false << false;
}

// An older Quib kept the record in the settings. The newer record counts: taken over into the
// state file, it lets `--if-needed` leave alone what that last run wrote in full; then it leaves
// the settings, every other line of them as it was. While an older Quib runs it stays there.
void TestSettingsFiles::theRecordOfAnOlderQuibIsTakenOver()
{
    QFETCH(bool, ownPlaces);
    QFETCH(QByteArray, stateBefore);
    QFETCH(bool, olderQuibRuns);
    QFETCH(bool, trusted);
    // The panel shows the sample draws already.
    Rig rig(ownPlaces, {"--lotto-draw", "033/16/03", "--supe-draw", "033/16/03"});
    QVERIFY2(rig.isReady(), qPrintable(rig.panel.errorText() + rig.service.errorText()));
    const QByteArray head = byteOrderMark + "# Quib, set by hand\n";
    const QByteArray record = olderQuibRuns ? oldRecord(QStringLiteral("2026-06-01T21:30:00"),
                                                        QStringLiteral("in corso"), qint64(::getpid()))
                                            : oldRecord(QStringLiteral("2026-06-01T21:30:00"));
    QVERIFY(writeBytes(rig.settingsFile, rig.handWritten(head, record + "; kept\n")));
    if (!stateBefore.isEmpty())
        QVERIFY(writeBytes(rig.stateFile, stateBefore));

    const UpdateRun shown = rig.run({"--status"});
    const QString expected = trusted ? (olderQuibRuns ? QStringLiteral("2026-06-01 21:30:00\nEsito: in corso")
                                                      : QStringLiteral("2026-06-01 21:30:00\nEsito: scritto"))
                                     : QStringLiteral("2026-12-01 10:00:00\nEsito: errore");
    QVERIFY2(shown.out.startsWith(QStringLiteral("Ultimo aggiornamento: ") + expected),
             qPrintable(shown.out));
    // Every other byte stays; the record stays only while an older Quib may still write it.
    const QByteArray without = rig.handWritten(head, "; kept\n");
    QCOMPARE(fileBytes(rig.settingsFile),
             olderQuibRuns ? rig.handWritten(head, record + "; kept\n") : without);
    if (!olderQuibRuns)
        QCOMPARE(fileBytes(rig.stateFile).contains("2026-06-01T21:30:00"), trusted);

    const qsizetype before = rig.panel.transcriptLines().size();
    const UpdateRun run = rig.run({"--update", "--if-needed"});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    const QStringList rows = rig.panel.transcriptLines().mid(before);
    if (trusted) {
        QCOMPARE(rows, (QStringList{"SLPE", "SLVE", "SJVE", "SLRDE", "SJR00E"}));
        QCOMPARE(rig.stored(rig.stateFile, "LastUpdate/Result"), QStringLiteral("nulla di nuovo"));
    } else {
        // The later record says the last writes were not whole: everything goes out again.
        QVERIFY2(rows.contains(QStringLiteral("SJWME")), qPrintable(rows.join('|')));
        QCOMPARE(rig.stored(rig.stateFile, "LastUpdate/Result"), QStringLiteral("scritto"));
    }
    QCOMPARE(rig.stored(rig.stateFile, "LastUpdate/Estr/Write"), QStringLiteral("completa"));
    if (olderQuibRuns) {
        // Read while it ran; once the state file holds a later record, it leaves the settings.
        QCOMPARE(fileBytes(rig.settingsFile), rig.handWritten(head, record + "; kept\n"));
        const UpdateRun later = rig.run({"--status"});
        QVERIFY2(later.out.contains(QStringLiteral("Esito: nulla di nuovo\n")), qPrintable(later.out));
    }
    QCOMPARE(fileBytes(rig.settingsFile), without);
}

// The panel is written, but the record cannot be: the run says where and fails, and nothing is
// put inside the folder.
void TestSettingsFiles::aRecordFileThatIsAFolderIsAFailure()
{
    Rig rig(true, {"--lotto-draw", "032/14/03", "--supe-draw", "032/14/03"});
    QVERIFY2(rig.isReady(), qPrintable(rig.panel.errorText() + rig.service.errorText()));
    const QByteArray written = rig.handWritten("# by hand\n");
    QVERIFY(writeBytes(rig.settingsFile, written));
    QVERIFY(QDir().mkpath(rig.stateFile));

    const UpdateRun run = rig.run({"--update"});
    QCOMPARE(run.err, QStringLiteral("Quib: impossibile scrivere il registro dell'aggiornamento in %1: "
                                     "l'esito non è stato registrato.\n")
                          .arg(rig.stateFile));
    QCOMPARE(run.exitCode, 1);
    QVERIFY(rig.panel.transcriptLines().contains(QStringLiteral("SJWME")));
    QCOMPARE(QDir(rig.stateFile).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    QCOMPARE(fileBytes(rig.settingsFile), written);
}

QTEST_MAIN(TestSettingsFiles)
#include "tst_settings_files.moc"
