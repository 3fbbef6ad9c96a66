#pragma once

#include "session/proxy_route.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

class QTcpSocket;

// One HTTP/1.1 GET on a connection of its own, read on the calling thread as the bytes
// arrive. Qt 6.4's QNetworkAccessManager reads a reply header byte by byte on its own
// thread with no bound: a peer that streams an endless header line keeps that thread busy
// for good, so neither an abort nor a later request ever reaches it. Here the header block
// is bounded and abort() closes the socket at once.
//
// Failures carry QNetworkReply's codes and texts, so the "errore" line reads as before.
class HttpGet : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype MaxHeaderBytes = 64 * 1024; // status line, fields, interim replies
    static constexpr qsizetype MaxChunkLine = 1024;

    explicit HttpGet(const QUrl &url, QObject *parent = nullptr);
    ~HttpGet() override;

    void start();
    // Ends the exchange at once: the socket is closed, finished() is emitted (if not yet).
    void abort();

    bool isFinished() const { return m_finished; }
    int status() const { return m_status; }
    QString reason() const { return m_reason; }
    // The first field of that name (case-insensitive), empty when absent.
    QByteArray header(const QByteArray &name) const;
    // -1 when the reply gives no usable Content-Length.
    qint64 contentLength() const { return m_contentLength; }
    // 0 on success, else a QNetworkReply::NetworkError value.
    int error() const { return m_error; }
    QString errorText() const { return m_errorText; }
    // The body bytes decoded so far and not yet taken.
    QByteArray readAll();

signals:
    void startedConnecting();
    void requestSent();
    void headersReceived();
    void readyRead();
    void finished();

private:
    enum class Stage { Idle, Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };

    void onConnected();
    void onProxyConnected();
    void readTunnelReply();
    bool proxyFailure();
    void checkProxyReply();
    void onReadyRead();
    void onDisconnected();
    void onSocketError();
    bool parseHead();
    bool parseBody();
    void finish(int error = 0, const QString &text = QString());
    void fail(int error, const QString &text) { finish(error, text); }

    QUrl m_url;
    ProxyRoute m_route;
    std::optional<TunnelReply> m_tunnel; // while a proxy's answer to CONNECT is awaited
    QTcpSocket *m_socket = nullptr;
    Stage m_stage = Stage::Idle;
    QByteArray m_in;          // received and not yet parsed
    qsizetype m_scanned = 0;  // of m_in, searched for a line end without finding one
    qsizetype m_headSeen = 0; // header bytes of this reply so far, interim replies included
    QByteArray m_body;
    int m_status = 0;
    QString m_reason;
    QList<QPair<QByteArray, QByteArray>> m_fields;
    qint64 m_contentLength = -1;
    qint64 m_remaining = 0; // of the body or of the current chunk
    bool m_chunked = false;
    bool m_finished = false;
    int m_error = 0;
    QString m_errorText;
};
