#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>

// The reply to one HTTP/1.1 GET, taken apart as its bytes arrive, with no socket: the client
// feeds it what it reads and asks for the next step. Framing that could be read two ways
// (RFC 9112 section 6.3) is refused, not guessed, and so is any coding we cannot undo.
class HttpReplyParser
{
public:
    static constexpr qsizetype MaxHeaderBytes = 64 * 1024; // status line, fields, interim replies
    static constexpr qsizetype MaxChunkLine = 1024;

    enum class Step {
        NeedMore, // every byte given so far is used up or waits for more
        Headers,  // the final reply's header block is in: status() and header() answer
        Body,     // takeBody() has new bytes
        Complete,
        Failed, // errorText() says why; nothing more is read
    };
    void append(const QByteArray &bytes) { m_in += bytes; }
    // Parses on from where it stopped; call again until NeedMore, Complete or Failed.
    Step next();
    // The peer ended the stream. Only a clean end completes a body that runs to the close; a
    // reset (or a TLS end without its close notification, named by how) fails it, as it fails
    // a cut one.
    Step endOfStream(bool clean, const QString &how = QStringLiteral("Connection reset"));

    bool headersDone() const { return m_stage > Stage::Head; }
    int status() const { return m_status; }
    QString reason() const { return m_reason; }
    // The first field of that name (case-insensitive), empty when absent.
    QByteArray header(const QByteArray &name) const;
    // -1 when the reply gives no Content-Length.
    qint64 contentLength() const { return m_contentLength; }
    QByteArray takeBody() { return std::exchange(m_body, QByteArray()); }
    // A QNetworkReply::NetworkError, so a failure reads as it did through Qt's manager.
    int error() const { return m_error; }
    QString errorText() const { return m_errorText; }

private:
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };

    Step parseHead();
    Step parseBody();
    Step takeBytes(Stage next);
    Step parseChunkSize();
    Step parseChunkEnd();
    Step parseTrailer();
    bool readFields(const QList<QByteArray> &lines);
    bool settleFraming();
    Step fail(int error, const QString &text);

    Stage m_stage = Stage::Head;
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
    int m_error = QNetworkReply::NoError;
    QString m_errorText;
};
