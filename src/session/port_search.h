#pragma once

#include "core/panel_link_api.h"

#include <QList>
#include <QPair>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class IDebugTexts;
class IStatusBar;
class QEventLoop;

// The payload of an identification reply of the form marker, payload, "OK" ("P05OK" with
// marker 'P' gives "05"); "" for any other reply, which answers no identification command
// of that kind: a refusal, a time-out, "NO_COM", or a late reply to another command.
QString IdentificationPayload(const QString &reply, QChar marker);

// One trial of the port scan: the address letter it sets and the command it sends. The first
// trial's fallback ("SLRPRE" after "SLPE", both under "L") is a step of its own.
struct ScanStep
{
    const char *letter;
    const QString &command;
};
const std::array<ScanStep, 5> &scanSteps();

// What the search found: the lowest port whose steps gave a panel number, and the letter of
// its first step that did; otherwise where the one-by-one scan would have stopped.
struct SearchOutcome
{
    bool found = false;
    bool cancelled = false;
    int port = 0;
    QString letter;
    QString payload; // the panel number, or the last payload of the last port
};

// The fifteen ports searched side by side, each with its steps in their order, with the
// result of trying them one by one: a port that answers counts only once every lower port has
// finished its steps without a panel, and the ports above it are stopped at once. The traffic
// log gets each port's exchanges as one block, in port order; the reply fields end as the
// one-by-one scan leaves them; the "COM" panel shows the ports still being tried.
class PortSearch
{
public:
    PortSearch(IPanelLink &link, IDebugTexts &dbg, IStatusBar &bar, int portCount);
    ~PortSearch();

    SearchOutcome run();

    // " COM:1-3,5,7-15 ": the ports still being tried, as ranges.
    static QString comText(const QList<int> &ports);

private:
    enum class State {
        Running,
        NoPanel,
        Panel,
        Stopped, // a lower port answered: no need to go on
    };
    struct Port
    {
        int number = 0;
        std::unique_ptr<ISearchLine> line;
        size_t step = 0;
        State state = State::Running;
        QString payload;
        QString traffic;
        QList<QPair<QString, QString>> replies; // command, reply: for the reply fields
    };

    void ask(Port &port);
    void answered(Port &port, const SearchReply &reply);
    void stopAbove(int number);
    void stopAll();
    void decide();
    void finish(SearchOutcome outcome);
    void showRunning();
    void flushTraffic(bool all);
    void fillReplyFields(int upTo);

    IPanelLink &m_link;
    IDebugTexts &m_dbg;
    IStatusBar &m_bar;
    const int m_portCount;
    std::vector<Port> m_ports;
    int m_flushed = 0; // ports whose block is in the traffic log
    QString m_shownCom;
    int m_shownDone = -1;
    bool m_decided = false;
    SearchOutcome m_outcome;
    QEventLoop *m_loop = nullptr;
};
