#pragma once

// A private session bus (dbus-daemon of its own, no service activation) and a notification
// service of the test's own on it, answering org.freedesktop.Notifications.Notify in this
// process, so a run started meanwhile as its own process reaches it.

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <functional>

struct ReceivedNotice
{
    QString appName;
    QString summary;
    QString body;
    uint replacesId = 0;
    uint id = 0; // the id answered: replacesId when it named one, a new one otherwise
};

class NotificationSink : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit NotificationSink(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    QList<ReceivedNotice> received;
    std::function<void(const ReceivedNotice &)> onNotice;
    uint lastId = 100; // ids that no counting from 0 or 1 would guess

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &, int)
    {
        // As a notification server does: an id it never gave out gets a new one.
        bool known = false;
        for (const ReceivedNotice &notice : received)
            known = known || notice.id == replacesId;
        const uint id = replacesId != 0 && known ? replacesId : ++lastId;
        received.append({appName, summary, body, replacesId, id});
        if (onNotice)
            onNotice(received.constLast());
        return id;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

class SessionBusFixture
{
public:
    // withService false: a bus on which nobody offers notifications.
    explicit SessionBusFixture(bool withService = true)
    {
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        if (!m_dir.isValid() || !config.open(QIODevice::WriteOnly))
            return;
        config.write(
            QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                .arg(m_dir.path())
                .toUtf8());
        config.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000))
            return;
        while (!m_address.contains(QLatin1Char('\n')) && m_daemon.waitForReadyRead(5000))
            m_address += QString::fromUtf8(m_daemon.readAllStandardOutput());
        m_address = m_address.trimmed();
        if (m_address.isEmpty())
            return;
        m_connection = QDBusConnection::connectToBus(m_address, m_dir.path());
        if (!m_connection.isConnected())
            return;
        if (withService) {
            m_sink = new NotificationSink(&m_object);
            if (!m_connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_object) ||
                !m_connection.registerService(QStringLiteral("org.freedesktop.Notifications")))
                return;
        }
        m_ready = true;
    }
    ~SessionBusFixture()
    {
        QDBusConnection::disconnectFromBus(m_dir.path());
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(3000)) {
                m_daemon.kill();
                m_daemon.waitForFinished(3000);
            }
        }
    }
    SessionBusFixture(const SessionBusFixture &) = delete;
    SessionBusFixture &operator=(const SessionBusFixture &) = delete;

    bool isReady() const { return m_ready; }
    QString address() const { return m_address; }
    QList<ReceivedNotice> received() const { return m_sink ? m_sink->received : QList<ReceivedNotice>(); }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QDBusConnection m_connection{QString()};
    QObject m_object;
    NotificationSink *m_sink = nullptr;
    bool m_ready = false;
};
