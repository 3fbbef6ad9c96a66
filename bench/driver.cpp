// quib-bench: runs the benchmarks of bench/run and prints one table (figure, value, floor or
// baseline, ratio, target). It measures and prints; it judges nothing and fails only when a
// run itself went wrong.
//
//   quib-bench [--quick] [--only 1,3,...] [--runs N] [--panel-delay MS] [--quib PATH]
//
// Every program runs with throw-away settings, data and runtime folders; serial ports are
// pseudo-terminals of the bench, the web is the data service on 127.0.0.1.

#include <QDir>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <numeric>
#include <optional>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using i64 = long long;
using Args = std::vector<std::string>;

constexpr double ByteMs = 10.0 * 1000.0 / 9600.0; // start + 8 data + stop bits at 9600 baud
constexpr double SettleMs = 250.0;
constexpr double IdentifyTimeoutMs = 500.0;

i64 nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return i64(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

double ms(i64 ns)
{
    return double(ns) / 1e6;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p / 100.0 * double(v.size())));
    return v[i];
}

void sleepMs(int milliseconds)
{
    timespec ts{milliseconds / 1000, long(milliseconds % 1000) * 1'000'000L};
    nanosleep(&ts, nullptr);
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// ---- processes -------------------------------------------------------------------------

// The environment of every program we start: ours, without anything that points at a real
// display or configuration.
Args baseEnvironment()
{
    static const char *const dropped[] = {
        "DISPLAY=",       "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "QUIB_REPORT_SHOWN=", "XDG_CONFIG_HOME=",
        "XDG_DATA_HOME=", "XDG_RUNTIME_DIR=", "XDG_CACHE_HOME=",  "XDG_STATE_HOME="};
    Args env;
    for (char **e = environ; *e; ++e) {
        bool keep = true;
        for (const char *d : dropped)
            keep = keep && std::strncmp(*e, d, std::strlen(d)) != 0;
        if (keep)
            env.emplace_back(*e);
    }
    return env;
}

struct Child
{
    pid_t pid = -1;
    int out = -1;
    i64 spawnNs = 0;
    std::string pending; // read from out but not yet taken
};

std::vector<char *> cStrings(Args &strings)
{
    std::vector<char *> out;
    for (std::string &s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts a program with stdin from /dev/null, stdout into a pipe we read and stderr
// appended to errPath.
Child spawn(Args args, Args env, const std::string &errPath)
{
    Child child;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<char *> argv = cStrings(args);
    std::vector<char *> envp = cStrings(env);
    child.spawnNs = nowNs();
    if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    child.out = pipeFds[0];
    return child;
}

// The next line of the child's output (without its end), or nothing within timeoutMs.
std::optional<std::string> readLine(Child &child, int timeoutMs)
{
    const i64 deadline = nowNs() + i64(timeoutMs) * 1'000'000;
    for (;;) {
        const size_t end = child.pending.find('\n');
        if (end != std::string::npos) {
            std::string line = child.pending.substr(0, end);
            child.pending.erase(0, end + 1);
            return line;
        }
        const i64 left = deadline - nowNs();
        if (left <= 0)
            return std::nullopt;
        pollfd fd{child.out, POLLIN, 0};
        if (poll(&fd, 1, int(left / 1'000'000) + 1) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(child.out, buffer, sizeof buffer);
        if (n <= 0)
            return std::nullopt;
        child.pending.append(buffer, size_t(n));
    }
}

void stop(Child &child)
{
    if (child.pid > 0) {
        ::kill(child.pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 300 && waitpid(child.pid, &status, WNOHANG) == 0; ++i)
            sleepMs(10);
        if (waitpid(child.pid, &status, WNOHANG) == 0) {
            ::kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
        }
    }
    if (child.out >= 0)
        ::close(child.out);
    child = Child();
}

// A helper program that announces itself with lines "<prefix><value>" and keeps running.
struct Tool
{
    Child child;
    std::vector<std::string> values;
    bool ok = false;

    Tool() = default;
    Tool(const Tool &) = delete;
    Tool &operator=(const Tool &) = delete;
    ~Tool() { stop(child); }

    bool start(const Args &args, const std::string &prefix, size_t count, const std::string &errPath)
    {
        child = spawn(args, baseEnvironment(), errPath);
        while (child.pid > 0 && values.size() < count) {
            const std::optional<std::string> line = readLine(child, 10000);
            if (!line)
                break;
            if (line->rfind(prefix, 0) == 0)
                values.push_back(line->substr(prefix.size()));
        }
        ok = values.size() == count;
        if (!ok)
            std::fprintf(stderr, "quib-bench: %s did not start; see %s\n", args[0].c_str(), errPath.c_str());
        return ok;
    }
    std::string value() const { return values.empty() ? std::string() : values.front(); }
};

struct Run
{
    bool finished = false;
    int exitCode = -1;
    i64 spawnNs = 0;
    i64 exitNs = 0;
    i64 firstOutNs = -1;
    i64 lastOutNs = -1;
    double cpuSeconds = 0;
    long maxRssKb = 0;
    std::string out;

    double wallMs() const { return ms(exitNs - spawnNs); }
};

struct Job
{
    Args args;
    Args env;
    std::string errPath;
};

// Runs the jobs at the same time; each result carries its own wall clock, CPU time and peak
// memory (wait4 of that child), and when its output came.
std::vector<Run> runAll(const std::vector<Job> &jobs, int timeoutMs)
{
    std::vector<Child> children;
    std::vector<Run> runs(jobs.size());
    for (const Job &job : jobs)
        children.push_back(spawn(job.args, job.env, job.errPath));
    const i64 deadline = nowNs() + i64(timeoutMs) * 1'000'000;
    size_t running = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        runs[i].spawnNs = children[i].spawnNs;
        if (children[i].pid > 0)
            ++running;
    }
    while (running > 0) {
        std::vector<pollfd> fds;
        std::vector<size_t> which;
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i].out >= 0) {
                fds.push_back({children[i].out, POLLIN, 0});
                which.push_back(i);
            }
        if (nowNs() > deadline) {
            for (size_t i : which)
                ::kill(children[i].pid, SIGKILL);
        }
        poll(fds.data(), fds.size(), 200);
        const i64 t = nowNs();
        for (size_t k = 0; k < fds.size(); ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const size_t i = which[k];
            char buffer[4096];
            const ssize_t n = ::read(children[i].out, buffer, sizeof buffer);
            if (n > 0) {
                if (runs[i].firstOutNs < 0)
                    runs[i].firstOutNs = t;
                runs[i].lastOutNs = t;
                runs[i].out.append(buffer, size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            ::close(children[i].out);
            children[i].out = -1;
            int status = 0;
            rusage usage{};
            wait4(children[i].pid, &status, 0, &usage);
            runs[i].exitNs = nowNs();
            runs[i].finished = WIFEXITED(status);
            runs[i].exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            runs[i].cpuSeconds = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 +
                                 double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
            runs[i].maxRssKb = usage.ru_maxrss;
            --running;
        }
    }
    return runs;
}

// ---- the program under test --------------------------------------------------------------

// --quib measures another build of it.
std::string g_quib = QUIB_PATH;

// A throw-away home for one run of quib: settings, data and runtime folders.
class Home
{
public:
    Home()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("config/Quib"));
        QDir(m_dir.path()).mkpath(QStringLiteral("data"));
        QDir(m_dir.path()).mkpath(QStringLiteral("runtime"));
        ::chmod(path("runtime").c_str(), 0700);
    }
    std::string path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)).toStdString(); }

    // Settings as quib reads them; every port not given points at nothing.
    void writeSettings(const std::map<std::string, std::string> &values,
                       const std::map<int, std::string> &ports)
    {
        QSettings conf(QString::fromStdString(path("config/Quib/Quib.conf")), QSettings::IniFormat);
        conf.clear();
        for (const auto &[key, value] : values)
            conf.setValue(QString::fromStdString(key), QString::fromStdString(value));
        for (int n = 1; n <= 15; ++n) {
            const auto it = ports.find(n);
            const std::string device =
                it != ports.end() ? it->second : path("absent-COM") + std::to_string(n);
            conf.setValue(QStringLiteral("Ports/COM%1").arg(n), QString::fromStdString(device));
        }
        conf.sync();
    }

    Args environment(bool windows) const
    {
        Args env = baseEnvironment();
        env.push_back("XDG_CONFIG_HOME=" + path("config"));
        env.push_back("XDG_DATA_HOME=" + path("data"));
        env.push_back("XDG_STATE_HOME=" + path("state"));
        env.push_back("XDG_CACHE_HOME=" + path("cache"));
        env.push_back("XDG_RUNTIME_DIR=" + path("runtime"));
        if (windows) {
            env.push_back("QT_QPA_PLATFORM=offscreen");
            env.push_back("QUIB_REPORT_SHOWN=1");
        }
        return env;
    }

    Job update() const { return {{g_quib, "--update"}, environment(false), path("quib.err")}; }

