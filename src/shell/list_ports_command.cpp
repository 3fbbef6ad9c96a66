#include "list_ports_command.h"

#include "core/printable.h"
#include "core/settings_store.h"
#include "panel_link/port_access.h"
#include "panel_link/port_mapping.h"
#include "session/discovery.h"

#include <QString>
#include <QStringList>

QString describePortState(const PortFacts &facts)
{
    if (facts.device.isEmpty())
        return QStringLiteral("nessun dispositivo");
    if (!facts.exists)
        return facts.device + QStringLiteral("  assente");
    QString state = facts.device + QStringLiteral("  presente, ");
    if (facts.notSerial)
        return state + QStringLiteral("non è una porta seriale");
    if (facts.accessible)
        state += QStringLiteral("accessibile");
    else if (!facts.grantingGroup.isEmpty() && facts.groupNotYetHeld)
        state += QStringLiteral("accesso negato (l'utente è già nel gruppo %1: vale dopo essere usciti e "
                                "rientrati nella sessione, o dopo il riavvio)")
                     .arg(facts.grantingGroup);
    else if (!facts.grantingGroup.isEmpty())
        state += QStringLiteral("accesso negato (serve il gruppo %1)").arg(facts.grantingGroup);
    else
        state += QStringLiteral("accesso negato");
    if (facts.heldByOther && facts.holderPid != 0)
        state += QStringLiteral(", occupata da un altro programma (processo %1)").arg(facts.holderPid);
    else if (facts.heldByOther) // Windows does not say which program
        state += QStringLiteral(", occupata da un altro programma");
    return state;
}

QStringList describePorts(const SettingsStore &settings)
{
    const QStringList systemPorts = systemSerialPortNames(); // read once for all fifteen
    QStringList states;
    for (int port = 1; port <= Discovery::PortCount; ++port) {
        const QString device = devicePathForPort(port, settings, systemPorts);
        PortFacts facts;
        if (!device.isEmpty())
            facts = inspectPort(device);
        // A device path from the settings may hold anything; each stays one line.
        states << printable(describePortState(facts));
    }
    return states;
}

int runListPortsCommand(std::FILE *out)
{
    const SettingsStore settings;
    const QStringList states = describePorts(settings);
    QString text;
    for (qsizetype i = 0; i < states.size(); ++i)
        text += QStringLiteral("%1  %2\n").arg(QStringLiteral("COM%1").arg(i + 1), -5).arg(states[i]);
    const QByteArray bytes = text.toUtf8();
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out) == size_t(bytes.size());
    return written && std::fflush(out) == 0 ? 0 : 1;
}
