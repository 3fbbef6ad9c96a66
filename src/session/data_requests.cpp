#include "session/data_requests.h"

#include "core/banner_view.h"
#include "core/debug_texts.h"
#include "core/program_state.h"
#include "core/settings_store.h"
#include "core/status_bar.h"
#include "protocol/panel_kinds.h"
#include "quib_service_base.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <memory>

namespace {

QString stateText(int state)
{
    static const char *const texts[] = {
        "ricerca indirizzo IP...",        "indirizzo IP trovato...",     "connessione in corso...",
        "connessione stabilita...",       "invio richiesta in corso...", "richiesta effettuata...",
        "ricezione risposta in corso...", "risposta ricevuta...",        "disconnessione in corso...",
        "disconnessione avvenuta...",
    };
    if (state >= 1 && state <= 10)
        return QString::fromLatin1(texts[state - 1]);
    return QString();
}

// A fresh file only we can have made (never a fixed name another local user could have
// planted as a link), in the banner's folder or else the temporary folder.
std::unique_ptr<QTemporaryFile> newBannerFile(const QString &bannerPath)
{
    QStringList folders;
    if (!bannerPath.isEmpty())
        folders << QFileInfo(bannerPath).absolutePath();
    folders << QDir::tempPath();
    for (const QString &folder : folders) {
        if (!QDir().mkpath(folder))
            continue;
        auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/banner-XXXXXX.jpg"));
        if (file->open())
            return file;
    }
    return nullptr;
}

} // namespace

QString serviceBase(SettingsStore &settings)
{
    QString base = settings.value(SettingsKeys::ServiceBase).trimmed();
    if (base.isEmpty())
        base = QStringLiteral(QUIB_SERVICE_BASE);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

DataRequests::DataRequests(const RequestContext &ctx, QObject *parent) : QObject(parent), m_ctx(ctx)
{
    connect(&m_fetch, &WebFetch::transferState, this, &DataRequests::onTransferState);
}

QUrl DataRequests::requestUrl(const QString &word) const
{
    // The values are encoded: the panel number comes from a device and must not be able to
    // add query keys or change the path. Digits and dots pass unchanged.
    const QByteArray address = QUrl(serviceBase(m_ctx.settings)).toEncoded() +
                               "/get1.php?what=" + QUrl::toPercentEncoding(word) +
                               "&ver=" + QUrl::toPercentEncoding(m_ctx.version) +
                               "&pwd=" + QUrl::toPercentEncoding(m_ctx.panelNumber);
    return QUrl::fromEncoded(address);
}

QUrl DataRequests::bannerUrl() const
{
    return QUrl::fromEncoded(QUrl(serviceBase(m_ctx.settings)).toEncoded() + "/banner.jpg");
}

void DataRequests::RequestDataSets(const QString &kindCode)
{
    IDebugTexts &dbg = m_ctx.dbg;
    for (const DataSet &set : dataSets())
        m_texts.*set.text = dbg.text(set.box);
    m_missing.clear();
    m_problems.clear();
    m_localTexts = m_ctx.state.gblnDebugMode && dbg.isChecked(DebugOption::chkDbgUseLocalFiles);
    if (m_localTexts)
        return;
    const WebFetch::SharedDeadline oneDeadline(m_fetch); // for all of them, not each
    QStringList kept;                                    // data sets that arrived and are still held
    for (const QString &word : dataRequestWords(kindCode)) {
        const DataSet *set = findDataSet(word);
        if (!set)
            continue;
        // A data set is a whole reply: "206 Partial Content" is a part of one.
        m_fetching = set;
        const FetchResult reply =
            m_fetch.get(requestUrl(word), WebFetch::TextLimit, true,
                        set->sentToPanel ? WebFetch::Accept::OkOnly : WebFetch::Accept::Success);
        m_fetching = nullptr;
        if (!reply.ok) {
            // An HTTP status says enough; a network failure needs its words.
            const QString error =
                QStringLiteral("errore ") + QString::number(m_fetch.responseCode()) +
                (m_fetch.failedOnStatus() ? QString() : QStringLiteral(": ") + m_fetch.responseText());
            // A fatal failure empties every data set, also those that came before it.
            if (set->failureIsFatal) {
                for (const QString &earlier : std::as_const(kept))
                    m_problems[earlier] =
                        QStringLiteral("scartato per ") + error + QStringLiteral(" su ") + dataSetName(word);
                kept.clear();
            }
            if (set->sentToPanel) {
                m_missing << word;
                m_problems[word] = error;
            }
        } else if (set->sentToPanel) {
            kept << word;
        }
        m_ctx.status.stepDone();
        const QString shown = reply.ok ? decodeWebText(reply.body) : QString();
        // The panel gets the bytes the service sent; the others are only ever read by people.
        m_texts.*set->text = set->sentToPanel ? QString::fromLatin1(reply.body) : shown;
        dbg.setText(set->box, shown);
    }
}

bool DataLooksValid(const DataTexts &texts)
{
    return texts.estr.toUpper().contains(QLatin1String("VENEZIA")) ||
           texts.supe.toUpper().contains(QLatin1String("CONCORSO"));
}

void DataRequests::emptyDataSets()
{
    for (const DataSet &set : dataSets()) {
        if (!set.sentToPanel)
            continue;
        (m_texts.*set.text).clear();
        m_ctx.dbg.setText(set.box, QString());
    }
}

void DataRequests::onTransferState(int state)
{
    QString text = stateText(state);
    if (state == 11) {
        // A data set that is only shown may fail alone; the others' failure sinks them all.
        if (!m_fetching || m_fetching->failureIsFatal)
            emptyDataSets();
        text = QStringLiteral("errore (") + QString::number(m_fetch.responseCode()) + QStringLiteral(" : ") +
               m_fetch.responseText() + QLatin1Char(')');
        m_ctx.status.showMessage(text);
        emit transferFailed(text);
        return;
    }
    m_ctx.status.showMessage(text);
}

void DataRequests::ShowBanner()
{
    // The picture comes like a file download: no transfer states, no error shown.
    const FetchResult picture = m_fetch.get(bannerUrl(), WebFetch::PictureLimit, false);
    if (!picture.ok)
        return;
    if (std::unique_ptr<QTemporaryFile> file = newBannerFile(m_ctx.state.gstrBannerPath)) {
        const bool written = file->write(picture.body) == picture.body.size() && file->flush();
        file->close();
        if (written)
            m_ctx.banner.loadBannerPicture(file->fileName());
    } // the file is removed here
    m_ctx.banner.showBanner();
    m_ctx.state.gstrBannerURL = m_fetch.fetchText(requestUrl(QStringLiteral("URL")));
    if (!m_ctx.state.gstrBannerURL.isEmpty())
        m_ctx.banner.setLinkCursor(true);
}
