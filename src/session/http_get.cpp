#include "session/http_get.h"

#include "core/log_categories.h"
#include "core/version.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrlQuery>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <cstddef>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// What the socket keeps between two reads; the rest waits in the kernel.
constexpr qint64 SocketBufferBytes = 64 * 1024;

bool isHttps(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// Said in the user's words: the shop has to tell its proxy's credentials to the program.
QString proxyWantsCredentials(const ProxyRoute &route)
{
    return route.authorization().isEmpty()
               ? QStringLiteral("il proxy %1 chiede utente e password (407): scriverli nell'indirizzo "
                                "del proxy, come %2://utente:password@%1")
                     .arg(route.where(), route.scheme.isEmpty() ? QStringLiteral("http") : route.scheme)
               : QStringLiteral("il proxy %1 non accetta utente e password indicati (407)")
                     .arg(route.where());
}

QString routeName(ProxyRoute::Kind kind)
{
    switch (kind) {
    case ProxyRoute::Kind::HttpForward:
        return QStringLiteral("HTTP proxy");
    case ProxyRoute::Kind::HttpTunnel:
        return QStringLiteral("tunnel of HTTP proxy");
    case ProxyRoute::Kind::Socks5:
        return QStringLiteral("SOCKS5 proxy");
    case ProxyRoute::Kind::Direct:
        break;
    }
    return QStringLiteral("no proxy");
}

} // namespace

QString loggableUrl(const QUrl &url)
{
    QUrl shown = url.adjusted(QUrl::RemoveUserInfo);
    QList<QPair<QString, QString>> items = QUrlQuery(shown).queryItems(QUrl::FullyEncoded);
    if (std::any_of(items.cbegin(), items.cend(), [](const auto &item) { return item.first == u"pwd"; })) {
        for (auto &item : items)
            if (item.first == u"pwd")
                item.second = QStringLiteral("***");
        QUrlQuery masked;
        masked.setQueryItems(items);
        shown.setQuery(masked);
    }
    return shown.toDisplayString();
}

QString withoutSecrets(QString text)
{
    static const QRegularExpression pwd(QStringLiteral("([?&]pwd=)[^&#\\s]*"));
    return text.replace(pwd, QStringLiteral("\\1***"));
}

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
    m_route = ProxyRoute::forUrl(m_url);
    if (!m_route.problem.isEmpty()) {
        fail(QNetworkReply::UnknownProxyError, m_route.problem);
        return;
    }
    if (m_route.kind != ProxyRoute::Kind::Direct)
        qCDebug(lcHttp).noquote() << "through" << routeName(m_route.kind) << m_route.where();
    if (tls) {
        auto *ssl = new QSslSocket(this);
        connect(ssl, &QSslSocket::encrypted, this, &HttpGet::onConnected);
        connect(ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
            fail(QNetworkReply::SslHandshakeFailedError,
                 QStringLiteral("SSL handshake failed: %1")
                     .arg(errors.isEmpty() ? QString() : errors.first().errorString()));
        });
        if (m_route.kind == ProxyRoute::Kind::HttpTunnel)
            connect(ssl, &QSslSocket::connected, this, &HttpGet::onProxyConnected);
        m_socket = ssl;
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, &HttpGet::onConnected);
    }
    // Always set, never left to the application's proxy: the socket's own choice would tunnel
    // plain HTTP too, and the reset check must know whether the socket speaks to a proxy.
    m_socket->setProxy(m_route.kind == ProxyRoute::Kind::Socks5 ? m_route.proxy
                                                                : QNetworkProxy(QNetworkProxy::NoProxy));
    if (m_route.kind == ProxyRoute::Kind::HttpForward)
        connect(this, &HttpGet::headersReceived, this, &HttpGet::checkProxyReply);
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
    if (m_route.viaHttpProxy())
        m_socket->connectToHost(m_route.proxy.hostName(), m_route.proxy.port());
    else if (tls)
        static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(m_url.host(), port);
    else
        m_socket->connectToHost(m_url.host(), port);
}

