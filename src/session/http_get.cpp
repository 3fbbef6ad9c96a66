#include "session/http_get.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace {

// QNetworkReply::NetworkError values, so a failure reads as it did through Qt's manager.
enum Code {
    ConnectionRefused = 1,
    RemoteHostClosed = 2,
    HostNotFound = 3,
    Canceled = 5,
    SslHandshakeFailed = 6,
    UnknownNetwork = 99,
    ProxyConnectionRefused = 101,
    ProxyConnectionClosed = 102,
    ProxyNotFound = 103,
    ProxyTimeout = 104,
    ProxyAuthenticationRequired = 105,
    UnknownProxy = 199,
    ProtocolFailure = 399,
};

// What the socket keeps between two reads; the rest waits in the kernel.
constexpr qint64 SocketBufferBytes = 64 * 1024;

bool isHttps(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// Where a line ends ('\n'), or -1.
qsizetype lineEnd(const QByteArray &bytes, qsizetype from = 0)
{
    return bytes.indexOf('\n', from);
}

QByteArray withoutCr(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// The end of a header block (just past its empty line), or -1; the search starts at from.
qsizetype headEnd(const QByteArray &bytes, qsizetype from)
{
    for (qsizetype at = lineEnd(bytes, from); at >= 0; at = lineEnd(bytes, at + 1)) {
        const qsizetype next = at + 1;
        if (next < bytes.size() && bytes.at(next) == '\n')
            return next + 1;
        if (next + 1 < bytes.size() && bytes.at(next) == '\r' && bytes.at(next + 1) == '\n')
            return next + 2;
    }
    return -1;
}

QString headTooLarge()
{
    return QStringLiteral("Reply header larger than %1 bytes").arg(HttpGet::MaxHeaderBytes);
}

// Said in the user's words: the shop has to tell its proxy's credentials to the program.
QString proxyWantsCredentials(const ProxyRoute &route)
{
    return route.authorization().isEmpty()
               ? QStringLiteral("il proxy %1 chiede utente e password (407): scriverli nell'indirizzo "
                                "del proxy, come http://utente:password@%1")
                     .arg(route.where())
               : QStringLiteral("il proxy %1 non accetta utente e password indicati (407)")
                     .arg(route.where());
}

} // namespace

HttpGet::HttpGet(const QUrl &url, QObject *parent) : QObject(parent), m_url(url) {}

HttpGet::~HttpGet()
{
    if (m_socket)
        m_socket->disconnect(this);
}

QByteArray HttpGet::header(const QByteArray &name) const
{
    for (const auto &field : m_fields)
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    return {};
}

QByteArray HttpGet::readAll()
{
    return std::exchange(m_body, QByteArray());
}

void HttpGet::start()
{
    const bool tls = isHttps(m_url);
    const quint16 port = quint16(m_url.port(tls ? 443 : 80));
    m_route = ProxyRoute::forUrl(m_url);
    if (tls) {
        auto *ssl = new QSslSocket(this);
        connect(ssl, &QSslSocket::encrypted, this, &HttpGet::onConnected);
        connect(ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
            fail(SslHandshakeFailed, QStringLiteral("SSL handshake failed: %1")
                                         .arg(errors.isEmpty() ? QString() : errors.first().errorString()));
        });
        if (m_route.kind == ProxyRoute::Kind::HttpTunnel)
            connect(ssl, &QSslSocket::connected, this, &HttpGet::onProxyConnected);
        m_socket = ssl;
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, &HttpGet::onConnected);
    }
    // The socket's own proxy choice would tunnel plain HTTP too: only SOCKS is left to it.
    m_socket->setProxy(m_route.kind == ProxyRoute::Kind::Socks5 ? m_route.proxy
                                                                : QNetworkProxy(QNetworkProxy::NoProxy));
    if (m_route.kind == ProxyRoute::Kind::HttpForward)
        connect(this, &HttpGet::headersReceived, this, &HttpGet::checkProxyReply);
    m_socket->setReadBufferSize(SocketBufferBytes);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpGet::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpGet::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &HttpGet::onSocketError);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_stage == Stage::Head && m_socket->bytesToWrite() == 0 && m_headSeen == 0 && m_in.isEmpty())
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
    m_in += m_socket->readAll();
    switch (m_tunnel->take(m_in)) {
    case TunnelReply::State::Partial:
        return;
    case TunnelReply::State::TooLarge:
        fail(UnknownProxy, QStringLiteral("Reply of proxy %1 larger than %2 bytes")
                               .arg(m_route.where())
                               .arg(MaxHeaderBytes));
        return;
    case TunnelReply::State::Invalid:
        fail(UnknownProxy, QStringLiteral("Invalid reply from proxy %1").arg(m_route.where()));
        return;
    case TunnelReply::State::Refused:
        if (m_tunnel->status() == 407)
            fail(ProxyAuthenticationRequired, proxyWantsCredentials(m_route));
        else
            fail(ProxyConnectionRefused, QStringLiteral("Proxy %1 denied the tunnel to %2 (%3 %4)")
                                             .arg(m_route.where(), QString::fromLatin1(authorityForm(m_url)))
                                             .arg(m_tunnel->status())
                                             .arg(m_tunnel->reason()));
        return;
    case TunnelReply::State::Established:
        break;
    }
    m_tunnel.reset();
    if (!m_in.isEmpty()) { // the origin speaks only after our TLS hello
        fail(UnknownProxy, QStringLiteral("Invalid reply from proxy %1").arg(m_route.where()));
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
    const bool toProxy = m_route.viaHttpProxy() && (m_tunnel || m_stage == Stage::Idle);
    switch (m_socket->error()) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionRefusedError:
        if (!toProxy && m_socket->error() == QAbstractSocket::ConnectionRefusedError)
            return false;
        fail(ProxyConnectionRefused, QStringLiteral("Connection to proxy %1 refused").arg(where));
        return true;
    case QAbstractSocket::HostNotFoundError:
        if (!m_route.viaHttpProxy())
            return false;
        fail(ProxyNotFound, QStringLiteral("Proxy host %1 not found").arg(m_route.proxy.hostName()));
        return true;
    case QAbstractSocket::ProxyNotFoundError:
        fail(ProxyNotFound, QStringLiteral("Proxy host %1 not found").arg(m_route.proxy.hostName()));
        return true;
    case QAbstractSocket::ProxyConnectionClosedError:
        fail(ProxyConnectionClosed, QStringLiteral("Proxy %1 closed the connection").arg(where));
        return true;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        fail(ProxyTimeout, QStringLiteral("Proxy %1 timed out").arg(where));
        return true;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        fail(ProxyAuthenticationRequired, proxyWantsCredentials(m_route));
        return true;
    case QAbstractSocket::ProxyProtocolError:
        fail(UnknownProxy, QStringLiteral("Invalid reply from proxy %1").arg(where));
        return true;
    case QAbstractSocket::RemoteHostClosedError:
        if (!m_tunnel)
            return false;
        fail(ProxyConnectionClosed, QStringLiteral("Proxy %1 closed the connection").arg(where));
        return true;
    default:
        return false;
    }
}

