#pragma once

#include "core/panel_identity.h"

#include <QList>
#include <QString>
#include <QStringList>

// One data set the panel's kind needs, as the session left it.
struct DataSetReport
{
    QString key;           // its request word, "Estr", "Rita", "Supe"; also its entry in the record
    QString name;          // "Lotto", "ritardatari", "Superenalotto": as the verdict names it
    QString draw;          // the draw it carried, "N°033 del 16/03"; the late numbers carry the Lotto draw's
    bool complete = false; // written in full, or already on the panel
    QString reason;        // why not, in a few words
};

// What one update session did, for the caller, the record and the verdict.
struct SessionResult
{
    bool panelFound = false;
    bool dataValid = false;
    bool dataSetsArrived = false; // every data set the kind needs was downloaded and is data
    bool updatersOk = false;
    bool cancelled = false; // a stop ended the session before its data sets were done
    bool recordWritten = true;
    QStringList written;           // the draws written, as "Lotto N°033 del 16/03"
    QStringList skipped;           // those the panel already showed (--if-needed)
    QList<DataSetReport> dataSets; // those the kind needs, in the order they go out
    // The panel as discovery left it, found or not: where the next session starts.
    PanelIdentity panel;

    bool allDataSetsComplete() const
    {
        for (const DataSetReport &set : dataSets)
            if (!set.complete)
                return false;
        return true;
    }
    bool ok() const
    {
        return panelFound && dataValid && dataSetsArrived && updatersOk && !cancelled && recordWritten &&
               allDataSetsComplete();
    }
    // "Lotto (errore 500)" for each data set that is not on the panel in full.
    QStringList incomplete() const
    {
        QStringList items;
        for (const DataSetReport &set : dataSets)
            if (!set.complete)
                items << set.name + QStringLiteral(" (") + set.reason + QLatin1Char(')');
        return items;
    }
    // The last line of the progress log when a data set is missing; empty when none is.
    QString verdict() const
    {
        const QStringList items = incomplete();
        if (items.isEmpty())
            return QString();
        return QStringLiteral("Aggiornamento incompleto: ") + items.join(QStringLiteral(", ")) +
               QLatin1Char('.');
    }
};
