#include "port_access.h"

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

std::optional<PortAccessProblem> diagnoseOpenFailure(const QString &device,
                                                     QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::PermissionError || device.isEmpty())
        return std::nullopt;
    PortAccessProblem problem;
    problem.device = device;
#ifdef Q_OS_UNIX
    const QByteArray path = device.toLocal8Bit();
    struct stat info = {};
    if (::stat(path.constData(), &info) != 0)
        return std::nullopt;
    if (const group *owner = ::getgrgid(info.st_gid))
        problem.group = QString::fromLocal8Bit(owner->gr_name);
    // Qt reports a held lock and a denied node with the same error: the node decides.
    problem.heldByOther = ::access(path.constData(), R_OK | W_OK) == 0;
#else
    problem.heldByOther = true; // Windows denies a port that another program has open
#endif
    return problem;
}
