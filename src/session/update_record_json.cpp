#include "session/update_record_json.h"

#include "core/data_sets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// The record's lists name a data set as the verdict does: "Lotto N°033 del 16/03",
// "Ritardatari", "Lotto (errore 500)".
bool names(const QString &item, const QString &name)
{
    return item.compare(name, Qt::CaseInsensitive) == 0 ||
           item.startsWith(name + QLatin1Char(' '), Qt::CaseInsensitive);
}

const QString *listed(const QStringList &items, const QString &name)
{
    for (const QString &item : items)
        if (names(item, name))
            return &item;
    return nullptr;
}

QString reasonIn(const QString &item, const QString &name)
{
    QString reason = item.mid(name.size()).trimmed();
    if (reason.startsWith(QLatin1Char('(')) && reason.endsWith(QLatin1Char(')')))
        reason = reason.mid(1, reason.size() - 2);
    return reason;
}

} // namespace

QByteArray updateRecordJson(const UpdateRecord &record)
{
    const bool cut = record.cut();
    const bool running = record.inProgress() && !cut;
    QJsonObject object{
        {QStringLiteral("recorded"), record.present},
        {QStringLiteral("time"), record.present && record.when.isValid()
                                     ? QJsonValue(record.when.toString(Qt::ISODate))
                                     : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("origin"), textOrNull(record.origin)},
        {QStringLiteral("state"), !record.present ? QJsonValue(QJsonValue::Null)
                                  : cut           ? QStringLiteral("cut")
                                  : running       ? QStringLiteral("running")
                                                  : QStringLiteral("finished")},
        {QStringLiteral("ok"), record.present && record.ok},
        {QStringLiteral("result"), textOrNull(cut ? QStringLiteral("interrotto") : record.result)},
        {QStringLiteral("pid"), record.pid > 0 ? QJsonValue(record.pid) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("panel"), textOrNull(record.panel)},
    };

    QJsonArray sets;
    for (const DataSet &set : dataSets()) {
        if (!set.sentToPanel || !record.present)
            continue;
        const QString key = QLatin1String(set.word);
        const QString name = QLatin1String(set.name);
        const auto entry = record.dataSets.constFind(key);
        const bool entered = entry != record.dataSets.constEnd();
        const QString *written = listed(record.written, name);
        const QString *shown = listed(record.skipped, name);
        const QString *missing = listed(record.incomplete, name);
        QString write = entered ? entry->write : QString();
        QJsonValue reason(QJsonValue::Null);
        bool onPanel = false;
        if (record.inProgress()) {
            // Nothing is listed before the end: each data set's last write tells.
            if (!entered)
                continue;
            if (cut && write == QLatin1String("in corso"))
                write = QStringLiteral("interrotta");
            onPanel = write == QLatin1String("completa");
            if (write == QLatin1String("in corso"))
                reason = QStringLiteral("in corso");
            else if (write == QLatin1String("interrotta"))
                reason = QStringLiteral("interrotto");
            else if (!onPanel)
                reason = QStringLiteral("scrittura incompleta");
        } else if (written || shown) {
            onPanel = true;
        } else if (missing) {
            reason = reasonIn(*missing, name);
        } else {
            continue; // not a data set of this update
        }
        QString draw = entered ? entry->draw : QString();
        if (draw.isEmpty() && (written || shown))
            draw = (written ? *written : *shown).mid(name.size()).trimmed();
        sets.append(QJsonObject{
            {QStringLiteral("key"), key},
            {QStringLiteral("name"), name},
            {QStringLiteral("draw"), textOrNull(draw)},
            {QStringLiteral("written"), onPanel},
            {QStringLiteral("alreadyShown"), shown != nullptr},
            {QStringLiteral("write"), textOrNull(write)},
            {QStringLiteral("reason"), reason},
        });
    }
    object.insert(QStringLiteral("dataSets"), sets);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}
