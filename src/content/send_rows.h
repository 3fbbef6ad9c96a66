#pragma once

#include "content/updaters.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class IProgressLog;
struct PanelDraw;

// What the updaters share when they talk to the panel or list instead of talking.
namespace SendRows {

struct NumberedCommand
{
    int row; // the number the user is told when the panel refuses it
    QString command;
};

// Opens the port; when it cannot be opened, says so in the progress log, naming the port,
// and gives the reason ("porta COM3 non apribile"). Empty when the port is open.
QString openPort(UpdaterContext &ctx);

// Debug mode with "scrive sul pannello" cleared.
bool listingOnly(const UpdaterContext &ctx);

// "(scrivo qui anziché sul pannello)" and each line, every one followed by CR LF.
void listLines(UpdaterContext &ctx, const QStringList &lines);

// "Errore alla riga " + " N" in the progress log, the box, then "<tag>: scrittura riga  N"
// in the debug log when there is a tag.
void reportRefusedRow(UpdaterContext &ctx, int row, const QString &boxText, const QString &dbgTag);

// The reason of a data set the whole-set check refused before anything was sent.
QString badDataReason(int row);

// Sends in order, each waiting up to timeoutMs (its class's time-out), a dot for each
// acknowledged command; stops at the first one without "OK" and reports it: refused or
// unanswered with the box, cut off by the program's end as such; on a line out of step it
// stops without a word. Why it stopped ("riga 5 rifiutata dal pannello"), empty when all
// were acknowledged.
QString sendCommands(UpdaterContext &ctx, const QList<NumberedCommand> &commands, int timeoutMs,
                     const QString &boxText, const QString &dbgTag);

// Why a data set stopped when its line showed itself out of step.
QString outOfStepReason();

// When the line is out of step, whatever a reply said may answer another command: the port
// closed, nothing logged (the session tells the user), and outOfStepReason(). Empty otherwise.
QString leaveIfOutOfStep(UpdaterContext &ctx);

// "Concorso sul pannello <section>: N°..." and "Dati prelevati del concorso N°...".
void logDraws(UpdaterContext &ctx, const QString &section, const PanelDraw &panel, const QString &draw,
              const QString &day, const QString &month);

// "N°033 del 16/03", as the progress log names a draw.
QString drawName(const QString &draw, const QString &day, const QString &month);

// "<what> <draw name> già sul pannello: nulla da inviare."
void logAlreadyShown(IProgressLog &log, const QString &what, const QString &drawName);

// With onlyIfNew, when the panel shows exactly this draw (number, day and month, read as
// numbers): "<what> N°<draw> del <day>/<month> già sul pannello: nulla da inviare.", the port
// closed, and true. False otherwise, with nothing done.
bool leaveIfShown(UpdaterContext &ctx, bool onlyIfNew, const PanelDraw &panel, const QString &what,
                  const QString &draw, const QString &day, const QString &month);

// What a Lotto table's updater knows before it talks to the panel.
struct TableFacts
{
    bool found;
    const QStringList &refusedWheels; // wheel codes, in reading order
    int firstBadRow;                  // -1: the whole table can be sent
    const QStringList &listed;        // what debug mode lists instead of sending
};

// How the Lotto draw and the late numbers start: each refused wheel told in its box; then
// nothing found, the listing of debug mode, a table the whole-set check refuses, or a port
// that cannot be opened end the update with `ended`. Otherwise the port is open.
// `refusedWheel` is the reason a refused wheel leaves once all else went well.
struct TableStart
{
    std::optional<UpdateResult> ended;
    QString refusedWheel;
};
TableStart startTable(UpdaterContext &ctx, const TableFacts &table, const QString &boxText,
                      const QString &dbgTag);

// Rows first to last of a row table, numbered by their index.
QList<NumberedCommand> tableRows(const QStringList &rows, int first, int last);

} // namespace SendRows
