// The button path: the real windows offscreen, the real serial link to the panel emulator
// and the real web fetch to the data service.

#include "data_service_fixture.h"
#include "emulator_fixture.h"
#include "test_settings.h"

#include "debug/debug_window_access.h"
#include "debug/frm_vars.h"
#include "session/session_parts.h"
#include "shell/main_window.h"
#include "shell/quib_app.h"
#include "widgets/plain_text_box.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <utility>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/stat.h>
#endif

namespace {
// The window's controls are its own; a test finds them by name, as a user finds them by sight.
template <typename T> T *control(QWidget &window, const char *name)
{
    return window.findChild<T *>(QLatin1String(name));
}

// A message longer than the label takes, with Italian letters in it.
QString longMessage()
{
    QString text = QStringLiteral("Estrazione straordinaria: è già disponibile, città per città. ");
    while (text.size() < 240)
        text += QStringLiteral("Novità! ");
    return text;
}
// QUIB_SCREENSHOT_DIR=docs/screenshots keeps pictures of the end of the session.
void saveScreenshots(QWidget &window, const QString &board)
{
    const QString dir = qEnvironmentVariable("QUIB_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // The date of the sample draw, so the picture does not change with the day.
    if (auto *date = window.findChild<QLabel *>(QStringLiteral("data")))
        date->setText(QStringLiteral("16/03/2024"));
    window.grab().save(QDir(dir).filePath(QStringLiteral("main-window-after-update.png")));
    // The emulator's last board, drawn as the terminal shows it.
    const QStringList rows = board.split(QLatin1Char('\n'));
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFontMetrics metrics(mono);
    qsizetype columns = 0;
    for (const QString &row : rows)
        columns = qMax(columns, row.size());
    QImage image(int(columns + 2) * metrics.horizontalAdvance(QLatin1Char('M')),
                 int(rows.size() + 1) * metrics.lineSpacing(), QImage::Format_RGB32);
    image.fill(QColor(20, 20, 20));
    QPainter painter(&image);
    painter.setFont(mono);
    painter.setPen(QColor(255, 176, 0));
    for (int i = 0; i < rows.size(); ++i)
        painter.drawText(metrics.horizontalAdvance(QLatin1Char('M')), (i + 1) * metrics.lineSpacing(),
                         rows[i]);
    painter.end();
    image.save(QDir(dir).filePath(QStringLiteral("emulator-board.png")));
}

// The last board the emulator printed.
QString lastBoard(QProcess &emulator)
{
    const QString out = QString::fromUtf8(emulator.readAllStandardOutput());
    const QString rule(64, QLatin1Char('='));
    const qsizetype end = out.lastIndexOf(rule);
    const qsizetype start = end > 0 ? out.lastIndexOf(rule, end - 1) : -1;
    return start >= 0 ? out.mid(start, end - start + rule.size()) : out;
}
} // namespace

class TestUpdateButton : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void aClickRunsOneSessionWithTheButtonDisabled();
    void closingDuringTheRows_data();
    void closingDuringTheRows();
    void theKeyAfterAnUpdateStartsTheNext_data();
    void theKeyAfterAnUpdateStartsTheNext();
    void windowsUsedMidSessionChangeNothingItSends();
    void aSessionAsTheDemoRunsIt();
    void theLastScheduledRunIsToldAtStartUp_data();
    void theLastScheduledRunIsToldAtStartUp();
    void aSettingsFifoIsNamedInTheLog();
    void theProgressBarCoversTheWholeSession();
    void aShortUpdateSaysSoInTheMessageArea();

private:
    void configure(const QString &device, const QString &base, int port = 3);
    // The program started against this panel and service.
    MainWindow &start(QuibApp &quib, const EmulatorFixture &panel, const DataServiceFixture &service)
    {
        configure(panel.slavePath(), service.base());
        quib.StartUp();
        return quib.mainWindow();
    }

    TestSettings m_settings;
    QTemporaryDir m_dataDir;
    QStringList m_boxes; // texts of any modal box that showed up
    QTimer m_boxCloser;
};

