#include "data_server.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace {

constexpr qsizetype MaxHeadBytes = 16 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Request lines go into the log as one line of printable ASCII.
QByteArray escaped(const QByteArray &bytes)
{
    QByteArray out;
    for (const char c : bytes) {
        const uchar b = uchar(c);
        if (b == '\\')
            out += "\\\\";
        else if (b >= 0x20 && b <= 0x7e)
            out += c;
        else
            out += "\\x" + QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
    }
    return out;
}

// Names taken from a request may only name a file right in the folder.
bool isPlainName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,63}$"));
    return plain.match(name).hasMatch();
}

void resetConnection(QTcpSocket *socket)
{
    const qintptr fd = socket->socketDescriptor();
    if (fd != -1) {
        linger hard{};
        hard.l_onoff = 1;
        hard.l_linger = 0; // close with RST instead of FIN
#ifdef Q_OS_WIN
        ::setsockopt(SOCKET(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&hard), sizeof hard);
#else
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
#endif
    }
    socket->abort();
}

// The per-connection state; a child of its socket, gone with it.
class Exchange : public QObject
{
public:
    using QObject::QObject;
    QByteArray head;
    bool answered = false;
};

} // namespace

DataServer::DataServer(const ServiceOptions &options, QObject *parent) : QObject(parent), m_options(options)
{
    connect(&m_server, &QTcpServer::newConnection, this, &DataServer::onNewConnection);
    if (!m_options.logPath.isEmpty()) {
        m_log.setFileName(m_options.logPath);
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Append))
            m_logError = m_log.errorString();
    }
}

bool DataServer::listen(quint16 port)
{
    if (!m_logError.isEmpty())
        return false;
    return m_server.listen(QHostAddress::LocalHost, port);
}

QString DataServer::errorString() const
{
    if (!m_logError.isEmpty())
        return QStringLiteral("cannot write the log %1: %2").arg(m_options.logPath, m_logError);
    return m_server.errorString();
}

void DataServer::log(const QByteArray &requestLine)
{
    if (!m_log.isOpen())
        return;
    m_log.write(escaped(requestLine) + '\n');
    m_log.flush();
}

void DataServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto *exchange = new Exchange(socket);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, exchange] {
            const QByteArray data = socket->readAll();
            if (exchange->answered)
                return;
            exchange->head += data;
            const qsizetype end = exchange->head.indexOf("\r\n\r\n");
            if (end < 0 && exchange->head.size() <= MaxHeadBytes)
                return;
            exchange->answered = true;
            if (end < 0) {
                Reply tooLong;
                tooLong.status = 431;
                tooLong.body = "431 Request Header Fields Too Large\r\n";
                deliver(socket, tooLong, false);
                return;
            }
            answer(socket, exchange->head.left(end));
        });
    }
}

void DataServer::answer(QTcpSocket *socket, const QByteArray &head)
{
    const QByteArray requestLine = head.left(head.indexOf("\r\n") < 0 ? head.size() : head.indexOf("\r\n"));
    log(requestLine);
    const QList<QByteArray> parts = requestLine.split(' ');
    QString word;
    Reply reply;
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/")) {
        reply.status = 400;
        reply.body = "400 Bad Request\r\n";
    } else {
        reply = replyFor(parts[0], parts[1], &word);
    }
    const bool faulty = m_options.faultWord.isEmpty() || m_options.faultWord == word;
    if (faulty && !m_options.redirectTo.isEmpty()) {
        reply = Reply();
        reply.status = 302;
        reply.location = m_options.redirectTo.toUtf8();
        reply.body = "302 Found\r\n";
    } else if (faulty && m_options.status) {
        reply = Reply();
        reply.status = m_options.status;
        reply.body = QByteArray::number(m_options.status) + ' ' + reasonPhrase(m_options.status) + "\r\n";
    } else if (faulty && m_options.partial >= 0 && reply.status == 200 && !reply.body.isEmpty()) {
        const qsizetype whole = reply.body.size();
        reply.body.truncate(qMin<qint64>(whole, m_options.partial));
        reply.status = 206;
        reply.contentRange =
            "bytes 0-" + QByteArray::number(reply.body.size() - 1) + '/' + QByteArray::number(whole);
    } else if (faulty && m_options.oversize >= 0) {
        reply = Reply();
        const QByteArray line = "0123456789abcdefghijklmnopqrstuvwxyz\r\n";
        reply.body = line.repeated(int(m_options.oversize / line.size() + 1)).left(m_options.oversize);
    }
    deliver(socket, reply, faulty);
}