private:
    QTemporaryDir m_dir;
};

// ---- logs --------------------------------------------------------------------------------

struct Burst
{
    char tag = 0;
    i64 inNs = 0;
    i64 outNs = 0;
    long bytes = 0;
};

std::vector<Burst> readLineLog(const std::string &path)
{
    std::vector<Burst> bursts;
    for (const std::string &line : lines(readFile(path))) {
        Burst b;
        std::istringstream s(line);
        s >> b.tag;
        if (b.tag == 'S') {
            long index = 0;
            s >> index >> b.inNs >> b.bytes;
            b.outNs = index;
        } else {
            s >> b.inNs >> b.outNs >> b.bytes;
        }
        if (s)
            bursts.push_back(b);
    }
    return bursts;
}

// The emulator's transcript back to the bytes of each command.
std::vector<std::string> readTranscript(const std::string &path)
{
    std::vector<std::string> commands;
    for (const std::string &line : lines(readFile(path))) {
        std::string bytes;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '\\' || i + 1 >= line.size()) {
                bytes += line[i];
                continue;
            }
            const char e = line[++i];
            if (e == 'r')
                bytes += '\r';
            else if (e == 'n')
                bytes += '\n';
            else if (e == 'x' && i + 2 < line.size()) {
                bytes += char(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else
                bytes += e;
        }
        commands.push_back(bytes);
    }
    return commands;
}

