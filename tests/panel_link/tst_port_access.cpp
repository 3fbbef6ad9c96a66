// What the user is told when a port exists but cannot be opened: denied (and which group would
// help), held by another program, or another failure with the system's reason.
#include "link_rig.h"
#include "process_start.h"
#include "pty_peer.h"
#include "test_settings.h"
#include "test_user.h"

#include "panel_link/port_access.h"

#include <QDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using GroupList = QList<uint>;
Q_DECLARE_METATYPE(GroupList)

namespace {
constexpr uint Dialout = 20;

// The terminal's own node gets the owner and mode of the case.
bool setNode(const QString &path, uint owner, uint group, uint mode)
{
    const QByteArray node = path.toLocal8Bit();
    return ::chown(node.constData(), owner, group) == 0 && ::chmod(node.constData(), mode) == 0;
}
} // namespace

class TestPortAccess : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_settings.isValid()); }

    void theGroupIsNamedOnlyWhenJoiningItGrantsAccess_data();
    void theGroupIsNamedOnlyWhenJoiningItGrantsAccess();
    void anOrdinaryUserOpeningANodeIsToldWhatHelps_data();
    void anOrdinaryUserOpeningANodeIsToldWhatHelps();
    void aPortHeldByAnotherProcessIsOccupata();
    void aLockFileThatCannotBeMadeIsReportedWithItsReason();
    void theLinesForEachKindOfProblem_data();
    void theLinesForEachKindOfProblem();
    void aDeviceIsATerminalWhenADriverListsIt_data();
    void aDeviceIsATerminalWhenADriverListsIt();

private:
    TestSettings m_settings;
};

void TestPortAccess::theGroupIsNamedOnlyWhenJoiningItGrantsAccess_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("group");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<GroupList>("groups");
    QTest::addColumn<int>("named"); // -1: no group

    QTest::newRow("a dialout device and a user outside dialout: dialout")
        << 0660u << 0u << Dialout << 1000u << GroupList{1000} << int(Dialout);
    QTest::newRow("a device only root may use: no group")
        << 0600u << 0u << 0u << 1000u << GroupList{1000} << -1;
    QTest::newRow("the user's own device with no bits set: no group")
        << 0000u << 1000u << 1000u << 1000u << GroupList{1000} << -1;
    QTest::newRow("the owner is not helped by the group's bits")
        << 0060u << 1000u << Dialout << 1000u << GroupList{1000} << -1;
    QTest::newRow("a device open to everyone needs no group")
        << 0666u << 0u << Dialout << 1000u << GroupList{1000} << -1;
    QTest::newRow("a member of the group needs nothing more")
        << 0660u << 0u << Dialout << 1000u << GroupList{1000, Dialout} << -1;
    QTest::newRow("a member shut out by the group's bits is not told to join")
        << 0606u << 0u << Dialout << 1000u << GroupList{1000, Dialout} << -1;
    QTest::newRow("a group that may only read does not help")
        << 0640u << 0u << Dialout << 1000u << GroupList{1000} << -1;
    QTest::newRow("root needs no group") << 0600u << 5u << 5u << 0u << GroupList{0} << -1;
}

void TestPortAccess::theGroupIsNamedOnlyWhenJoiningItGrantsAccess()
{
    QFETCH(uint, mode);
    QFETCH(uint, owner);
    QFETCH(uint, group);
    QFETCH(uint, uid);
    QFETCH(GroupList, groups);
    QFETCH(int, named);
    const std::optional<uint> found = groupThatWouldGrant({owner, group, mode}, {uid, groups});
    QCOMPARE(found ? int(*found) : -1, named);
}