void TestUpdateButton::initTestCase()
{
    QVERIFY(m_settings.isValid());

    // The sample data, with a message longer than 160 characters.
    const QDir sample(DataServiceFixture::sampleDir());
    for (const QString &name : sample.entryList(QDir::Files))
        QVERIFY(QFile::copy(sample.filePath(name), m_dataDir.filePath(name)));
    QFile msg(m_dataDir.filePath(QStringLiteral("MSG.txt")));
    QVERIFY(msg.open(QIODevice::WriteOnly | QIODevice::Truncate));
    msg.write(longMessage().toUtf8());
    msg.close();

    // A box would stop the session until someone answers it: answer it, and remember it.
    m_boxCloser.setInterval(10);
    connect(&m_boxCloser, &QTimer::timeout, this, [this] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            m_boxes << box->text();
            box->accept();
        }
    });
    m_boxCloser.start();
}

void TestUpdateButton::init()
{
    TestSettings::clear();
    m_boxes.clear();
}

void TestUpdateButton::configure(const QString &device, const QString &base, int port)
{
    TestSettings::setValue(SettingsKeys::COMport, QString::number(port));
    TestSettings::setValue(SettingsKeys::AddrPanel, QStringLiteral("L"));
    TestSettings::setValue(SettingsKeys::ServiceBase, base);
    for (int n = 1; n <= 15; ++n)
        TestSettings::setPort(n,
                              n == port ? device : m_settings.folder() + QStringLiteral("/absent%1").arg(n));
}

void TestUpdateButton::theLastScheduledRunIsToldAtStartUp_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("panel");
    QTest::addColumn<QString>("told"); // what the line says failed; empty: no line
    QTest::newRow("the timer's run found no panel")
        << QStringList{"--update", "--if-needed", "--notify"} << false << "pannello non trovato";
    QTest::newRow("the timer's run went well") << QStringList{"--update", "--notify"} << true << QString();
    QTest::newRow("a run typed by hand failed") << QStringList{"--update"} << false << QString();
}

// The real `quib --update` leaves its record in the settings; the window started afterwards
// shows one line about it, before any update.
void TestUpdateButton::theLastScheduledRunIsToldAtStartUp()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, panel);
    QFETCH(QString, told);
    EmulatorFixture emulator({"--lotto-draw", "032/14/03", "--supe-draw", "032/14/03"});
    QVERIFY2(emulator.isReady(), qPrintable(emulator.errorText()));
    DataServiceFixture service({"--data", m_dataDir.path()});
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    configure(panel ? emulator.slavePath() : m_settings.folder() + QStringLiteral("/absent3"),
              service.base());

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    m_settings.passTo(env);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + m_settings.folder() + QStringLiteral("/no-bus"));
    run.setProcessEnvironment(env);
    const QDateTime before = QDateTime::currentDateTime();
    run.start(QStringLiteral(QUIB_PATH), arguments);
    QVERIFY(run.waitForFinished(120000));
    QCOMPARE(run.exitCode(), panel ? 0 : 1);

    QuibApp quib;
    quib.StartUp();
    const QString log = quib.mainWindow().progressLog().text();
    const QString invitation =
        QStringLiteral("Premere il pulsante 'Aggiorna pannello' per prelevare i dati da "
                       "internet e trasmetterli al pannello.\r\n");
    if (told.isEmpty()) {
        QCOMPARE(log, invitation);
        return;
    }
    const QString when = SettingsStore().state().raw().value(QStringLiteral("LastUpdate/Time")).toString();
    const QDateTime ran = QDateTime::fromString(when, Qt::ISODate);
    QVERIFY(ran.isValid() && ran.secsTo(before) <= 1);
    QCOMPARE(log,
             invitation + QStringLiteral("Ultimo aggiornamento automatico, %1 alle %2: non riuscito, %3.\r\n")
                              .arg(ran.toString(QStringLiteral("dd/MM/yyyy")),
                                   ran.toString(QStringLiteral("HH:mm")), told));
    // Told once: the next opening of the window says nothing of it, a later failed run is told.
    QuibApp again;
    again.StartUp();
    QCOMPARE(again.mainWindow().progressLog().text(), invitation);
    QProcess later;
    later.setProcessEnvironment(env);
    later.start(QStringLiteral(QUIB_PATH), arguments);
    QVERIFY(later.waitForFinished(120000));
    QuibApp third;
    third.StartUp();
    QVERIFY2(third.mainWindow().progressLog().text().contains(QStringLiteral("non riuscito, ") + told),
             qPrintable(third.mainWindow().progressLog().text()));
}

