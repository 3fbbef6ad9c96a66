#include "session/http_get.h"

#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>

#ifdef Q_OS_LINUX
#include <cstddef>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// QNetworkReply::NetworkError values, so a failure reads as it did through Qt's manager.
enum Code {
    ConnectionRefused = 1,
    RemoteHostClosed = 2,
    HostNotFound = 3,
    Canceled = 5,
    SslHandshakeFailed = 6,
    UnknownNetwork = 99,
    ProtocolFailure = 399,
};

// What the socket keeps between two reads; the rest waits in the kernel.
constexpr qint64 SocketBufferBytes = 64 * 1024;

bool isHttps(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

} // namespace

HttpGet::HttpGet(const QUrl &url, QObject *parent) : QObject(parent), m_url(url) {}

HttpGet::~HttpGet()
{
    if (m_socket)
        m_socket->disconnect(this);
#ifdef Q_OS_LINUX
    if (m_watch >= 0)
        ::close(m_watch);
#endif
}

void HttpGet::start()
{
    const bool tls = isHttps(m_url);
    const quint16 port = quint16(m_url.port(tls ? 443 : 80));
    if (tls) {
        auto *ssl = new QSslSocket(this);
        connect(ssl, &QSslSocket::encrypted, this, &HttpGet::onConnected);
        connect(ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
            fail(SslHandshakeFailed, QStringLiteral("SSL handshake failed: %1")
                                         .arg(errors.isEmpty() ? QString() : errors.first().errorString()));
        });
        m_socket = ssl;
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, &HttpGet::onConnected);
    }
    m_socket->setReadBufferSize(SocketBufferBytes);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpGet::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpGet::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &HttpGet::onSocketError);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_requested && m_socket->bytesToWrite() == 0 && !m_received)
            emit requestSent();
    });

    emit startedConnecting();
    if (m_finished)
        return;
    if (tls)
        static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(m_url.host(), port);
    else
        m_socket->connectToHost(m_url.host(), port);
}

void HttpGet::abort()
{
    finish(Canceled, QStringLiteral("Operation canceled"));
}

void HttpGet::onConnected()
{
    QByteArray target = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (m_url.port() != -1)
        host += ':' + QByteArray::number(m_url.port());
    m_requested = true;
    m_socket->write("GET " + target + " HTTP/1.1\r\nHost: " + host +
                    "\r\nAccept: */*\r\nAccept-Encoding: identity\r\nConnection: close\r\nUser-Agent: Quib/" +
                    QByteArray::number(QUIB_VERSION_MAJOR) + '.' + QByteArray::number(QUIB_VERSION_MINOR) +
                    "\r\n\r\n");
}

void HttpGet::onReadyRead()
{
    if (m_finished)
        return;
    watchForReset();
    const QByteArray bytes = m_socket->readAll();
    m_received = m_received || !bytes.isEmpty();
    m_bytesIn += bytes.size();
    m_parser.append(bytes);
    parse();
}

void HttpGet::parse()
{
    while (!m_finished) {
        switch (m_parser.next()) {
        case HttpReplyParser::Step::NeedMore:
            return;
        case HttpReplyParser::Step::Headers:
            emit headersReceived();
            break;
        case HttpReplyParser::Step::Body:
            m_body += m_parser.takeBody();
            emit readyRead();
            break;
        case HttpReplyParser::Step::Complete:
            finish();
            return;
        case HttpReplyParser::Step::Failed:
            fail(m_parser.error(), m_parser.errorText());
            return;
        }
    }
}

void HttpGet::onDisconnected()
{
    if (m_finished)
        return;
    onReadyRead();
    if (m_finished)
        return;
    const bool tls = isHttps(m_url);
    const bool clean = endedCleanly();
    if (m_parser.endOfStream(clean, tls ? QStringLiteral("TLS ended without its close notification")
                                        : QStringLiteral("Connection reset")) ==
        HttpReplyParser::Step::Complete)
        finish();
    else
        fail(m_parser.error(), m_parser.errorText());
}

// Qt reads a reset as it reads an orderly close; the kernel still tells them apart, on a
// descriptor of our own that outlives the one Qt closes.
void HttpGet::watchForReset()
{
#ifdef Q_OS_LINUX
    if (m_watch < 0 && m_socket && m_socket->socketDescriptor() != -1)
        m_watch = ::fcntl(int(m_socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
#endif
}

bool HttpGet::endedCleanly() const
{
    if (isHttps(m_url))
        return m_closeNotified;
#ifdef Q_OS_LINUX
    // The FIN takes one number of the byte sequence and a reset none: an orderly end has
    // the kernel count one past what was read. A reset after the FIN (a peer that answered
    // and closed before our request reached it) still counts as orderly. A proxy the socket
    // itself speaks to (SOCKS, CONNECT) adds bytes of its own to the count: there it tells
    // nothing.
    const auto tunnels = [](const QNetworkProxy &proxy) {
        return proxy.type() != QNetworkProxy::NoProxy && proxy.type() != QNetworkProxy::DefaultProxy;
    };
    const QNetworkProxy proxy = m_socket ? m_socket->proxy() : QNetworkProxy(QNetworkProxy::NoProxy);
    const bool tunnelled = tunnels(proxy) || (proxy.type() == QNetworkProxy::DefaultProxy &&
                                              tunnels(QNetworkProxy::applicationProxy()));
    tcp_info info{};
    socklen_t size = sizeof info;
    if (m_watch >= 0 && !tunnelled && ::getsockopt(m_watch, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
        size >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return info.tcpi_bytes_received == quint64(m_bytesIn) + 1;
#endif
    return true; // nothing to tell them apart by: taken as an orderly close
}

void HttpGet::onSocketError()
{
    if (m_finished)
        return;
    switch (m_socket->error()) {
    case QAbstractSocket::RemoteHostClosedError:
        // The one sign Qt gives that the peer ended TLS with its close notification.
        if (isHttps(m_url) &&
            m_socket->errorString() == QSslSocket::tr("The TLS/SSL connection has been closed"))
            m_closeNotified = true;
        onDisconnected();
        break;
    case QAbstractSocket::ConnectionRefusedError:
        fail(ConnectionRefused, QStringLiteral("Connection refused"));
        break;
    case QAbstractSocket::HostNotFoundError:
        fail(HostNotFound, QStringLiteral("Host %1 not found").arg(m_url.host()));
        break;
    case QAbstractSocket::SslHandshakeFailedError:
        fail(SslHandshakeFailed, QStringLiteral("SSL handshake failed: %1").arg(m_socket->errorString()));
        break;
    default:
        fail(UnknownNetwork, m_socket->errorString());
        break;
    }
}

void HttpGet::finish(int error, const QString &text)
{
    if (m_finished)
        return;
    m_finished = true;
    m_error = error;
    m_errorText = text;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
#ifdef Q_OS_LINUX
    if (m_watch >= 0)
        ::close(m_watch);
#endif
    m_watch = -1;
    emit finished();
}