void TestPortAccess::anOrdinaryUserOpeningANodeIsToldWhatHelps_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QString>("owner"); // "root" or "user"
    QTest::addColumn<QString>("group"); // "root", "dialout" or "user"
    QTest::addColumn<QString>("line");  // %1: the node

    QTest::newRow("0660 root:dialout names dialout")
        << 0660u << "root"
        << "dialout"
        << "Accesso negato a %1: aggiungere l'utente al gruppo dialout e rientrare nella sessione.";
    QTest::newRow("0600 root:root names no group")
        << 0600u << "root"
        << "root"
        << "Accesso negato a %1: verificare i permessi della porta.";
    QTest::newRow("0000 owned by the user names no group")
        << 0000u << "user"
        << "user"
        << "Accesso negato a %1: verificare i permessi della porta.";
    QTest::newRow("0060 owned by the user names no group, though the group's members may")
        << 0060u << "user"
        << "dialout"
        << "Accesso negato a %1: verificare i permessi della porta.";
    QTest::newRow("0666 root:root opens") << 0666u << "root"
                                          << "root"
                                          << "APERTA";
    QTest::newRow("0660 in the user's own group opens") << 0660u << "root"
                                                        << "user"
                                                        << "APERTA";
}

// The real open by the other user, and the line that user's process writes about it.
void TestPortAccess::anOrdinaryUserOpeningANodeIsToldWhatHelps()
{
    QFETCH(uint, mode);
    QFETCH(QString, owner);
    QFETCH(QString, group);
    QFETCH(QString, line);
    if (::geteuid() != 0)
        QSKIP("needs root: makes a user, device nodes and their owners");
    QString why;
    const std::optional<TestUser> user = ensureTestUser(&why);
    QVERIFY2(user, qPrintable(QStringLiteral("useradd: ") + why));
    QVERIFY(!user->credentials.groups.contains(Dialout));

    PtyPeer peer;
    QVERIFY(peer.ready);
    const QString node = peer.path();
    const uint ownerId = owner == QLatin1String("user") ? user->uid : 0;
    const uint groupId = group == QLatin1String("user")      ? user->gid
                         : group == QLatin1String("dialout") ? Dialout
                                                             : 0;
    QVERIFY(setNode(node, ownerId, groupId, mode));

    QProcess probe;
    runAsUser(probe, *user);
    probe.start(QStringLiteral(QUIB_PORT_PROBE_PATH), {QStringLiteral("open"), node});
    QVERIFY(probe.waitForFinished(30000));
    QVERIFY2(probe.exitCode() != 126, "the probe could not become the user");
    const QString said = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    QCOMPARE(said, line.contains(QLatin1String("%1")) ? line.arg(node) : line);
}

void TestPortAccess::aPortHeldByAnotherProcessIsOccupata()
{
    PtyPeer peer;
    QVERIFY(peer.ready);
    QProcess holder;
    QString error;
    const QString pid = startAndWaitForLine(holder, QStringLiteral(QUIB_PORT_PROBE_PATH),
                                            {QStringLiteral("hold"), peer.path()}, "HELD ", 30000, &error);
    QVERIFY2(!pid.isEmpty(), qPrintable(error));

    LinkRig rig(peer.path());
    QVERIFY(!rig.link.OpenPort());
    const std::optional<PortAccessProblem> problem = rig.link.accessProblem();
    QVERIFY(problem);
    QCOMPARE(
        describeAccessProblem(*problem),
        QStringLiteral("Porta %1 occupata da un altro programma: chiuderlo e riprovare.").arg(peer.path()));
    QCOMPARE(inspectPort(peer.path()).holderPid, pid.toLongLong());

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(30000));
    QCOMPARE(inspectPort(peer.path()).heldByOther, false);
    QVERIFY(rig.link.OpenPort()); // it was the holder, nothing else
}

