// Cut, encoded and ambiguous replies through our HTTP client and a real socket: a server of
// the test's own on 127.0.0.1 sends exactly the bytes of each case, then ends the connection
// in order or with a reset, straight or through a proxy.

#include "test_socks5.h"

#include "session/web_fetch.h"

#include <QFile>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace {

// Close and Reset end a plain connection; over TLS, Close sends the close notification
// first and Reset closes the TCP connection without it.
enum class End { Close, Reset };

QByteArray testFile(const char *name)
{
    QFile file(QStringLiteral(QUIB_SOURCE_DIR "/tests/session/tls/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers each request, once its head is in, with the given bytes, then ends as told.
class ScriptedServer : public QObject
{
public:
    ScriptedServer(const QByteArray &reply, End end, bool tls = false)
        : m_server(tls ? new QSslServer : new QTcpServer), m_reply(reply), m_end(end), m_tls(tls)
    {
        if (tls) {
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(QSslCertificate(testFile("server.pem")));
            config.setPrivateKey(QSslKey(testFile("server.key"), QSsl::Rsa));
            static_cast<QSslServer *>(m_server.get())->setSslConfiguration(config);
        }
        connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                serve(socket);
        });
    }

    bool listen() { return m_server->listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server->serverPort(); }
    QUrl url() const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/lotto/x")
                        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                        .arg(m_server->serverPort()));
    }

private:
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto head = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
            const bool answered = head->contains("\r\n\r\n");
            *head += socket->readAll();
            if (answered || !head->contains("\r\n\r\n"))
                return;
            socket->write(m_reply);
            if (auto *ssl = qobject_cast<QSslSocket *>(socket)) {
                connect(ssl, &QSslSocket::encryptedBytesWritten, ssl, [this, ssl] {
                    if (ssl->bytesToWrite() == 0 && ssl->encryptedBytesToWrite() == 0)
                        end(ssl);
                });
                return;
            }
            connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
                if (socket->bytesToWrite() == 0)
                    end(socket);
            });
        });
    }

    void end(QTcpSocket *socket)
    {
        if (m_end == End::Close) {
            socket->disconnectFromHost();
            return;
        }
        if (m_tls) {
            socket->abort(); // a TCP close with no close notification before it
            return;
        }
        linger hard{};
        hard.l_onoff = 1;
        hard.l_linger = 0; // RST instead of FIN
#ifdef Q_OS_WIN
        ::setsockopt(SOCKET(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                     reinterpret_cast<const char *>(&hard), sizeof hard);
#else
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
#endif
        socket->abort();
    }

    std::unique_ptr<QTcpServer> m_server;
    QByteArray m_reply;
    End m_end;
    bool m_tls;
};

const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";

} // namespace

Q_DECLARE_METATYPE(End)
Q_DECLARE_METATYPE(QNetworkProxy::ProxyType)

class TestHttpReply : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void replies_data();
    void replies();
    void tlsEnd_data();
    void tlsEnd();
    void throughProxy_data();
    void throughProxy();
};

