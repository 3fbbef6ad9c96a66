#pragma once

// A PanelLink on the test seams, its port n mapped to a device through the
// "Ports" settings as a user would do it.

#include "panel_link/panel_link.h"
#include "test_seams.h"
#include "test_settings.h"

#include <QElapsedTimer>
#include <QStringList>

#include <sys/resource.h>

struct LinkRig : TestSeams
{
    explicit LinkRig(const QString &device, int port = 3) : m_port(port)
    {
        settings.raw().setValue(QStringLiteral("Ports/COM%1").arg(port), device);
        panel.port = quint8(port);
        link.setPort(port);
        dbg.setText(DebugBox::rtfCOM, QString()); // as a session starts it
    }
    ~LinkRig() { settings.raw().remove(QStringLiteral("Ports/COM%1").arg(m_port)); }

    QString trafficLog() { return dbg.text(DebugBox::rtfCOM); }

    PanelLink link{dbg, status, dialogs, settings};

private:
    int m_port;
};

// Processor time this process used against wall time, from construction on.
class CpuMeter
{
public:
    CpuMeter()
    {
        m_startCpu = cpuMs();
        m_wall.start();
    }
    double share() const
    {
        const qint64 wall = std::max<qint64>(1, m_wall.elapsed());
        return double(cpuMs() - m_startCpu) / double(wall);
    }
    qint64 wallMs() const { return m_wall.elapsed(); }

private:
    static qint64 cpuMs()
    {
        rusage usage = {};
        getrusage(RUSAGE_SELF, &usage);
        return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000 +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    }
    qint64 m_startCpu;
    QElapsedTimer m_wall;
};