// A plain request's 407 is the proxy's, not the service's.
void HttpGet::checkProxyReply()
{
    if (m_status != 407)
        return;
    m_status = 0;
    fail(ProxyAuthenticationRequired, proxyWantsCredentials(m_route));
}

void HttpGet::abort()
{
    finish(Canceled, QStringLiteral("Operation canceled"));
}

void HttpGet::onConnected()
{
    // An HTTP proxy takes a plain request whole, in absolute form, with its credentials.
    const bool forward = m_route.kind == ProxyRoute::Kind::HttpForward;
    const QByteArray target = forward ? absoluteForm(m_url) : originForm(m_url);
    QByteArray proxyFields;
    if (forward && !m_route.authorization().isEmpty())
        proxyFields = "Proxy-Authorization: " + m_route.authorization() + "\r\n";
    m_stage = Stage::Head;
    m_socket->write("GET " + target + " HTTP/1.1\r\nHost: " + hostField(m_url) + "\r\n" + proxyFields +
                    "Accept: */*\r\nAccept-Encoding: identity\r\nConnection: close\r\nUser-Agent: Quib/" +
                    QByteArray::number(QUIB_VERSION_MAJOR) + '.' + QByteArray::number(QUIB_VERSION_MINOR) +
                    "\r\n\r\n");
}

void HttpGet::onReadyRead()
{
    if (m_finished)
        return;
    if (m_tunnel) {
        readTunnelReply();
        return;
    }
    m_in += m_socket->readAll();
    while (!m_finished && !m_in.isEmpty()) {
        const bool progressed = m_stage == Stage::Head ? parseHead() : parseBody();
        if (!progressed)
            break;
    }
}

void HttpGet::onDisconnected()
{
    if (m_finished)
        return;
    if (m_tunnel) {
        fail(ProxyConnectionClosed, QStringLiteral("Proxy %1 closed the connection").arg(m_route.where()));
        return;
    }
    onReadyRead();
    if (m_finished)
        return;
    // Without a length or chunks, the close is where the body ends.
    if (m_stage == Stage::Body && m_contentLength < 0)
        finish();
    else
        fail(RemoteHostClosed, QStringLiteral("Connection closed"));
}