// Qt names the lock file after the whole path: a long path cannot have one, and nothing holds it.
void TestPortAccess::aLockFileThatCannotBeMadeIsReportedWithItsReason()
{
    PtyPeer peer;
    QVERIFY(peer.ready);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString folder = dir.path();
    const QString name = QStringLiteral("/quib-panel");
    while (folder.size() + name.size() < 281) {
        const qsizetype room = 281 - folder.size() - name.size() - 1;
        folder += QLatin1Char('/') + QString(std::min<qsizetype>(room, 200), QLatin1Char('d'));
    }
    QVERIFY(QDir().mkpath(folder));
    const QString link = folder + name;
    QCOMPARE(link.size(), 281);
    QVERIFY(QFile::link(peer.path(), link));

    LinkRig rig(link);
    QVERIFY(!rig.link.OpenPort());
    const std::optional<PortAccessProblem> problem = rig.link.accessProblem();
    QVERIFY(problem);
    QVERIFY(!problem->heldByOther);
    QCOMPARE(describeAccessProblem(*problem),
             QStringLiteral("Impossibile aprire la porta %1: %2.").arg(link, qt_error_string(ENAMETOOLONG)));
    QVERIFY(!inspectPort(link).heldByOther);
}

void TestPortAccess::theLinesForEachKindOfProblem_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("line");
    QTest::newRow("held by another program")
        << "" << true << ""
        << "Porta /dev/ttyUSB0 occupata da un altro programma: chiuderlo e riprovare.";
    QTest::newRow("denied, with the group that would grant it")
        << "dialout" << false << ""
        << "Accesso negato a /dev/ttyUSB0: aggiungere l'utente al gruppo dialout e rientrare nella sessione.";
    QTest::newRow("denied, with no group that would help")
        << "" << false << ""
        << "Accesso negato a /dev/ttyUSB0: verificare i permessi della porta.";
    QTest::newRow("another failure gives the system's reason once, with one full stop")
        << "" << false << "File name too long."
        << "Impossibile aprire la porta /dev/ttyUSB0: File name too long.";
}

void TestPortAccess::theLinesForEachKindOfProblem()
{
    QFETCH(QString, group);
    QFETCH(bool, held);
    QFETCH(QString, reason);
    QFETCH(QString, line);
    QCOMPARE(describeAccessProblem({QStringLiteral("/dev/ttyUSB0"), group, held, reason}), line);
}

// /proc/tty/drivers as this kernel writes it, with a USB adapter and a name holding a blank.
void TestPortAccess::aDeviceIsATerminalWhenADriverListsIt_data()
{
    QTest::addColumn<uint>("major");
    QTest::addColumn<uint>("minor");
    QTest::addColumn<bool>("terminal");
    QTest::newRow("/dev/null (1:3) is no terminal") << 1u << 3u << false;
    QTest::newRow("ttyS0 (4:64) is one") << 4u << 64u << true;
    QTest::newRow("a console (4:1) is one") << 4u << 1u << true;
    QTest::newRow("ttyUSB0 (188:0) is one") << 188u << 0u << true;
    QTest::newRow("a pseudo-terminal (136:7) is one") << 136u << 7u << true;
    QTest::newRow("past the serial driver's minors (4:200) is none") << 4u << 200u << false;
    QTest::newRow("a driver named with a blank (240:2) is one") << 240u << 2u << true;
}

void TestPortAccess::aDeviceIsATerminalWhenADriverListsIt()
{
    QFETCH(uint, major);
    QFETCH(uint, minor);
    QFETCH(bool, terminal);
    const QByteArray drivers = "/dev/tty             /dev/tty        5       0 system:/dev/tty\n"
                               "/dev/console         /dev/console    5       1 system:console\n"
                               "/dev/ptmx            /dev/ptmx       5       2 system\n"
                               "/dev/vc/0            /dev/vc/0       4       0 system:vtmaster\n"
                               "usbserial            /dev/ttyUSB   188 0-511 serial\n"
                               "serial_8250          /dev/ttyS       4      64-111 serial\n"
                               "my driver            /dev/ttyMY    240 0-3 serial\n"
                               "pty_slave            /dev/pts      136 0-1048575 pty:slave\n"
                               "unknown              /dev/tty        4 1-63 console\n";
    QCOMPARE(ttyDriversOwn(drivers, major, minor), terminal);
}

QTEST_GUILESS_MAIN(TestPortAccess)
#include "tst_port_access.moc"
