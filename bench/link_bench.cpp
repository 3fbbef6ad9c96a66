// quib-bench-link: PanelLink itself on a pseudo-terminal whose other end is a thread of
// this program.
//
//   quib-bench-link latency N    N exchanges; the panel thread sends "OK" at line speed and
//                                notes when its last byte is in the pty; prints one line
//                                "latency <ns>" per exchange: Transact's return minus that
//   quib-bench-link timeouts N   N time-outs against a line that never answers; prints
//                                "timeout <Transact ns> <nominal ns> <OpenPort ns>" each
//
// Settings live in a temporary folder; nothing of the machine's configuration is read.

#include "core/debug_texts.h"
#include "core/dialogs.h"
#include "core/settings_store.h"
#include "core/status_bar.h"
#include "panel_link/panel_link.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto ByteTime = std::chrono::nanoseconds(1'000'000'000LL * 10 / 9600);

qint64 ns(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// The panel's end: answers every CR LF-terminated command with "OK", one byte per byte time
// after the command arrived, unless silent.
class PanelThread
{
public:
    PanelThread(int master, bool silent) : m_master(master), m_silent(silent)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~PanelThread()
    {
        m_stop = true;
        m_thread.join();
    }
    // When the last byte of reply i went into the pty.
    std::vector<qint64> lastByteNs()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastByteNs;
    }

private:
    void run()
    {
        std::string pending;
        while (!m_stop) {
            pollfd fd{m_master, POLLIN, 0};
            if (poll(&fd, 1, 50) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            pending.append(buffer, size_t(n));
            for (size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
                pending.erase(0, end + 2);
                if (!m_silent)
                    answer();
            }
        }
    }

    void answer()
    {
        Clock::time_point due = Clock::now();
        for (const char c : {'O', 'K'}) {
            due += ByteTime;
            std::this_thread::sleep_until(due);
            (void)!::write(m_master, &c, 1);
        }
        const qint64 written = ns(Clock::now());
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_lastByteNs.push_back(written);
    }

    int m_master;
    bool m_silent;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<qint64> m_lastByteNs;
    std::thread m_thread;
};

class NoDialogs : public IDialogs
{
public:
    void messageBox(const QString &) override {}
    bool askOkCancel(const QString &, const QString &) override { return true; }
    void beep() override {}
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool latency = argc == 3 && std::strcmp(argv[1], "latency") == 0;
    const bool timeouts = argc == 3 && std::strcmp(argv[1], "timeouts") == 0;
    const int count = argc == 3 ? std::atoi(argv[2]) : 0;
    if ((!latency && !timeouts) || count < 1) {
        std::fprintf(stderr, "usage: quib-bench-link latency N | timeouts N\n");
        return 2;
    }

    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir config;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());

    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    SettingsStore settings;
    settings.raw().setValue(QStringLiteral("Ports/COM1"), QString::fromLocal8Bit(ttyname(slave)));
    MemoryDebugTexts dbg;
    MemoryStatusBar bar;
    StatusPanel status(bar);
    NoDialogs dialogs;
    PanelLink link(dbg, status, dialogs, settings);
    link.setPort(1);

    PanelThread panel(master, timeouts);
    int failures = 0;
    if (latency) {
        if (!link.OpenPort()) {
            std::fprintf(stderr, "quib-bench-link: cannot open %s\n", ttyname(slave));
            return 1;
        }
        std::vector<qint64> returned;
        for (int i = 0; i < count; ++i) {
            const QString reply = link.Transact(QStringLiteral("SLWME"), 2000);
            returned.push_back(ns(Clock::now()));
            if (reply != QLatin1String("OK"))
                ++failures;
            dbg.setText(DebugBox::rtfCOM, QString()); // as each session does
        }
        link.ClosePort();
        const std::vector<qint64> written = panel.lastByteNs();
        for (size_t i = 0; i < returned.size() && i < written.size(); ++i)
            std::printf("latency %lld\n", static_cast<long long>(returned[i] - written[i]));
    } else {
        for (int i = 0; i < count; ++i) {
            const Clock::time_point opening = Clock::now();
            if (!link.OpenPort()) {
                ++failures;
                continue;
            }
            const Clock::time_point start = Clock::now();
            const QString reply = link.Transact(QStringLiteral("SLPE"), 500);
            const Clock::time_point end = Clock::now();
            link.ClosePort();
            if (!reply.isEmpty())
                ++failures;
            std::printf("timeout %lld %lld %lld\n", static_cast<long long>(ns(end) - ns(start)),
                        500'000'000LL, static_cast<long long>(ns(start) - ns(opening)));
        }
    }
    ::close(slave);
    if (failures)
        std::fprintf(stderr, "quib-bench-link: %d exchanges went wrong\n", failures);
    return failures ? 1 : 0;
}
