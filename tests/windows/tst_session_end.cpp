// The end of the user's Windows session as Windows announces it to the program's window
// (WM_QUERYENDSESSION, then WM_ENDSESSION), through Qt's own windows platform: while an
// update runs the answer is "not yet", the update is asked to stop and the end is held with
// a reason until the update has ended.

#include "shell/windows_session_end.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <windows.h>

namespace {
HWND handleOf(QWidget &window)
{
    return HWND(window.winId());
}

// Wine 8 has no ShutdownBlockReasonQuery (and keeps no reasons): calling it would abort.
using ReasonQuery = BOOL(WINAPI *)(HWND, LPWSTR, DWORD *);
ReasonQuery reasonQuery()
{
    return reinterpret_cast<ReasonQuery>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "ShutdownBlockReasonQuery")));
}

// The reason Windows would show for the window, or empty when none is set.
QString blockReason(HWND window)
{
    wchar_t text[256] = {};
    DWORD size = DWORD(std::size(text));
    const ReasonQuery query = reasonQuery();
    if (!query || !query(window, text, &size))
        return QString();
    return QString::fromWCharArray(text);
}

// Windows follows every query with WM_ENDSESSION; here always as when the user then cancels
// the log-off (TRUE would quit the application).
LRESULT askToEndSession(HWND window)
{
    const LRESULT answer = SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    SendMessageW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    return answer;
}

const QString holdReason = QString::fromWCharArray(sessionEndHoldReason);
const char noReasons[] = "This system cannot tell the reason held (Wine: no ShutdownBlockReasonQuery)";
} // namespace

class TestSessionEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theAnswerDependsOnAnUpdate_data();
    void theAnswerDependsOnAnUpdate();
    void theHoldEndsWithTheUpdate();
    void aSecondEndAsksAgain();

private:
    std::unique_ptr<QWidget> m_window;
    bool m_updating = false;
    int m_stops = 0;
};

void TestSessionEnd::initTestCase()
{
    QWidget probe;
    probe.winId();
    if (!probe.windowHandle() || !probe.windowHandle()->handle())
        QSKIP("No window can be made here (Wine without a display: run with DISPLAY set, e.g. Xvfb)");
}

void TestSessionEnd::init()
{
    m_updating = false;
    m_stops = 0;
    m_window = std::make_unique<QWidget>();
    holdSessionEndWhileUpdating(
        *m_window, [this] { return m_updating; }, [this] { ++m_stops; });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestSessionEnd::cleanup()
{
    m_window.reset();
}

void TestSessionEnd::theAnswerDependsOnAnUpdate_data()
{
    QTest::addColumn<bool>("updating");
    QTest::addColumn<LRESULT>("answer");
    QTest::addColumn<int>("stops");
    QTest::newRow("no update: the session may end") << false << LRESULT(TRUE) << 0;
    QTest::newRow("an update runs: not yet, and it is asked to stop") << true << LRESULT(FALSE) << 1;
}

void TestSessionEnd::theAnswerDependsOnAnUpdate()
{
    QFETCH(bool, updating);
    QFETCH(LRESULT, answer);
    QFETCH(int, stops);
    m_updating = updating;
    const HWND window = handleOf(*m_window);

    QCOMPARE(askToEndSession(window), answer);
    // The stop comes after the answer: Windows waits for it.
    QCOMPARE(m_stops, 0);
    QTRY_COMPARE(m_stops, stops);
    QTest::qWait(200); // and only once
    QCOMPARE(m_stops, stops);
    if (!reasonQuery())
        QSKIP(noReasons);
    QCOMPARE(blockReason(window), updating ? holdReason : QString());
}

void TestSessionEnd::theHoldEndsWithTheUpdate()
{
    m_updating = true;
    const HWND window = handleOf(*m_window);
    QCOMPARE(askToEndSession(window), LRESULT(FALSE));
    QTRY_COMPARE(m_stops, 1);
    const QString held = blockReason(window);
    m_updating = false;
    QTRY_COMPARE(blockReason(window), QString());
    // The next attempt may end the session, and stops nothing.
    QCOMPARE(askToEndSession(window), LRESULT(TRUE));
    QTest::qWait(200);
    QCOMPARE(m_stops, 1);
    if (!reasonQuery())
        QSKIP(noReasons);
    QCOMPARE(held, holdReason);
}

// The user tries again while the update is still finishing its data set: a second request,
// which stops it after the command in flight.
void TestSessionEnd::aSecondEndAsksAgain()
{
    m_updating = true;
    const HWND window = handleOf(*m_window);
    QCOMPARE(askToEndSession(window), LRESULT(FALSE));
    QTRY_COMPARE(m_stops, 1);
    QCOMPARE(askToEndSession(window), LRESULT(FALSE));
    QTRY_COMPARE(m_stops, 2);
}

int main(int argc, char *argv[])
{
    // Windows' own messages need Qt's windows platform, not the tests' offscreen one.
    qputenv("QT_QPA_PLATFORM", "windows");
    QApplication app(argc, argv);
    TestSessionEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_session_end.moc"
