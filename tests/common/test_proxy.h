#pragma once

// An HTTP proxy of the test's own on 127.0.0.1, as a shop's would behave: a plain request
// must come in absolute form ("GET http://host/path") and goes on to the upstream in origin
// form; CONNECT is allowed to port 443 only (as Squid's default rule) and tunnels to the
// TLS upstream. Whatever host a request names, it is sent to the upstreams given here, so
// test names never need resolving.
//
//   TestProxy proxy;
//   proxy.httpUpstream = service.port();
//   proxy.requiredAuthorization = "Basic " + QByteArray("u:p").toBase64(); // else a 407
//   ... proxy.requestLines(), proxy.authorizations()

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class TestProxy : public QTcpServer
{
public:
    TestProxy() { listen(QHostAddress::LocalHost); }
    // Sockets that go with the server run none of the slots above on their way out.
    ~TestProxy() override
    {
        for (QTcpSocket *socket : findChildren<QTcpSocket *>())
            socket->disconnect();
    }

    quint16 httpUpstream = 0; // where plain requests go
    quint16 tlsUpstream = 0;  // where CONNECT tunnels go
    QByteArray requiredAuthorization;

    // Every request line received, as it came, CONNECT ones included.
    QList<QByteArray> requestLines() const { return m_lines; }
    // The Proxy-Authorization field of each request (empty where there was none).
    QList<QByteArray> authorizations() const { return m_auth; }
    // The Proxy-Authorization fields that went on to an upstream (should be none).
    int leakedAuthorizations() const { return m_leaked; }
    // The server name (SNI) of each TLS hello sent through a tunnel; empty where none was given.
    QList<QByteArray> tlsServerNames() const { return m_names; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(serverPort()); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *client = new QTcpSocket(this);
        client->setSocketDescriptor(descriptor);
        auto *state = new Head(client); // goes with the client
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, client, [this, client, state] {
            if (state->piped)
                return;
            state->bytes += client->readAll();
            const qsizetype end = state->bytes.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            state->piped = true;
            handle(client, state->bytes.left(end + 2), state->bytes.mid(end + 4));
        });
    }

private:
    struct Head : QObject
    {
        using QObject::QObject;
        QByteArray bytes;
        bool piped = false;
    };

    void handle(QTcpSocket *client, const QByteArray &block, const QByteArray &rest)
    {
        QList<QByteArray> lines = block.split('\n');
        for (QByteArray &line : lines)
            line = line.trimmed();
        lines.removeAll(QByteArray());
        const QByteArray requestLine = lines.value(0);
        m_lines << requestLine;
        QByteArray auth;
        QList<QByteArray> fields;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (lines[i].toLower().startsWith("proxy-authorization:"))
                auth = lines[i].mid(20).trimmed();
            else
                fields << lines[i];
        }
        m_auth << auth;
        const QList<QByteArray> parts = requestLine.split(' ');
        if (parts.size() != 3)
            return answer(client, "400 Bad Request");
        if (!requiredAuthorization.isEmpty() && auth != requiredAuthorization)
            return answer(client, "407 Proxy Authentication Required",
                          "Proxy-Authenticate: Basic realm=\"test\"\r\n");

        if (parts[0] == "CONNECT") {
            if (!parts[1].endsWith(":443"))
                return answer(client, "403 Forbidden");
            pipe(client, tlsUpstream, "HTTP/1.1 200 Connection established\r\n\r\n", rest, true);
            return;
        }
        if (!parts[1].startsWith("http://"))
            return answer(client, "400 Bad Request"); // origin form is for servers, not proxies
        const qsizetype path = parts[1].indexOf('/', 7);
        QByteArray upstreamHead =
            parts[0] + ' ' + (path < 0 ? QByteArray("/") : parts[1].mid(path)) + ' ' + parts[2] + "\r\n";
        for (const QByteArray &field : fields)
            upstreamHead += field + "\r\n";
        pipe(client, httpUpstream, upstreamHead + "\r\n" + rest, {}, false);
    }

    static void answer(QTcpSocket *client, const QByteArray &status, const QByteArray &fields = {})
    {
        client->write("HTTP/1.1 " + status + "\r\n" + fields +
                      "Content-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
    }

    // Bytes both ways until either end closes; toUpstream goes first, toClient once connected.
    void pipe(QTcpSocket *client, quint16 port, const QByteArray &first, const QByteArray &rest, bool tunnel)
    {
        // Not the client's child: its end must not run slots of a client half destroyed.
        auto *upstream = new QTcpSocket(this);
        connect(client, &QObject::destroyed, upstream, &QObject::deleteLater);
        upstream->setProxy(QNetworkProxy::NoProxy);
        const QPointer<QTcpSocket> c(client);
        connect(upstream, &QTcpSocket::connected, client, [=, this] {
            if (tunnel) {
                client->write(first);
                upstream->write(rest);
            } else {
                upstream->write(first);
            }
        });
        connect(upstream, &QTcpSocket::readyRead, client, [=] { client->write(upstream->readAll()); });
        auto *hello = new Head(upstream); // the first bytes of a tunnel, for the name in them
        connect(client, &QTcpSocket::readyRead, upstream, [=, this] {
            const QByteArray bytes = client->readAll();
            if (bytes.toLower().contains("proxy-authorization"))
                ++m_leaked;
            if (tunnel && !hello->piped) {
                hello->bytes += bytes;
                const QByteArray name = serverName(hello->bytes);
                if (!name.isNull()) {
                    m_names << name;
                    hello->piped = true;
                }
            }
            upstream->write(bytes);
        });
        connect(upstream, &QTcpSocket::disconnected, client, [=, this] {
            if (c)
                c->disconnectFromHost();
        });
        connect(upstream, &QTcpSocket::errorOccurred, client, [=](QAbstractSocket::SocketError e) {
            if (e != QAbstractSocket::RemoteHostClosedError && c)
                c->disconnectFromHost();
        });
        connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->disconnectFromHost(); });
        if (!tunnel && first.toLower().contains("proxy-authorization"))
            ++m_leaked;
        upstream->connectToHost(QHostAddress::LocalHost, port);
    }

    // The server_name of a whole TLS ClientHello record; null while the record is not all there.
    static QByteArray serverName(const QByteArray &record)
    {
        const auto at = [&record](qsizetype i) { return i < record.size() ? int(uchar(record[i])) : -1; };
        const auto u16 = [&at](qsizetype i) { return at(i) * 256 + at(i + 1); };
        if (record.size() < 5 || record.size() < 5 + u16(3))
            return {};
        if (at(0) != 0x16 || at(5) != 0x01)
            return QByteArray("");
        qsizetype i = 5 + 4 + 2 + 32; // handshake header, version, random
        i += 1 + at(i);               // session id
        i += 2 + u16(i);              // cipher suites
        i += 1 + at(i);               // compression methods
        const qsizetype end = i + 2 + u16(i);
        for (i += 2; i + 4 <= end && i + 4 <= record.size(); i += 4 + u16(i + 2)) {
            if (u16(i) == 0 && at(i + 6) == 0) // server_name, host_name
                return record.mid(i + 9, u16(i + 7));
        }
        return QByteArray("");
    }

    QList<QByteArray> m_names;
    QList<QByteArray> m_lines;
    QList<QByteArray> m_auth;
    int m_leaked = 0;
};
