// The one GET through proxies of the test's own on 127.0.0.1: a plain request in absolute
// form, HTTPS through CONNECT with the certificate checked against the origin, credentials,
// a 407, SOCKS5, and how the proxy variables pick the proxy.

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
    void cleanup()
    {
        QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
        ProxyRoute::useSystemProxiesFromFirstRoute(false);
    }

    void plainRequestGoesInAbsoluteForm();
    void httpsGoesThroughConnectToTheOrigin();
    void credentials_data();
    void credentials();
    void connectRefusedNamesTheProxy();
    void proxyDownNamesTheProxy();
    void socks5CarriesTheRequest_data();
    void socks5CarriesTheRequest();
    void environmentRule_data();
    void environmentRule();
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

void TestHttpProxy::environmentRule_data()
{
    QTest::addColumn<QStringList>("variables"); // NAME=value
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<bool>("proxyResolves"); // the proxy, not we, looks the origin's name up
    QTest::addColumn<QString>("problem");

    const int direct = int(ProxyRoute::Kind::Direct);
    const int forward = int(ProxyRoute::Kind::HttpForward);
    const int tunnel = int(ProxyRoute::Kind::HttpTunnel);
    const int socks = int(ProxyRoute::Kind::Socks5);
    const QString http = QStringLiteral("http://quib-data.test/");
    const QString https = QStringLiteral("https://quib-data.test/");
    const auto row = [&](const char *name, const QStringList &variables, const QString &url, int kind,
                         const QString &where, const QString &scheme, const QByteArray &authorization = {},
                         bool proxyResolves = true, const QString &problem = {}) {
        QTest::newRow(name) << variables << url << kind << where << scheme << authorization << proxyResolves
                            << problem;
    };
    row("no variables: direct", {}, http, direct, "", "");
    row("http_proxy for plain HTTP", {"http_proxy=http://10.1.2.3:3128"}, http, forward, "10.1.2.3:3128",
        "http");
    row("HTTP_PROXY is not read, as curl", {"HTTP_PROXY=http://10.1.2.3:3128"}, http, direct, "", "");
    row("http_proxy is not for HTTPS", {"http_proxy=http://10.1.2.3:3128"}, https, direct, "", "");
    row("https_proxy for HTTPS, tunnelled",
        {"http_proxy=http://10.1.2.3:3128", "https_proxy=http://10.9.9.9:8000"}, https, tunnel,
        "10.9.9.9:8000", "http");
    row("HTTPS_PROXY for HTTPS", {"HTTPS_PROXY=10.9.9.9:8000"}, https, tunnel, "10.9.9.9:8000", "http");
    row("https_proxy before HTTPS_PROXY", {"HTTPS_PROXY=10.1.1.1:1", "https_proxy=10.9.9.9:8000"}, https,
        tunnel, "10.9.9.9:8000", "http");
    row("no scheme is http://", {"http_proxy=10.1.2.3:3128"}, http, forward, "10.1.2.3:3128", "http");
    row("no port is 1080, as curl", {"http_proxy=http://10.1.2.3"}, http, forward, "10.1.2.3:1080", "http");
    row("all_proxy for plain HTTP", {"all_proxy=10.1.2.3:3128"}, http, forward, "10.1.2.3:3128", "http");
    row("ALL_PROXY for HTTPS", {"ALL_PROXY=socks5h://10.1.2.3:1080"}, https, socks, "10.1.2.3:1080",
        "socks5h");
    row("all_proxy before ALL_PROXY", {"ALL_PROXY=10.1.1.1:1", "all_proxy=10.1.2.3:3128"}, http, forward,
        "10.1.2.3:3128", "http");
    row("the scheme's variable before all_proxy", {"all_proxy=10.1.1.1:1", "https_proxy=10.9.9.9:8000"},
        https, tunnel, "10.9.9.9:8000", "http");
    row("an empty variable is unset", {"http_proxy=", "all_proxy=10.1.2.3:3128"}, http, forward,
        "10.1.2.3:3128", "http");
    row("socks5h: the proxy resolves the name", {"https_proxy=socks5h://10.1.2.3"}, https, socks,
        "10.1.2.3:1080", "socks5h");
    row("socks5: the name is resolved here", {"http_proxy=SOCKS5://10.1.2.3:9050"}, http, socks,
        "10.1.2.3:9050", "socks5", {}, false);
    row("no_proxy naming the host: direct",
        {"https_proxy=10.1.2.3:3128", "no_proxy=example.org,quib-data.test"}, https, direct, "", "");
    row("no_proxy with a leading dot covers the domain", {"http_proxy=10.1.2.3:3128", "no_proxy=.test"}, http,
        direct, "", "");
    row("no_proxy naming another host: proxied",
        {"http_proxy=10.1.2.3:3128", "no_proxy=example.org,data.test"}, http, forward, "10.1.2.3:3128",
        "http");
    row("NO_PROXY when no_proxy is unset", {"http_proxy=10.1.2.3:3128", "NO_PROXY=*"}, http, direct, "", "");
    row("no_proxy with an address range", {"http_proxy=10.1.2.3:3128", "no_proxy=192.0.2.0/24"},
        "http://192.0.2.7/", direct, "", "");
    row("the machine itself is reached directly", {"http_proxy=10.1.2.3:3128", "all_proxy=10.1.2.3:3128"},
        "http://127.0.0.1:8080/", direct, "", "");
    row("credentials in the proxy address: Basic, and not in its name",
        {"http_proxy=http://shop:s%40cret@10.1.2.3:3128"}, http, forward, "10.1.2.3:3128", "http",
        "Basic " + QByteArray("shop:s@cret").toBase64());
    row("socks4 cannot be used, and says so", {"all_proxy=socks4://shop:pw@10.1.2.3:1080"}, http, direct, "",
        "socks4", {}, true,
        "proxy socks4://10.1.2.3:1080 (all_proxy) non utilizzabile: lo schema socks4:// non è supportato, "
        "solo http://, socks5:// e socks5h://");
    row("an HTTPS proxy cannot be used", {"https_proxy=https://10.1.2.3:443"}, https, direct, "", "https", {},
        true,
        "proxy https://10.1.2.3:443 (https_proxy) non utilizzabile: lo schema https:// non è supportato, "
        "solo http://, socks5:// e socks5h://");
    row("a port past 65535 cannot be used", {"http_proxy=10.1.2.3:99999"}, http, direct, "", "http", {}, true,
        "proxy 10.1.2.3:99999 (http_proxy) non utilizzabile: indirizzo non valido");
    row("credentials that break the address are not shown either",
        {"http_proxy=socks4://u:p@ss/w@rd@10.1.2.3"}, http, direct, "", "socks4", {}, true,
        "proxy socks4://10.1.2.3 (http_proxy) non utilizzabile: lo schema socks4:// non è supportato, "
        "solo http://, socks5:// e socks5h://");
    row("an unusable proxy is not needed for a host in no_proxy",
        {"http_proxy=socks4://10.1.2.3", "no_proxy=quib-data.test"}, http, direct, "", "");
}

