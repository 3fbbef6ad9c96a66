#include "session/plain_outcome.h"

#include "core/data_sets.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace {
// How a data set is named in a sentence, and whether "mancano" or "manca" goes with it.
struct PlainName
{
    const char *key;
    const char *words;
    bool plural;
};
constexpr std::array plainNames{
    PlainName{"Estr", "l'estrazione del Lotto", false},
    PlainName{"Rita", "i ritardatari", true},
    PlainName{"Supe", "il concorso del Superenalotto", false},
};

const PlainName *plainNameOf(const QString &key)
{
    for (const PlainName &name : plainNames)
        if (key == QLatin1String(name.key))
            return &name;
    return nullptr;
}

QString namedInSentence(const DataSetReport &set)
{
    const PlainName *name = plainNameOf(set.key);
    return name ? QString::fromUtf8(name->words) : set.name;
}

// The reasons the session, the requests and the updaters give, first match wins. %1 in a
// sentence is the regular expression's first group.
struct ReasonRow
{
    const char *pattern;
    const char *words;
};
constexpr std::array reasonRows{
    ReasonRow{R"(^scartat\w* per .* su (.+)$)", "senza %1 non si può inviare"},
    ReasonRow{R"(^errore \d+$)", "il servizio dati ha risposto con un errore"},
    ReasonRow{R"(^errore \d+: )", "il collegamento con il servizio dati non è riuscito"},
    ReasonRow{R"(^risposta senza dati$)", "il servizio dati non ha mandato i dati"},
    ReasonRow{R"(^interrott)", "l'aggiornamento è stato interrotto"},
    ReasonRow{R"(rifiutat\w* dal pannello)", "il pannello ha rifiutato i dati"},
    ReasonRow{R"(senza risposta dal pannello)", "il pannello ha smesso di rispondere"},
    ReasonRow{R"(^il pannello non ha risposto)", "il pannello non ha risposto"},
    ReasonRow{R"(^risposta del pannello non compresa)", "il pannello ha dato una risposta non comprensibile"},
    ReasonRow{R"(^porta \S+ non apribile)", "la porta del pannello non si è aperta"},
    ReasonRow{R"(^dati incompleti)", "i dati ricevuti sono incompleti"},
    ReasonRow{R"(^(dati|formato)\b)", "i dati ricevuti non sono validi"},
};

// "ritardatari" as the requests name the data set that failed, in the sentence's words.
QString namedByItsVerdictName(const QString &name)
{
    for (const PlainName &plain : plainNames)
        if (dataSetName(QLatin1String(plain.key)) == name)
            return QString::fromUtf8(plain.words);
    return name;
}

QString listed(const QStringList &items)
{
    if (items.size() <= 1)
        return items.value(0);
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" e ") +
           items.last();
}
} // namespace

QString plainReason(const QString &reason)
{
    for (const ReasonRow &row : reasonRows) {
        const QRegularExpression expression(QString::fromUtf8(row.pattern));
        const QRegularExpressionMatch match = expression.match(reason);
        if (!match.hasMatch())
            continue;
        QString words = QString::fromUtf8(row.words);
        if (words.contains(QLatin1String("%1")))
            words = words.arg(namedByItsVerdictName(match.captured(1)));
        return words;
    }
    return reason;
}

PlainOutcome plainOutcome(const SessionResult &result)
{
    PlainOutcome outcome;
    if (result.cancelled) {
        outcome.kind = PlainOutcome::Kind::Interrupted;
        outcome.sentence =
            QStringLiteral("Aggiornamento interrotto: il pannello potrebbe non mostrare tutti i dati.");
        outcome.verdict = result.verdict();
        return outcome;
    }
    if (!result.panelFound) {
        outcome.kind = PlainOutcome::Kind::Failed;
        outcome.sentence =
            QStringLiteral("Il pannello non è stato aggiornato: non ha risposto su nessuna porta. "
                           "Controllare che sia acceso e collegato.");
        return outcome;
    }
    outcome.verdict = result.verdict();
    if (outcome.verdict.isEmpty())
        return outcome;
    QStringList items;
    bool plural = false;
    int missing = 0;
    for (const DataSetReport &set : result.dataSets) {
        if (set.complete)
            continue;
        ++missing;
        const PlainName *name = plainNameOf(set.key);
        plural = plural || (name && name->plural);
        const QString why = plainReason(set.reason);
        items << namedInSentence(set) +
                     (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')'));
    }
    plural = plural || missing > 1;
    const bool nothingWritten = missing == result.dataSets.size();
    outcome.kind = nothingWritten ? PlainOutcome::Kind::Failed : PlainOutcome::Kind::Incomplete;
    outcome.sentence = (nothingWritten ? QStringLiteral("Il pannello non è stato aggiornato: ")
                                       : QStringLiteral("Il pannello non è stato aggiornato del tutto: ")) +
                       (plural ? QStringLiteral("mancano ") : QStringLiteral("manca ")) + listed(items) +
                       QLatin1Char('.');
    return outcome;
}
