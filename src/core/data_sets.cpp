#include "core/data_sets.h"

std::span<const DataSet> dataSets()
{
    static const DataSet table[] = {
        {.word = "Estr",
         .name = "Lotto",
         .text = &DataTexts::estr,
         .box = DebugBox::rtfEstr,
         .boxName = "rtfEstr",
         .heading = "lblEstr",
         .testText = &DebugDefaults::estrText,
         .forPanel = true,
         .requestedBy = [](const PanelKind &kind) { return kind.runEstr; }},
        {.word = "Rita",
         .name = "ritardatari",
         .text = &DataTexts::rita,
         .box = DebugBox::rtfRita,
         .boxName = "rtfRita",
         .heading = "lblRita",
         .testText = &DebugDefaults::ritaText,
         .forPanel = true,
         .requestedBy = [](const PanelKind &kind) { return kind.runRita; }},
        {.word = "Supe",
         .name = "Superenalotto",
         .text = &DataTexts::supe,
         .box = DebugBox::rtfSupe,
         .boxName = "rtfSupe",
         .heading = "lblSupe",
         .testText = &DebugDefaults::supeText,
         .forPanel = true,
         // Also asked for when the updater will not run for want of a version.
         .requestedBy = [](const PanelKind &kind) { return kind.runSupe != SupeUpdate::Never; }},
        {.word = "MSG",
         .name = "messaggio",
         .text = &DataTexts::msg,
         .box = DebugBox::txtMsg,
         .boxName = "txtMsg",
         .heading = nullptr,
         .testText = &DebugDefaults::messageText,
         .forPanel = false,
         .requestedBy = nullptr},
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
