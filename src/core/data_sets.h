#pragma once

#include "core/data_texts.h"
#include "core/debug_box.h"
#include "core/panel_identity.h"
#include "protocol/panel_kinds.h"

#include <QString>
#include <QStringList>

#include <span>

struct DataSetStep;
struct UpdateResult;
struct UpdaterContext;

// A data set's updater as the session calls it (content/updaters.h has the types).
using DataSetUpdater = UpdateResult (*)(UpdaterContext &ctx, const DataSetStep &step);

// The shape of a data set's box in the debug window.
enum class BoxShape {
    SingleLine, // a line among the options, without a caption
    Columns,    // a many-line box in a column of its own, under its caption
};

// One row per data set of the data service: everything the requests, the session, the
// updaters, the debug window and the record need to know of it. The rows' order is the
// requests' and the session's. The local data service serves a data set from <word>.txt.
struct DataSet
{
    const char *word; // "what=Estr"; also the data set's entry in the record
    const char *name; // as the verdict names it
    // How the session's list of what it wrote names it; nullptr: its name and its draw.
    const char *writtenAs;
    // The draw it carries, as the record and the written list name it ("N°033 del 16/03").
    QString (*drawOf)(const DataTexts &texts);
    QString DataTexts::*text; // the session's copy
    DebugBox box;             // where the debug window shows it
    const char *boxName;      // that box's objectName
    BoxShape boxShape;
    const char *heading;   // objectName of the caption above a column box; nullptr: none
    QString (*testText)(); // what the box holds when the window is created
    // The panel gets it: kept byte for byte, missed when it fails, kept in the record.
    // Otherwise it is only read by people (the message).
    bool sentToPanel;
    // A failed transfer of it empties the panel's data sets, so nothing is written.
    bool failureIsFatal;
    // The kinds that ask for it; nullptr: every panel, of a known kind or not.
    bool (*requestedBy)(const PanelKind &kind);
    // Whether its updater runs for this panel of this kind; nullptr: it has none. The session
    // writes, reports and records exactly these.
    bool (*writtenTo)(const PanelKind &kind, const PanelIdentity &panel);
    // What writes it to the panel (in content/); nullptr exactly when it is not sent.
    DataSetUpdater updater;
};

std::span<const DataSet> dataSets();

// nullptr for a word that is no data set ("URL").
const DataSet *findDataSet(const QString &word);

// The request words for a kind, in the table's order: the data sets of the updaters it runs,
// then those every panel asks for.
QStringList dataRequestWords(const QString &kindCode);

// How the verdict names the data set of a request word; the word itself when it is none.
QString dataSetName(const QString &word);

// What the data sets' boxes hold when the debug window is created.
namespace DebugDefaults {
QString messageText();
QString estrText();
QString ritaText();
QString supeText();
} // namespace DebugDefaults
