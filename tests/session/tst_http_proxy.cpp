// The one GET through proxies of the test's own on 127.0.0.1: a plain request in absolute
// form, HTTPS through CONNECT with the certificate checked against the origin, credentials,
// a 407, SOCKS5, and how the system configuration picks the proxy.

#include "data_service_fixture.h"
#include "test_proxy.h"
#include "test_socks5.h"
#include "tls_front.h"

#include "session/proxy_route.h"
#include "session/web_fetch.h"

#include <QNetworkProxyFactory>
#include <QStandardPaths>
#include <QTest>

namespace {

const QString path = QStringLiteral("/lotto/get1.php?what=Estr&ver=2.3&pwd=0588000204");
// A name nobody resolves: only a proxy can reach it.
const QString origin = QStringLiteral("quib-data.test");

QByteArray sample(const QString &name)
{
    QFile file(DataServiceFixture::sampleDir() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The proxy every request gets, as a system configuration would give it.
class FixedProxyFactory : public QNetworkProxyFactory
{
public:
    explicit FixedProxyFactory(const QNetworkProxy &proxy) : m_proxy(proxy) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &) override
    {
        return {m_proxy, QNetworkProxy(QNetworkProxy::NoProxy)};
    }

private:
    QNetworkProxy m_proxy;
};

void useProxy(QNetworkProxy::ProxyType type, quint16 port, const QString &user = {},
              const QString &password = {})
{
    QNetworkProxyFactory::setApplicationProxyFactory(
        new FixedProxyFactory(QNetworkProxy(type, QStringLiteral("127.0.0.1"), port, user, password)));
}

bool tlsTestable()
{
#ifdef Q_OS_WIN
    return false; // the TLS server side is not proven under Wine's Schannel
#else
    return QSslSocket::supportsSsl();
#endif
}

} // namespace

class TestHttpProxy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        trustTestCa();
    }
    void cleanup() { QNetworkProxyFactory::setApplicationProxyFactory(nullptr); }

    void plainRequestGoesInAbsoluteForm();
    void httpsGoesThroughConnectToTheOrigin();
    void credentials_data();
    void credentials();
    void connectRefusedNamesTheProxy();
    void proxyDownNamesTheProxy();
    void socks5CarriesTheRequest_data();
    void socks5CarriesTheRequest();
    void systemConfiguration_data();
    void systemConfiguration();
    void environmentProxiesCarryTheFetch_data();
    void environmentProxiesCarryTheFetch();
};

void TestHttpProxy::plainRequestGoesInAbsoluteForm()
{
    DataServiceFixture service;
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    TestProxy proxy;
    proxy.httpUpstream = service.port();
    useProxy(QNetworkProxy::HttpProxy, proxy.serverPort());

    WebFetch fetch;
    const FetchResult result =
        fetch.get(QUrl(QStringLiteral("http://%1:8080%2").arg(origin, path)), WebFetch::TextLimit);
    QVERIFY2(result.ok, qPrintable(fetch.responseText()));
    QCOMPARE(result.body, sample(QStringLiteral("Estr.txt")));
    QCOMPARE(proxy.requestLines(),
             QList<QByteArray>{("GET http://" + origin + ":8080" + path + " HTTP/1.1").toLatin1()});
    QCOMPARE(service.logLines(), QStringList{QStringLiteral("GET %1 HTTP/1.1").arg(path)});
}

