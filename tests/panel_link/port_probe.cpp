// quib-port-probe open DEVICE: opens DEVICE with QSerialPort and prints "APERTA", or the line
// the program would write about the failure.
// quib-port-probe hold DEVICE: opens DEVICE, prints "HELD" and keeps it until standard input
// closes ("HELD <pid>" once it has it). Permission tests run it as another user or as the second program on a
// port.
#include "panel_link/port_access.h"

#include <QCoreApplication>
#include <QSerialPort>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || (args.at(1) != QLatin1String("open") && args.at(1) != QLatin1String("hold"))) {
        std::fprintf(stderr, "usage: quib-port-probe open|hold DEVICE\n");
        return 2;
    }
    const QString device = args.at(2);
    QSerialPort port(device);
    if (!port.open(QIODevice::ReadWrite)) {
        const std::optional<PortAccessProblem> problem =
            diagnoseOpenFailure(device, port.error(), port.errorString());
        const QString line = problem
                                 ? describeAccessProblem(*problem)
                                 : QStringLiteral("(%1) %2").arg(int(port.error())).arg(port.errorString());
        std::printf("%s\n", line.toUtf8().constData());
        return 1;
    }
    if (args.at(1) == QLatin1String("open")) {
        std::printf("APERTA\n");
        return 0;
    }
    std::printf("HELD %lld\n", static_cast<long long>(::getpid()));
    std::fflush(stdout);
    char byte = 0;
    while (::read(0, &byte, 1) > 0) {
    }
    return 0;
}
