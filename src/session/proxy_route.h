#pragma once

#include <QByteArray>
#include <QNetworkProxy>
#include <QString>
#include <QUrl>

// How one request reaches its origin: straight, through an HTTP proxy (a plain request in
// absolute form, or a CONNECT tunnel for TLS), or through a SOCKS5 proxy that the socket
// speaks itself. Taken from the application's proxy factory for each URL, which is the
// system configuration unless a program sets its own (environment on Linux, the system
// settings on Windows), as Qt's own manager does.
struct ProxyRoute
{
    enum class Kind { Direct, HttpForward, HttpTunnel, Socks5 };

    Kind kind = Kind::Direct;
    QNetworkProxy proxy; // NoProxy when direct

    static ProxyRoute forUrl(const QUrl &url);
    // The program's choice of the system configuration (Qt's default where it was built
    // so), applied just before the first route: start-up then does not wait for Qt Network.
    static void useSystemProxiesFromFirstRoute();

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