// The window starts without waiting on a FIFO in the settings file's place, and says so.
void TestUpdateButton::aSettingsFifoIsNamedInTheLog()
{
    const QString file = m_settings.file();
    QFile::remove(file);
    QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    const struct Undo
    {
        QString file;
        ~Undo() { QFile::remove(file); }
    } undo{file};
    QuibApp quib;
    quib.StartUp();
    QCOMPARE(quib.mainWindow().progressLog().text(),
             QStringLiteral(
                 "Premere il pulsante 'Aggiorna pannello' per prelevare i dati da internet e trasmetterli "
                 "al pannello.\r\nQuib: impostazioni ignorate, %1: non è un file normale.\r\n")
                 .arg(file));
}

void TestUpdateButton::aClickRunsOneSessionWithTheButtonDisabled()
{
    EmulatorFixture panel({"--lotto-draw", "032/14/03", "--supe-draw", "032/14/03"}, true);
    QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
    DataServiceFixture service({"--data", m_dataDir.path()});
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    QuibApp quib;
    MainWindow &window = start(quib, panel, service);
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // While the session waits for the panel: the button is off, and a second press does
    // nothing (pressed through the handler, past the disabled button).
    bool sawDisabled = false;
    int checks = 0;
    QTimer midSession;
    midSession.setInterval(50);
    connect(&midSession, &QTimer::timeout, &window, [&] {
        if (!quib.session().session.isRunning())
            return;
        ++checks;
        sawDisabled = !control<QPushButton>(window, "btnDownload")->isEnabled();
        window.btnDownload_Click();
    });
    midSession.start();
    QTest::mouseClick(control<QPushButton>(window, "btnDownload"), Qt::LeftButton);
    midSession.stop();

    QVERIFY(checks > 0);
    QVERIFY(sawDisabled);
    QVERIFY(control<QPushButton>(window, "btnDownload")->isEnabled());
    QCOMPARE(m_boxes, QStringList());
    QVERIFY2(window.progressLog().text().endsWith(QStringLiteral("Fine aggiornamento pannello.\r\n")),
             qPrintable(window.progressLog().text()));
    QCOMPARE(control<QLabel>(window, "lblMsg")->text(), longMessage().left(160));
    // One session: the quick check went out once.
    QCOMPARE(panel.transcriptLines().count(QStringLiteral("SLPE")), 1);
    QCOMPARE(panel.transcriptLines().constLast(), QStringLiteral("SJWME"));
    // The banner took the version label's place.
    QVERIFY(control<QLabel>(window, "imgBanner")->isVisible());
    QVERIFY(!control<QLabel>(window, "lblQuibVersion")->isVisible());
}

// Closed while the draw rows go out: once, the draw is finished and nothing later starts;
// twice, the session ends after the command in flight. Either way the window stays until
// the session has returned, then closes as a close does.
void TestUpdateButton::closingDuringTheRows_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("closes");
    QTest::newRow("close() once") << "close" << 1;
    QTest::newRow("Esci once") << "Esci" << 1;
    QTest::newRow("close() twice") << "close" << 2;
#ifdef Q_OS_UNIX
    // A second signal ends the process on the spot, so a signal closes only once.
    QTest::newRow("SIGTERM") << "SIGTERM" << 1;
#endif
}

