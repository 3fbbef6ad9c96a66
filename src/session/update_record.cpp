#include "session/update_record.h"

#include "core/printable.h"
#include "core/settings_store.h"

namespace {
const QString group = QStringLiteral("LastUpdate/");
} // namespace

QString updateResultText(const UpdateSession::Result &result)
{
    if (result.cancelled)
        return QStringLiteral("interrotto");
    if (!result.panelFound)
        return QStringLiteral("pannello non trovato");
    if (!result.dataValid)
        return QStringLiteral("dati non ricevuti");
    if (!result.dataSetsArrived)
        return QStringLiteral("dati incompleti");
    if (!result.updatersOk)
        return QStringLiteral("errore nell'invio al pannello");
    if (result.written.isEmpty() && !result.skipped.isEmpty())
        return QStringLiteral("nulla di nuovo");
    return QStringLiteral("scritto");
}

void writeUpdateRecord(SettingsStore &settings, const UpdateSession::Result &result, const QString &panel,
                       const QDateTime &when)
{
    QSettings &raw = settings.raw();
    raw.setValue(group + QStringLiteral("Time"), when.toString(Qt::ISODate));
    raw.setValue(group + QStringLiteral("Ok"), result.ok() ? QStringLiteral("1") : QStringLiteral("0"));
    raw.setValue(group + QStringLiteral("Result"), updateResultText(result));
    raw.setValue(group + QStringLiteral("Panel"), panel);
    raw.setValue(group + QStringLiteral("Written"), result.written.join(QStringLiteral("; ")));
    raw.setValue(group + QStringLiteral("Skipped"), result.skipped.join(QStringLiteral("; ")));
    raw.sync();
}

UpdateRecord readUpdateRecord(SettingsStore &settings)
{
    QSettings &raw = settings.raw();
    UpdateRecord record;
    record.present = raw.contains(group + QStringLiteral("Time"));
    if (!record.present)
        return record;
    const auto list = [&raw](const QString &key) {
        return raw.value(group + key).toString().split(QStringLiteral("; "), Qt::SkipEmptyParts);
    };
    record.when = QDateTime::fromString(raw.value(group + QStringLiteral("Time")).toString(), Qt::ISODate);
    record.ok = raw.value(group + QStringLiteral("Ok")).toString() == QLatin1String("1");
    record.result = raw.value(group + QStringLiteral("Result")).toString();
    record.panel = raw.value(group + QStringLiteral("Panel")).toString();
    record.written = list(QStringLiteral("Written"));
    record.skipped = list(QStringLiteral("Skipped"));
    return record;
}

QString formatUpdateRecord(const UpdateRecord &record)
{
    if (!record.present)
        return QStringLiteral("Nessun aggiornamento registrato.\n");
    const auto orNone = [](const QStringList &items) {
        return items.isEmpty() ? QStringLiteral("nessuno") : printable(items.join(QStringLiteral(", ")));
    };
    return QStringLiteral("Ultimo aggiornamento: ") +
           record.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("\nEsito: ") +
           printable(record.result) + QStringLiteral("\nPannello: ") +
           (record.panel.isEmpty() ? QStringLiteral("-") : printable(record.panel)) +
           QStringLiteral("\nScritti: ") + orNone(record.written) + QStringLiteral("\nGià sul pannello: ") +
           orNone(record.skipped) + QLatin1Char('\n');
}
