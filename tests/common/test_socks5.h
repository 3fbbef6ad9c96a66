#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>

// Just enough SOCKS5 for one CONNECT by domain name without authentication; every target
// goes to the upstream. Records the names asked for.
class Socks5Server : public QTcpServer
{
public:
    explicit Socks5Server(quint16 upstream) : m_upstream(upstream) { listen(QHostAddress::LocalHost); }
    ~Socks5Server() override
    {
        for (QTcpSocket *socket : findChildren<QTcpSocket *>())
            socket->disconnect();
    }
    QList<QByteArray> targets;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *client = new QTcpSocket(this);
        client->setSocketDescriptor(descriptor);
        auto *in = new Buffer(client);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, client, [this, client, in] {
            if (in->stage == 2)
                return;
            in->bytes += client->readAll();
            if (in->stage == 0 && in->bytes.size() >= 2 && in->bytes.size() >= 2 + uchar(in->bytes[1])) {
                in->bytes.remove(0, 2 + uchar(in->bytes[1]));
                client->write(QByteArray("\x05\x00", 2));
                in->stage = 1;
            }
            // 05 01 00 03 <len> <name> <port: 2>
            if (in->stage != 1 || in->bytes.size() < 5)
                return;
            const int length = uchar(in->bytes[4]);
            if (in->bytes.size() < 5 + length + 2)
                return;
            targets << in->bytes.mid(5, length) + ':' +
                           QByteArray::number(uchar(in->bytes[5 + length]) * 256 +
                                              uchar(in->bytes[6 + length]));
            in->stage = 2;
            auto *upstream = new QTcpSocket(this); // not the client's child, as in TestProxy
            connect(client, &QObject::destroyed, upstream, &QObject::deleteLater);
            upstream->setProxy(QNetworkProxy::NoProxy);
            connect(upstream, &QTcpSocket::connected, client,
                    [client] { client->write(QByteArray("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x00", 10)); });
            connect(client, &QTcpSocket::readyRead, upstream,
                    [client, upstream] { upstream->write(client->readAll()); });
            connect(upstream, &QTcpSocket::readyRead, client,
                    [client, upstream] { client->write(upstream->readAll()); });
            connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
            upstream->connectToHost(QHostAddress::LocalHost, m_upstream);
        });
    }

private:
    struct Buffer : QObject
    {
        using QObject::QObject;
        QByteArray bytes;
        int stage = 0; // greeting, request, piped
    };
    quint16 m_upstream;
};
