#pragma once

#include "core/dialogs.h"
#include "core/quib_context.h"

#include <QString>
#include <QStringList>

#include <functional>

class Discovery;
class DataRequests;

// One press of "Aggiorna pannello": discovery, the requests, the data check, the updaters
// for the panel's kind, the closing lines and the banner. The window and `quib --update`
// both run this same code.
class UpdateSession
{
public:
    struct Result
    {
        bool panelFound = false;
        bool dataValid = false;
        bool dataSetsArrived = false; // every data set the kind needs was downloaded (or local)
        bool updatersOk = false;
        bool cancelled = false;
        QStringList written; // the draws written, as "Lotto N°033 del 16/03"
        QStringList skipped; // those the panel already showed (--if-needed)
        bool ok() const { return panelFound && dataValid && dataSetsArrived && updatersOk && !cancelled; }
    };

    UpdateSession(QuibContext &ctx, Discovery &discovery, DataRequests &requests);

    Result RunUpdateSession();
    bool isRunning() const { return m_running; }

    // Where the first 160 characters of the message go (the main window's lblMsg).
    void setMessageLabel(std::function<void(const QString &)> sink) { m_messageLabel = std::move(sink); }

    // Send nothing for a data set whose draw the panel already shows.
    void setOnlyIfNeeded(bool on) { m_onlyIfNeeded = on; }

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
    Result run();
    bool runUpdaters(const QString &kindCode, Result &result);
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
    bool m_bannerStep = true;
};