void HttpGet::onSocketError()
{
    if (m_finished || proxyFailure())
        return;
    switch (m_socket->error()) {
    case QAbstractSocket::RemoteHostClosedError:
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

// One header block, once it is all there; interim (1xx) replies are skipped but count
// toward the bound.
bool HttpGet::parseHead()
{
    const qsizetype end = headEnd(m_in, m_scanned);
    if (end < 0 || m_headSeen + end > MaxHeaderBytes) {
        if (end >= 0 || m_headSeen + m_in.size() > MaxHeaderBytes)
            fail(ProtocolFailure, headTooLarge());
        // A header that comes a byte at a time is not searched again from its start.
        m_scanned = qMax<qsizetype>(0, m_in.size() - 3);
        return false;
    }
    const QList<QByteArray> lines = m_in.left(end).split('\n');
    m_in.remove(0, end);
    m_scanned = 0;
    m_headSeen += end;

    const QByteArray statusLine = withoutCr(lines.first());
    const QList<QByteArray> parts = statusLine.split(' ');
    bool ok = false;
    const int status = parts.size() >= 2 && parts[1].size() == 3 ? parts[1].toInt(&ok) : 0;
    if (!statusLine.startsWith("HTTP/1.") || !ok || status < 100) {
        fail(ProtocolFailure, QStringLiteral("Invalid reply from the server"));
        return false;
    }
    if (status < 200)
        return true;

    m_status = status;
    m_reason = QString::fromLatin1(statusLine.mid(parts[0].size() + 1 + 3).trimmed());
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = withoutCr(lines[i]);
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            m_fields.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    m_chunked = header("transfer-encoding").toLower().contains("chunked");
    const QByteArray length = header("content-length");
    if (!m_chunked && !length.isEmpty()) {
        const qint64 value = length.toLongLong(&ok);
        if (!ok || value < 0) {
            fail(ProtocolFailure, QStringLiteral("Invalid Content-Length"));
            return false;
        }
        m_contentLength = value;
    }
    m_stage = m_chunked ? Stage::ChunkSize : Stage::Body;
    m_remaining = m_contentLength;
    emit headersReceived();
    if (m_finished)
        return false;
    if (m_status == 204 || m_status == 304 || m_contentLength == 0) {
        finish();
        return false;
    }
    return true;
}

bool HttpGet::parseBody()
{
    const qsizetype before = m_body.size();
    bool progressed = true;
    switch (m_stage) {
    case Stage::Body: {
        const qsizetype take =
            m_contentLength < 0 ? m_in.size() : qsizetype(qMin<qint64>(m_remaining, m_in.size()));
        m_body += m_in.left(take);
        m_in.remove(0, take);
        if (m_contentLength >= 0)
            m_remaining -= take;
        if (m_contentLength >= 0 && m_remaining == 0)
            m_stage = Stage::Done;
        else
            progressed = false; // the rest comes later
        break;
    }
    case Stage::ChunkSize: {
        const qsizetype end = lineEnd(m_in);
        if (end < 0) {
            if (m_in.size() > MaxChunkLine)
                fail(ProtocolFailure, QStringLiteral("Invalid chunk"));
            return false;
        }
        QByteArray size = withoutCr(m_in.left(end));
        m_in.remove(0, end + 1);
        const qsizetype extension = size.indexOf(';');
        if (extension >= 0)
            size.truncate(extension);
        size = size.trimmed();
        bool ok = false;
        m_remaining = size.size() <= 15 ? size.toLongLong(&ok, 16) : -1;
        if (!ok || m_remaining < 0) {
            fail(ProtocolFailure, QStringLiteral("Invalid chunk"));
            return false;
        }
        m_stage = m_remaining == 0 ? Stage::Trailer : Stage::ChunkData;
        break;
    }
    case Stage::ChunkData: {
        const qsizetype take = qsizetype(qMin<qint64>(m_remaining, m_in.size()));
        m_body += m_in.left(take);
        m_in.remove(0, take);
        m_remaining -= take;
        if (m_remaining == 0)
            m_stage = Stage::ChunkEnd;
        else
            progressed = false;
        break;
    }
    case Stage::ChunkEnd:
        if (m_in.startsWith("\r\n") || m_in.startsWith('\n')) {
            m_in.remove(0, m_in.startsWith('\n') ? 1 : 2);
            m_stage = Stage::ChunkSize;
        } else if (m_in == "\r") {
            return false;
        } else {
            fail(ProtocolFailure, QStringLiteral("Invalid chunk"));
            return false;
        }
        break;
    case Stage::Trailer: {
        const qsizetype end = lineEnd(m_in, m_scanned);
        if (end < 0 || m_headSeen + end + 1 > MaxHeaderBytes) {
            if (end >= 0 || m_headSeen + m_in.size() > MaxHeaderBytes)
                fail(ProtocolFailure, headTooLarge());
            m_scanned = m_in.size();
            return false;
        }
        const bool last = withoutCr(m_in.left(end)).isEmpty();
        m_in.remove(0, end + 1);
        m_scanned = 0;
        m_headSeen += end + 1;
        if (last)
            m_stage = Stage::Done;
        break;
    }
    default:
        return false;
    }
    if (m_body.size() > before) {
        emit readyRead();
        if (m_finished)
            return false;
    }
    if (m_stage == Stage::Done) {
        finish();
        return false;
    }
    return progressed;
}

void HttpGet::finish(int error, const QString &text)
{
    if (m_finished)
        return;
    m_finished = true;
    m_stage = Stage::Done;
    m_error = error;
    m_errorText = text;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    emit finished();
}
