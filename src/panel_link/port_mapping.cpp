#include "port_mapping.h"

#include "core/settings_store.h"

#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>
#include <tuple>

namespace {

// (family rank, name without its number, number); names without a number sort as -1.
std::tuple<int, QString, qlonglong> sortKey(const QString &name)
{
    static const QRegularExpression numbered(QStringLiteral("^(.*?)([0-9]+)$"));
    const QRegularExpressionMatch m = numbered.match(name);
    const QString stem = m.hasMatch() ? m.captured(1) : name;
    const qlonglong number = m.hasMatch() ? m.captured(2).left(18).toLongLong() : -1;
    static const QStringList families = {QStringLiteral("ttyUSB"), QStringLiteral("ttyACM"),
                                         QStringLiteral("ttyS")};
    const qsizetype rank = families.indexOf(stem);
    return {rank < 0 ? int(families.size()) : int(rank), stem, number};
}

} // namespace

QStringList sortSerialPortNames(QStringList names)
{
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return sortKey(a) < sortKey(b); });
    return names;
}

QString mapPortToDevice(int port, const QMap<int, QString> &overrides, const QStringList &systemPortNames,
                        bool isWindows)
{
    const QString configured = overrides.value(port);
    if (!configured.isEmpty())
        return configured;
    if (port < 1)
        return QString();
    if (isWindows)
        return QStringLiteral("COM%1").arg(port);
    const QStringList sorted = sortSerialPortNames(systemPortNames);
    if (port > sorted.size())
        return QString();
    const QString &name = sorted.at(port - 1);
    return name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
}

QStringList systemSerialPortNames()
{
    QStringList names;
#ifndef Q_OS_WIN
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.portName();
#endif
    return names;
}

QString devicePathForPort(int port, const SettingsStore &settings, const QStringList &systemPortNames)
{
#ifdef Q_OS_WIN
    const bool isWindows = true;
#else
    const bool isWindows = false;
#endif
    return mapPortToDevice(port, {{port, settings.portOverride(port)}}, systemPortNames, isWindows);
}

QString devicePathForPort(int port, const SettingsStore &settings)
{
    const QString configured = settings.portOverride(port);
    return configured.isEmpty() ? devicePathForPort(port, settings, systemSerialPortNames()) : configured;
}
