// Each row of the identification-command table as discovery uses it: the command goes out
// alone with the row's time-out, its reply lands in the row's field, and with the simulator
// on the field answers instead.

#include "fake_panel_link.h"
#include "test_seams.h"

#include "core/identification_commands.h"
#include "session/discovery.h"

#include <QTest>

namespace {
struct Seams : TestSeams
{
    Seams() : TestSeams({.clearSettings = true}) {}
    FakePanelLink link;
    QuibContext ctx = context(link);
};
} // namespace

class TestIdentificationRows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_settings.isValid()); }

    void row_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(identificationCommands().size()); ++i)
            QTest::newRow(qPrintable(identificationCommands()[i].command)) << i;
    }
    void row()
    {
        QFETCH(int, row);
        const IdentificationCommand &command = identificationCommands()[row];
        const QString reply = command.marker + QStringLiteral("0588000204OK");
        {
            Seams s;
            s.link.replies = {reply};
            QCOMPARE(Discovery(s.ctx).AskPanel(command.command), reply);
            QCOMPARE(s.link.sent.size(), 1);
            QCOMPARE(s.link.sent[0].command, command.command);
            QCOMPARE(s.link.sent[0].timeoutMs, command.timeoutMs);
            QCOMPARE(s.link.opens, 1);
            QCOMPARE(s.link.closes, 1);
            QCOMPARE(s.dbg.text(command.replyBox), reply);
            for (const IdentificationCommand &other : identificationCommands())
                if (&other != &command)
                    QCOMPARE(s.dbg.text(other.replyBox), QString());
            QCOMPARE(IdentificationPayload(reply, command.marker), QStringLiteral("0588000204"));
        }
        {
            Seams s;
            s.dbg.setChecked(DebugOption::chkDbgEmulator, true);
            s.dbg.setText(command.replyBox, QStringLiteral("simulated"));
            QCOMPARE(Discovery(s.ctx).AskPanel(command.command), QStringLiteral("simulated"));
            QVERIFY(s.link.sent.isEmpty());
            QCOMPARE(s.link.opens, 0);
        }
    }

    // Any other command goes straight to the panel, with the identification time-out.
    void aCommandWithoutRowIsNotSimulated()
    {
        Seams s;
        s.dbg.setChecked(DebugOption::chkDbgEmulator, true);
        s.link.replies = {QStringLiteral("OK")};
        QCOMPARE(Discovery(s.ctx).AskPanel(PanelCommands::SLRDE), QStringLiteral("OK"));
        QCOMPARE(s.link.commands(), QStringList{PanelCommands::SLRDE});
        QCOMPARE(s.link.sent[0].timeoutMs, PanelCommands::IdentifyTimeoutMs);
    }

private:
    TestSettings m_settings;
};

QTEST_GUILESS_MAIN(TestIdentificationRows)
#include "tst_identification_rows.moc"
