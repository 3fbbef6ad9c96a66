#pragma once

#include <QByteArray>
#include <QNetworkProxy>
#include <QString>
#include <QUrl>

#include <functional>

// How one request reaches its origin: straight, through an HTTP proxy (a plain request in
// absolute form, or a CONNECT tunnel for TLS), or through a SOCKS5 proxy that the socket
// speaks itself. Taken for each URL from the application's proxy factory, as Qt's own
// manager does, unless the program asked for the system's proxies: then, on Windows, the
// system settings through that factory; elsewhere the proxy variables as curl reads them.
struct ProxyRoute
{
    enum class Kind { Direct, HttpForward, HttpTunnel, Socks5 };

    Kind kind = Kind::Direct;
    QNetworkProxy proxy; // NoProxy when direct
    QString scheme;      // of the proxy's address: "http", "socks5" or "socks5h"
    // A proxy that is configured but cannot be used, in one line for the user; the request
    // then fails with it rather than going direct unseen.
    QString problem;

    static ProxyRoute forUrl(const QUrl &url);
    // The program's choice of the system's proxies, applied just before the first route:
    // start-up then does not wait for Qt Network.
    static void useSystemProxiesFromFirstRoute(bool wanted = true);
    // The route curl would take for url from these variables (variable(name) is empty when
    // unset): http_proxy for http (never HTTP_PROXY), https_proxy or HTTPS_PROXY for https,
    // then all_proxy or ALL_PROXY; no_proxy or NO_PROXY; a value without a scheme is http://.
    // The machine's own addresses are always reached directly.
    static ProxyRoute fromEnvironment(const QUrl &url, const std::function<QString(const char *)> &variable);

    bool viaHttpProxy() const { return kind == Kind::HttpForward || kind == Kind::HttpTunnel; }
    // "host:port" of the proxy, never its credentials; empty when direct.
    QString where() const;
    // The Proxy-Authorization field's value (Basic), empty without credentials.
    QByteArray authorization() const;
};

// The request target and Host field of url, as an origin server wants them.
QByteArray originForm(const QUrl &url);
QByteArray hostField(const QUrl &url);
// "host:port" of url for a CONNECT request.
QByteArray authorityForm(const QUrl &url);
// The whole URL without credentials or fragment, for a request to an HTTP proxy.
QByteArray absoluteForm(const QUrl &url);

// Reads a proxy's answer to CONNECT: the header block, bounded like a reply header.
class TunnelReply
{
public:
    enum class State { Partial, Established, Refused, Invalid, TooLarge };

    explicit TunnelReply(qsizetype maxBytes) : m_max(maxBytes) {}
    // Takes the bytes received so far; whatever follows the header block is left in bytes.
    State take(QByteArray &bytes);
    int status() const { return m_status; }
    QString reason() const { return m_reason; }

private:
    qsizetype m_max;
    QByteArray m_head;
    int m_status = 0;
    QString m_reason;
};