void TestHttpProxy::httpsGoesThroughConnectToTheOrigin()
{
    if (!tlsTestable())
        QSKIP("no TLS server here");
    DataServiceFixture service;
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    // The certificate names the origin only, not 127.0.0.1: a check against the proxy fails.
    TlsFront front(QStringLiteral("good.pem"), service.port());
    QVERIFY2(front.isReady(), qPrintable(front.errorText()));
    TestProxy proxy;
    proxy.tlsUpstream = front.port();
    useProxy(QNetworkProxy::HttpProxy, proxy.serverPort());

    WebFetch fetch;
    const FetchResult result =
        fetch.get(QUrl(QStringLiteral("https://%1%2").arg(origin, path)), WebFetch::TextLimit);
    QVERIFY2(result.ok, qPrintable(fetch.responseText()));
    QCOMPARE(result.body, sample(QStringLiteral("Estr.txt")));
    QCOMPARE(proxy.requestLines(), QList<QByteArray>{"CONNECT quib-data.test:443 HTTP/1.1"});
    QCOMPARE(proxy.tlsServerNames(), QList<QByteArray>{"quib-data.test"}); // SNI names the origin
    QCOMPARE(front.handshakes(), 1);
    QCOMPARE(service.logLines(), QStringList{QStringLiteral("GET %1 HTTP/1.1").arg(path)});
}

void TestHttpProxy::credentials_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");

    for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("https")}) {
        const QByteArray s = scheme.toLatin1();
        QTest::newRow(s + ": the right credentials pass") << scheme << "shop"
                                                          << "s3cr:et@" << true;
        QTest::newRow(s + ": none get the 407 line") << scheme << ""
                                                     << "" << false;
        QTest::newRow(s + ": wrong ones get the 407 line") << scheme << "shop"
                                                           << "guess-w0rd" << false;
    }
}

// The proxy wants "shop" / "s3cr:et@"; whatever was given never shows in the error text.
void TestHttpProxy::credentials()
{
    QFETCH(QString, scheme);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    if (scheme == QLatin1String("https") && !tlsTestable())
        QSKIP("no TLS server here");

    DataServiceFixture service;
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    TlsFront front(QStringLiteral("good.pem"), service.port());
    QVERIFY2(front.isReady(), qPrintable(front.errorText()));
    TestProxy proxy;
    proxy.httpUpstream = service.port();
    proxy.tlsUpstream = front.port();
    proxy.requiredAuthorization = "Basic " + QByteArray("shop:s3cr:et@").toBase64();
    useProxy(QNetworkProxy::HttpProxy, proxy.serverPort(), user, password);

    WebFetch fetch;
    const FetchResult result =
        fetch.get(QUrl(scheme + QStringLiteral("://") + origin + path), WebFetch::TextLimit);
    QCOMPARE(result.ok, ok);
    const QByteArray sent =
        user.isEmpty() ? QByteArray() : "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
    QCOMPARE(proxy.authorizations(), QList<QByteArray>{sent});
    QCOMPARE(proxy.leakedAuthorizations(), 0);
    if (ok) {
        QCOMPARE(result.body, sample(QStringLiteral("Estr.txt")));
        return;
    }
    QCOMPARE(fetch.responseCode(), 105); // as QNetworkReply::ProxyAuthenticationRequiredError
    QVERIFY(!fetch.failedOnStatus());
    const QString expected =
        user.isEmpty()
            ? QStringLiteral("il proxy %1 chiede utente e password (407): scriverli nell'indirizzo "
                             "del proxy, come http://utente:password@%1")
                  .arg(proxy.address())
            : QStringLiteral("il proxy %1 non accetta utente e password indicati (407)").arg(proxy.address());
    QCOMPARE(fetch.responseText(), expected);
    QCOMPARE(service.logLines(), QStringList());
}

void TestHttpProxy::connectRefusedNamesTheProxy()
{
    TestProxy proxy; // CONNECT to 443 only
    useProxy(QNetworkProxy::HttpProxy, proxy.serverPort());

    WebFetch fetch;
    QVERIFY(!fetch.get(QUrl(QStringLiteral("https://%1:8443%2").arg(origin, path)), WebFetch::TextLimit).ok);
    QCOMPARE(proxy.requestLines(), QList<QByteArray>{"CONNECT quib-data.test:8443 HTTP/1.1"});
    QCOMPARE(fetch.responseCode(), 101); // as QNetworkReply::ProxyConnectionRefusedError
    QCOMPARE(fetch.responseText(),
             QStringLiteral("Proxy %1 denied the tunnel to quib-data.test:8443 (403 Forbidden)")
                 .arg(proxy.address()));
}

