#pragma once

#include "core/panel_link_api.h"

#include <QList>
#include <QSerialPort>
#include <QString>

#include <optional>

// The owner, group and mode bits of a device node, as stat() gives them.
struct NodeOwnership
{
    uint owner = 0;
    uint group = 0;
    uint mode = 0; // permission bits only (0660)
};

// Whom the kernel checks: the effective user and every group of the process.
struct Credentials
{
    uint uid = 0;
    QList<uint> groups; // the primary group included
};

// Read and write for `who` by the owner/group/other classes, as the kernel decides it
// (the first class that matches decides; root may do anything). ACLs are not looked at.
bool ownershipGrantsReadWrite(const NodeOwnership &node, const Credentials &who);

// The node's group, when joining it would give `who` read and write and `who` is not in it.
std::optional<uint> groupThatWouldGrant(const NodeOwnership &node, const Credentials &who);

// This process's effective user and groups; a named user's from the user database.
Credentials processCredentials();
// The groups the user database gives this process's effective user (getgrouplist), which a
// new login would hold.
std::optional<Credentials> databaseCredentials();
std::optional<Credentials> userCredentials(const QString &userName);

// What can be told about a device without opening it, for this process.
struct PortFacts
{
    QString device;
    bool exists = false;
    bool notSerial = false;       // there, but no terminal device (/dev/null, a folder, a FIFO)
    bool accessible = false;      // read and write allowed
    QString grantingGroup;        // set when access is denied and this group would grant it
    bool groupNotYetHeld = false; // the user is in grantingGroup, the process does not hold it
    bool heldByOther = false;
    qint64 holderPid = 0; // the process named in the lock file, when it holds the port
};

PortFacts inspectPort(const QString &device);

// Whether a character device of this number belongs to a terminal driver, as the kernel lists
// them in /proc/tty/drivers ("serial  /dev/ttyS  4 64-111 serial"), without opening it.
bool ttyDriversOwn(const QByteArray &drivers, uint major, uint minor);

// The lock file QSerialPort takes for a device ("/var/lock/LCK..ttyUSB0"); "" when no lock
// folder can be used.
QString serialLockFilePath(const QString &device);

// The process that holds a lock file, if it still runs; 0 when the file is absent, stale or
// unreadable.
qint64 liveLockHolder(const QString &lockFilePath);

// Why a device could not be opened, when it exists: denied (with the group that would grant
// access), held by another program, or another cause with the system's reason. nullopt when
// the device is missing or the failure was not about access.
std::optional<PortAccessProblem> diagnoseOpenFailure(const QString &device,
                                                     QSerialPort::SerialPortError error,
                                                     const QString &errorText = QString());

// The line the session writes at the end of a failed search.
QString describeAccessProblem(const PortAccessProblem &problem);
