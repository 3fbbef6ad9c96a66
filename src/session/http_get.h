#pragma once

#include "session/http_reply_parser.h"
#include "session/proxy_route.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QTcpSocket;

// One HTTP/1.1 GET on a connection of its own, read on the calling thread as the bytes
// arrive. It replaced QNetworkAccessManager because Qt 6.4 reads a reply header on the
// manager's own thread with no bound: a peer that streams an endless header line keeps that
// thread spinning, and its memory growing, for the rest of the process. An abort() does
// reach that thread, but the thread goes on spinning, and the next request on it fails.
// Here the header block is bounded and abort() closes the socket at once.
//
// What it does: GET only, one request per connection (Connection: close); identity coding
// only (Accept-Encoding: identity, any other Content-Encoding fails); bodies framed by
// Content-Length, chunked, or the close of the connection (whole only on an orderly end:
// for TLS, its close notification); framing that reads two ways fails (HttpReplyParser).
// Redirects are followed by WebFetch: same site only, at most five. Proxies are taken per
// URL from the system configuration, as the manager did (ProxyRoute): an HTTP proxy gets
// the request in absolute form, or a CONNECT tunnel for TLS; SOCKS5 is left to the socket.
//
// Go back to QNetworkAccessManager once the Qt of every target distribution bounds the
// reply header it reads.
//
// Failures carry QNetworkReply's codes and texts, so the "errore" line reads as before.
class HttpGet : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype MaxHeaderBytes = HttpReplyParser::MaxHeaderBytes;
    static constexpr qsizetype MaxChunkLine = HttpReplyParser::MaxChunkLine;

    explicit HttpGet(const QUrl &url, QObject *parent = nullptr);
    ~HttpGet() override;

    void start();
    // Ends the exchange at once: the socket is closed, finished() is emitted (if not yet).
    void abort();

    bool isFinished() const { return m_finished; }
    int status() const { return m_proxyRefused ? 0 : m_parser.status(); }
    QString reason() const { return m_parser.reason(); }
    // The first field of that name (case-insensitive), empty when absent.
    QByteArray header(const QByteArray &name) const { return m_parser.header(name); }
    // -1 when the reply gives no Content-Length.
    qint64 contentLength() const { return m_parser.contentLength(); }
    // 0 on success, else a QNetworkReply::NetworkError value.
    int error() const { return m_error; }
    QString errorText() const { return m_errorText; }
    // The body bytes decoded so far and not yet taken.
    QByteArray readAll() { return std::exchange(m_body, QByteArray()); }

signals:
    void startedConnecting();
    void requestSent();
    void headersReceived();
    void readyRead();
    void finished();

private:
    void onConnected();
    void onProxyConnected();
    void readTunnelReply();
    bool proxyFailure();
    void checkProxyReply();
    void onReadyRead();
    void onDisconnected();
    void onSocketError();
    void parse();
    void watchForReset();
    bool endedCleanly() const;
    void finish(int error = 0, const QString &text = QString());
    void fail(int error, const QString &text) { finish(error, text); }

    QUrl m_url;
    ProxyRoute m_route;
    std::optional<TunnelReply> m_tunnel; // while a proxy's answer to CONNECT is awaited
    QByteArray m_tunnelIn;               // of that answer, not yet taken
    QTcpSocket *m_socket = nullptr;
    HttpReplyParser m_parser;
    QByteArray m_body;
    bool m_requested = false;
    bool m_received = false; // a byte of the reply has come
    qint64 m_bytesIn = 0;
    bool m_closeNotified = false;
    bool m_proxyRefused = false; // a plain request's 407, which is the proxy's
    int m_watch = -1;            // a second descriptor of the connection, to see how it ended
    bool m_finished = false;
    int m_error = 0;
    QString m_errorText;
};

// url for a diagnostic line: without user and password, the panel number (the query's "pwd")
// masked.
QString loggableUrl(const QUrl &url);
// text, as a failure's words may quote a URL, with every "pwd" value in it masked.
QString withoutSecrets(QString text);
