#include "port_access.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>
#else
#include <QSerialPortInfo>

#include <windows.h>
#endif

bool ttyDriversOwn(const QByteArray &drivers, uint major, uint minor)
{
    for (const QByteArray &line : drivers.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // name, node, major, minor or first-last, type; a name may hold blanks: count from the end
        if (fields.size() < 5)
            continue;
        const qsizetype at = fields.size() - 3;
        bool ok = false;
        const uint lineMajor = fields[at].toUInt(&ok);
        if (!ok || lineMajor != major)
            continue;
        const QList<QByteArray> range = fields[at + 1].split('-');
        bool firstOk = false;
        bool lastOk = true;
        const uint first = range[0].toUInt(&firstOk);
        const uint last = range.size() > 1 ? range[1].toUInt(&lastOk) : first;
        if (firstOk && lastOk && minor >= first && minor <= last)
            return true;
    }
    return false;
}

bool ownershipGrantsReadWrite(const NodeOwnership &node, const Credentials &who)
{
    if (who.uid == 0)
        return true;
    uint bits = node.mode; // other
    if (who.uid == node.owner)
        bits = node.mode >> 6;
    else if (who.groups.contains(node.group))
        bits = node.mode >> 3;
    return (bits & 06) == 06;
}

std::optional<uint> groupThatWouldGrant(const NodeOwnership &node, const Credentials &who)
{
    if (ownershipGrantsReadWrite(node, who) || who.groups.contains(node.group))
        return std::nullopt;
    Credentials joined = who;
    joined.groups.append(node.group);
    if (!ownershipGrantsReadWrite(node, joined))
        return std::nullopt;
    return node.group;
}

#ifdef Q_OS_UNIX

Credentials processCredentials()
{
    Credentials who;
    who.uid = ::geteuid();
    who.groups.append(::getegid());
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(static_cast<size_t>(count));
        const int got = ::getgroups(count, groups.data());
        for (int i = 0; i < got; ++i)
            who.groups.append(groups[size_t(i)]);
    }
    return who;
}

std::optional<Credentials> userCredentials(const QString &userName)
{
    const QByteArray name = userName.toLocal8Bit();
    passwd entry = {};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    Credentials who;
    who.uid = found->pw_uid;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    while (::getgrouplist(name.constData(), found->pw_gid, groups.data(), &count) < 0 &&
           size_t(count) > groups.size())
        groups.resize(size_t(count));
    for (int i = 0; i < count && size_t(i) < groups.size(); ++i)
        who.groups.append(groups[size_t(i)]);
    if (!who.groups.contains(found->pw_gid))
        who.groups.append(found->pw_gid);
    return who;
}

std::optional<Credentials> databaseCredentials()
{
    passwd entry = {};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return userCredentials(QString::fromLocal8Bit(found->pw_name));
}

