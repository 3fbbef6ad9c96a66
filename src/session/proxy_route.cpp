#include "session/proxy_route.h"

#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QRegularExpression>

#include <atomic>
#include <initializer_list>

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

// A proxy written without a port: 1080, as curl takes it.
quint16 portOf(const QNetworkProxy &proxy)
{
    return proxy.port() != 0 ? proxy.port() : 1080;
}

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        host.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// no_proxy as curl reads it: "*" is every host; a name (its leading dot ignored) is that host
// and every one below it; an address, or address/bits, the addresses it covers.
bool exempted(const QString &host, const QString &noProxy)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const QString name = host.toLower();
    const QHostAddress address(host);
    for (QString entry : noProxy.toLower().split(separators, Qt::SkipEmptyParts)) {
        if (entry == QLatin1String("*"))
            return true;
        if (entry.startsWith(QLatin1Char('[')))
            entry = entry.mid(1).section(QLatin1Char(']'), 0, 0);
        if (!address.isNull()) {
            if (entry.contains(QLatin1Char('/'))) {
                const auto subnet = QHostAddress::parseSubnet(entry);
                if (!subnet.first.isNull() && address.isInSubnet(subnet))
                    return true;
            } else if (QHostAddress(entry) == address) {
                return true;
            }
            continue;
        }
        if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        if (!entry.isEmpty() && (name == entry || name.endsWith(QLatin1Char('.') + entry)))
            return true;
    }
    return false;
}

// A proxy's address as a line may show it: without user and password, whatever they hold.
QString shownValue(const QString &value)
{
    QString text = value.trimmed();
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return text;
    const qsizetype separator = text.indexOf(QLatin1String("://"));
    return (separator >= 0 && separator < at ? text.left(separator + 3) : QString()) + text.mid(at + 1);
}

// One variable's value as curl reads it; the route's problem says why it cannot be used.
ProxyRoute parsedProxy(const char *variable, const QString &value, bool tls)
{
    ProxyRoute route;
    route.proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    QString text = value.trimmed();
    const qsizetype separator = text.indexOf(QLatin1String("://"));
    route.scheme = separator < 0 ? QStringLiteral("http") : text.left(separator).toLower();
    if (separator < 0)
        text.prepend(QLatin1String("http://"));
    const auto unusable = [&](const QString &why) {
        route.problem = QStringLiteral("proxy %1 (%2) non utilizzabile: %3")
                            .arg(shownValue(value), QLatin1String(variable), why);
        return route;
    };
    const QStringList known = {QStringLiteral("http"), QStringLiteral("socks5"), QStringLiteral("socks5h")};
    if (!known.contains(route.scheme))
        return unusable(
            QStringLiteral("lo schema %1:// non è supportato, solo http://, socks5:// e socks5h://")
                .arg(route.scheme));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return unusable(QStringLiteral("indirizzo non valido"));
    const bool socks = route.scheme != QLatin1String("http");
    QNetworkProxy proxy(socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy, url.host(),
                        quint16(url.port(1080)), url.userName(QUrl::FullyDecoded),
                        url.password(QUrl::FullyDecoded));
    if (route.scheme == QLatin1String("socks5")) // the name is resolved here, not by the proxy
        proxy.setCapabilities(proxy.capabilities() & ~QNetworkProxy::HostNameLookupCapability);
    route.kind = socks ? ProxyRoute::Kind::Socks5
                       : (tls ? ProxyRoute::Kind::HttpTunnel : ProxyRoute::Kind::HttpForward);
    route.proxy = proxy;
    return route;
}

} // namespace

void ProxyRoute::useSystemProxiesFromFirstRoute(bool wanted)
{
    systemProxiesWanted = wanted;
}

ProxyRoute ProxyRoute::fromEnvironment(const QUrl &url, const std::function<QString(const char *)> &variable)
{
    ProxyRoute route;
    route.proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    if (isLoopback(url.host()))
        return route;
    const bool tls = isHttps(url);
    // curl never reads HTTP_PROXY: a CGI program gets a client's "Proxy:" field under that name.
    const std::initializer_list<const char *> names = {"http_proxy", "all_proxy", "ALL_PROXY"};
    const std::initializer_list<const char *> tlsNames = {"https_proxy", "HTTPS_PROXY", "all_proxy",
                                                          "ALL_PROXY"};
    for (const char *name : tls ? tlsNames : names) {
        const QString value = variable(name);
        if (value.trimmed().isEmpty())
            continue;
        QString noProxy = variable("no_proxy");
        if (noProxy.isEmpty())
            noProxy = variable("NO_PROXY");
        return exempted(url.host(), noProxy) ? route : parsedProxy(name, value, tls);
    }
    return route;
}

ProxyRoute ProxyRoute::forUrl(const QUrl &url)
{
#ifdef Q_OS_WIN
    if (systemProxiesWanted.exchange(false) && !QNetworkProxyFactory::usesSystemConfiguration())
        QNetworkProxyFactory::setUseSystemConfiguration(true);
#else
    if (systemProxiesWanted)
        return fromEnvironment(url, [](const char *name) { return qEnvironmentVariable(name); });
#endif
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
            route.scheme = QStringLiteral("http");
            break;
        case QNetworkProxy::Socks5Proxy:
            route.kind = Kind::Socks5;
            route.scheme = proxy.capabilities() & QNetworkProxy::HostNameLookupCapability
                               ? QStringLiteral("socks5h")
                               : QStringLiteral("socks5");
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