// Through an HTTP proxy, TLS runs inside a tunnel to the origin.
void HttpGet::onProxyConnected()
{
    m_tunnel.emplace(MaxHeaderBytes);
    QByteArray request =
        "CONNECT " + authorityForm(m_url) + " HTTP/1.1\r\nHost: " + authorityForm(m_url) + "\r\n";
    const QByteArray credentials = m_route.authorization();
    if (!credentials.isEmpty())
        request += "Proxy-Authorization: " + credentials + "\r\n";
    m_socket->write(request + "\r\n");
}

// Until the tunnel stands, the proxy's answer is read here; the TLS handshake follows it.
void HttpGet::readTunnelReply()
{
    m_tunnelIn += m_socket->readAll();
    switch (m_tunnel->take(m_tunnelIn)) {
    case TunnelReply::State::Partial:
        return;
    case TunnelReply::State::TooLarge:
        fail(QNetworkReply::UnknownProxyError, QStringLiteral("Reply of proxy %1 larger than %2 bytes")
                                                   .arg(m_route.where())
                                                   .arg(MaxHeaderBytes));
        return;
    case TunnelReply::State::Invalid:
        fail(QNetworkReply::UnknownProxyError,
             QStringLiteral("Invalid reply from proxy %1").arg(m_route.where()));
        return;
    case TunnelReply::State::Refused:
        if (m_tunnel->status() == 407)
            fail(QNetworkReply::ProxyAuthenticationRequiredError, proxyWantsCredentials(m_route));
        else
            fail(QNetworkReply::ProxyConnectionRefusedError,
                 QStringLiteral("Proxy %1 denied the tunnel to %2 (%3 %4)")
                     .arg(m_route.where(), QString::fromLatin1(authorityForm(m_url)))
                     .arg(m_tunnel->status())
                     .arg(m_tunnel->reason()));
        return;
    case TunnelReply::State::Established:
        break;
    }
    m_tunnel.reset();
    if (!m_tunnelIn.isEmpty()) { // the origin speaks only after our TLS hello
        fail(QNetworkReply::UnknownProxyError,
             QStringLiteral("Invalid reply from proxy %1").arg(m_route.where()));
        return;
    }
    // The certificate is checked against the origin, and SNI names it, never the proxy.
    auto *ssl = static_cast<QSslSocket *>(m_socket);
    ssl->setPeerVerifyName(m_url.host());
    ssl->startClientEncryption();
}

// A socket failure on the way to a proxy, told as the proxy's; false when it is not one.
bool HttpGet::proxyFailure()
{
    const QString where = m_route.where();
    const bool toProxy = m_route.viaHttpProxy() && (m_tunnel || !m_requested);
    switch (m_socket->error()) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionRefusedError:
        if (!toProxy && m_socket->error() == QAbstractSocket::ConnectionRefusedError)
            return false;
        fail(QNetworkReply::ProxyConnectionRefusedError,
             QStringLiteral("Connection to proxy %1 refused").arg(where));
        return true;
    case QAbstractSocket::HostNotFoundError:
        if (!m_route.viaHttpProxy())
            return false;
        fail(QNetworkReply::ProxyNotFoundError,
             QStringLiteral("Proxy host %1 not found").arg(m_route.proxy.hostName()));
        return true;
    case QAbstractSocket::ProxyNotFoundError:
        fail(QNetworkReply::ProxyNotFoundError,
             QStringLiteral("Proxy host %1 not found").arg(m_route.proxy.hostName()));
        return true;
    case QAbstractSocket::ProxyConnectionClosedError:
        fail(QNetworkReply::ProxyConnectionClosedError,
             QStringLiteral("Proxy %1 closed the connection").arg(where));
        return true;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        fail(QNetworkReply::ProxyTimeoutError, QStringLiteral("Proxy %1 timed out").arg(where));
        return true;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        fail(QNetworkReply::ProxyAuthenticationRequiredError, proxyWantsCredentials(m_route));
        return true;
    case QAbstractSocket::ProxyProtocolError:
        fail(QNetworkReply::UnknownProxyError, QStringLiteral("Invalid reply from proxy %1").arg(where));
        return true;
    case QAbstractSocket::RemoteHostClosedError:
        if (!m_tunnel)
            return false;
        fail(QNetworkReply::ProxyConnectionClosedError,
             QStringLiteral("Proxy %1 closed the connection").arg(where));
        return true;
    default:
        return false;
    }
}

