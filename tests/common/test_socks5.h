#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

// Just enough SOCKS5 for one CONNECT by domain name or IPv4 address without authentication;
// every target goes to the upstream. Records the targets asked for ("name:port" or
// "address:port"). With wantsPassword it accepts no method the client offers without one.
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
    bool wantsPassword = false;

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
                const QByteArray methods = in->bytes.mid(2, uchar(in->bytes[1]));
                in->bytes.remove(0, 2 + uchar(in->bytes[1]));
                if (wantsPassword && !methods.contains('\x02')) {
                    client->write(QByteArray("\x05\xff", 2));
                    client->disconnectFromHost();
                    return;
                }
                client->write(QByteArray("\x05\x00", 2));
                in->stage = 1;
            }
            // 05 01 00 03 <len> <name> <port: 2>, or 05 01 00 01 <address: 4> <port: 2>
            if (in->stage != 1 || in->bytes.size() < 5)
                return;
            const bool byAddress = in->bytes[3] == '\x01';
            const int length = byAddress ? 4 : uchar(in->bytes[4]);
            const int at = byAddress ? 4 : 5;
            if (in->bytes.size() < at + length + 2)
                return;
            const QByteArray host =
                byAddress
                    ? QHostAddress(qFromBigEndian<quint32>(in->bytes.constData() + 4)).toString().toLatin1()
                    : in->bytes.mid(5, length);
            targets << host + ':' +
                           QByteArray::number(uchar(in->bytes[at + length]) * 256 +
                                              uchar(in->bytes[at + length + 1]));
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
