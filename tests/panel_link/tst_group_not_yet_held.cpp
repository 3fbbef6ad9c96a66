// A user the group database lists in the port's group, running without it (as a user manager
// started before `usermod -aG` does): `quib --list-ports` and `quib --update` say that the group
// counts from the next login, never to join it.
#include "test_settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString userName = QStringLiteral("quib-grouptest");
const QString groupName = QStringLiteral("quib-serialgrp");

bool run(const QString &program, const QStringList &arguments, QString *why)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    *why = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Made once and kept; another run may be making them at the same moment.
bool ensureUserInGroup(QString *why)
{
    if (!::getgrnam(groupName.toLocal8Bit().constData()))
        run(QStringLiteral("groupadd"), {QStringLiteral("--system"), groupName}, why);
    if (!::getpwnam(userName.toLocal8Bit().constData()))
        run(QStringLiteral("useradd"),
            {QStringLiteral("--system"), QStringLiteral("--user-group"), QStringLiteral("--no-create-home"),
             QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"), QStringLiteral("-G"), groupName,
             userName},
            why);
    const group *entry = ::getgrnam(groupName.toLocal8Bit().constData());
    if (!entry || !::getpwnam(userName.toLocal8Bit().constData()))
        return false;
    for (char **member = entry->gr_mem; *member; ++member)
        if (userName == QLatin1String(*member))
            return true;
    return run(QStringLiteral("gpasswd"), {QStringLiteral("-a"), userName, groupName}, why);
}
} // namespace

class TestGroupNotYetHeld : public QObject
{
    Q_OBJECT
private slots:
    void theAdviceIsToLogInAgain_data();
    void theAdviceIsToLogInAgain();
};

void TestGroupNotYetHeld::theAdviceIsToLogInAgain_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("onStandardOutput");
    QTest::addColumn<QString>("line"); // %1: the device
    QTest::newRow("--list-ports")
        << QStringList{"--list-ports"} << true
        << "COM3   %1  presente, accesso negato (l'utente è già nel gruppo "
           "quib-serialgrp: vale dopo essere usciti e rientrati nella sessione, o dopo "
           "il riavvio)";
    QTest::newRow("--update")
        << QStringList{"--update"} << true
        << "Accesso negato a %1: l'utente è già nel gruppo quib-serialgrp, che vale dopo "
           "essere usciti e rientrati nella sessione, o dopo il riavvio del computer.";
}

void TestGroupNotYetHeld::theAdviceIsToLogInAgain()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, onStandardOutput);
    QFETCH(QString, line);
    if (::geteuid() != 0)
        QSKIP("needs root: makes a user and a group, then runs as that user without the group");
    QString why;
    QVERIFY2(ensureUserInGroup(&why), qPrintable(why));
    const passwd *user = ::getpwnam(userName.toLocal8Bit().constData());
    const group *serial = ::getgrnam(groupName.toLocal8Bit().constData());
    QVERIFY(user && serial);
    const uint uid = user->pw_uid;
    const uint gid = user->pw_gid;

    TestSettings settings;
    QTemporaryDir files;
    QVERIFY(settings.isValid() && files.isValid());
    const QString device = files.filePath(QStringLiteral("ttyGroup"));
    {
        QFile node(device);
        QVERIFY(node.open(QIODevice::WriteOnly));
    }
    QCOMPARE(::chown(QFile::encodeName(device).constData(), 0, serial->gr_gid), 0);
    QCOMPARE(::chmod(QFile::encodeName(device).constData(), 0660), 0);
    {
        SettingsStore store;
        for (int n = 1; n <= 15; ++n)
            store.raw().setValue(QStringLiteral("Ports/COM%1").arg(n),
                                 n == 3 ? device : files.filePath(QStringLiteral("absent%1").arg(n)));
        store.setValue(SettingsKeys::COMport, QStringLiteral("3"));
        store.setValue(SettingsKeys::ServiceBase, QStringLiteral("http://127.0.0.1:1/lotto"));
        store.sync();
    }
    // The user reads and writes the settings and its data folder.
    for (const QString &path : {settings.folder(), files.path()})
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    QCOMPARE(::chmod(QFile::encodeName(settings.file()).constData(), 0666), 0);

    QProcess quib;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    settings.passTo(env);
    env.insert(QStringLiteral("XDG_DATA_HOME"), files.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), files.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("HOME"), files.path());
    env.remove(QStringLiteral("DISPLAY"));
    quib.setProcessEnvironment(env);
    // As a user manager started before the user joined: the user's own group only.
    quib.start(QStringLiteral("setpriv"),
               QStringList{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                           QStringLiteral("--clear-groups"), QStringLiteral(QUIB_PATH)} +
                   arguments);
    QVERIFY(quib.waitForFinished(120000));
    const QString out = QString::fromUtf8(quib.readAllStandardOutput());
    const QString err = QString::fromUtf8(quib.readAllStandardError());
    const QString expected = line.arg(device);
    const QString where = onStandardOutput ? out : err;
    QVERIFY2(where.contains(expected), qPrintable(out + err));
    QVERIFY2(!(out + err).contains(QLatin1String("aggiungere l'utente")), qPrintable(out + err));
}

QTEST_GUILESS_MAIN(TestGroupNotYetHeld)
#include "tst_group_not_yet_held.moc"