void TestHttpProxy::proxyDownNamesTheProxy()
{
    quint16 idle = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        idle = probe.serverPort();
    }
    useProxy(QNetworkProxy::HttpProxy, idle, QStringLiteral("shop"), QStringLiteral("hidden"));

    WebFetch fetch;
    QVERIFY(!fetch.get(QUrl(QStringLiteral("http://%1%2").arg(origin, path)), WebFetch::TextLimit).ok);
    QCOMPARE(fetch.responseCode(), 101);
    QCOMPARE(fetch.responseText(), QStringLiteral("Connection to proxy 127.0.0.1:%1 refused").arg(idle));
}

void TestHttpProxy::socks5CarriesTheRequest_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::newRow("plain HTTP") << "http";
    QTest::newRow("HTTPS, checked against the origin") << "https";
}

void TestHttpProxy::socks5CarriesTheRequest()
{
    QFETCH(QString, scheme);
    const bool tls = scheme == QLatin1String("https");
    if (tls && !tlsTestable())
        QSKIP("no TLS server here");
    DataServiceFixture service;
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    TlsFront front(QStringLiteral("good.pem"), service.port());
    QVERIFY2(front.isReady(), qPrintable(front.errorText()));
    Socks5Server socks(tls ? front.port() : service.port());
    useProxy(QNetworkProxy::Socks5Proxy, socks.serverPort());

    WebFetch fetch;
    const FetchResult result =
        fetch.get(QUrl(scheme + QStringLiteral("://") + origin + path), WebFetch::TextLimit);
    QVERIFY2(result.ok, qPrintable(fetch.responseText()));
    QCOMPARE(result.body, sample(QStringLiteral("Estr.txt")));
    QCOMPARE(socks.targets, QList<QByteArray>{tls ? "quib-data.test:443" : "quib-data.test:80"});
    QCOMPARE(front.handshakes(), tls ? 1 : 0);
    // Origin form: to the server behind SOCKS the request is a direct one.
    QCOMPARE(service.logLines(), QStringList{QStringLiteral("GET %1 HTTP/1.1").arg(path)});
}

void TestHttpProxy::systemConfiguration_data()
{
    QTest::addColumn<QByteArray>("httpProxy");
    QTest::addColumn<QByteArray>("httpsProxy");
    QTest::addColumn<QByteArray>("noProxy");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QByteArray>("authorization");

    const int direct = int(ProxyRoute::Kind::Direct);
    const int forward = int(ProxyRoute::Kind::HttpForward);
    const int tunnel = int(ProxyRoute::Kind::HttpTunnel);
    const int socks = int(ProxyRoute::Kind::Socks5);
    QTest::newRow("no variables: direct") << QByteArray() << QByteArray() << QByteArray()
                                          << "http://quib-data.test/" << direct << "" << QByteArray();
    QTest::newRow("http_proxy for plain HTTP")
        << QByteArray("http://10.1.2.3:3128") << QByteArray() << QByteArray() << "http://quib-data.test/"
        << forward << "10.1.2.3:3128" << QByteArray();
    QTest::newRow("https_proxy for HTTPS, tunnelled")
        << QByteArray("http://10.1.2.3:3128") << QByteArray("http://10.9.9.9:8000") << QByteArray()
        << "https://quib-data.test/" << tunnel << "10.9.9.9:8000" << QByteArray();
    QTest::newRow("a proxy without a port gets 8080")
        << QByteArray("http://10.1.2.3") << QByteArray() << QByteArray() << "http://quib-data.test/"
        << forward << "10.1.2.3:8080" << QByteArray();
    QTest::newRow("no_proxy naming the host: direct")
        << QByteArray("http://10.1.2.3:3128") << QByteArray("http://10.1.2.3:3128")
        << QByteArray("example.org,quib-data.test") << "https://quib-data.test/" << direct << ""
        << QByteArray();
    QTest::newRow("no_proxy naming another host: proxied")
        << QByteArray("http://10.1.2.3:3128") << QByteArray() << QByteArray("example.org")
        << "http://quib-data.test/" << forward << "10.1.2.3:3128" << QByteArray();
    QTest::newRow("credentials in the proxy address: Basic, and not in its name")
        << QByteArray("http://shop:s%40cret@10.1.2.3:3128") << QByteArray() << QByteArray()
        << "http://quib-data.test/" << forward << "10.1.2.3:3128"
        << "Basic " + QByteArray("shop:s@cret").toBase64();
    QTest::newRow("a SOCKS5 proxy for HTTPS")
        << QByteArray() << QByteArray("socks5://10.1.2.3:1080") << QByteArray() << "https://quib-data.test/"
        << socks << "10.1.2.3:1080" << QByteArray();
}

