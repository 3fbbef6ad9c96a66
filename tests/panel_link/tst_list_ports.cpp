// quib --list-ports as an ordinary user would see it, from a settings file that maps the ports.
#include "link_rig.h"
#include "process_start.h"
#include "pty_peer.h"
#include "test_settings.h"
#include "test_user.h"

#include "shell/list_ports_command.h"

#include <QDirIterator>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString readAll(std::FILE *file)
{
    std::rewind(file);
    QByteArray bytes;
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, qsizetype(n));
    return QString::fromUtf8(bytes);
}
} // namespace

class TestListPorts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_settings.isValid()); }
    void eachPortSaysWhatItIsWithoutBeingOpened();
    void aPortHeldByAnUnnamedProgramSaysSo();

private:
    TestSettings m_settings;
};

void TestListPorts::eachPortSaysWhatItIsWithoutBeingOpened()
{
    if (::geteuid() != 0)
        QSKIP("needs root: makes a user and files of other owners, then lists as that user");
    QString why;
    const std::optional<TestUser> user = ensureTestUser(&why);
    QVERIFY2(user, qPrintable(QStringLiteral("useradd: ") + why));

    PtyPeer freePort;
    PtyPeer heldPort;
    QVERIFY(freePort.ready && heldPort.ready);
    QVERIFY(setOwnerAndMode(freePort.path(), user->uid, user->gid, 0600));
    QVERIFY(setOwnerAndMode(heldPort.path(), user->uid, user->gid, 0600));
    QProcess holder;
    QString error;
    const QString holderPid =
        startAndWaitForLine(holder, QStringLiteral(QUIB_PORT_PROBE_PATH),
                            {QStringLiteral("hold"), heldPort.path()}, "HELD ", 30000, &error);
    QVERIFY2(!holderPid.isEmpty(), qPrintable(error));

    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString absent = files.filePath(QStringLiteral("ttyAbsent"));
    const QString rootOnly = files.filePath(QStringLiteral("ttyRootOnly"));
    const QString dialout = files.filePath(QStringLiteral("ttyDialout"));
    for (const QString &path : {rootOnly, dialout}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(setOwnerAndMode(rootOnly, 0, 0, 0600));
    QVERIFY(setOwnerAndMode(dialout, 0, 20, 0660));

    {
        SettingsStore settings;
        const QStringList devices = {freePort.path(), absent, rootOnly, dialout, heldPort.path()};
        for (int i = 0; i < devices.size(); ++i)
            settings.raw().setValue(QStringLiteral("Ports/COM%1").arg(i + 1), devices.at(i));
        settings.sync();
    }
    QVERIFY(openToAll(m_settings.folder()));
    QCOMPARE(::chmod(files.path().toLocal8Bit().constData(), 0755), 0);

    std::FILE *out = std::tmpfile();
    QVERIFY(out);
    int status = -1;
    {
        ActAsUser asUser(*user);
        QVERIFY(asUser.ok());
        status = runListPortsCommand(out);
    }
    const QStringList lines = readAll(out).split(QLatin1Char('\n'));
    std::fclose(out);

    QCOMPARE(status, 0);
    QCOMPARE(lines.size(), 16); // fifteen and the end of the last
    QCOMPARE(lines.last(), QString());
    QCOMPARE(lines.at(0), QStringLiteral("COM1   %1  presente, accessibile").arg(freePort.path()));
    QCOMPARE(lines.at(1), QStringLiteral("COM2   %1  assente").arg(absent));
    QCOMPARE(lines.at(2), QStringLiteral("COM3   %1  presente, accesso negato").arg(rootOnly));
    QCOMPARE(lines.at(3),
             QStringLiteral("COM4   %1  presente, accesso negato (serve il gruppo dialout)").arg(dialout));
    QCOMPARE(lines.at(4),
             QStringLiteral("COM5   %1  presente, accessibile, occupata da un altro programma (processo %2)")
                 .arg(heldPort.path(), holderPid));
    for (int port = 6; port <= 15; ++port)
        QVERIFY2(lines.at(port - 1).startsWith(QStringLiteral("COM%1 ").arg(port)),
                 qPrintable(lines.at(port - 1)));

    // Nothing was written to the ports, and the free one is still free for the panel.
    QCoreApplication::processEvents();
    QCOMPARE(freePort.received, QByteArray());
    LinkRig rig(freePort.path());
    QVERIFY(rig.link.OpenPort());
    QVERIFY(rig.link.ClosePort());
    QCOMPARE(freePort.received, QByteArray());

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(30000));
}

// Windows tells that another program holds a port, not which one.
void TestListPorts::aPortHeldByAnUnnamedProgramSaysSo()
{
    PortFacts facts;
    facts.device = QStringLiteral("COM3");
    facts.exists = true;
    facts.accessible = true;
    facts.heldByOther = true;
    QCOMPARE(describePortState(facts),
             QStringLiteral("COM3  presente, accessibile, occupata da un altro programma"));
}

QTEST_GUILESS_MAIN(TestListPorts)
#include "tst_list_ports.moc"
