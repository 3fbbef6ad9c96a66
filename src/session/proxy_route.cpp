#include "session/proxy_route.h"

#include <QNetworkProxyFactory>

#include <atomic>

namespace {

std::atomic<bool> systemProxiesWanted{false};

bool isHttps(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

QByteArray hostPart(const QUrl &url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    return host;
}

// libproxy gives port 0 for a proxy written without one.
quint16 portOf(const QNetworkProxy &proxy)
{
    if (proxy.port() != 0)
        return proxy.port();
    return proxy.type() == QNetworkProxy::Socks5Proxy ? 1080 : 8080;
}

} // namespace

void ProxyRoute::useSystemProxiesFromFirstRoute()
{
    systemProxiesWanted = true;
}

ProxyRoute ProxyRoute::forUrl(const QUrl &url)
{
    if (systemProxiesWanted.exchange(false) && !QNetworkProxyFactory::usesSystemConfiguration())
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    ProxyRoute route;
    route.proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    const bool tls = isHttps(url);
    // The first entry that a GET can use; a factory may list several, direct last.
    for (QNetworkProxy proxy : QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url))) {
        switch (proxy.type()) {
        case QNetworkProxy::NoProxy:
            return route;
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::HttpCachingProxy:
            if (proxy.type() == QNetworkProxy::HttpCachingProxy && tls)
                continue; // a caching proxy cannot tunnel
            route.kind = tls ? Kind::HttpTunnel : Kind::HttpForward;
            break;
        case QNetworkProxy::Socks5Proxy:
            route.kind = Kind::Socks5;
            break;
        default:
            continue;
        }
        proxy.setPort(portOf(proxy));
        route.proxy = proxy;
        return route;
    }
    return route;
}

QString ProxyRoute::where() const
{
    if (kind == Kind::Direct)
        return {};
    QString host = proxy.hostName();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return host + QLatin1Char(':') + QString::number(proxy.port());
}

QByteArray ProxyRoute::authorization() const
{
    if (proxy.user().isEmpty())
        return {};
    return "Basic " + (proxy.user() + QLatin1Char(':') + proxy.password()).toUtf8().toBase64();
}

QByteArray originForm(const QUrl &url)
{
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    return target;
}

QByteArray hostField(const QUrl &url)
{
    QByteArray host = hostPart(url);
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    return host;
}

QByteArray authorityForm(const QUrl &url)
{
    return hostPart(url) + ':' + QByteArray::number(url.port(isHttps(url) ? 443 : 80));
}

QByteArray absoluteForm(const QUrl &url)
{
    return url.scheme().toLower().toLatin1() + "://" + hostField(url) + originForm(url);
}

TunnelReply::State TunnelReply::take(QByteArray &bytes)
{
    for (;;) {
        // Line by line, so the bytes after the empty line stay for the TLS handshake.
        const qsizetype end = bytes.indexOf('\n');
        if (end < 0) {
            if (m_head.size() + bytes.size() > m_max)
                return State::TooLarge;
            return State::Partial;
        }
        QByteArray line = bytes.left(end);
        bytes.remove(0, end + 1);
        m_head += line + '\n';
        if (m_head.size() > m_max)
            return State::TooLarge;
        if (line.endsWith('\r'))
            line.chop(1);
        if (m_status == 0) {
            const QList<QByteArray> parts = line.split(' ');
            bool ok = false;
            const int status = parts.size() >= 2 && parts[1].size() == 3 ? parts[1].toInt(&ok) : 0;
            if (!line.startsWith("HTTP/1.") || !ok || status < 100)
                return State::Invalid;
            m_status = status;
            m_reason = QString::fromLatin1(line.mid(parts[0].size() + 1 + 3).trimmed());
            continue;
        }
        if (!line.isEmpty())
            continue;
        if (m_status < 200) { // an interim reply: the real one follows
            m_status = 0;
            continue;
        }
        return m_status / 100 == 2 ? State::Established : State::Refused;
    }
}
