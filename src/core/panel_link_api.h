#pragma once

// Original names (OpenPort, ClosePort, Transact, TransactOnce): the code does what the original
// program's did, so it keeps them; our own helpers are in Qt style (CONTRIBUTING, "Two kinds of
// names").

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Why a port that exists could not be opened; the session tells the user at the end.
struct PortAccessProblem
{
    QString device;           // for example "/dev/ttyUSB0"
    QString group;            // Linux: a group that would grant access ("dialout"); may be empty
    bool heldByOther = false; // locked by another program rather than access denied
    QString reason = {};      // neither denied nor held: the system's reason the open failed
    // The user database already lists the user in `group`, but this process was started
    // without it: the group counts only from the next login (or restart).
    bool groupNotYetHeld = false;
};

// What one exchange of a search line gave.
struct SearchReply
{
    QString reply;          // as TransactOnce returns it: "NO_COM" when the port did not open
    QString traffic;        // the exchange's two traffic-log lines; "" when nothing went out
    bool cancelled = false; // the program is closing: the reply was cut off
};

// One port of a search that tries several ports side by side. Each exchange is what
// TransactOnce does (open with the settle pause, one command, the reply wait, close), but it
// waits on the event loop instead of holding it, so other lines run meanwhile.
class ISearchLine
{
public:
    using Done = std::function<void(const SearchReply &)>;
    virtual ~ISearchLine() = default;
    // `done` is called once, later, from the event loop, unless stop() came first.
    virtual void exchange(const QString &command, int timeoutMs, Done done) = 0;
    // Ends a running exchange at once and closes the port; its `done` is not called. Returns
    // the traffic-log lines of the exchange it cut ("" when nothing had gone out).
    virtual QString stop() = 0;
};

// Everything the logic says to the panel goes through this interface; the serial
// implementation lives in panel_link/, tests use a fake that records commands.
class IPanelLink
{
public:
    virtual ~IPanelLink() = default;
    // The COM port number the next OpenPort opens; discovery moves it, the updaters use it.
    virtual void setPort(int port) = 0;
    virtual bool OpenPort() = 0;
    virtual bool ClosePort() = 0;
    virtual QString Transact(const QString &command, int timeoutMs) = 0;
    // OpenPort, Transact, ClosePort: how identification commands go out.
    virtual QString TransactOnce(const QString &command, int timeoutMs) = 0;

    // A line of its own for COM `port`, beside this link's port and other lines.
    virtual std::unique_ptr<ISearchLine> searchLine(int port) = 0;

    // The last "exists but cannot be opened" failure since clearAccessProblem().
    virtual std::optional<PortAccessProblem> accessProblem() const { return std::nullopt; }
    // Every such failure since clearAccessProblem(), one per device, in the order they came.
    virtual QList<PortAccessProblem> accessProblems() const
    {
        const std::optional<PortAccessProblem> last = accessProblem();
        return last ? QList<PortAccessProblem>{*last} : QList<PortAccessProblem>{};
    }
    virtual void clearAccessProblem() {}

    // The program is closing: end a running wait at once and make later ones return at once.
    virtual void cancelAll() {}
    virtual void resetCancel() {}
    // After cancelAll(): a reply that did not come was cut off, not refused.
    virtual bool isCancelled() const { return false; }

    // The line showed itself out of step: a reply arrived after its command's time-out, or a
    // command got a reply of another command's form. Every reply since may belong to another
    // command, so nothing more goes out (each exchange returns "" at once) until resync().
    virtual bool outOfStep() const { return false; }
    // Waits, on the port of the last command, until the late replies have come and the line
    // is quiet, and learns from them how late the panel answers; from then on every command
    // waits its time-out plus LateAllowanceMs. The lateness shown: ms from the last command to
    // the last late reply, at least what the panel takes (0 when none came).
    virtual int resync() { return 0; }
    // Every wait as named again: a new session starts on time.
    virtual void resetLateness() {}
    // Whether resync() made the waits longer.
    virtual bool waitsLonger() const { return false; }
    // After the last command of a slow line: out of step if a reply still comes in the
    // quiet time. Does nothing while the waits are as named.
    virtual void checkQuiet() {}

    // How late a panel may answer and still be written: its replies are awaited this much
    // longer than named once the line showed itself late. The half second above the bound is
    // for the way a reply takes through a loaded PC; a panel 3 s late is still told apart.
    static constexpr int MaxLatenessMs = 2000;
    static constexpr int LateAllowanceMs = MaxLatenessMs + 500;
};