void TestUpdateButton::closingDuringTheRows()
{
    QFETCH(QString, how);
    QFETCH(int, closes);
#ifdef Q_OS_UNIX
    // The signal handler remembers a signal for the life of the process.
    static bool signalSent = false;
    if (how == QLatin1String("SIGTERM") && std::exchange(signalSent, true))
        QSKIP("this process has had its one signal");
#endif
    // A slow panel keeps the rows going out long enough to close the window in the middle.
    EmulatorFixture panel({"--delay", "150", "--lotto-draw", "032/14/03", "--supe-draw", "032/14/03"});
    QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
    DataServiceFixture service;
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    QuibApp quib;
    MainWindow &window = start(quib, panel, service);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *txtStat = control<PlainTextBox>(window, "txtStat");
    auto *stat = control<QLabel>(window, "stat");
    const QString closing = QStringLiteral("Chiusura al termine dell'invio in corso...");

    qsizetype sentAtClose = -1;
    bool closeAsked = false;
    bool stayedOpen = false; // with the note shown, while the session still wrote
    connect(txtStat, &QPlainTextEdit::textChanged, &window, [&] {
        if (closeAsked && !stayedOpen && stat->text() == closing)
            stayedOpen = window.isVisible() && quib.session().session.isRunning();
        if (sentAtClose >= 0 ||
            !window.progressLog().text().contains(QLatin1String("invio estrazione attuale in corso ...")))
            return;
        sentAtClose = 0;
        // Queued, so the close lands while the next row waits for its answer.
        QTimer::singleShot(0, &window, [&] {
            sentAtClose = panel.transcriptLines().size();
            closeAsked = true;
            for (int i = 0; i < closes; ++i) {
                if (how == QLatin1String("Esci"))
                    QTest::mouseClick(control<QPushButton>(window, "btnChiudi"), Qt::LeftButton);
                else if (how == QLatin1String("close"))
                    window.close();
#ifdef Q_OS_UNIX
                else
                    ::raise(SIGTERM);
#endif
            }
        });
    });
    QTest::mouseClick(control<QPushButton>(window, "btnDownload"), Qt::LeftButton);

    QVERIFY(sentAtClose > 0);
    QVERIFY(stayedOpen);
    // The session has returned; the window closes after it, not inside it.
    QVERIFY(!quib.session().session.isRunning());
    QVERIFY(window.isVisible());
    // A finished draw leaves the verdict in sight; a cut one the note (no more is shown).
    const QString verdict =
        QStringLiteral("Aggiornamento incompleto: ritardatari (interrotto), Superenalotto (interrotto).");
    QCOMPARE(stat->text(), closes == 1 ? verdict : closing);
    if (closes == 1)
        QVERIFY(window.progressLog().text().endsWith(verdict + QStringLiteral("\r\n")));
    QTRY_VERIFY(!window.isVisible());
    QVERIFY(!quib.session().link.isPortOpen());
    QCOMPARE(TestSettings::value(SettingsKeys::COMport), QStringLiteral("3"));
    QCOMPARE(m_boxes, QStringList());

    const QString log = window.progressLog().text();
    QVERIFY2(log.split(QStringLiteral("\r\n")).contains(QStringLiteral("Aggiornamento interrotto.")),
             qPrintable(log));
    QVERIFY2(!log.contains(QLatin1String("Fine aggiornamento pannello.")), qPrintable(log));
    const QStringList sent = panel.transcriptLines();
    const QString endRow = QStringLiteral("SLWY00E");
    if (closes == 1) {
        // The draw is whole on the panel; no late numbers, no Superenalotto.
        QCOMPARE(sent.count(endRow), 1);
        QVERIFY2(sent.constLast() == endRow, qPrintable(sent.join(QLatin1Char('|'))));
    } else {
        // At most the row that was on its way.
        QVERIFY2(sent.size() <= sentAtClose + 1, qPrintable(sent.join(QLatin1Char('|'))));
        QVERIFY2(!sent.contains(endRow), qPrintable(sent.join(QLatin1Char('|'))));
        QVERIFY(sent.constLast().startsWith(QLatin1String("SLWR")));
    }
}

// After a clicked update the focus is back on "Aggiorna pannello", never on "Esci" while
// the rows go out: Space or Enter starts the next update instead of ending the program.
void TestUpdateButton::theKeyAfterAnUpdateStartsTheNext_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Enter") << int(Qt::Key_Return);
}

void TestUpdateButton::theKeyAfterAnUpdateStartsTheNext()
{
    QFETCH(int, key);
    EmulatorFixture panel({"--lotto-draw", "032/14/03", "--supe-draw", "032/14/03"});
    QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
    DataServiceFixture service;
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    QuibApp quib;
    MainWindow &window = start(quib, panel, service);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *btnDownload = control<QPushButton>(window, "btnDownload");
    auto *btnChiudi = control<QPushButton>(window, "btnChiudi");

    int looks = 0;
    int onEsci = 0;
    connect(control<PlainTextBox>(window, "txtStat"), &QPlainTextEdit::textChanged, &window, [&] {
        if (!quib.session().session.isRunning())
            return;
        ++looks;
        onEsci += QApplication::focusWidget() == btnChiudi;
    });
    QTest::mouseClick(btnDownload, Qt::LeftButton);
    QVERIFY2(window.progressLog().text().endsWith(QStringLiteral("Fine aggiornamento pannello.\r\n")),
             qPrintable(window.progressLog().text()));
    QVERIFY(looks > 0);
    QCOMPARE(onEsci, 0);
    QCOMPARE(QApplication::focusWidget(), btnDownload);

    const int looksBefore = looks;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QVERIFY(looks > looksBefore); // a second session ran
    QCOMPARE(onEsci, 0);
    QCOMPARE(panel.transcriptLines().count(QStringLiteral("SLPE")), 2);
    // The window kept what the first session found: the versions are not read again.
    QCOMPARE(panel.transcriptLines().count(QStringLiteral("SLVE")), 1);
    QVERIFY2(window.progressLog().text().endsWith(QStringLiteral("Fine aggiornamento pannello.\r\n")),
             qPrintable(window.progressLog().text()));
    QCOMPARE(QApplication::focusWidget(), btnDownload);
    QTest::qWait(20);
    QVERIFY(window.isVisible());
    QCOMPARE(m_boxes, QStringList());
}

