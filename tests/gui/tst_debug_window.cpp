#include "crlf_lines.h"
#include "gui_test_support.h"

#include "core/data_sets.h"
#include "core/identification_commands.h"
#include "core/panel_identity.h"
#include "core/program_state.h"
#include "core/settings_store.h"
#include "debug/debug_window_access.h"
#include "debug/frm_vars.h"
#include "widgets/plain_text_box.h"
#include "widgets/window_position.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <memory>

namespace {
const QStringList replyFields = {"txtSLPE",  "txtSLRPRE", "txtSJPE", "txtSPE",
                                 "txtSRPRE", "txtSLVE",   "txtSJVE"};
} // namespace

class TestDebugWindow : public QObject
{
    Q_OBJECT
    TestSettings m_settings;
    std::unique_ptr<ProgramState> m_state;
    std::unique_ptr<PanelIdentity> m_panel;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<DebugWindowAccess> m_access;

    frmVars &window() { return m_access->instance(); }
    template <typename T> T *child(const char *name) { return window().findChild<T *>(QLatin1String(name)); }
    static QPoint pixels(int left, int top)
    {
        const QScreen *s = QGuiApplication::primaryScreen();
        return {Twips::toPixels(left, s->logicalDotsPerInchX()),
                Twips::toPixels(top, s->logicalDotsPerInchY())};
    }

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init()
    {
        TestSettings::clear();
        m_state = std::make_unique<ProgramState>();
        m_panel = std::make_unique<PanelIdentity>();
        m_store = std::make_unique<SettingsStore>();
        m_access = std::make_unique<DebugWindowAccess>(*m_state, *m_panel, *m_store);
    }
    void cleanup()
    {
        m_access.reset();
        m_store.reset();
        m_state.reset();
        m_panel.reset();
        QTest::qWait(0);
    }