// A plain request's 407 is the proxy's, not the service's.
void HttpGet::checkProxyReply()
{
    if (m_parser.status() != 407)
        return;
    m_proxyRefused = true;
    fail(QNetworkReply::ProxyAuthenticationRequiredError, proxyWantsCredentials(m_route));
}

void HttpGet::abort()
{
    finish(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
}

void HttpGet::onConnected()
{
    // An HTTP proxy takes a plain request whole, in absolute form, with its credentials.
    const bool forward = m_route.kind == ProxyRoute::Kind::HttpForward;
    const QByteArray target = forward ? absoluteForm(m_url) : originForm(m_url);
    QByteArray proxyFields;
    if (forward && !m_route.authorization().isEmpty())
        proxyFields = "Proxy-Authorization: " + m_route.authorization() + "\r\n";
    m_requested = true;
    m_socket->write("GET " + target + " HTTP/1.1\r\nHost: " + hostField(m_url) + "\r\n" + proxyFields +
                    "Accept: */*\r\nAccept-Encoding: identity\r\nConnection: close\r\nUser-Agent: Quib/" +
                    quibVersionText().toLatin1() + "\r\n\r\n");
}

void HttpGet::onReadyRead()
{
    if (m_finished)
        return;
    if (m_tunnel) {
        readTunnelReply();
        return;
    }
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
            qCDebug(lcHttp).nospace() << "status " << m_parser.status() << ' ' << m_parser.reason();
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
    if (m_tunnel) {
        fail(QNetworkReply::ProxyConnectionClosedError,
             QStringLiteral("Proxy %1 closed the connection").arg(m_route.where()));
        return;
    }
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
// descriptor of our own that outlives the one Qt closes. Not through a proxy the socket
// itself speaks to (SOCKS5): its bytes are in the kernel's count, and its socket's
// "descriptor" is a number of Qt's own, no file's.
void HttpGet::watchForReset()
{
#ifdef Q_OS_LINUX
    if (m_watch < 0 && m_socket && m_socket->proxy().type() == QNetworkProxy::NoProxy &&
        m_socket->socketDescriptor() != -1)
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
    // and closed before our request reached it) still counts as orderly. Through an HTTP
    // proxy that we speak to ourselves every byte is the reply's, and the end judged is the
    // proxy's.
    tcp_info info{};
    socklen_t size = sizeof info;
    if (m_watch >= 0 && ::getsockopt(m_watch, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
        size >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return info.tcpi_bytes_received == quint64(m_bytesIn) + 1;
#endif
    return true; // nothing to tell them apart by: taken as an orderly close
}

void HttpGet::onSocketError()
{
    if (m_finished || proxyFailure())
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
        fail(QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused"));
        break;
    case QAbstractSocket::HostNotFoundError:
        fail(QNetworkReply::HostNotFoundError, QStringLiteral("Host %1 not found").arg(m_url.host()));
        break;
    case QAbstractSocket::SslHandshakeFailedError:
        fail(QNetworkReply::SslHandshakeFailedError,
             QStringLiteral("SSL handshake failed: %1").arg(m_socket->errorString()));
        break;
    default:
        fail(QNetworkReply::UnknownNetworkError, m_socket->errorString());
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
