// A notification service on the session bus of DBUS_SESSION_BUS_ADDRESS: each Notify becomes
// one line on standard output, "<replaces id> <id>\t<app>\t<summary>\t<body>". It prints
// "READY" once it owns the name, and serves until it is terminated.

#include "session_bus_fixture.h"

#include <QCoreApplication>
#include <QDBusError>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QObject object;
    auto *sink = new NotificationSink(&object);
    sink->onNotice = [](const ReceivedNotice &notice) {
        const QByteArray line = QStringLiteral("%1 %2\t%3\t%4\t%5\n")
                                    .arg(notice.replacesId)
                                    .arg(notice.id)
                                    .arg(notice.appName, notice.summary, notice.body)
                                    .toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() ||
        !bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &object) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "notice_recorder: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::puts("READY");
    std::fflush(stdout);
    return app.exec();
}
