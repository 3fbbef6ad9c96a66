#include "core/data_sets.h"

#include "core/data_set_parts.h"

#include <QLatin1StringView>

#include <initializer_list>

namespace {
QString joinLines(std::initializer_list<const char *> lines)
{
    QString text;
    for (const char *line : lines)
        text += QLatin1StringView(line) + QLatin1StringView("\r\n");
    return text;
}
} // namespace

namespace DebugDefaults {

QString messageText()
{
    return QStringLiteral("Messaggio (max.160 caratteri) presentato sui pannelli al termine di ogni "
                          "aggiornamento. Questo testo si immette via web.") +
           QString(40, QLatin1Char(' '));
}

QString estrText()
{
    return joinLines({"data:2010/12/31", "Bari:1,1,1,1,1", "Cagliari:2,2,2,2,2", "Firenze:3,3,3,3,3",
                      "Genova:4,4,4,4,4", "Milano:5,5,5,5,5", "Napoli:6,6,6,6,6", "Palermo:7,7,7,7,7",
                      "Roma:8,8,8,8,8", "Torino:9,9,9,9,9", "Venezia:10,10,10,10,10",
                      "Nazionale:11,11,11,11,11", "estrazione:00"});
}

QString ritaText()
{
    return joinLines({"Bari:1,101,1,101,1,101", "Cagliari:2,102,2,102,2,102", "Firenze:3,103,3,103,3,103",
                      "Genova:4,104,4,104,4,104", "Milano:5,105,5,105,5,105", "Napoli:6,106,6,106,6,106",
                      "Palermo:7,107,7,107,7,107", "Roma:8,108,8,108,8,108", "Torino:9,109,9,109,9,109",
                      "Venezia:10,110,10,110,10,110", "Nazionale:11,111,11,111,11,111"});
}

QString supeText()
{
    return joinLines({"Concorso:00", "Giorno:31", "Mese:12", "Numeri:11,22,33,44,55,66,77", "Superstar:88",
                      "premio6:66.555.444,33", "premio5+1:51.444.33", "premio5:55.444,33", "premio4:444,33",
                      "premio3:33,22"});
}

} // namespace DebugDefaults

std::span<const DataSet> dataSets()
{
    static const DataSet table[] = {
        {.word = "Estr",
         .name = "Lotto",
         .writtenAs = nullptr,
         .drawOf = &lottoDrawOf,
         .text = &DataTexts::estr,
         .box = DebugBox::rtfEstr,
         .boxName = "rtfEstr",
         .boxShape = BoxShape::Columns,
         .heading = "lblEstr",
         .testText = &DebugDefaults::estrText,
         .sentToPanel = true,
         .failureIsFatal = true,
         .requestedBy = [](const PanelKind &kind) { return kind.runEstr; },
         .writtenTo = [](const PanelKind &kind, const PanelIdentity &) { return kind.runEstr; },
         .updater = &UpdateEstrStep},
        {.word = "Rita",
         .name = "ritardatari",
         .writtenAs = "Ritardatari",
         .drawOf = &lottoDrawOf,
         .text = &DataTexts::rita,
         .box = DebugBox::rtfRita,
         .boxName = "rtfRita",
         .boxShape = BoxShape::Columns,
         .heading = "lblRita",
         .testText = &DebugDefaults::ritaText,
         .sentToPanel = true,
         .failureIsFatal = true,
         .requestedBy = [](const PanelKind &kind) { return kind.runRita; },
         .writtenTo = [](const PanelKind &kind, const PanelIdentity &) { return kind.runRita; },
         .updater = &UpdateRitaStep},
        {.word = "Supe",
         .name = "Superenalotto",
         .writtenAs = nullptr,
         .drawOf = &supeDrawOf,
         .text = &DataTexts::supe,
         .box = DebugBox::rtfSupe,
         .boxName = "rtfSupe",
         .boxShape = BoxShape::Columns,
         .heading = "lblSupe",
         .testText = &DebugDefaults::supeText,
         .sentToPanel = true,
         .failureIsFatal = true,
         // Also asked for when the updater will not run for want of a version.
         .requestedBy = [](const PanelKind &kind) { return kind.runSupe != SupeUpdate::Never; },
         // A section that can be asked its version is owed the Superenalotto: without an
         // answer it is missing, not skipped. A panel without a letter is never asked.
         .writtenTo =
             [](const PanelKind &kind, const PanelIdentity &panel) {
                 return kind.runSupe == SupeUpdate::Always ||
                        (kind.runSupe == SupeUpdate::IfVersionKnown &&
                         (!panel.supeVersion.isEmpty() || !panel.addressLetter.isEmpty()));
             },
         .updater = &UpdateSupeStep},
        {.word = "MSG",
         .name = "messaggio",
         .writtenAs = nullptr,
         .drawOf = nullptr,
         .text = &DataTexts::msg,
         .box = DebugBox::txtMsg,
         .boxName = "txtMsg",
         .boxShape = BoxShape::SingleLine,
         .heading = nullptr,
         .testText = &DebugDefaults::messageText,
         .sentToPanel = false,
         // Its failed transfer empties the data sets as any other does.
         .failureIsFatal = true,
         .requestedBy = nullptr,
         .writtenTo = nullptr,
         .updater = nullptr},
    };
    return table;
}

const DataSet *findDataSet(const QString &word)
{
    for (const DataSet &set : dataSets())
        if (word == QLatin1String(set.word))
            return &set;
    return nullptr;
}

QStringList dataRequestWords(const QString &kindCode)
{
    const PanelKind *kind = findPanelKind(kindCode);
    QStringList words;
    for (const DataSet &set : dataSets())
        if (!set.requestedBy || (kind && set.requestedBy(*kind)))
            words << QLatin1String(set.word);
    return words;
}

QString dataSetName(const QString &word)
{
    const DataSet *set = findDataSet(word);
    return set ? QLatin1String(set->name) : word;
}
