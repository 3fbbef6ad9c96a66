#pragma once

// Original names (RunUpdateSession): the code does what the original program's did, so it keeps
// them; our own helpers are in Qt style (CONTRIBUTING, "Two kinds of names").

#include "content/updaters.h"
#include "core/dialogs.h"
#include "core/quib_context.h"
#include "session/session_result.h"
#include "session/update_record.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Discovery;
class DataRequests;

// One press of "Aggiorna pannello": discovery, the requests, the data check, the updaters
// for the panel's kind, the closing lines and the banner. The window and `quib --update`
// both run this same code.
class UpdateSession
{
public:
    using Result = SessionResult;

    UpdateSession(QuibContext &ctx, Discovery &discovery, DataRequests &requests);

    // Starts from the panel as the last session left it (or as the settings remember it).
    Result RunUpdateSession(const PanelIdentity &last = {});
    bool isRunning() const { return m_running; }

    // Where the first 160 characters of the message go (the main window's lblMsg).
    void setMessageLabel(std::function<void(const QString &)> sink) { m_messageLabel = std::move(sink); }

    // Send nothing for a data set whose draw the panel already shows.
    void setOnlyIfNeeded(bool on) { m_onlyIfNeeded = on; }

    // Who started the sessions, as the record keeps it: one of UpdateOrigin.
    void setOrigin(const QString &origin) { m_origin = origin; }

    // Off where no banner can be shown (`quib --update`): no picture and no link are asked for.
    void setBannerStep(bool on) { m_bannerStep = on; }

    // The program is closing: end every wait at once, show no more boxes, send nothing more.
    void cancel();
    // The user or the system asks the program to end. The first time, a data set whose
    // commands are going out is finished and no later one starts (outside a data set the
    // session ends at once); the second time, as cancel().
    void requestStop();
    bool stopRequested() const { return m_stopRequested; }

private:
    // How one pass from discovery to the updaters ended.
    enum class PassEnd {
        Done,      // through the data check (and the updaters, if it passed)
        Stopped,   // no panel, or stopped: no banner
        OutOfStep, // the line showed itself late
    };
    Result run(PanelIdentity &panel);
    PassEnd runPass(PanelIdentity &panel, Result &result);
    // After a pass on a line out of step: true when a second pass is to run, with longer
    // waits, from `panel` as set here; false when the session ends, its log closed.
    bool restartAfterLateness(const PanelIdentity &start, PanelIdentity &panel, Result &result);
    void runUpdaters(PanelIdentity &panel, Result &result);
    // Ends the progress log: the closing line, then the verdict when a data set is missing.
    void closeLog(const QString &closingLine, Result &result);
    // The data sets the kind needs, in the order they go out.
    QList<DataSetReport> neededDataSets(const PanelIdentity &panel) const;
    // --if-needed may leave this data set alone only if its last write to this panel, of
    // this very draw, was complete.
    bool recordTrusts(const QString &panelNumber, const DataSetReport &set) const;
    void noteDataSet(const QString &panelNumber, const DataSetReport &set, const QString &write);
    QString accessProblemLine() const;

    // Passes boxes on unless the session was cancelled (the window may be gone).
    class SessionDialogs : public IDialogs
    {
    public:
        SessionDialogs(IDialogs &inner, const bool &muted) : m_inner(inner), m_muted(muted) {}
        void messageBox(const QString &text) override;
        bool askOkCancel(const QString &prompt, const QString &title) override;
        void beep() override;

    private:
        IDialogs &m_inner;
        const bool &m_muted;
    };

    QuibContext &m_ctx;
    Discovery &m_discovery;
    DataRequests &m_requests;
    std::function<void(const QString &)> m_messageLabel;
    bool m_running = false;
    bool m_cancelled = false;
    bool m_stopRequested = false; // no later data set starts
    bool m_inDataSet = false;     // a data set's commands are going out
    bool m_onlyIfNeeded = false;
    UpdateRecord m_lastRecord; // as the session before this one left it
    bool m_recordOk = true;
    QString m_origin = UpdateOrigin::window;
    bool m_bannerStep = true;
    // The pass after a line out of step: the panel's content is not known, so all is written.
    bool m_rewriteAll = false;
    QStringList m_passStarted;              // the data sets this pass began to write
    std::optional<QString> m_requestedKind; // the kind the data sets were requested for
    qint64 m_requestsMs = 0;
};
