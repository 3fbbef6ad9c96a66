// SignalWatcher on Windows, through the console control handler it registers, called as the
// system calls it: on a thread of its own for each event. Wine delivers only Ctrl+C to a
// program (tst_windows_update interrupts a whole quib.exe with it); Ctrl+Break, a closed
// console, a log-off and a shutdown are shown here.

#include "shell/signal_watcher.h"
#include "shell/signal_watcher_windows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <future>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::vector<DWORD>)

namespace {
const char threeRequestsArgument[] = "--three-requests";

struct HandlerCall
{
    std::future<BOOL> result;
    QElapsedTimer since;

    bool returned() const { return result.wait_for(0ms) == std::future_status::ready; }
};

// The system runs each event's handler on a new thread.
std::unique_ptr<HandlerCall> callFromAnotherThread(DWORD event)
{
    auto call = std::make_unique<HandlerCall>();
    call->since.start();
    call->result = std::async(std::launch::async, [event] { return consoleControlHandler(event); });
    return call;
}

bool endsTheProcess(DWORD event)
{
    return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

// The child of aThirdRequestEndsTheProcessAtOnce: no event loop ever runs.
int threeRequests(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    SignalWatcher watcher;
    for (int n = 1; n <= 3; ++n) {
        const BOOL handled = callFromAnotherThread(CTRL_C_EVENT)->result.get();
        std::printf("request %d handled %d\n", n, int(handled));
        std::fflush(stdout);
    }
    return 0;
}
} // namespace

class TestConsoleControl : public QObject
{
    Q_OBJECT
private slots:
    void requestsArriveOnTheMainThreadInOrder_data();
    void requestsArriveOnTheMainThreadInOrder();
    void theSystemsEndWaitsAtMostItsLimit();
    void aThirdRequestEndsTheProcessAtOnce();
};

void TestConsoleControl::requestsArriveOnTheMainThreadInOrder_data()
{
    QTest::addColumn<std::vector<DWORD>>("events");
    QTest::addColumn<QList<int>>("delivered");
    QTest::newRow("Ctrl+C") << std::vector<DWORD>{CTRL_C_EVENT} << QList<int>{SIGINT};
    QTest::newRow("Ctrl+Break") << std::vector<DWORD>{CTRL_BREAK_EVENT} << QList<int>{SIGINT};
    QTest::newRow("the console closed") << std::vector<DWORD>{CTRL_CLOSE_EVENT} << QList<int>{SIGTERM};
    QTest::newRow("a log-off") << std::vector<DWORD>{CTRL_LOGOFF_EVENT} << QList<int>{SIGTERM};
    QTest::newRow("a shutdown") << std::vector<DWORD>{CTRL_SHUTDOWN_EVENT} << QList<int>{SIGTERM};
    QTest::newRow("Ctrl+C, then the console closed")
        << std::vector<DWORD>{CTRL_C_EVENT, CTRL_CLOSE_EVENT} << QList<int>{SIGINT, SIGTERM};
    QTest::newRow("a shutdown, then Ctrl+Break")
        << std::vector<DWORD>{CTRL_SHUTDOWN_EVENT, CTRL_BREAK_EVENT} << QList<int>{SIGTERM, SIGINT};
}

// Ctrl+C and Ctrl+Break are answered at once; the others hold the handler's thread until the
// program is done, that is until the watcher is gone, and no longer.
void TestConsoleControl::requestsArriveOnTheMainThreadInOrder()
{
    QFETCH(std::vector<DWORD>, events);
    QFETCH(QList<int>, delivered);

    auto watcher = std::make_unique<SignalWatcher>();
    QList<int> arrived;
    QList<bool> onMainThread;
    // Direct: it runs where the signal is emitted.
    connect(
        watcher.get(), &SignalWatcher::terminationRequested, this,
        [&](int signo) {
            arrived << signo;
            onMainThread << (QThread::currentThread() == thread());
        },
        Qt::DirectConnection);

    std::vector<std::unique_ptr<HandlerCall>> waiting;
    for (DWORD event : events) {
        const qsizetype before = arrived.size();
        auto call = callFromAnotherThread(event);
        if (!endsTheProcess(event)) {
            // Answered without the main thread's help: its event loop does not run meanwhile.
            QVERIFY(call->result.wait_for(10s) == std::future_status::ready);
            QCOMPARE(call->result.get(), TRUE);
            QCOMPARE(arrived.size(), before); // only the event loop delivers it
        }
        QTRY_COMPARE(arrived.size(), before + 1);
        if (endsTheProcess(event)) {
            QVERIFY(!call->returned());
            waiting.push_back(std::move(call));
        }
    }
    QCOMPARE(arrived, delivered);
    QCOMPARE(onMainThread, QList<bool>(delivered.size(), true));
    QCOMPARE(watcher->received(), delivered.first());
    for (const auto &call : waiting)
        QVERIFY(!call->returned());

    watcher.reset();
    for (const auto &call : waiting) {
        QVERIFY(call->result.wait_for(10s) == std::future_status::ready);
        QCOMPARE(call->result.get(), TRUE);
        QVERIFY2(call->since.elapsed() < qint64(consoleEndWaitMs),
                 "it waited for its limit, not for the end");
    }
    // Without a watcher, the system's default handler ends the process.
    QCOMPARE(callFromAnotherThread(CTRL_C_EVENT)->result.get(), FALSE);
}

void TestConsoleControl::theSystemsEndWaitsAtMostItsLimit()
{
    SignalWatcher watcher;
    int arrived = 0;
    connect(&watcher, &SignalWatcher::terminationRequested, this, [&arrived] { ++arrived; });
    auto call = callFromAnotherThread(CTRL_CLOSE_EVENT);
    QTRY_COMPARE(arrived, 1);
    // The program never finishes here: the handler lets the system end the process.
    QVERIFY(call->result.wait_for(std::chrono::milliseconds(consoleEndWaitMs + 10000)) ==
            std::future_status::ready);
    QCOMPARE(call->result.get(), TRUE);
    // A wait may end up to a clock tick early.
    QVERIFY2(call->since.elapsed() >= qint64(consoleEndWaitMs) - 50,
             qPrintable(QString::number(call->since.elapsed())));
}

void TestConsoleControl::aThirdRequestEndsTheProcessAtOnce()
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(threeRequestsArgument)});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 128 + SIGINT);
    const QString out = QString::fromLatin1(child.readAllStandardOutput());
    QCOMPARE(out.split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts),
             QStringList({"request 1 handled 1", "request 2 handled 1"}));
}

int main(int argc, char *argv[])
{
    if (argc == 2 && qstrcmp(argv[1], threeRequestsArgument) == 0)
        return threeRequests(argc, argv);
    QCoreApplication app(argc, argv);
    TestConsoleControl test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_console_control.moc"
