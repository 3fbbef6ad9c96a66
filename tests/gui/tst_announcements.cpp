// What a screen reader is told while an update runs and when it ends, as Qt's accessibility
// hands it on: the events of the real window, heard by a test observer. Qt 6.4 sends events
// only while its AT-SPI bridge is on, so this runs under an X server (xvfb-run), on a session
// bus of its own (dbus-run-session) where this test plays the accessibility bus's registry.

#include "gui_test_support.h"

#include "session/session_result.h"
#include "shell/main_window.h"
#include "shell/quib_app.h"

#include <QAccessible>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {
// org.a11y.Bus: where the accessibility bus is. Here, the session bus itself.
class A11yRegistry : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")

public:
    explicit A11yRegistry(QObject *parent) : QDBusAbstractAdaptor(parent) {}

public slots:
    QString GetAddress() { return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"); }
};

struct HeardEvent
{
    QAccessible::Event type;
    QString object; // objectName
    QString name;   // the object's accessible name when it was sent
};
QList<HeardEvent> heard;
void hear(QAccessibleEvent *event)
{
    QAccessibleInterface *iface = event->accessibleInterface();
    heard.append({event->type(), event->object() ? event->object()->objectName() : QString(),
                  iface ? iface->text(QAccessible::Name) : QString()});
}

bool heardOne(QAccessible::Event type, const QString &object, const QString &name)
{
    return std::any_of(heard.cbegin(), heard.cend(), [&](const HeardEvent &e) {
        return e.type == type && e.object == object && (name.isNull() || e.name == name);
    });
}

DataSetReport dataSet(const char *key, const char *name, const QString &reason)
{
    return {.key = QLatin1String(key),
            .name = QLatin1String(name),
            .draw = {},
            .complete = reason.isEmpty(),
            .reason = reason};
}
} // namespace

class TestAnnouncements : public QObject
{
    Q_OBJECT
    TestSettings m_settings;
    QObject m_registryObject;

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "no session bus: run under dbus-run-session");
        new A11yRegistry(&m_registryObject);
        QVERIFY(bus.registerObject(QStringLiteral("/org/a11y/bus"), &m_registryObject));
        QVERIFY(bus.registerService(QStringLiteral("org.a11y.Bus")));
        QAccessible::isActive(); // the platform's bridge starts and finds the registry
        QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(), "Qt's accessibility did not come on", 10000);
    }

    // Each step renames the progress bar, its value moves, the end renames the status panel,
    // and only a short end is an alert, on the message area that says it.
    void theSessionsStepsAndEndAreHeard()
    {
        QuibApp quib;
        quib.StartUp();
        MainWindow &w = quib.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        heard.clear();
        QAccessible::installUpdateHandler(hear);
        SessionResult shortEnd;
        shortEnd.panelFound = shortEnd.dataValid = shortEnd.updatersOk = true;
        shortEnd.dataSets = {dataSet("Estr", "Lotto", QString()),
                             dataSet("Rita", "ritardatari", QStringLiteral("errore 500"))};
        w.setUpdateRunner([&] {
            w.progressLog().replace(QStringLiteral("Controllo collegamento del pannello.."));
            w.statusPanel().beginProgress(4);
            w.progressLog().append(QStringLiteral(".\r\nPrelievo dati in corso...\r\n"));
            w.statusPanel().stepDone();
            w.progressLog().append(QStringLiteral("invio al pannello in corso...\r\n"));
            w.statusPanel().stepDone();
            w.statusPanel().endProgress();
            w.showSessionEnd(shortEnd);
        });
        auto *button = w.findChild<QPushButton *>(QStringLiteral("btnDownload"));
        QTest::mouseClick(button, Qt::LeftButton);
        SessionResult written = shortEnd;
        written.dataSets = {dataSet("Estr", "Lotto", QString())};
        w.setUpdateRunner([&] { w.showSessionEnd(written); });
        QTest::mouseClick(button, Qt::LeftButton);
        QAccessible::installUpdateHandler(nullptr);

        const QString sentence = QStringLiteral("Il pannello non è stato aggiornato del tutto: mancano i "
                                                "ritardatari (il servizio dati ha risposto "
                                                "con un errore).");
        QVERIFY(heardOne(QAccessible::NameChanged, QStringLiteral("scanProgress"),
                         QStringLiteral("Avanzamento: passo 2 di 4, Prelievo dati in corso...")));
        QVERIFY(heardOne(QAccessible::NameChanged, QStringLiteral("scanProgress"),
                         QStringLiteral("Avanzamento: passo 3 di 4, invio al pannello in corso...")));
        QVERIFY(heardOne(QAccessible::ValueChanged, QStringLiteral("scanProgress"), QString()));
        QVERIFY(heardOne(QAccessible::Alert, QStringLiteral("outcomeArea"), sentence));
        QVERIFY(
            heardOne(QAccessible::NameChanged, QStringLiteral("stat"), QStringLiteral("Stato: ") + sentence));
        QVERIFY(heardOne(QAccessible::NameChanged, QStringLiteral("stat"),
                         QStringLiteral("Stato: Pannello aggiornato.")));
        // One alert: the complete update raised none.
        QCOMPARE(std::count_if(heard.cbegin(), heard.cend(),
                               [](const HeardEvent &e) { return e.type == QAccessible::Alert; }),
                 1);
    }
};

int main(int argc, char *argv[])
{
    // Without a screen reader asking, the bridge stays off; this is the switch Qt has for it.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    TestAnnouncements test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_announcements.moc"
