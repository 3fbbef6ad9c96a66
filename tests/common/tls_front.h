#pragma once

// A TLS server of the test's own on 127.0.0.1 that serves a certificate from tests/data/tls
// and passes the decrypted bytes on to a plain upstream (the data service).
//
//   TlsFront front("good.pem", service.port());
//   QVERIFY2(front.isReady(), qPrintable(front.errorText()));
//   ... front.port(), front.handshakes()

#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

inline QString tlsDataPath(const QString &name)
{
    return QStringLiteral(QUIB_SOURCE_DIR "/tests/data/tls/") + name;
}

inline QList<QSslCertificate> tlsCertificates(const QString &name)
{
    return QSslCertificate::fromPath(tlsDataPath(name), QSsl::Pem);
}

// The default configuration of this process with the test CA trusted on top of the system's.
inline void trustTestCa()
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificates(tlsCertificates(QStringLiteral("ca.pem")));
    QSslConfiguration::setDefaultConfiguration(conf);
}

class TlsFront : public QTcpServer
{
public:
    TlsFront(const QString &certificate, quint16 upstream) : m_upstream(upstream)
    {
        m_chain = tlsCertificates(certificate);
        if (certificate == QLatin1String("untrusted.pem"))
            m_chain += tlsCertificates(QStringLiteral("other-ca.pem"));
        QFile keyFile(tlsDataPath(QStringLiteral("server.key")));
        if (keyFile.open(QIODevice::ReadOnly))
            m_key = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
        if (m_chain.isEmpty() || m_key.isNull())
            m_error = QStringLiteral("cannot read %1 or server.key").arg(certificate);
        else if (!listen(QHostAddress::LocalHost))
            m_error = errorString();
    }

    ~TlsFront() override
    {
        for (QTcpSocket *socket : findChildren<QTcpSocket *>())
            socket->disconnect(); // none of the slots below on their way out
    }

    bool isReady() const { return m_error.isEmpty(); }
    QString errorText() const { return m_error; }
    quint16 port() const { return serverPort(); }
    int handshakes() const { return m_handshakes; } // completed ones

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *client = new QSslSocket(this);
        if (!client->setSocketDescriptor(descriptor)) {
            delete client;
            return;
        }
        client->setLocalCertificateChain(m_chain);
        client->setPrivateKey(m_key);
        client->setPeerVerifyMode(QSslSocket::VerifyNone);
        connect(client, &QSslSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QSslSocket::errorOccurred, client, [client] { client->disconnectFromHost(); });
        connect(client, &QSslSocket::encrypted, client, [this, client] {
            ++m_handshakes;
            // Not the client's child: its end must not run slots of a client half destroyed.
            auto *upstream = new QTcpSocket(this);
            connect(client, &QObject::destroyed, upstream, &QObject::deleteLater);
            upstream->setProxy(QNetworkProxy::NoProxy);
            const QPointer<QSslSocket> c(client);
            connect(upstream, &QTcpSocket::connected, client,
                    [client, upstream] { upstream->write(client->readAll()); });
            connect(client, &QSslSocket::readyRead, upstream, [client, upstream] {
                if (upstream->state() == QAbstractSocket::ConnectedState)
                    upstream->write(client->readAll());
            });
            connect(upstream, &QTcpSocket::readyRead, client,
                    [client, upstream] { client->write(upstream->readAll()); });
            connect(upstream, &QTcpSocket::disconnected, client, [c] {
                if (c)
                    c->disconnectFromHost();
            });
            upstream->connectToHost(QHostAddress::LocalHost, m_upstream);
        });
        client->startServerEncryption();
    }

private:
    quint16 m_upstream;
    QList<QSslCertificate> m_chain;
    QSslKey m_key;
    QString m_error;
    int m_handshakes = 0;
};
