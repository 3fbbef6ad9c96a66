#include "gui_test_support.h"

#include "shell/frm_help.h"
#include "widgets/plain_text_box.h"

#include <QAccessible>
#include <QFontDatabase>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

namespace {
const QStringList guide = {
    QStringLiteral("PROCEDURA DI INSTALLAZIONE"),
    QString::fromUtf8(
        "1) Inserire il cd contenuto nella confezione, se l'autoplay è attivo comparirà la schermata "
        "d'installazione guidata, in caso contrario entrare in risorse del computer, aprire il "
        "contenuto del CD e fare un doppio click su \"Install.exe\" e seguire la procedura di "
        "installazione."),
    QStringLiteral(
        "2) Collegare il cavo di comunicazione fornito in dotazione al PC in una porta seriale (RS232), "
        "se non presente procurasi un convertitore USB-SERIALE idoneo al sistema operativo del proprio "
        "computer, collegarlo ad una porta USB e installare i driver specifici come richiesto."),
    QString::fromUtf8(
        "3) Collegare il cavo di comunicazione nel retro del pannello in corrispondenza della figura "
        "del \"computer\", la freccia del connettore nero è rivolta verso di lei, spingere bene in "
        "fondo fino a sentire un \"clack\" di incastro."),
    QStringLiteral(
        "4) Collegare l'alimentatore fornito in dotazione nel retro del pannello in corrispondenza della "
        "figura della \"spina di alimentazione\" e successivamente alla presa 220VAC; verificare che il "
        "pannello VORDEL sia e acceso e tutti i numeri ben leggibili altrimenti ripetere la procedura."),
    QString::fromUtf8(
        "5) Cliccare su \"Aggiorna pannello\" a questo punto il programma inizia la scansione della "
        "porta di comunicazione utilizzata, una volta trovata si connetterà ad internet e sulla "
        "finestra del programma compariranno le scritte indicanti la progressione "
        "dell'aggiornamento."),
    QStringLiteral("6) Attendere la fine dell'aggiornamento del pannello."),
    QStringLiteral(
        "Nel caso una di queste operazioni non sia andata a buon fine consultare il manuale, che si trova "
        "in Start/Programmi/Quib nella sezione \"Risoluzione dei problemi\"."),
};
} // namespace

class TestHelpWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void closesFromTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Alt+C") << int(Qt::Key_C) << int(Qt::AltModifier);
    }
    // Only this window closes; "Chiudi" keeps its caption's text.
    void closesFromTheKeyboard()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        auto *first = new frmHelp;
        auto *second = new frmHelp;
        first->show();
        second->show();
        QVERIFY(QTest::qWaitForWindowExposed(second));
        second->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(second));
        QWidget *target = second->focusWidget() ? second->focusWidget() : second;
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(visibleWindows(QStringLiteral("frmHelp")).size(), 1);
        QVERIFY(first->isVisible());
        QCOMPARE(first->OKButton->text(), QStringLiteral("Chiudi"));
        first->close();
        QTRY_COMPARE(visibleWindows(QStringLiteral("frmHelp")).size(), 0);
    }

    // A window to a screen reader, with both texts named.
    void accessibleRoleAndNames()
    {
        frmHelp help;
        help.setAttribute(Qt::WA_DeleteOnClose, false);
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&help);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Guida"));
        QCOMPARE(QAccessible::queryAccessibleInterface(help.rtfHelp)->text(QAccessible::Name),
                 QStringLiteral("Procedura di installazione"));
        QCOMPARE(QAccessible::queryAccessibleInterface(help.txtHelp)->text(QAccessible::Name),
                 QStringLiteral("Procedura breve"));
        QCOMPARE(QAccessible::queryAccessibleInterface(help.OKButton)->text(QAccessible::Name),
                 QStringLiteral("Chiudi"));
    }

    // Ctrl+End and Ctrl+Home take the guide to its end and back, read-only as it is.
    void ctrlHomeAndEndInTheGuide()
    {
        frmHelp help;
        help.setAttribute(Qt::WA_DeleteOnClose, false);
        help.show();
        help.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&help));
        QTextEdit *guide = help.rtfHelp;
        guide->setFocus();
        QScrollBar *bar = guide->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        QTest::keyClick(guide, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(guide->textCursor().atEnd());
        QTest::keyClick(guide, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(bar->value(), 0);
        QVERIFY(guide->textCursor().atStart());
        QVERIFY(guide->isReadOnly());
    }

    // Scrolled to its end, the guide's last line stands clear of the procedure box, and the
    // procedure's lines are whole (not wrapped) and its last one can be scrolled into view.
    void lastLinesCanBeReached()
    {
        frmHelp help;
        help.setAttribute(Qt::WA_DeleteOnClose, false);
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        QTextEdit *guide = help.rtfHelp;
        guide->verticalScrollBar()->setValue(guide->verticalScrollBar()->maximum());
        QTextCursor end(guide->document());
        end.movePosition(QTextCursor::End);
        const QRect lastLine = guide->cursorRect(end); // in viewport coordinates
        QVERIFY(guide->viewport()->rect().contains(lastLine));
        const QRect onWindow(guide->viewport()->mapTo(&help, lastLine.topLeft()), lastLine.size());
        // The whole line's band, not just where its text ends, is above the box.
        QVERIFY2(onWindow.bottom() < help.txtHelp->geometry().top(),
                 qPrintable(QStringLiteral("last line at y %1, box from y %2")
                                .arg(onWindow.bottom())
                                .arg(help.txtHelp->geometry().top())));
        // The specified geometry stays at 100 %.
        QCOMPARE(help.txtHelp->geometry().top() < guide->geometry().bottom(), true);

        PlainTextBox *procedure = help.txtHelp;
        procedure->verticalScrollBar()->setValue(procedure->verticalScrollBar()->maximum());
        QTextCursor last(procedure->document()->findBlockByNumber(13));
        QCOMPARE(last.block().text(), QStringLiteral(" ripetere le operazioni dal punto 3."));
        QVERIFY(procedure->viewport()->rect().contains(procedure->cursorRect(last)));
        // Unwrapped, the long lines are reached sideways.
        QVERIFY(procedure->horizontalScrollBar()->maximum() > 0);
    }

    void captions()
    {
        frmHelp help;
        QCOMPARE(help.windowTitle(), QStringLiteral("Guida"));
        QCOMPARE(help.findChild<QPushButton *>(QStringLiteral("OKButton"))->text(), QStringLiteral("Chiudi"));
        QVERIFY(help.testAttribute(Qt::WA_DeleteOnClose));
        help.setAttribute(Qt::WA_DeleteOnClose, false);
    }

    void shortProcedureIsBuiltLineByLine()
    {
        frmHelp help;
        help.setAttribute(Qt::WA_DeleteOnClose, false);
        const QString expected = QString::fromUtf8(
            "Procedura di installazione:\r\n"
            "\r\n"
            " 1) Verificare che il pannello VORDEL sia alimentato e acceso.\r\n"
            " 2) Collegare il pannello VORDEL al PC in una porta USB o RS232 disponibile\r\n"
            "     con l'apposito cavo fornito in dotazione per USB (max 5mt.) o RS232 (max 15mt.).\r\n"
            " 3) Cliccare su 'Aggiorna pannello'\r\n"
            "     a questo punto il programma comincia la scansione della porta\r\n"
            "     di comunicazione USB o RS232 utilizzata,\r\n"
            "     una volta trovata si connetterà a internet e sulla finestra del programma\r\n"
            "     compariranno le scritte indicanti la progressione dell'aggiornamento.\r\n"
            " 4) Attendere l'aggiornamento del pannello.\r\n"
            "\r\n"
            " Nel caso una di queste operazioni non sia andata a buon fine provare a\r\n"
            " ripetere le operazioni dal punto 3.\r\n");
        auto *txtHelp = help.findChild<PlainTextBox *>(QStringLiteral("txtHelp"));
        QVERIFY(txtHelp);
        QCOMPARE(txtHelp->text(), expected);
        QCOMPARE(txtHelp->text().count(QStringLiteral("\r\n")), 14);
        QCOMPARE(txtHelp->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    void guideIsFormatted()
    {
        frmHelp help;
        help.setAttribute(Qt::WA_DeleteOnClose, false);
        auto *rtfHelp = help.findChild<QTextEdit *>(QStringLiteral("rtfHelp"));
        QVERIFY(rtfHelp && rtfHelp->isReadOnly());
        const QTextDocument *doc = rtfHelp->document();
        QCOMPARE(doc->blockCount(), 2 * guide.size() - 1);
        const bool haveVerdana =
            QFontDatabase::families().contains(QStringLiteral("Verdana"), Qt::CaseInsensitive);

        int paragraph = 0;
        QString italicText;
        int block = 0;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++block) {
            if (block % 2 == 1) {
                QVERIFY2(b.text().isEmpty(), "an empty paragraph between two paragraphs");
                continue;
            }
            QCOMPARE(b.text(), guide[paragraph]);
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                QCOMPARE(format.foreground().color(), QColor(128, 255, 128));
                QCOMPARE(format.font().pointSize(), 10);
                if (haveVerdana)
                    QCOMPARE(format.font().family(), QStringLiteral("Verdana"));
                QCOMPARE(format.fontWeight() == QFont::Bold, paragraph == 0);
                if (format.fontItalic())
                    italicText += it.fragment().text();
            }
            ++paragraph;
        }
        QCOMPARE(paragraph, guide.size());
        QCOMPARE(italicText, QStringLiteral("Start/Programmi/Quib"));
    }
};

QTEST_MAIN(TestHelpWindow)
#include "tst_help_window.moc"
