#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// What to serve and which faults to inject. A fault applies to every request, or only to
// the request word faultWord ("banner" for the banner picture).
struct ServiceOptions
{
    QString dataDir;
    QString logPath;
    int status = 0;             // answer with this HTTP status instead of the file
    int delayMs = 0;            // wait before answering
    bool stall = false;         // send the headers, then nothing
    int dripMs = 0;             // send the body one byte every dripMs
    bool reset = false;         // send the headers and half the body, then reset the connection
    qint64 oversize = -1;       // serve a body of this many bytes instead of the file
    qint64 partial = -1;        // answer 206 with this many bytes of the file at most
    bool noLength = false;      // no Content-Length: the body ends when the connection closes
    qint64 headerSize = 0;      // pad the header block (status line to empty line) to this many bytes
    bool chunked = false;       // the body in chunks of 7 bytes, with a trailer
    bool endlessHeader = false; // the status line, then one header line that never ends, at full speed
    QString redirectTo;         // answer 302 with this Location
    QString faultWord;
};

// Serves GET /lotto/get1.php?what=WORD&ver=...&pwd=... from WORD.txt (from the subfolder
// named after pwd when it has the file) and GET /lotto/banner.jpg, one request per
// connection, on 127.0.0.1.
class DataServer : public QObject
{
    Q_OBJECT
public:
    explicit DataServer(const ServiceOptions &options, QObject *parent = nullptr);

    bool listen(quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const;

private:
    struct Reply
    {
        int status = 200;
        QByteArray contentType = "text/plain";
        QByteArray location;
        QByteArray contentRange;
        QByteArray body;
    };

    void onNewConnection();
    void answer(QTcpSocket *socket, const QByteArray &head);
    Reply replyFor(const QByteArray &method, const QByteArray &target, QString *word) const;
    void deliver(QTcpSocket *socket, const Reply &reply, bool faulty);
    void sendEndlessHeader(QTcpSocket *socket);
    void log(const QByteArray &requestLine);

    ServiceOptions m_options;
    QTcpServer m_server;
    QFile m_log;
    QString m_logError;
};