DataServer::Reply DataServer::replyFor(const QByteArray &method, const QByteArray &target,
                                       QString *word) const
{
    Reply reply;
    const qsizetype mark = target.indexOf('?');
    const QByteArray path = QByteArray::fromPercentEncoding(mark < 0 ? target : target.left(mark));
    const QUrlQuery query(QString::fromUtf8(mark < 0 ? QByteArray() : target.mid(mark + 1)));
    QString file;
    if (path == "/lotto/get1.php") {
        *word = query.queryItemValue(QStringLiteral("what"), QUrl::FullyDecoded);
        const QString pwd = query.queryItemValue(QStringLiteral("pwd"), QUrl::FullyDecoded);
        if (isPlainName(*word)) {
            const QString name = *word + QStringLiteral(".txt");
            const QDir data(m_options.dataDir);
            file = data.filePath(name);
            if (isPlainName(pwd) && QFileInfo(data.filePath(pwd + QLatin1Char('/') + name)).isFile())
                file = data.filePath(pwd + QLatin1Char('/') + name);
        }
    } else if (path == "/lotto/banner.jpg") {
        *word = QStringLiteral("banner");
        file = QDir(m_options.dataDir).filePath(QStringLiteral("banner.jpg"));
        reply.contentType = "image/jpeg";
    }
    if (method != "GET") {
        reply.status = 405;
        reply.contentType = "text/plain";
        reply.body = "405 Method Not Allowed\r\n";
        return reply;
    }
    QFile source(file);
    if (file.isEmpty() || !QFileInfo(file).isFile() || !source.open(QIODevice::ReadOnly)) {
        reply.status = 404;
        reply.contentType = "text/plain";
        reply.body = "404 Not Found\r\n";
        return reply;
    }
    reply.body = source.readAll();
    return reply;
}

// As fast as the client takes it: a new block whenever the last one has mostly gone out.
void DataServer::sendEndlessHeader(QTcpSocket *socket)
{
    static const QByteArray block(64 * 1024, 'x');
    socket->write("HTTP/1.1 200 OK\r\nX-Endless: ");
    socket->write(block);
    connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < block.size())
            socket->write(block);
    });
}

void DataServer::deliver(QTcpSocket *socket, const Reply &reply, bool faulty)
{
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    if (!reply.location.isEmpty())
        head += "Location: " + reply.location + "\r\n";
    if (!reply.contentRange.isEmpty())
        head += "Content-Range: " + reply.contentRange + "\r\n";
    const bool chunked = faulty && m_options.chunked;
    if (chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!(faulty && m_options.noLength))
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n";
    const QByteArray padName = "X-Pad: ";
    const qint64 pad = m_options.headerSize - head.size() - padName.size() - 4;
    if (faulty && pad >= 0)
        head += padName + QByteArray(pad, 'p') + "\r\n";
    head += "\r\n";

    QByteArray body = reply.body;
    if (chunked) {
        QByteArray coded;
        for (qsizetype at = 0; at < body.size(); at += 7) {
            const QByteArray piece = body.mid(at, 7);
            coded +=
                QByteArray::number(piece.size(), 16) + (at == 0 ? ";first" : "") + "\r\n" + piece + "\r\n";
        }
        body = coded + "0\r\nX-Trailer: end\r\n\r\n";
    }
    auto send = [this, socket, head, body, faulty] {
        if (faulty && m_options.endlessHeader) {
            sendEndlessHeader(socket);
            return;
        }
        if (faulty && m_options.stall) {
            socket->write(head);
            return; // and nothing more, until the client gives up
        }
        if (faulty && m_options.reset) {
            socket->write(head + body.left(body.size() / 2));
            connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
                if (socket->bytesToWrite() == 0)
                    resetConnection(socket);
            });
            return;
        }
        if (faulty && m_options.dripMs > 0) {
            socket->write(head);
            auto *drip = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            connect(drip, &QTimer::timeout, socket, [socket, drip, body, sent] {
                if (*sent >= body.size()) {
                    drip->stop();
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(body.mid((*sent)++, 1));
            });
            drip->start(m_options.dripMs);
            return;
        }
        socket->write(head + body);
        socket->disconnectFromHost();
    };
    if (faulty && m_options.delayMs > 0)
        QTimer::singleShot(m_options.delayMs, socket, send);
    else
        send();
}