namespace {

QString groupName(uint gid)
{
    if (const group *entry = ::getgrgid(gid))
        return QString::fromLocal8Bit(entry->gr_name);
    return QString::number(gid);
}

QString systemReason(int error)
{
    return qt_error_string(error);
}

bool processRuns(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Why the lock file could not be made; "" when nothing stands in its way.
QString lockFailureReason(const QString &lockPath)
{
    const QByteArray path = QFile::encodeName(lockPath);
    struct stat info = {};
    if (::stat(path.constData(), &info) == 0)
        return lockPath + QStringLiteral(": ") + systemReason(EEXIST); // stale, and not ours to remove
    if (errno != ENOENT)
        return systemReason(errno);
    const QByteArray folder = QFile::encodeName(QFileInfo(lockPath).path());
    if (::access(folder.constData(), W_OK) != 0)
        return QString::fromLocal8Bit(folder) + QStringLiteral(": ") + systemReason(errno);
    return QString();
}

} // namespace

QString serialLockFilePath(const QString &device)
{
    // The folders and the name as Qt 6 QSerialPort chooses them.
    static const QStringList folders = {QStringLiteral("/var/lock"),
                                        QStringLiteral("/etc/locks"),
                                        QStringLiteral("/var/spool/locks"),
                                        QStringLiteral("/var/spool/uucp"),
                                        QStringLiteral("/tmp"),
                                        QStringLiteral("/var/tmp"),
                                        QStringLiteral("/var/lock/lockdev"),
                                        QStringLiteral("/run/lock"),
                                        QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.prepend(QLatin1String("/LCK.."));
    for (const QString &folder : folders) {
        const QByteArray folderPath = QFile::encodeName(folder);
        const QByteArray filePath = QFile::encodeName(folder + name);
        if (::access(folderPath.constData(), R_OK) != 0)
            continue;
        if (::access(filePath.constData(), F_OK) == 0 || ::access(folderPath.constData(), W_OK) == 0)
            return folder + name;
    }
    return QString();
}

qint64 liveLockHolder(const QString &lockFilePath)
{
    QFile file(lockFilePath);
    if (lockFilePath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return 0;
    // Qt writes "pid\nprogram\nhost\n..."; other programs write the pid alone.
    const QList<QByteArray> lines = file.read(4096).split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0 || !processRuns(pid))
        return 0;
    const QString program = QFileInfo(QString::fromLocal8Bit(lines.value(1).trimmed())).fileName();
    const QString running =
        QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName();
    if (!program.isEmpty() && !running.isEmpty() && program != running)
        return 0; // the number now belongs to another program: the lock is stale
    return pid;
}

namespace {
// A terminal device, or cannot tell; a regular file stands in for a device in tests and
// says what its rights are.
bool maybeSerial(const struct stat &info)
{
    if (S_ISREG(info.st_mode))
        return true;
    if (!S_ISCHR(info.st_mode))
        return false;
    QFile drivers(QStringLiteral("/proc/tty/drivers"));
    if (!drivers.open(QIODevice::ReadOnly))
        return true;
    return ttyDriversOwn(drivers.read(1 << 16), major(info.st_rdev), minor(info.st_rdev));
}
} // namespace

PortFacts inspectPort(const QString &device)
{
    PortFacts facts;
    facts.device = device;
    const QByteArray path = QFile::encodeName(device);
    struct stat info = {};
    if (device.isEmpty() || ::stat(path.constData(), &info) != 0)
        return facts;
    facts.exists = true;
    facts.notSerial = !maybeSerial(info);
    facts.accessible = ::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) == 0;
    if (!facts.accessible) {
        const NodeOwnership node{info.st_uid, info.st_gid, uint(info.st_mode & 07777)};
        if (const std::optional<uint> gid = groupThatWouldGrant(node, processCredentials())) {
            facts.grantingGroup = groupName(*gid);
            const std::optional<Credentials> listed = databaseCredentials();
            facts.groupNotYetHeld = listed && listed->groups.contains(*gid);
        }
    }
    facts.holderPid = liveLockHolder(serialLockFilePath(device));
    facts.heldByOther = facts.holderPid != 0;
    return facts;
}

std::optional<PortAccessProblem>
diagnoseOpenFailure(const QString &device, QSerialPort::SerialPortError error, const QString &errorText)
{
    if (error != QSerialPort::PermissionError || device.isEmpty())
        return std::nullopt;
    const PortFacts facts = inspectPort(device);
    if (!facts.exists)
        return std::nullopt;
    PortAccessProblem problem;
    problem.device = device;
    if (!facts.accessible) {
        problem.group = facts.grantingGroup;
        problem.groupNotYetHeld = facts.groupNotYetHeld;
        return problem;
    }
    if (facts.heldByOther) {
        problem.heldByOther = true;
        return problem;
    }
    const QString lockPath = serialLockFilePath(device);
    problem.reason = lockPath.isEmpty() ? errorText : lockFailureReason(lockPath);
    if (problem.reason.isEmpty()) {
        // The lock was free, so the device itself refused: busy means another program has
        // it in exclusive use. The open that just failed already touched the line.
        const int fd =
            ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            problem.reason = errorText;
        } else if (errno == EBUSY) {
            problem.heldByOther = true;
        } else {
            problem.reason = systemReason(errno);
        }
    }
    if (!problem.heldByOther && problem.reason.isEmpty())
        problem.reason = systemReason(EACCES);
    return problem;
}

#else

Credentials processCredentials()
{
    return Credentials{};
}

std::optional<Credentials> userCredentials(const QString &)
{
    return std::nullopt;
}

QString serialLockFilePath(const QString &)
{
    return QString();
}

qint64 liveLockHolder(const QString &)
{
    return 0;
}

PortFacts inspectPort(const QString &device)
{
    PortFacts facts;
    facts.device = device;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        facts.exists = facts.exists || info.portName().compare(device, Qt::CaseInsensitive) == 0;
    if (!facts.exists)
        return facts;
    facts.accessible = true; // Windows has no per-port permissions to read
    // A port is one program's at a time: opened for a moment, it tells whether another holds it
    // (which program, Windows does not say). Nothing is written.
    const QString path = QStringLiteral("\\\\.\\") + device;
    const HANDLE port = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()),
                                    GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port != INVALID_HANDLE_VALUE) {
        CloseHandle(port);
    } else {
        const DWORD error = GetLastError();
        facts.heldByOther = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    }
    return facts;
}

std::optional<PortAccessProblem> diagnoseOpenFailure(const QString &device,
                                                     QSerialPort::SerialPortError error, const QString &)
{
    if (error != QSerialPort::PermissionError || device.isEmpty())
        return std::nullopt;
    PortAccessProblem problem;
    problem.device = device;
    problem.heldByOther = true; // Windows denies a port that another program has open
    return problem;
}

#endif

QString describeAccessProblem(const PortAccessProblem &problem)
{
    if (problem.heldByOther)
        return QStringLiteral("Porta %1 occupata da un altro programma: chiuderlo e riprovare.")
            .arg(problem.device);
    if (!problem.reason.isEmpty()) {
        QString reason = problem.reason;
        while (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        return QStringLiteral("Impossibile aprire la porta %1: %2.").arg(problem.device, reason);
    }
    if (!problem.group.isEmpty() && problem.groupNotYetHeld)
        return QStringLiteral(
                   "Accesso negato a %1: l'utente è già nel gruppo %2, che vale dopo essere usciti e "
                   "rientrati nella sessione, o dopo il riavvio del computer.")
            .arg(problem.device, problem.group);
    if (!problem.group.isEmpty())
        return QStringLiteral(
                   "Accesso negato a %1: aggiungere l'utente al gruppo %2 e rientrare nella sessione.")
            .arg(problem.device, problem.group);
    return QStringLiteral("Accesso negato a %1: verificare i permessi della porta.").arg(problem.device);
}