// The proxy variables as curl reads them; the program reads the process's own.
void TestHttpProxy::environmentRule()
{
    QFETCH(QStringList, variables);
    QFETCH(QString, url);
    QFETCH(int, kind);
    QFETCH(QString, where);
    QFETCH(QString, scheme);
    QFETCH(QByteArray, authorization);
    QFETCH(bool, proxyResolves);
    QFETCH(QString, problem);

    QMap<QString, QString> environment;
    for (const QString &variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    const ProxyRoute route = ProxyRoute::fromEnvironment(
        QUrl(url), [&environment](const char *name) { return environment.value(QLatin1String(name)); });
    QCOMPARE(int(route.kind), kind);
    QCOMPARE(route.where(), where);
    QCOMPARE(route.scheme, scheme);
    QCOMPARE(route.authorization(), authorization);
    QCOMPARE(route.problem, problem);
    if (route.kind == ProxyRoute::Kind::Socks5)
        QCOMPARE(bool(route.proxy.capabilities() & QNetworkProxy::HostNameLookupCapability), proxyResolves);
}

void TestHttpProxy::environmentProxiesCarryTheFetch_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("proxyScheme"); // empty: none written
    QTest::addColumn<QByteArray>("requestLine"); // to the HTTP proxy, or the SOCKS5 target

    QTest::newRow("http_proxy: absolute form") << "http" << QByteArray("http_proxy") << QByteArray("http://")
                                               << ("GET http://" + origin + path + " HTTP/1.1").toLatin1();
    QTest::newRow("https_proxy: CONNECT") << "https" << QByteArray("https_proxy") << QByteArray("http://")
                                          << QByteArray("CONNECT quib-data.test:443 HTTP/1.1");
    QTest::newRow("all_proxy without a scheme") << "http" << QByteArray("all_proxy") << QByteArray()
                                                << ("GET http://" + origin + path + " HTTP/1.1").toLatin1();
    QTest::newRow("socks5h: the name goes to the proxy")
        << "http" << QByteArray("http_proxy") << QByteArray("socks5h://") << QByteArray("quib-data.test:80");
}

// As the program runs: the variables, our proxies on 127.0.0.1.
void TestHttpProxy::environmentProxiesCarryTheFetch()
{
#ifdef Q_OS_WIN
    QSKIP("Windows takes proxies from the system settings, not from variables");
#endif
    QFETCH(QString, scheme);
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, proxyScheme);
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
    Socks5Server socks(service.port());
    const bool viaSocks = proxyScheme.startsWith("socks");
    const quint16 port = viaSocks ? socks.serverPort() : proxy.serverPort();
    qputenv(variable.constData(), proxyScheme + "127.0.0.1:" + QByteArray::number(port));
    ProxyRoute::useSystemProxiesFromFirstRoute();

    WebFetch fetch;
    const FetchResult result =
        fetch.get(QUrl(scheme + QStringLiteral("://") + origin + path), WebFetch::TextLimit);
    qunsetenv(variable.constData());
    QVERIFY2(result.ok, qPrintable(fetch.responseText()));
    QCOMPARE(result.body, sample(QStringLiteral("Estr.txt")));
    QCOMPARE(viaSocks ? socks.targets : proxy.requestLines(), QList<QByteArray>{requestLine});
}

QTEST_GUILESS_MAIN(TestHttpProxy)
#include "tst_http_proxy.moc"
