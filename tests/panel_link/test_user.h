#pragma once

// An ordinary user for permission tests (made once with useradd, kept for later runs), and
// ways to act as that user: a child process that becomes it, or this process for a while.

#include "panel_link/port_access.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

struct TestUser
{
    QString name;
    uint uid = 0;
    uint gid = 0;
    Credentials credentials;
};

inline std::optional<TestUser> findTestUser(const QString &name)
{
    const passwd *entry = ::getpwnam(name.toLocal8Bit().constData());
    const std::optional<Credentials> credentials = userCredentials(name);
    if (!entry || !credentials)
        return std::nullopt;
    return TestUser{name, entry->pw_uid, entry->pw_gid, *credentials};
}

inline bool setOwnerAndMode(const QString &path, uint owner, uint group, uint mode)
{
    const QByteArray p = path.toLocal8Bit();
    return ::chown(p.constData(), owner, group) == 0 && ::chmod(p.constData(), mode) == 0;
}

// The user must be able to read what the test wrote as root (its settings, say).
inline bool openToAll(const QString &folder)
{
    bool ok = ::chmod(folder.toLocal8Bit().constData(), 0755) == 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        ok = ok && ::chmod(entry.filePath().toLocal8Bit().constData(), entry.isDir() ? 0755 : 0644) == 0;
    }
    return ok;
}

// Needs root; another test may be making the same user at the same moment.
inline std::optional<TestUser> ensureTestUser(QString *why)
{
    const QString name = QStringLiteral("quib-porttest");
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (std::optional<TestUser> user = findTestUser(name))
            return user;
        QProcess add;
        add.start(QStringLiteral("useradd"), {QStringLiteral("--system"), QStringLiteral("--user-group"),
                                              QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
                                              QStringLiteral("/usr/sbin/nologin"), name});
        add.waitForFinished(30000);
        *why = QString::fromLocal8Bit(add.readAllStandardError()).trimmed();
        if (!findTestUser(name))
            QThread::msleep(100); // /etc/passwd was locked by the other useradd
    }
    return findTestUser(name);
}

// The child drops root for the user before it runs the program. The groups are looked up
// here: the modifier runs in the child's start-up on a small stack (too small for NSS under
// ASan), so it only makes the three system calls.
inline void runAsUser(QProcess &process, const TestUser &user)
{
    const std::vector<gid_t> groups(user.credentials.groups.begin(), user.credentials.groups.end());
    const gid_t gid = user.gid;
    const uid_t uid = user.uid;
    process.setChildProcessModifier([groups, gid, uid] {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(126);
    });
}

// This whole process takes the user's identity until the end of the scope (root keeps its
// saved identity, so it can come back).
class ActAsUser
{
public:
    explicit ActAsUser(const TestUser &user)
    {
        m_saved.resize(size_t(std::max(0, ::getgroups(0, nullptr))));
        m_saved.resize(size_t(std::max(0, ::getgroups(int(m_saved.size()), m_saved.data()))));
        const std::vector<gid_t> groups(user.credentials.groups.begin(), user.credentials.groups.end());
        m_ok = ::setgroups(groups.size(), groups.data()) == 0 && ::setegid(user.gid) == 0 &&
               ::seteuid(user.uid) == 0;
    }
    ~ActAsUser()
    {
        if (::seteuid(0) != 0 || ::setegid(0) != 0 || ::setgroups(m_saved.size(), m_saved.data()) != 0)
            ::abort(); // the rest of the run must not go on as the wrong user
    }
    bool ok() const { return m_ok; }

private:
    std::vector<gid_t> m_saved;
    bool m_ok = false;
};