// One GET on a fresh connection, as quib makes them (Connection: close), read to the end.
double httpGetMs(int port, const std::string &target)
{
    const i64 start = nowNs();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nConnection: close\r\n\r\n";
    (void)!::write(fd, request.data(), request.size());
    char buffer[8192];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
    return ms(nowNs() - start);
}

// ---- the table ---------------------------------------------------------------------------

struct Row
{
    std::string figure;
    std::string value;
    std::string floor;
    std::string ratio;
    std::string target;
    std::string met; // "yes", "NO", or "" when not judged
};

template <typename... Values> std::string fmt(const char *format, Values... values)
{
    const int n = std::snprintf(nullptr, 0, format, values...);
    std::string text(size_t(std::max(n, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, values...);
    text.resize(size_t(std::max(n, 0)));
    return text;
}

std::string met(bool ok)
{
    return ok ? "yes" : "NO";
}

struct Options
{
    bool quick = false;
    std::set<int> only;
    int panelDelayMs = 0;
    int runs = 0; // --runs: the same number of runs for every figure
    bool wants(int figure) const { return only.empty() || only.count(figure); }
    int runsOf(int normal, int quickRuns) const { return runs > 0 ? runs : quick ? quickRuns : normal; }
};

std::vector<Row> g_rows;
std::vector<std::string> g_notes;
bool g_failed = false;

void note(const std::string &text)
{
    g_notes.push_back(text);
    std::fprintf(stderr, "  %s\n", text.c_str());
}

void failed(const std::string &figure, const std::string &why)
{
    g_failed = true;
    g_rows.push_back({figure, "run failed", "", "", "", ""});
    note(figure + ": " + why);
}

// ---- figures 1 and 2: a whole session of a kind 05 panel ---------------------------------

const std::set<std::string> IdentifyCommands = {"SLPE", "SLRPRE", "SJPE", "SRPRE", "SPE", "SLVE", "SJVE"};

// Each updater opens the port once; these are the first commands of the three.
bool startsUpdater(const std::string &command)
{
    return command == "SLRDE" || command.rfind("SLWT01", 0) == 0 || command == "SJR00E" ||
           command == "SJR01E";
}

// Where a session's time beyond the floor went, in ms.
struct Overhead
{
    double startup = 0;
    double openings = 0;
    double perOpening = 0;
    double web = 0; // the data requests as quib made them, less their floor
    double exchanges = 0;
    double perExchange = 0;
    double panel = 0;
    double tail = 0;
};

void sessionFigures(const Options &options)
{
    const int runs = options.runsOf(5, 2);
    std::fprintf(stderr, "figures 1, 2: %d sessions of a kind 05 panel at 9600 baud\n", runs);
    std::vector<double> walls, floors, ratios, cpus, cpuRatios;
    std::vector<Overhead> overheads;
    for (int r = 0; r < runs; ++r) {
        Home home;
        Tool service, panel, line;
        if (!service.start({QUIB_DATA_SERVICE_PATH, "--port", "0", "--data", QUIB_SAMPLE_DATA, "--log",
                            home.path("web.log")},
                           "PORT ", 1, home.path("service.err")) ||
            !panel.start({QUIB_PANEL_EMULATOR_PATH, "--quiet", "--lotto-draw", "032/14/03", "--supe-draw",
                          "032/14/03", "--delay", std::to_string(options.panelDelayMs), "--transcript",
                          home.path("transcript")},
                         "PTY ", 1, home.path("panel.err")) ||
            !line.start({QUIB_BENCH_LINE_PATH, "relay", panel.value(), home.path("line.log")}, "PTY ", 1,
                        home.path("line.err"))) {
            failed("1 session", "a helper did not start");
            return;
        }
        const int port = std::stoi(service.value());
        home.writeSettings({{"Settings/COMport", "3"},
                            {"Settings/AddrPanel", "L"},
                            {"Settings/ServiceBase", "http://127.0.0.1:" + std::to_string(port) + "/lotto"}},
                           {{3, line.value()}});
        const Run run = runAll({home.update()}, 120000).front();
        stop(line.child);
        stop(panel.child);
        if (!run.finished || run.exitCode != 0 ||
            run.out.find("Fine aggiornamento pannello.") == std::string::npos) {
            failed("1 session", "quib --update ended with " + std::to_string(run.exitCode) + "; see " +
                                    home.path("quib.err"));
            return;
        }

        // The web requests the session made, measured again one by one against the same
        // service: the median of five of each.
        double webMs = 0;
        double tailWebMs = 0; // the banner step: its picture and link
        const std::vector<std::string> requests = lines(readFile(home.path("web.log")));
        for (size_t i = 0; i < requests.size(); ++i) {
            std::istringstream s(requests[i]);
            std::string method, target;
            s >> method >> target;
            std::vector<double> times;
            for (int k = 0; k < 5; ++k)
                times.push_back(httpGetMs(port, target));
            webMs += median(times);
            if (target.find("banner.jpg") != std::string::npos ||
                target.find("what=URL") != std::string::npos)
                tailWebMs += median(times);
        }
        stop(service.child);

        const std::vector<std::string> commands = readTranscript(home.path("transcript"));
        const std::vector<Burst> bursts = readLineLog(home.path("line.log"));
        long sent = 0, received = 0, transcriptBytes = 0;
        for (const Burst &b : bursts)
            (b.tag == 'C' ? sent : received) += b.bytes;
        int openings = 0;
        for (const std::string &c : commands) {
            // A command that holds CR LF pairs (the Superenalotto data) goes out as it is.
            transcriptBytes += long(c.size()) + (c.find("\r\n") != std::string::npos ? 0 : 2);
            openings += IdentifyCommands.count(c) || startsUpdater(c) ? 1 : 0;
        }
        if (transcriptBytes != sent)
            note("run " + std::to_string(r + 1) + ": the line carried " + std::to_string(sent) +
                 " command bytes, the transcript accounts for " + std::to_string(transcriptBytes));
        const double delaysMs = double(options.panelDelayMs) * double(commands.size());
        const double floorMs =
            double(transcriptBytes + received) * ByteMs + openings * SettleMs + delaysMs + webMs;
        walls.push_back(run.wallMs());
        floors.push_back(floorMs);
        ratios.push_back(run.wallMs() / floorMs);
        cpus.push_back(run.cpuSeconds * 1000);
        cpuRatios.push_back(run.cpuSeconds * 1000 / run.wallMs());

        // Where the rest went. Before the first command: start-up (less the first settle
        // pause). Between a reply and the next command: quib's turnaround, with the settle
        // pause of an opening and the data requests taken out. Between a command and its
        // reply: the emulator's own time. After the last reply: the banner step and the exit.
        std::vector<const Burst *> out, back;
        for (const Burst &b : bursts)
            (b.tag == 'C' ? out : back).push_back(&b);
        if (out.size() == commands.size() && back.size() == commands.size() && !out.empty()) {
            const double dataWebMs = webMs - tailWebMs;
            Overhead o;
            o.startup = ms(out.front()->inNs - run.spawnNs) - SettleMs;
            for (size_t i = 0; i < out.size(); ++i) {
                o.panel += ms(back[i]->inNs - out[i]->outNs) - options.panelDelayMs;
                if (i == 0)
                    continue;
                const double gap = ms(out[i]->inNs - back[i - 1]->outNs);
                if (commands[i] == "SLRDE") // the data requests ran just before the first updater
                    o.web += gap - SettleMs - dataWebMs;
                else if (startsUpdater(commands[i]) || IdentifyCommands.count(commands[i]))
                    o.openings += gap - SettleMs;
                else
                    o.exchanges += gap;
            }
            o.tail = ms(run.exitNs - back.back()->outNs) - tailWebMs;
            o.perOpening = o.openings / std::max(1, openings - 2);
            o.perExchange = o.exchanges / double(std::max<size_t>(1, out.size() - size_t(openings)));
            overheads.push_back(o);
        }
        if (r == 0)
            note("session: " + std::to_string(commands.size()) + " commands, " + std::to_string(sent) +
                 " bytes out, " + std::to_string(received) + " bytes back, " + std::to_string(openings) +
                 " port openings, " + std::to_string(requests.size()) + " web requests (" +
                 fmt("%.2f ms", webMs) + ")");
    }
    const double ratio = median(ratios);
    g_rows.push_back({"1 session, kind 05 panel (wall)", fmt("%.3f s", median(walls) / 1000),
                      fmt("%.3f s", median(floors) / 1000), fmt("%.3f", ratio), "<= 1.05",
                      met(ratio <= 1.05)});
    const double cpu = median(cpuRatios);
    g_rows.push_back({"2 CPU during the session", fmt("%.1f ms", median(cpus)),
                      fmt("%.3f s wall", median(walls) / 1000), fmt("%.4f", cpu), "<= 0.02",
                      met(cpu <= 0.02)});
    if (!overheads.empty()) {
        auto field = [&](double Overhead::*f) {
            std::vector<double> v;
            for (const Overhead &o : overheads)
                v.push_back(o.*f);
            return median(v);
        };
        note(fmt("overhead (medians, ms): %.1f wall less floor = %.1f start-up before the first command + ",
                 median(walls) - median(floors), field(&Overhead::startup)) +
             fmt("%.1f around the other port openings (%.2f each) + ", field(&Overhead::openings),
                 field(&Overhead::perOpening)) +
             fmt("%.1f in the data requests beyond their own time + ", field(&Overhead::web)) +
             fmt("%.1f between a reply and the next command (%.3f each) + ", field(&Overhead::exchanges),
                 field(&Overhead::perExchange)) +
             fmt("%.1f inside the emulator and the line + %.1f banner step and exit", field(&Overhead::panel),
                 field(&Overhead::tail)));
    }
}

// ---- figure 3: nothing on any port --------------------------------------------------------

void emptyScanFigure(const Options &options)
{
    const int runs = options.runsOf(7, 3);
    std::fprintf(stderr, "figure 3: %d sessions with none of the 15 ports there\n", runs);
    std::vector<double> sessions, processes;
    for (int r = 0; r < runs; ++r) {
        Home home;
        home.writeSettings({{"Settings/ServiceBase", "http://127.0.0.1:9/lotto"}}, {});
        const Run run = runAll({home.update()}, 60000).front();
        if (!run.finished || run.out.find("Impossibile comunicare con il pannello!") == std::string::npos) {
            failed("3 nothing there", "quib --update did not end as expected; see " + home.path("quib.err"));
            return;
        }
        // The session writes its first line as it starts and its last as it ends.
        sessions.push_back(ms(run.lastOutNs - run.firstOutNs));
        processes.push_back(run.wallMs());
    }
    const double session = median(sessions), process = median(processes);
    g_rows.push_back(
        {"3a nothing there: the session", fmt("%.1f ms", session), "-", "-", "< 500 ms", met(session < 500)});
    g_rows.push_back({"3b nothing there: whole process", fmt("%.1f ms", process), "-", "-", "< 1000 ms",
                      met(process < 1000)});
}

// quib-bench-link in one of its modes.
Run runLinkBench(const Home &home, const char *mode, int count)
{
    return runAll({{{QUIB_BENCH_LINK_PATH, mode, std::to_string(count)},
                    baseEnvironment(),
                    home.path("link.err")}},
                  120000)
        .front();
}

// ---- figure 4: 15 ports that never answer, and a panel behind 14 of them -----------------

constexpr double RequestMs = SettleMs + IdentifyTimeoutMs;
constexpr int ScanTrials = 5;        // per port, whatever the port count
constexpr int DiscoveryAttempts = 2; // a failed search is made twice

// Quib with COMport 1 and no letter, 15 lines: the silent ones from `silent`, the rest given.
Job searchJob(Home &home, const Tool &silent, const std::map<int, std::string> &given)
{
    std::map<int, std::string> ports = given;
    size_t next = 0;
    for (int n = 1; n <= 15; ++n)
        if (!ports.count(n))
            ports[n] = silent.values[next++];
    home.writeSettings({{"Settings/COMport", "1"},
                        {"Settings/AddrPanel", ""},
                        {"Settings/ServiceBase", "http://127.0.0.1:9/lotto"}},
                       ports);
    return home.update();
}

// The panel on COM15, behind the line relay, 14 silent ports before it: from the scan's start
// (its first commands less their settle pause) to the found panel's first version query (less
// the settle pause of its opening). The floor is one port's trials: every port below must have
// finished them before COM15's answer counts.
void panelOnCom15Figure(const Options &options)
{
    const int runs = options.runsOf(3, 1);
    std::fprintf(stderr, "figure 4b: %d searches for a panel on COM15 behind 14 silent ports\n", runs);
    std::vector<double> found;
    for (int r = 0; r < runs; ++r) {
        Home home;
        Tool silent, panel, line;
        if (!silent.start({QUIB_BENCH_LINE_PATH, "silent", "14", home.path("silent.log")}, "PTY ", 14,
                          home.path("silent.err")) ||
            !panel.start({QUIB_PANEL_EMULATOR_PATH, "--quiet"}, "PTY ", 1, home.path("panel.err")) ||
            !line.start({QUIB_BENCH_LINE_PATH, "relay", panel.value(), home.path("line.log")}, "PTY ", 1,
                        home.path("line.err"))) {
            failed("4b panel on COM15", "a helper did not start");
            return;
        }
        const Run run = runAll({searchJob(home, silent, {{15, line.value()}})}, 60000).front();
        stop(line.child);
        stop(panel.child);
        stop(silent.child);
        if (!run.finished || run.out.find("Prelievo dati in corso...") == std::string::npos) {
            failed("4b panel on COM15", "quib --update did not find the panel; see " + home.path("quib.err"));
            return;
        }
        std::vector<i64> silentTimes;
        for (const Burst &b : readLineLog(home.path("silent.log")))
            silentTimes.push_back(b.inNs);
        std::vector<i64> toPanel;
        for (const Burst &b : readLineLog(home.path("line.log")))
            if (b.tag == 'C')
                toPanel.push_back(b.inNs);
        std::sort(silentTimes.begin(), silentTimes.end());
        std::sort(toPanel.begin(), toPanel.end());
        // The first silent command is the quick check on COM1; the next ones are the scan's.
        if (silentTimes.size() < 2 || toPanel.size() < 2) {
            failed("4b panel on COM15", "the lines saw too few commands");
            return;
        }
        const double scanStartMs = ms(silentTimes[1]) - SettleMs;
        const double foundMs = ms(toPanel[1]) - SettleMs; // "SLVE", its port just opened
        found.push_back(foundMs - scanStartMs);
    }
    const double floorMs = ScanTrials * RequestMs;
    const double value = median(found);
    const double goalRatio = 4500.0 / floorMs;
    g_rows.push_back({"4b panel on COM15: found after the scan starts", fmt("%.3f s", value / 1000),
                      fmt("%.2f s (5 x 750 ms)", floorMs / 1000), fmt("%.4f", value / floorMs),
                      fmt("<= %.2f (4.5 s)", goalRatio), met(value / floorMs <= goalRatio)});
}

void silentScanFigure(const Options &options)
{
    const int runs = options.runsOf(3, 1);
    std::fprintf(stderr, "figure 4: %d sessions (at the same time) against 15 silent ports\n", runs);
    std::vector<std::unique_ptr<Home>> homes;
    std::vector<std::unique_ptr<Tool>> lines15;
    std::vector<Job> jobs;
    for (int r = 0; r < runs; ++r) {
        homes.push_back(std::make_unique<Home>());
        lines15.push_back(std::make_unique<Tool>());
        Home &home = *homes.back();
        if (!lines15.back()->start({QUIB_BENCH_LINE_PATH, "silent", "15", home.path("silent.log")}, "PTY ",
                                   15, home.path("line.err"))) {
            failed("4 silent ports", "the silent lines did not start");
            return;
        }
        jobs.push_back(searchJob(home, *lines15.back(), {}));
    }
    const std::vector<Run> results = runAll(jobs, 400000);
    std::vector<double> ratios, walls, cycles;
    size_t requests = 0;
    // Each attempt: the quick check, then one port's trials, all ports at once.
    const double floorMs = DiscoveryAttempts * (1 + ScanTrials) * RequestMs;
    for (int r = 0; r < runs; ++r) {
        stop(lines15[size_t(r)]->child);
        const Run &run = results[size_t(r)];
        if (!run.finished || run.out.find("Impossibile comunicare con il pannello!") == std::string::npos) {
            failed("4 silent ports", "quib --update did not end as expected");
            return;
        }
        const std::vector<Burst> commands = readLineLog(homes[size_t(r)]->path("silent.log"));
        requests = commands.size();
        walls.push_back(run.wallMs());
        ratios.push_back(run.wallMs() / floorMs);
        // One request as a port sees it: from one command to the next on the same port, within
        // one round of trials (the gap between the two attempts left out).
        std::map<long long, std::vector<i64>> byPort;
        for (const Burst &b : commands)
            byPort[b.outNs].push_back(b.inNs);
        for (auto &[port, times] : byPort) {
            std::sort(times.begin(), times.end());
            for (size_t i = 1; i < times.size(); ++i)
                if (ms(times[i] - times[i - 1]) < 2 * RequestMs)
                    cycles.push_back(ms(times[i] - times[i - 1]));
        }
    }
    const double ratio = median(ratios);
    const double goalRatio = 10000.0 / floorMs; // the goal: a failed search in 10 s
    g_rows.push_back(
        {"4a 15 silent ports: whole process", fmt("%.2f s", median(walls) / 1000),
         fmt("%.2f s", floorMs / 1000) + " (2 x 6 x 750 ms; " + std::to_string(requests) + " requests)",
         fmt("%.4f", ratio), fmt("<= %.3f (10 s)", goalRatio), met(ratio <= goalRatio)});
    panelOnCom15Figure(options);

    // The time-out itself, which the traffic log would show: PanelLink on a silent line.
    const int count = options.quick ? 8 : 20;
    Home home;
    const Run link = runLinkBench(home, "timeouts", count);
    std::vector<double> lengths, openings;
    for (const std::string &l : lines(link.out)) {
        long long transact = 0, nominal = 0, opening = 0;
        if (std::sscanf(l.c_str(), "timeout %lld %lld %lld", &transact, &nominal, &opening) == 3) {
            lengths.push_back(ms(transact));
            openings.push_back(ms(opening));
        }
    }
    if (lengths.size() != size_t(count)) {
        failed("4c time-out", "quib-bench-link timeouts went wrong; see " + home.path("link.err"));
        return;
    }
    double worstDeviation = 0;
    for (double l : lengths)
        worstDeviation = std::max(worstDeviation, std::abs(l - IdentifyTimeoutMs) / IdentifyTimeoutMs);
    g_rows.push_back({"4c time-out (" + std::to_string(count) + " through PanelLink)",
                      fmt("median %.2f, worst %.2f ms", median(lengths),
                          *std::max_element(lengths.begin(), lengths.end())),
                      "500 ms", fmt("worst %+.2f %%", worstDeviation * 100), "each within 1 %",
                      met(worstDeviation <= 0.01)});
    note(fmt("OpenPort on a pty takes %.2f ms (median) including its 250 ms settle pause", median(openings)));
    if (!cycles.empty()) {
        const double worst = *std::max_element(cycles.begin(), cycles.end());
        g_rows.push_back({"4d one request on a port (command to command)",
                          fmt("median %.2f, worst %.2f ms", median(cycles), worst), "750 ms",
                          fmt("%.4f / %.4f", median(cycles) / RequestMs, worst / RequestMs), "(informative)",
                          ""});
    }
}

// ---- figure 5: start-up --------------------------------------------------------------------

void startupFigure(const Options &options)
{
    const int runs = options.runsOf(31, 5);
    std::fprintf(stderr, "figure 5: start-up, %d runs each of quib and three minimal windows\n", runs);
    struct Program
    {
        Args args;
        const char *name;
        std::vector<double> ms, mib;
    };
    Program programs[] = {{{QUIB_BENCH_WINDOW_PATH}, "the minimal window", {}, {}},
                          {{QUIB_BENCH_WINDOW_LIBS_PATH}, "the minimal window with quib's libraries", {}, {}},
                          {{QUIB_BENCH_WINDOW_LIBS_PATH, "--quib-size"}, "the same at quib's size", {}, {}},
                          {{g_quib}, "quib", {}, {}}};
    for (int r = 0; r < runs; ++r) {
        for (Program &program : programs) {
            // A first start: no settings at all, as after installing.
            Home home;
            const Run run = runAll({{program.args, home.environment(true), home.path("err")}}, 60000).front();
            const size_t at = run.out.find("shown ");
            if (!run.finished || run.exitCode != 0 || at == std::string::npos) {
                failed("5 start-up",
                       std::string(program.name) + " did not report its window; see " + home.path("err"));
                return;
            }
            program.ms.push_back(ms(std::stoll(run.out.substr(at + 6)) - run.spawnNs));
            program.mib.push_back(double(run.maxRssKb) / 1024);
        }
    }
    const Program &minimal = programs[0], &withLibs = programs[1], &sized = programs[2], &quib = programs[3];
    const double timeRatio = median(quib.ms) / median(minimal.ms);
    const double rssRatio = median(quib.mib) / median(minimal.mib);
    g_rows.push_back({"5a start-up: until the window is shown", fmt("%.1f ms", median(quib.ms)),
                      fmt("%.1f ms minimal", median(minimal.ms)), fmt("%.3f", timeRatio), "<= 1.3",
                      met(timeRatio <= 1.3)});
    g_rows.push_back({"5b start-up: peak resident memory", fmt("%.1f MiB", median(quib.mib)),
                      fmt("%.1f MiB minimal", median(minimal.mib)), fmt("%.3f", rssRatio), "<= 1.2",
                      met(rssRatio <= 1.2)});
    auto versus = [&](const char *figure, const Program &baseline) {
        g_rows.push_back({figure, fmt("%.1f ms, %.1f MiB", median(baseline.ms), median(baseline.mib)),
                          "quib vs this",
                          fmt("%.3f / %.3f", median(quib.ms) / median(baseline.ms),
                              median(quib.mib) / median(baseline.mib)),
                          "(informative)", ""});
    };
    versus("5c minimal window + Network, SerialPort", withLibs);
    versus("5d the same at 560 x 380 like quib", sized);
}

// ---- figure 6: reply latency ---------------------------------------------------------------

void latencyFigure(const Options &options)
{
    const int runs = options.runsOf(3, 1);
    const int count = 1000;
    std::fprintf(stderr, "figure 6: %d x %d exchanges through PanelLink\n", runs, count);
    std::vector<double> medians, p99s;
    for (int r = 0; r < runs; ++r) {
        Home home;
        const Run run = runLinkBench(home, "latency", count);
        std::vector<double> latencies;
        for (const std::string &l : lines(run.out)) {
            long long value = 0;
            if (std::sscanf(l.c_str(), "latency %lld", &value) == 1)
                latencies.push_back(ms(value));
        }
        if (run.exitCode != 0 || latencies.size() != size_t(count)) {
            failed("6 reply latency", "quib-bench-link latency went wrong; see " + home.path("link.err"));
            return;
        }
        medians.push_back(median(latencies));
        p99s.push_back(percentile(latencies, 99));
    }
    const double m = median(medians);
    g_rows.push_back({"6 reply latency (last byte to return)",
                      fmt("median %.3f, p99 %.3f ms", m, median(p99s)), "-", "-", "median < 1 ms",
                      met(m < 1)});
}

void printTable()
{
    const std::vector<std::string> head = {"figure", "value", "floor or baseline", "ratio", "target", "met"};
    std::vector<size_t> width(head.size());
    auto cells = [](const Row &row) {
        return std::vector<std::string>{row.figure, row.value, row.floor, row.ratio, row.target, row.met};
    };
    for (size_t i = 0; i < head.size(); ++i)
        width[i] = head[i].size();
    for (const Row &row : g_rows) {
        const std::vector<std::string> c = cells(row);
        for (size_t i = 0; i < c.size(); ++i)
            width[i] = std::max(width[i], c[i].size());
    }
    auto print = [&](const std::vector<std::string> &c) {
        std::string line = "|";
        for (size_t i = 0; i < c.size(); ++i)
            line += " " + c[i] + std::string(width[i] - c[i].size(), ' ') + " |";
        std::printf("%s\n", line.c_str());
    };
    print(head);
    std::string rule = "|";
    for (size_t w : width)
        rule += std::string(w + 2, '-') + "|";
    std::printf("%s\n", rule.c_str());
    for (const Row &row : g_rows)
        print(cells(row));
}

} // namespace

int main(int argc, char *argv[])
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") {
            options.quick = true;
        } else if (arg == "--only" && i + 1 < argc) {
            std::stringstream s(argv[++i]);
            for (std::string n; std::getline(s, n, ',');)
                options.only.insert(std::atoi(n.c_str()));
        } else if (arg == "--quib" && i + 1 < argc) {
            g_quib = argv[++i];
        } else if (arg == "--runs" && i + 1 < argc) {
            options.runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--panel-delay" && i + 1 < argc) {
            options.panelDelayMs = std::max(0, std::atoi(argv[++i]));
        } else {
            std::fprintf(
                stderr,
                "usage: quib-bench [--quick] [--only 1,3,...] [--runs N] [--panel-delay MS] [--quib PATH]\n");
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);

    const i64 start = nowNs();
    if (options.wants(1) || options.wants(2))
        sessionFigures(options);
    if (options.wants(3))
        emptyScanFigure(options);
    if (options.wants(4))
        silentScanFigure(options);
    if (options.wants(5))
        startupFigure(options);
    if (options.wants(6))
        latencyFigure(options);

    char date[64];
    const std::time_t t = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M %Z", std::localtime(&t));
    std::printf(
        "\nQuib benchmarks, %s, %ld cores, Qt %s%s%s, %.0f s\n\n", date, sysconf(_SC_NPROCESSORS_ONLN),
        qVersion(), options.quick ? ", quick" : "",
        options.panelDelayMs ? (", panel delay " + std::to_string(options.panelDelayMs) + " ms").c_str() : "",
        ms(nowNs() - start) / 1000);
    printTable();
    if (!g_notes.empty()) {
        std::printf("\n");
        for (const std::string &n : g_notes)
            std::printf("- %s\n", n.c_str());
    }
    return g_failed ? 1 : 0;
}
