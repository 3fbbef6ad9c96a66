#pragma once

// Original names (OpenPort, ClosePort, Transact, TransactOnce): this code does what the original program's did, so it keeps them;
// our own helpers are in Qt style (CONTRIBUTING, "Two kinds of names").

#include <QString>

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

    // The last "exists but cannot be opened" failure since clearAccessProblem().
    virtual std::optional<PortAccessProblem> accessProblem() const { return std::nullopt; }
    virtual void clearAccessProblem() {}

    // The program is closing: end a running wait at once and make later ones return at once.
    virtual void cancelAll() {}
    virtual void resetCancel() {}
    // After cancelAll(): a reply that did not come was cut off, not refused.
    virtual bool isCancelled() const { return false; }
};