    void testTexts_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the Lotto draw test text")
            << int(DebugBox::rtfEstr)
            << lines({"data:2010/12/31", "Bari:1,1,1,1,1", "Cagliari:2,2,2,2,2", "Firenze:3,3,3,3,3",
                      "Genova:4,4,4,4,4", "Milano:5,5,5,5,5", "Napoli:6,6,6,6,6", "Palermo:7,7,7,7,7",
                      "Roma:8,8,8,8,8", "Torino:9,9,9,9,9", "Venezia:10,10,10,10,10",
                      "Nazionale:11,11,11,11,11", "estrazione:00"});
        QTest::newRow("the late-numbers test text")
            << int(DebugBox::rtfRita)
            << lines({"Bari:1,101,1,101,1,101", "Cagliari:2,102,2,102,2,102", "Firenze:3,103,3,103,3,103",
                      "Genova:4,104,4,104,4,104", "Milano:5,105,5,105,5,105", "Napoli:6,106,6,106,6,106",
                      "Palermo:7,107,7,107,7,107", "Roma:8,108,8,108,8,108", "Torino:9,109,9,109,9,109",
                      "Venezia:10,110,10,110,10,110", "Nazionale:11,111,11,111,11,111"});
        QTest::newRow("the Superenalotto test text, with its dot and without PREMIO2")
            << int(DebugBox::rtfSupe)
            << lines({"Concorso:00", "Giorno:31", "Mese:12", "Numeri:11,22,33,44,55,66,77", "Superstar:88",
                      "premio6:66.555.444,33", "premio5+1:51.444.33", "premio5:55.444,33", "premio4:444,33",
                      "premio3:33,22"});
        QTest::newRow("the 160-character message")
            << int(DebugBox::txtMsg)
            << QStringLiteral(
                   "Messaggio (max.160 caratteri) presentato sui pannelli al termine di ogni aggiornamento. "
                   "Questo testo si immette via web.                                        ");
        QTest::newRow("the traffic log's first text")
            << int(DebugBox::rtfCOM) << QStringLiteral("dati su COM");
        QTest::newRow("the debug log starts empty") << int(DebugBox::rtfDbg) << QString();
        for (const QString &field : replyFields)
            QTest::newRow(qPrintable(QStringLiteral("the reply field %1 starts empty").arg(field)))
                << int(DebugBox::txtSLPE) + int(replyFields.indexOf(field)) << QString();
    }
    void testTexts()
    {
        QFETCH(int, box);
        QFETCH(QString, expected);
        IDebugTexts &texts = *m_access;
        QCOMPARE(texts.text(DebugBox(box)), expected);
        if (DebugBox(box) == DebugBox::txtMsg)
            QCOMPARE(expected.size(), 160);
    }

    void captions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("local data option") << "chkDbgUseLocalFiles"
                                           << "utilizza i dati locali senza collegarsi ad internet";
        QTest::newRow("simulator switch") << "chkDbgEmulator"
                                          << "utilizza il simulatore di pannello ----->";
        QTest::newRow("write switch") << "chkDbgCOM"
                                      << "scrive sul pannello";
        QTest::newRow("simulator frame") << "frResponces"
                                         << "simulatore di pannello";
        QTest::newRow("preset 1") << "cmdPanel1"
                                  << "pannello Lotto, Superenalotto 060604";
        QTest::newRow("preset 2") << "cmdPanel2"
                                  << "pannello Superenalotto 060604";
        QTest::newRow("preset 3") << "cmdPanel3"
                                  << "pannello Superenalotto 2016";
        QTest::newRow("command heading") << "Label1"
                                         << "domanda";
        QTest::newRow("reply heading") << "Label2"
                                       << "risposta del pannello";
        for (const char *command : {"SLPE", "SLRPRE", "SJPE", "SPE", "SRPRE", "SLVE", "SJVE"})
            QTest::newRow(qPrintable(QStringLiteral("label of %1").arg(QLatin1String(command))))
                << QStringLiteral("lbl") + QLatin1String(command) << QString::fromLatin1(command);
        QTest::newRow("Lotto heading emptied") << "lblEstr"
                                               << "";
        QTest::newRow("late-numbers heading emptied") << "lblRita"
                                                      << "";
        QTest::newRow("Superenalotto heading emptied") << "lblSupe"
                                                       << "";
    }
    void captions()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QCOMPARE(window().windowTitle(), QStringLiteral("debug window"));
        QObject *control = window().findChild<QObject *>(name);
        QVERIFY2(control, qPrintable(name));
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            QCOMPARE(button->text(), caption);
        else if (auto *label = qobject_cast<QLabel *>(control))
            QCOMPARE(label->text(), caption);
        else if (auto *frame = qobject_cast<QGroupBox *>(control))
            QCOMPARE(frame->title(), caption);
        else
            QFAIL("unexpected kind of control");
    }

    void everyBoxExists()
    {
        for (const char *name :
             {"txtMsg", "txtSLPE", "txtSLRPRE", "txtSJPE", "txtSPE", "txtSRPRE", "txtSLVE", "txtSJVE"})
            QVERIFY2(child<QLineEdit>(name), name);
        for (const char *name : {"rtfEstr", "rtfRita", "rtfSupe", "rtfDbg", "rtfCOM"})
            QVERIFY2(child<PlainTextBox>(name), name);
        QVERIFY(child<QLabel>("lblGstrAddrPanel"));
    }

    // Every row of the two tables has its control, named as the row says, bound to its box.
    void dataSetBoxesFollowTheTable()
    {
        const char *lastColumn = nullptr;
        for (const DataSet &set : dataSets()) {
            QWidget *box = child<QWidget>(set.boxName);
            QVERIFY2(box, set.boxName);
            const bool column = set.boxShape == BoxShape::Columns;
            QCOMPARE(qobject_cast<PlainTextBox *>(box) != nullptr, column);
            QCOMPARE(qobject_cast<QLineEdit *>(box) != nullptr, !column);
            if (set.heading) {
                QVERIFY2(child<QLabel>(set.heading), set.heading);
                QCOMPARE(child<QLabel>(set.heading)->text(), QString());
            }
            if (column)
                lastColumn = set.boxName;
            const QString marked = QStringLiteral("shown in ") + QLatin1String(set.boxName);
            m_access->setText(set.box, marked);
            const QString shown =
                column ? static_cast<PlainTextBox *>(box)->text() : static_cast<QLineEdit *>(box)->text();
            QCOMPARE(shown, marked);
        }
        // The traffic log spans the columns beside the debug log.
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        const QWidget *debugLog = child<QWidget>("rtfDbg");
        const QWidget *traffic = child<QWidget>("rtfCOM");
        QVERIFY(lastColumn);
        QVERIFY(traffic->geometry().left() > debugLog->geometry().right());
        QCOMPARE(traffic->geometry().right(), child<QWidget>(lastColumn)->geometry().right());
        window().hide();
    }

    void replyFieldsFollowTheTable()
    {
        for (const IdentificationCommand &row : identificationCommands()) {
            const QByteArray label = "lbl" + row.command.toLatin1();
            const QByteArray field = "txt" + row.command.toLatin1();
            QVERIFY2(child<QLabel>(label.constData()), label.constData());
            QCOMPARE(child<QLabel>(label.constData())->text(), row.command);
            QLineEdit *edit = child<QLineEdit>(field.constData());
            QVERIFY2(edit, field.constData());
            QCOMPARE(edit->parent(), child<QGroupBox>("frResponces"));
            m_access->setText(row.replyBox, QStringLiteral("reply to ") + row.command);
            QCOMPARE(edit->text(), QStringLiteral("reply to ") + row.command);
        }
    }

    void whereThePanelAnswered_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("caption");
        QTest::newRow("letter L on COM3") << "L" << 3 << "L su COM3";
        QTest::newRow("no letter on COM5") << "" << 5 << " su COM5";
    }
    void whereThePanelAnswered()
    {
        QFETCH(QString, letter);
        QFETCH(int, port);
        QFETCH(QString, caption);
        m_panel->addressLetter = letter;
        m_panel->port = quint8(port);
        QCOMPARE(child<QLabel>("lblGstrAddrPanel")->text(), caption);
        // Not updated afterwards.
        m_panel->port = 9;
        QCOMPARE(child<QLabel>("lblGstrAddrPanel")->text(), caption);
        // And the caption can be read: the layout gives the label room for it.
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        const QLabel *where = child<QLabel>("lblGstrAddrPanel");
        QVERIFY2(where->width() >= where->fontMetrics().horizontalAdvance(caption),
                 qPrintable(QString::number(where->width())));
        window().hide();
    }

    void lifecycle()
    {
        QVERIFY(!m_access->existing());
        IDebugTexts &texts = *m_access;
        // Any reference creates it, hidden, with its load routine run.
        QVERIFY(!texts.isChecked(DebugOption::chkDbgEmulator));
        frmVars *first = m_access->existing();
        QVERIFY(first);
        QVERIFY(!first->isVisible());
        QCOMPARE(first->pos(), pixels(1000, 1000));
        QCOMPARE(texts.text(DebugBox::rtfCOM), QStringLiteral("dati su COM"));
        QCOMPARE(m_access->existing(), first);

        first->show();
        QVERIFY(QTest::qWaitForWindowExposed(first));
        texts.setText(DebugBox::rtfEstr, QStringLiteral("edited"));
        texts.setText(DebugBox::rtfCOM, QString());
        texts.append(DebugBox::rtfDbg, QStringLiteral("riga rifiutata\r\n"));
        texts.setText(DebugBox::txtSJPE, QStringLiteral("P0300000009OK"));
        clickCheckBox(first->findChild<QCheckBox *>(QStringLiteral("chkDbgEmulator")));
        clickCheckBox(first->findChild<QCheckBox *>(QStringLiteral("chkDbgUseLocalFiles")));
        QVERIFY(texts.isChecked(DebugOption::chkDbgEmulator));
        QVERIFY(texts.isChecked(DebugOption::chkDbgUseLocalFiles));
        first->move(pixels(2880, 1440));

        QPointer<frmVars> closed = first;
        first->close();
        QVERIFY(!m_access->existing());
        QTRY_VERIFY(closed.isNull()); // deleted once closed
        QCOMPARE(TestSettings::value(SettingsKeys::VarsLeft), QStringLiteral("2880"));
        QCOMPARE(TestSettings::value(SettingsKeys::VarsTop), QStringLiteral("1440"));

        // The next reference creates it again, hidden, with the test data and cleared options.
        QCOMPARE(texts.text(DebugBox::rtfEstr).left(17), QStringLiteral("data:2010/12/31\r\n"));
        frmVars *second = m_access->existing();
        QVERIFY(second);
        QVERIFY(!second->isVisible());
        QCOMPARE(second->pos(), pixels(2880, 1440));
        QCOMPARE(texts.text(DebugBox::rtfCOM), QStringLiteral("dati su COM"));
        QCOMPARE(texts.text(DebugBox::rtfDbg), QString());
        QCOMPARE(texts.text(DebugBox::txtSJPE), QString());
        QVERIFY(!texts.isChecked(DebugOption::chkDbgEmulator));
        QVERIFY(!texts.isChecked(DebugOption::chkDbgUseLocalFiles));
    }

    void writeSwitchKeepsTheFlag()
    {
        QVERIFY(m_state->writeToPanel);
        QVERIFY(child<QCheckBox>("chkDbgCOM")->isChecked());
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        clickCheckBox(child<QCheckBox>("chkDbgCOM"));
        QVERIFY(!m_state->writeToPanel);
        QVERIFY(!m_access->isChecked(DebugOption::chkDbgCOM));
        window().close();
        QVERIFY(!m_state->writeToPanel);
        // Created again: the box shows the flag that outlived the window.
        QVERIFY(!child<QCheckBox>("chkDbgCOM")->isChecked());
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        clickCheckBox(child<QCheckBox>("chkDbgCOM"));
        QVERIFY(m_state->writeToPanel);
    }

    void localDataOptionSwitchesTheDataBoxes()
    {
        const QList<PlainTextBox *> boxes = {child<PlainTextBox>("rtfEstr"), child<PlainTextBox>("rtfRita"),
                                             child<PlainTextBox>("rtfSupe")};
        // Read-only shows: the window's colour behind the text, the base colour when editable.
        const auto looksReadOnly = [](PlainTextBox *box) {
            return box->viewport()->palette().color(box->viewport()->backgroundRole()) ==
                   box->palette().color(QPalette::Window);
        };
        for (PlainTextBox *box : boxes)
            QVERIFY(box->isReadOnly() && looksReadOnly(box));
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        clickCheckBox(child<QCheckBox>("chkDbgUseLocalFiles"));
        for (PlainTextBox *box : boxes)
            QVERIFY(!box->isReadOnly() && !looksReadOnly(box));

        // What the user types is what the data request reads, lines joined by CR LF.
        PlainTextBox *estr = boxes[0];
        estr->setFocus();
        QTest::keyClick(estr, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(estr, QStringLiteral("X"));
        QVERIFY(m_access->text(DebugBox::rtfEstr).endsWith(QStringLiteral("estrazione:00\r\nX")));
        QVERIFY(!m_access->text(DebugBox::rtfEstr).contains(QStringLiteral("\n\n")));

        clickCheckBox(child<QCheckBox>("chkDbgUseLocalFiles"));
        for (PlainTextBox *box : boxes)
            QVERIFY(box->isReadOnly() && looksReadOnly(box));
    }

    void presets_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("replies");
        QTest::newRow("preset 1 is a Lotto and Superenalotto panel")
            << "cmdPanel1" << QStringList{"", "P0588000204OK", "", "", "", "V2005092205OK", "V200608023OK"};
        QTest::newRow("preset 2 is a Superenalotto panel of 2006")
            << "cmdPanel2" << QStringList{"", "", "P0123456789OK", "", "", "", "V2006060403OK"};
        QTest::newRow("preset 3 is a Superenalotto panel of 2016")
            << "cmdPanel3" << QStringList{"", "", "P0300000009OK", "", "", "", "V2016000001OK"};
    }
    void presets()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, replies);
        for (const QString &field : replyFields)
            window().findChild<QLineEdit *>(field)->setText(QStringLiteral("stale"));
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        QTest::mouseClick(window().findChild<QPushButton *>(button), Qt::LeftButton);
        for (int i = 0; i < replyFields.size(); ++i)
            QCOMPARE(m_access->text(DebugBox(int(DebugBox::txtSLPE) + i)), replies[i]);
        QVERIFY(!child<QCheckBox>("chkDbgEmulator")->isChecked());
    }

    void textsReadBackExactly()
    {
        const QString odd = QStringLiteral("a\r\nb\rc\n\r\n") + QChar(0) + QStringLiteral("\x01end");
        for (DebugBox box : {DebugBox::rtfCOM, DebugBox::rtfSupe, DebugBox::txtMsg, DebugBox::txtSLPE}) {
            m_access->setText(box, odd);
            QCOMPARE(m_access->text(box), odd);
            m_access->append(box, QStringLiteral("\r\nmore"));
            QCOMPARE(m_access->text(box), odd + QStringLiteral("\r\nmore"));
        }
        const QString longReply(100000, QLatin1Char('7'));
        m_access->setText(DebugBox::txtMsg, longReply);
        QCOMPARE(m_access->text(DebugBox::txtMsg), longReply);
    }

    // Tab leaves every text box, the traffic log included, and no tab character goes in.
    void tabLeavesTheTextBoxes()
    {
        window().show();
        window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window()));
        for (const char *name : {"rtfCOM", "rtfDbg", "rtfEstr"}) {
            auto *box = child<PlainTextBox>(name);
            box->setReadOnly(false);
            box->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), box);
            const QString before = box->text();
            QTest::keyClick(box, Qt::Key_Tab);
            QVERIFY2(QApplication::focusWidget() != box, name);
            QCOMPARE(box->text(), before);
        }
    }

    // What a screen reader says of the window and its fields.
    void accessibleNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessibleName");
        for (const QString &field : replyFields)
            QTest::newRow(qPrintable(field)) << field << QStringLiteral("risposta a ") + field.mid(3);
        QTest::newRow("the Lotto data") << "rtfEstr"
                                        << "dati Lotto";
        QTest::newRow("the late numbers") << "rtfRita"
                                          << "dati ritardatari";
        QTest::newRow("the Superenalotto data") << "rtfSupe"
                                                << "dati Superenalotto";
        QTest::newRow("the message") << "txtMsg"
                                     << "messaggio";
        QTest::newRow("the debug log") << "rtfDbg"
                                       << "registro di debug";
        QTest::newRow("the traffic log") << "rtfCOM"
                                         << "traffico sulla porta seriale";
    }
    void accessibleNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, accessibleName);
        QObject *control = window().findChild<QObject *>(name);
        QVERIFY(control);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), accessibleName);
    }
    void theWindowIsAFrame()
    {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&window());
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Window);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("debug window"));
    }

    // On an 800 x 600 screen the window with a window manager's title bar and borders (up to
    // 40 and 8 px) fits: its layout can shrink that far.
    void itFitsAnSvgaScreenWithItsFrame()
    {
        if (runningUnderWine())
            QSKIP("Wine's wider fonts make the layout need more than 800 px; Linux is asked for");
        const QSize least = window().minimumSizeHint().expandedTo(window().minimumSize());
        QVERIFY2(least.width() + 2 * 8 <= 800 && least.height() + 40 + 8 <= 600,
                 qPrintable(QStringLiteral("%1 x %2").arg(least.width()).arg(least.height())));
    }

    void unconvertibleStoredPositionFallsBack()
    {
        TestSettings::setValue(SettingsKeys::VarsLeft, QStringLiteral("wide"));
        TestSettings::setValue(SettingsKeys::VarsTop, QStringLiteral("2880"));
        m_store = std::make_unique<SettingsStore>();
        m_access = std::make_unique<DebugWindowAccess>(*m_state, *m_panel, *m_store);
        QCOMPARE(window().pos(), pixels(1000, 2880));
    }
};

int main(int argc, char *argv[])
{
    return execOnLargeScreen<TestDebugWindow>(argc, argv);
}
#include "tst_debug_window.moc"