void TestHttpReply::replies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<End>("end");
    QTest::addColumn<QString>("error"); // "code : text" of the errore line, empty on success

    QTest::newRow("a reply to the close is whole when the connection closes in order")
        << ok + "\r\nVenezia:1,2,3,4,5\r\n"
        << End::Close << "";
    QTest::newRow("a reply to the close is cut when the connection is reset")
        << ok + "\r\nVenezia:1,2," << End::Reset
        << "2 : Connection reset before the end of a reply without length";
    QTest::newRow("a reply of its length is whole before a reset")
        << ok + "Content-Length: 19\r\n\r\nVenezia:1,2,3,4,5\r\n"
        << End::Reset << "";
    QTest::newRow("a reply of its length cut by the close fails")
        << ok + "Content-Length: 19\r\n\r\nVenezia:1," << End::Close << "2 : Connection closed";
    QTest::newRow("gzip content is refused, never taken as text")
        << ok + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\n\x1f\x8b\x08\x01" << End::Close
        << "399 : Unsupported Content-Encoding: gzip";
    QTest::newRow("two different Content-Length values are refused")
        << ok + "Content-Length: 8\r\nContent-Length: 19\r\n\r\nVenezia:1,2,3,4,5\r\n"
        << End::Close << "399 : Conflicting Content-Length values";
    QTest::newRow("Content-Length with a Transfer-Encoding is refused")
        << ok + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nVenez\r\n0\r\n\r\n"
        << End::Close << "399 : Content-Length with Transfer-Encoding";
    QTest::newRow("a folded line is not a field of its own")
        << ok + "Content-Length: 8\r\n 19\r\n\r\nVenezia:1,2,3,4,5\r\n"
        << End::Close << "399 : Invalid Content-Length";
    QTest::newRow("a fold before the first field is refused")
        << QByteArray("HTTP/1.1 200 OK\r\n Content-Length: 19\r\n\r\nVenezia:1,2,3,4,5\r\n") << End::Close
        << "399 : Whitespace before the first header field";
    QTest::newRow("a Content-Length past 64 bits is refused")
        << ok + "Content-Length: 99999999999999999999\r\n\r\nVenezia" << End::Close
        << "399 : Invalid Content-Length";
    QTest::newRow("a chunk size past 64 bits is refused")
        << ok + "Transfer-Encoding: chunked\r\n\r\n10000000000000013\r\nVenezia:1,2,3,4,5\r\n\r\n0\r\n\r\n"
        << End::Close << "399 : Chunk size too large";
    QTest::newRow("NUL in a header field is refused")
        << ok + QByteArrayLiteral("X-A: \0\r\nContent-Length: 19\r\n\r\nVenezia:1,2,3,4,5\r\n") << End::Close
        << "399 : NUL byte in the reply header";
    QTest::newRow("a 100 Continue before the reply is skipped")
        << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 19\r\n\r\nVenezia:1,2,3,4,5\r\n"
        << End::Close << "";
    QTest::newRow("interim replies of unknown codes, with fields, are skipped")
        << "HTTP/1.1 199 Whatever\r\nContent-Length: 7\r\n\r\nHTTP/1.1 102\r\n\r\n" + ok +
               "Content-Length: 19\r\n\r\nVenezia:1,2,3,4,5\r\n"
        << End::Close << "";
    QTest::newRow("bare LF line ends are taken")
        << QByteArray("HTTP/1.1 200 OK\nContent-Length: 19\n\nVenezia:1,2,3,4,5\r\n") << End::Close << "";
}

void TestHttpReply::replies()
{
    QFETCH(QByteArray, reply);
    QFETCH(End, end);
    QFETCH(QString, error);
#ifndef Q_OS_LINUX
    if (end == End::Reset)
        QSKIP("Only Linux tells a reset from an orderly close here");
#endif

    ScriptedServer server(reply, end);
    QVERIFY(server.listen());
    WebFetch fetch;
    const FetchResult result = fetch.get(server.url(), 1000);
    QCOMPARE(QStringLiteral("%1 : %2").arg(fetch.responseCode()).arg(fetch.responseText()),
             error.isEmpty() ? QStringLiteral("0 : ") : error);
    QCOMPARE(result.ok, error.isEmpty());
    QCOMPARE(result.body, error.isEmpty() ? QByteArray("Venezia:1,2,3,4,5\r\n") : QByteArray());
}

void TestHttpReply::tlsEnd_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<End>("end");
    QTest::addColumn<QString>("error");

    QTest::newRow("a reply to the close is whole after the close notification")
        << ok + "\r\nVenezia:1,2,3,4,5\r\n"
        << End::Close << "";
    QTest::newRow("a reply to the close is cut when TLS ends without its close notification")
        << ok + "\r\nVenezia:1,2," << End::Reset
        << "2 : TLS ended without its close notification before the end of a reply without length";
    QTest::newRow("a reply of its length needs no close notification")
        << ok + "Content-Length: 19\r\n\r\nVenezia:1,2,3,4,5\r\n"
        << End::Reset << "";
}

