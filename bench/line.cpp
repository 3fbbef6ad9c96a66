// quib-bench-line: the serial line between Quib and a panel, for the benchmarks.
//
//   quib-bench-line relay PANEL_TTY LOG   a 9600-baud line to the panel behind PANEL_TTY
//   quib-bench-line silent N LOG          N lines with nobody at the other end
//
// Prints "PTY <path>" for every line it offers, then serves until SIGTERM or SIGINT.
// A relay delivers every byte in either direction one byte time (1.0417 ms, start + 8 data
// + stop bits) after the line became free, as a UART would, so command bytes cost their line
// time as well as reply bytes. LOG gets one line per burst of bytes read:
//   relay:  "C|R <first byte in ns> <last byte delivered ns> <bytes>" (C: PC to panel)
//   silent: "S <line index> <ns> <bytes>"
// Times are CLOCK_MONOTONIC, the clock of std::chrono::steady_clock in the other programs.
// Plain POSIX on purpose: the delivery times must not depend on an event loop's timers.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t ByteTimeNs = 1'000'000'000LL * 10 / 9600;

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

int64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

void makeRaw(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        tcsetattr(fd, TCSANOW, &tio);
    }
}

void setNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// A pty pair whose slave end we keep open, so the master never sees a hang-up while the
// program under test closes and reopens its port.
struct Pty
{
    int master = -1;
    int slave = -1;
    std::string path;

    bool open()
    {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return false;
        makeRaw(slave);
        setNonBlocking(master);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        path = ttyname(slave);
        return true;
    }
};

// Reads what is there; returns the bytes (empty when nothing or on a transient error).
std::string readSome(int fd)
{
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    return bytes;
}

// One direction of the line: bytes wait until their delivery time, then go out.
struct Direction
{
    char tag;
    int from;
    int to;
    struct Byte
    {
        char c;
        int64_t dueNs;
    };
    std::deque<Byte> queue;
    int64_t lineFreeNs = 0;
    // The burst being delivered, for the log.
    struct Burst
    {
        int64_t firstInNs;
        int64_t lastDueNs;
        size_t bytes;
    };
    std::deque<Burst> bursts;

    void take(const std::string &bytes, int64_t t)
    {
        for (const char c : bytes) {
            lineFreeNs = std::max(t, lineFreeNs) + ByteTimeNs;
            queue.push_back({c, lineFreeNs});
        }
        bursts.push_back({t, lineFreeNs, bytes.size()});
    }

    // Writes every byte that is due; logs each burst once its last byte is out.
    void deliver(int64_t t, FILE *log)
    {
        std::string out;
        while (!queue.empty() && queue.front().dueNs <= t) {
            out += queue.front().c;
            queue.pop_front();
        }
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(to, out.data() + done, out.size() - done);
            if (n > 0)
                done += size_t(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break; // the other side does not read: the line drops it, as a real one would
        }
        const int64_t written = nowNs();
        while (!bursts.empty() && (queue.empty() || bursts.front().lastDueNs < queue.front().dueNs)) {
            std::fprintf(log, "%c %lld %lld %zu\n", tag, static_cast<long long>(bursts.front().firstInNs),
                         static_cast<long long>(written), bursts.front().bytes);
            bursts.pop_front();
        }
        std::fflush(log);
    }
};

int relay(const char *panelPath, FILE *log)
{
    Pty pc;
    if (!pc.open()) {
        std::fprintf(stderr, "quib-bench-line: openpty: %s\n", std::strerror(errno));
        return 1;
    }
    const int panel = ::open(panelPath, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (panel < 0) {
        std::fprintf(stderr, "quib-bench-line: %s: %s\n", panelPath, std::strerror(errno));
        return 1;
    }
    makeRaw(panel);
    std::printf("PTY %s\n", pc.path.c_str());
    std::fflush(stdout);

    Direction toPanel{'C', pc.master, panel, {}, 0, {}};
    Direction toPc{'R', panel, pc.master, {}, 0, {}};
    Direction *directions[] = {&toPanel, &toPc};
    while (!g_stop) {
        int64_t next = -1;
        for (Direction *d : directions)
            if (!d->queue.empty() && (next < 0 || d->queue.front().dueNs < next))
                next = d->queue.front().dueNs;
        pollfd fds[2] = {{toPanel.from, POLLIN, 0}, {toPc.from, POLLIN, 0}};
        timespec wait{};
        timespec *timeout = nullptr;
        if (next >= 0) {
            const int64_t left = std::max<int64_t>(0, next - nowNs());
            wait.tv_sec = time_t(left / 1'000'000'000LL);
            wait.tv_nsec = long(left % 1'000'000'000LL);
            timeout = &wait;
        }
        if (ppoll(fds, 2, timeout, nullptr) < 0 && errno != EINTR)
            break;
        const int64_t t = nowNs();
        for (int i = 0; i < 2; ++i)
            if (fds[i].revents & POLLIN) {
                const std::string bytes = readSome(fds[i].fd);
                if (!bytes.empty())
                    directions[i]->take(bytes, t);
            }
        for (Direction *d : directions)
            d->deliver(nowNs(), log);
    }
    return 0;
}

int silent(int count, FILE *log)
{
    std::vector<Pty> lines(static_cast<size_t>(count));
    for (Pty &line : lines) {
        if (!line.open()) {
            std::fprintf(stderr, "quib-bench-line: openpty: %s\n", std::strerror(errno));
            return 1;
        }
        std::printf("PTY %s\n", line.path.c_str());
    }
    std::fflush(stdout);
    std::vector<pollfd> fds;
    for (const Pty &line : lines)
        fds.push_back({line.master, POLLIN, 0});
    while (!g_stop) {
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            break;
        const int64_t t = nowNs();
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents & POLLIN) {
                const std::string bytes = readSome(fds[i].fd);
                if (!bytes.empty())
                    std::fprintf(log, "S %zu %lld %zu\n", i, static_cast<long long>(t), bytes.size());
            }
        std::fflush(log);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4 || (std::strcmp(argv[1], "relay") != 0 && std::strcmp(argv[1], "silent") != 0)) {
        std::fprintf(stderr, "usage: quib-bench-line relay PANEL_TTY LOG | silent N LOG\n");
        return 2;
    }
    FILE *log = std::fopen(argv[3], "a");
    if (!log) {
        std::fprintf(stderr, "quib-bench-line: %s: %s\n", argv[3], std::strerror(errno));
        return 1;
    }
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    prctl(PR_SET_TIMERSLACK, 1UL); // wake on the byte time, not 50 us later
    if (std::strcmp(argv[1], "relay") == 0)
        return relay(argv[2], log);
    const int count = std::atoi(argv[2]);
    if (count < 1 || count > 64) {
        std::fprintf(stderr, "quib-bench-line: N must be 1 to 64\n");
        return 2;
    }
    return silent(count, log);
}
