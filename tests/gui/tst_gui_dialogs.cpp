#include "gui_test_support.h"

#include "shell/gui_dialogs.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

// Answers the next modal message box and remembers what it looked like.
class BoxAnswerer : public QObject
{
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer) : m_answer(answer)
    {
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            m_poll.stop();
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            for (QAbstractButton *b : box->buttons())
                buttons << box->standardButton(b);
            plainText = box->textFormat() == Qt::PlainText;
            parent = box->parentWidget();
            box->button(m_answer)->click();
        });
        m_poll.start();
        // Never leave a test hanging on a box nobody answers.
        m_watchdog.setSingleShot(true);
        connect(&m_watchdog, &QTimer::timeout, this, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        m_watchdog.start(10000);
    }

    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    bool plainText = false;
    QWidget *parent = nullptr;

private:
    QMessageBox::StandardButton m_answer;
    QTimer m_poll;
    QTimer m_watchdog;
};

class TestGuiDialogs : public QObject
{
    Q_OBJECT

private slots:
    void messageBoxHasTheProgramTitleAndOnlyOk()
    {
        GuiDialogs dialogs;
        BoxAnswerer answer(QMessageBox::Ok);
        dialogs.messageBox(QStringLiteral("Errore <b>di</b> scrittura"));
        QCOMPARE(answer.title, QStringLiteral("Quib"));
        QCOMPARE(answer.text, QStringLiteral("Errore <b>di</b> scrittura"));
        QCOMPARE(answer.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
        QVERIFY(answer.plainText);
        QCOMPARE(answer.icon, QMessageBox::Warning); // an error
    }

    // Over the main window, whichever window is active (the debug window during a session).
    void boxesBelongToTheMainWindow()
    {
        QWidget mainWindow;
        QWidget other;
        mainWindow.show();
        other.show();
        other.activateWindow();
        GuiDialogs dialogs;
        dialogs.setParentWindow(&mainWindow);
        BoxAnswerer first(QMessageBox::Ok);
        dialogs.messageBox(QStringLiteral("Impossibile completare l'aggiornamento del pannello Estrazioni"));
        QCOMPARE(first.parent, &mainWindow);
        BoxAnswerer second(QMessageBox::Ok);
        dialogs.askOkCancel(QStringLiteral("Framing Error"),
                            QStringLiteral("Click Cancel to quit, OK to ignore."));
        QCOMPARE(second.parent, &mainWindow);
    }

    void okCancel_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK answers true") << int(QMessageBox::Ok) << true;
        QTest::newRow("Cancel answers false") << int(QMessageBox::Cancel) << false;
    }
    void okCancel()
    {
        QFETCH(int, choice);
        QFETCH(bool, ok);
        GuiDialogs dialogs;
        BoxAnswerer answer{QMessageBox::StandardButton(choice)};
        QCOMPARE(dialogs.askOkCancel(QStringLiteral("Framing Error"),
                                     QStringLiteral("Click Cancel to quit, OK to ignore.")),
                 ok);
        QCOMPARE(answer.title, QStringLiteral("Click Cancel to quit, OK to ignore."));
        QCOMPARE(answer.text, QStringLiteral("Framing Error"));
        QCOMPARE(answer.icon, QMessageBox::Question);
        QCOMPARE(answer.buttons.size(), 2);
        QVERIFY(answer.buttons.contains(QMessageBox::Ok));
        QVERIFY(answer.buttons.contains(QMessageBox::Cancel));
    }
};

QTEST_MAIN(TestGuiDialogs)
#include "tst_gui_dialogs.moc"