// The test's CA is trusted in this process only, through the default TLS configuration.
void TestHttpReply::tlsEnd()
{
    QFETCH(QByteArray, reply);
    QFETCH(End, end);
    QFETCH(QString, error);
    if (!QSslSocket::supportsSsl())
        QSKIP("No TLS backend");
#ifndef Q_OS_LINUX
    QSKIP("Under Wine the exchange with the test's TLS server ends before the reply");
#endif

    QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    const QSslConfiguration before = trusted;
    trusted.addCaCertificates(QSslCertificate::fromData(testFile("ca.pem")));
    QSslConfiguration::setDefaultConfiguration(trusted);
    const auto restore = qScopeGuard([&before] { QSslConfiguration::setDefaultConfiguration(before); });

    ScriptedServer server(reply, end, true);
    QVERIFY(server.listen());
    WebFetch fetch;
    const FetchResult result = fetch.get(server.url(), 1000);
    QCOMPARE(QStringLiteral("%1 : %2").arg(fetch.responseCode()).arg(fetch.responseText()),
             error.isEmpty() ? QStringLiteral("0 : ") : error);
    QCOMPARE(result.ok, error.isEmpty());
    QCOMPARE(result.body, error.isEmpty() ? QByteArray("Venezia:1,2,3,4,5\r\n") : QByteArray());
}

void TestHttpReply::throughProxy_data()
{
    QTest::addColumn<QNetworkProxy::ProxyType>("proxy");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<End>("end");
    QTest::addColumn<QString>("error");

    const QByteArray whole = ok + "\r\nVenezia:1,2,3,4,5\r\n";
    QTest::newRow("through an HTTP proxy, a reply to the close is whole when the proxy closes in order")
        << QNetworkProxy::HttpProxy << whole << End::Close << "";
    QTest::newRow("through an HTTP proxy, a reply to the close is cut when the proxy resets")
        << QNetworkProxy::HttpProxy << ok + "\r\nVenezia:1,2," << End::Reset
        << "2 : Connection reset before the end of a reply without length";
    // The proxy's own bytes are in the kernel's count there: no reset check can be made.
    QTest::newRow("through SOCKS5, a reply to the close is whole when it closes in order")
        << QNetworkProxy::Socks5Proxy << whole << End::Close << "";
}

// The scripted server is the HTTP proxy itself, or the upstream of a SOCKS5 one; the origin
// is a name nobody resolves, so only the proxy can answer.
void TestHttpReply::throughProxy()
{
    QFETCH(QNetworkProxy::ProxyType, proxy);
    QFETCH(QByteArray, reply);
    QFETCH(End, end);
    QFETCH(QString, error);
#ifndef Q_OS_LINUX
    if (end == End::Reset)
        QSKIP("Only Linux tells a reset from an orderly close here");
#endif

    ScriptedServer server(reply, end);
    QVERIFY(server.listen());
    Socks5Server socks(server.port());
    const quint16 port = proxy == QNetworkProxy::Socks5Proxy ? socks.serverPort() : server.port();
    const QNetworkProxy before = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(proxy, QStringLiteral("127.0.0.1"), port));
    const auto restore = qScopeGuard([&before] { QNetworkProxy::setApplicationProxy(before); });

    WebFetch fetch;
    const FetchResult result = fetch.get(QUrl(QStringLiteral("http://quib-data.test/lotto/x")), 1000);
    QCOMPARE(QStringLiteral("%1 : %2").arg(fetch.responseCode()).arg(fetch.responseText()),
             error.isEmpty() ? QStringLiteral("0 : ") : error);
    QCOMPARE(result.ok, error.isEmpty());
    QCOMPARE(result.body, error.isEmpty() ? QByteArray("Venezia:1,2,3,4,5\r\n") : QByteArray());
    QCOMPARE(socks.targets, proxy == QNetworkProxy::Socks5Proxy ? QList<QByteArray>{"quib-data.test:80"}
                                                                : QList<QByteArray>{});
}

QTEST_GUILESS_MAIN(TestHttpReply)
#include "tst_http_reply.moc"
