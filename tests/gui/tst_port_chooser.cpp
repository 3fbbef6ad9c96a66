// The port chooser's entries name each port's device and state as `quib --list-ports` does,
// against a pty, an absent path and a device the user may not open.
#include "gui_test_support.h"
#include "pty_peer.h"
#include "test_user.h"

#include "core/program_state.h"
#include "core/settings_store.h"
#include "shell/main_window.h"
#include "shell/quib_app.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// What the open list shows and a screen reader reads for entry i.
QString entryText(QComboBox *box, int i)
{
    QAbstractItemView *view = box->view();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
    for (int c = 0; list && c < list->childCount(); ++c) {
        QAccessibleInterface *child = list->child(c);
        if (child && child->role() == QAccessible::ListItem && c == i)
            return child->text(QAccessible::Name);
    }
    return box->itemData(i, Qt::AccessibleTextRole).toString();
}
} // namespace

class TestPortChooser : public QObject
{
    Q_OBJECT
    TestSettings m_settings;

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void entriesSayWhichPortIsWhich()
    {
        PtyPeer free;
        QVERIFY(free.ready);
        QTemporaryDir files;
        QVERIFY(files.isValid());
        const QString absent = files.filePath(QStringLiteral("ttyAbsent"));
        const QString denied = files.filePath(QStringLiteral("ttyDenied"));
        {
            QFile file(denied);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        std::optional<TestUser> user;
        if (::geteuid() == 0) {
            // Root may open anything: the chooser is read as an ordinary user.
            QString why;
            user = ensureTestUser(&why);
            QVERIFY2(user, qPrintable(QStringLiteral("useradd: ") + why));
            QVERIFY(setOwnerAndMode(free.path(), user->uid, user->gid, 0600));
            QVERIFY(setOwnerAndMode(denied, 0, 0, 0600));
        } else {
            QVERIFY(::chmod(QFile::encodeName(denied).constData(), 0) == 0);
        }
        TestSettings::clear();
        {
            SettingsStore settings;
            const QStringList devices = {free.path(), absent, denied, QStringLiteral("/dev/null")};
            for (int i = 0; i < devices.size(); ++i)
                settings.raw().setValue(QStringLiteral("Ports/COM%1").arg(i + 1), devices.at(i));
            settings.setValue(SettingsKeys::COMport, QStringLiteral("1"));
            settings.setValue(SettingsKeys::AddrPanel, QStringLiteral("L")); // found on COM1 last time
            settings.sync();
        }
        QVERIFY(openToAll(m_settings.folder()));
        QCOMPARE(::chmod(QFile::encodeName(files.path()).constData(), 0755), 0);

        auto app = std::make_unique<QuibApp>();
        app->StartUp();
        MainWindow &w = app->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *cmbCOM = w.findChild<QComboBox *>(QStringLiteral("cmbCOM"));
        {
            std::optional<ActAsUser> asUser;
            if (user) {
                asUser.emplace(*user);
                QVERIFY(asUser->ok());
            }
            w.ShowPortList();
        }
        cmbCOM->showPopup();
        QTRY_VERIFY(cmbCOM->view()->isVisible());
        const QString dash = QStringLiteral(" \u2014 ");
        QCOMPARE(entryText(cmbCOM, 0), QStringLiteral("1") + dash + free.path() +
                                           QStringLiteral("  presente, accessibile") +
                                           QStringLiteral("  \u25c0 pannello trovato qui"));
        QCOMPARE(entryText(cmbCOM, 1), QStringLiteral("2") + dash + absent + QStringLiteral("  assente"));
        QCOMPARE(entryText(cmbCOM, 2),
                 QStringLiteral("3") + dash + denied + QStringLiteral("  presente, accesso negato"));
        QVERIFY(!entryText(cmbCOM, 3).contains(QStringLiteral("trovato")));
        // A device that is no terminal is no port, however open it stands.
        QCOMPARE(entryText(cmbCOM, 3),
                 QStringLiteral("4") + dash + QStringLiteral("/dev/null  presente, non è una porta seriale"));
        // The combo itself still shows the bare number.
        QCOMPARE(cmbCOM->currentText(), QStringLiteral("1"));

        // Choosing from the list sets the port as before.
        cmbCOM->view()->setCurrentIndex(cmbCOM->model()->index(2, 0));
        QTest::keyClick(cmbCOM->view(), Qt::Key_Return);
        QCOMPARE(app->panel().port, quint8(3));
        QVERIFY(!cmbCOM->isVisible());
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("COM"))->text(), QStringLiteral(" COM:3 "));
        // Still the panel's port of last time, until a session finds it elsewhere.
        w.ShowPortList();
        QVERIFY(entryText(cmbCOM, 0).endsWith(QStringLiteral("trovato qui")));
        w.notePanelFound();
        w.ShowPortList();
        QVERIFY(!entryText(cmbCOM, 0).contains(QStringLiteral("trovato")));
        QVERIFY(entryText(cmbCOM, 2).endsWith(QStringLiteral("trovato qui")));
        app.reset();
    }
};

QTEST_MAIN(TestPortChooser)
#include "tst_port_chooser.moc"