// The debug window closed (and so made again with its test data) and another port picked
// while the download runs: the panel still gets the download, on the port the session found.
void TestUpdateButton::windowsUsedMidSessionChangeNothingItSends()
{
    EmulatorFixture panel({"--lotto-draw", "032/14/03", "--supe-draw", "032/14/03"});
    QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
    DataServiceFixture service({"--delay", "700", "--fault-word", "Supe"});
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    QuibApp quib;
    MainWindow &window = start(quib, panel, service);
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    bool acted = false;
    bool chooserWaited = false;
    QTimer midDownload;
    midDownload.setInterval(20);
    connect(&midDownload, &QTimer::timeout, &window, [&] {
        if (acted || !service.logLines().join(QLatin1Char('\n')).contains(QLatin1String("what=Supe")))
            return;
        acted = true;
        QTest::mouseClick(control<QLabel>(window, "lblQuibVersion"), Qt::RightButton, Qt::ControlModifier);
        if (frmVars *vars = quib.debugWindow().existing())
            vars->close();
        window.ShowPortList();
        chooserWaited = !control<QComboBox>(window, "cmbCOM")->isEnabled();
        emit control<QComboBox>(window, "cmbCOM")->activated(6); // "7", as a pick from the list would
    });
    midDownload.start();
    QTest::mouseClick(control<QPushButton>(window, "btnDownload"), Qt::LeftButton);
    midDownload.stop();

    QVERIFY(acted);
    QVERIFY(chooserWaited);
    const QStringList sent = panel.transcriptLines();
    QVERIFY2(sent.contains(QStringLiteral("SLWR01  61 20 47 02 84 E")), qPrintable(sent.join('|')));
    QVERIFY2(sent.contains(QStringLiteral("SLWT01  17 098 53 087 06 074 E")), qPrintable(sent.join('|')));
    QVERIFY(!sent.contains(QStringLiteral("SLWT01  01 101 01 101 01 101 E"))); // the test data
    QCOMPARE(sent.constLast(), QStringLiteral("SJWME"));
    QCOMPARE(m_boxes, QStringList());
    QVERIFY2(window.progressLog().text().endsWith(QStringLiteral("Fine aggiornamento pannello.\r\n")),
             qPrintable(window.progressLog().text()));
    QCOMPARE(quib.panel().port, quint8(3));
    QVERIFY(control<QComboBox>(window, "cmbCOM")->isEnabled());
}