// The proxy variables as a shop sets them, read through the system configuration.
void TestHttpProxy::systemConfiguration()
{
#ifdef Q_OS_WIN
    QSKIP("Windows takes proxies from the system settings, not from variables");
#endif
    QFETCH(QByteArray, httpProxy);
    QFETCH(QByteArray, httpsProxy);
    QFETCH(QByteArray, noProxy);
    QFETCH(QString, url);
    QFETCH(int, kind);
    QFETCH(QString, where);
    QFETCH(QByteArray, authorization);

    const char *names[] = {"http_proxy",  "https_proxy", "no_proxy",  "HTTP_PROXY",
                           "HTTPS_PROXY", "NO_PROXY",    "all_proxy", "ALL_PROXY"};
    for (const char *name : names)
        qunsetenv(name);
    if (!httpProxy.isEmpty())
        qputenv("http_proxy", httpProxy);
    if (!httpsProxy.isEmpty())
        qputenv("https_proxy", httpsProxy);
    if (!noProxy.isEmpty())
        qputenv("no_proxy", noProxy);
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    const ProxyRoute route = ProxyRoute::forUrl(QUrl(url));
    for (const char *name : {"http_proxy", "https_proxy", "no_proxy"})
        qunsetenv(name);
    QCOMPARE(int(route.kind), kind);
    QCOMPARE(route.where(), where);
    QCOMPARE(route.authorization(), authorization);
}

void TestHttpProxy::environmentProxiesCarryTheFetch_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QByteArray>("requestLine");

    QTest::newRow("http_proxy: absolute form")
        << "http" << ("GET http://" + origin + path + " HTTP/1.1").toLatin1();
    QTest::newRow("https_proxy: CONNECT") << "https" << QByteArray("CONNECT quib-data.test:443 HTTP/1.1");
}

// As the program runs: the variables, the system configuration, our proxy on 127.0.0.1.
void TestHttpProxy::environmentProxiesCarryTheFetch()
{
#ifdef Q_OS_WIN
    QSKIP("Windows takes proxies from the system settings, not from variables");
#endif
    QFETCH(QString, scheme);
    QFETCH(QByteArray, requestLine);
    if (scheme == QLatin1String("https") && !tlsTestable())
        QSKIP("no TLS server here");

    DataServiceFixture service;
    QVERIFY2(service.isReady(), qPrintable(service.errorText()));
    TlsFront front(QStringLiteral("good.pem"), service.port());
    QVERIFY2(front.isReady(), qPrintable(front.errorText()));
    TestProxy proxy;
    proxy.httpUpstream = service.port();
    proxy.tlsUpstream = front.port();
    const QByteArray address = "http://" + proxy.address().toLatin1();
    qputenv(scheme == QLatin1String("https") ? "https_proxy" : "http_proxy", address);
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    WebFetch fetch;
    const FetchResult result =
        fetch.get(QUrl(scheme + QStringLiteral("://") + origin + path), WebFetch::TextLimit);
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");
    QVERIFY2(result.ok, qPrintable(fetch.responseText()));
    QCOMPARE(result.body, sample(QStringLiteral("Estr.txt")));
    QCOMPARE(proxy.requestLines(), QList<QByteArray>{requestLine});
}

QTEST_GUILESS_MAIN(TestHttpProxy)
#include "tst_http_proxy.moc"