// The demo's set-up (scripts/demo): the sample data, the panel on COM1, one draw behind.
// With QUIB_SCREENSHOT_DIR=docs/screenshots it keeps the README's pictures of the end.
void TestUpdateButton::aSessionAsTheDemoRunsIt()
{
    EmulatorFixture panel({"--lotto-draw", "032/14/03", "--supe-draw", "032/14/03"}, true);
    QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
    DataServiceFixture service;
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    configure(panel.slavePath(), service.base(), 1);
    QuibApp quib;
    quib.StartUp();
    MainWindow &window = quib.mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(control<QPushButton>(window, "btnDownload"), Qt::LeftButton);
    QVERIFY2(window.progressLog().text().endsWith(QStringLiteral("Fine aggiornamento pannello.\r\n")),
             qPrintable(window.progressLog().text()));
    QFile sample(DataServiceFixture::sampleDir() + QStringLiteral("/MSG.txt"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    QCOMPARE(control<QLabel>(window, "lblMsg")->text(), QString::fromUtf8(sample.readAll()).left(160));
    QCOMPARE(control<QLabel>(window, "COM")->text(), QStringLiteral(" COM:1 "));
    QCOMPARE(m_boxes, QStringList());
    saveScreenshots(window, lastBoard(panel.process()));
}

// Against a service that takes 300 ms for each answer: the bar is shown from the search to the
// end, its value only grows, it stops at each step on the way (requests, data sets) and fills
// up; the pointer says work is going on, and both are gone afterwards.
// The service fails the late numbers: the message area says so first, with the warning icon,
// in place of the service's message; the status bar's copy has the whole verdict as tooltip.
void TestUpdateButton::aShortUpdateSaysSoInTheMessageArea()
{
    EmulatorFixture panel({"--lotto-draw", "032/14/03", "--supe-draw", "032/14/03"});
    QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
    DataServiceFixture service({"--data", m_dataDir.path(), "--status", "500", "--fault-word", "Rita"});
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    QuibApp quib;
    MainWindow &window = start(quib, panel, service);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(control<QPushButton>(window, "btnDownload"), Qt::LeftButton);
    const QString verdict = window.progressLog().text().trimmed().section(QStringLiteral("\r\n"), -1);
    QVERIFY2(verdict.startsWith(QStringLiteral("Aggiornamento incompleto: ")), qPrintable(verdict));
    auto *area = window.findChild<QWidget *>(QStringLiteral("outcomeArea"));
    QVERIFY(area && area->isVisible());
    QVERIFY(!control<QLabel>(window, "lblMsg")->isVisible());
    const QString sentence = control<QLabel>(window, "outcomeText")->text();
    QVERIFY2(
        sentence.startsWith(QStringLiteral("Il pannello non è stato aggiornato")) &&
            sentence.contains(QStringLiteral("i ritardatari (il servizio dati ha risposto con un errore)")),
        qPrintable(sentence));
    QCOMPARE(control<QLabel>(window, "outcomeVerdict")->text(), verdict);
    QVERIFY(!control<QLabel>(window, "outcomeIcon")->pixmap().isNull());
    QCOMPARE(control<QLabel>(window, "stat")->text(), verdict);
    QCOMPARE(control<QLabel>(window, "stat")->toolTip(), verdict);
    QCOMPARE(QApplication::focusWidget(), control<QPushButton>(window, "btnDownload"));
}

void TestUpdateButton::theProgressBarCoversTheWholeSession()
{
    EmulatorFixture panel({"--lotto-draw", "032/14/03", "--supe-draw", "032/14/03"}, true);
    QVERIFY2(panel.isReady(), qPrintable(panel.errorText()));
    DataServiceFixture service({"--data", m_dataDir.path(), "--delay", "300"});
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    QuibApp quib;
    MainWindow &window = start(quib, panel, service);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *bar = control<QProgressBar>(window, "scanProgress");

    struct Sample
    {
        bool visible;
        int value;
        int maximum;
        bool busy;
    };
    QList<Sample> samples;
    QTimer sampler;
    sampler.setInterval(20);
    connect(&sampler, &QTimer::timeout, &window, [&] {
        if (quib.session().session.isRunning())
            samples.append(
                {bar->isVisible(), bar->value(), bar->maximum(),
                 window.testAttribute(Qt::WA_SetCursor) && window.cursor().shape() == Qt::BusyCursor});
    });
    sampler.start();
    QTest::mouseClick(control<QPushButton>(window, "btnDownload"), Qt::LeftButton);
    sampler.stop();
    QVERIFY2(window.progressLog().text().endsWith(QStringLiteral("Fine aggiornamento pannello.\r\n")),
             qPrintable(window.progressLog().text()));

    QVERIFY(samples.size() > 20);
    QList<int> stops; // the values the bar rested at, in order
    int last = -1;
    for (const Sample &sample : std::as_const(samples)) {
        QVERIFY(sample.visible);
        QVERIFY(sample.busy);
        QVERIFY(sample.maximum > 0);
        QVERIFY2(sample.value >= last, "the bar never goes back");
        if (sample.value != last)
            stops << sample.value;
        last = sample.value;
    }
    const int maximum = samples.constLast().maximum;
    QCOMPARE(last, maximum); // full while the banner is fetched at the end
    // The search, at least two requests and a data set each moved it on.
    QVERIFY2(stops.size() >= 4, qPrintable(QString::number(stops.size())));
    QVERIFY(!bar->isVisible());
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
}

QTEST_MAIN(TestUpdateButton)
#include "tst_update_button.moc"
