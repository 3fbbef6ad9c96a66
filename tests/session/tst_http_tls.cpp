// HTTPS against a TLS server of the test's own, straight and through a proxy's CONNECT: the
// certificate chain and name are checked, a refused one says why and sends nothing on.
// The test CA is trusted by this process alone (tests/data/tls).

#include "data_service_fixture.h"
#include "fake_panel_link.h"
#include "test_proxy.h"
#include "test_seams.h"
#include "tls_front.h"

#include "session/data_requests.h"
#include "session/discovery.h"
#include "session/update_session.h"
#include "session/web_fetch.h"

#include <QNetworkProxyFactory>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

const QString path = QStringLiteral("/lotto/get1.php?what=Estr&ver=2.3&pwd=0588000204");

QByteArray sample(const QString &name)
{
    QFile file(DataServiceFixture::sampleDir() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FixedProxyFactory : public QNetworkProxyFactory
{
public:
    explicit FixedProxyFactory(quint16 port) : m_port(port) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &) override
    {
        return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_port)};
    }

private:
    quint16 m_port;
};

// The TLS server in front of the service, reached straight (https://localhost:<port>) or
// through a proxy of ours (https://quib-data.test, a name only the proxy can reach).
struct TlsRig
{
    TlsRig(const QString &certificate, bool viaProxy, const QStringList &serviceArgs = {})
        : service(serviceArgs), front(certificate, service.port())
    {
        if (viaProxy) {
            proxy = std::make_unique<TestProxy>();
            proxy->tlsUpstream = front.port();
            QNetworkProxyFactory::setApplicationProxyFactory(new FixedProxyFactory(proxy->serverPort()));
            origin = QStringLiteral("https://quib-data.test");
        } else {
            origin = QStringLiteral("https://localhost:%1").arg(front.port());
        }
    }
    ~TlsRig() { QNetworkProxyFactory::setApplicationProxyFactory(nullptr); }
    bool isReady() const { return service.isReady() && front.isReady(); }
    QString errorText() const { return service.errorText() + front.errorText(); }

    DataServiceFixture service;
    TlsFront front;
    std::unique_ptr<TestProxy> proxy;
    QString origin;
};

} // namespace

class TestHttpTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
#ifdef Q_OS_WIN
        QSKIP("the TLS server side is not proven under Wine's Schannel");
#endif
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS backend");
        QStandardPaths::setTestModeEnabled(true);
        trustTestCa();
    }

    void certificates_data();
    void certificates();
    void aRefusedCertificateSendsNothingToThePanel_data();
    void aRefusedCertificateSendsNothingToThePanel();
    void aRedirectFromHttpsToHttpIsRefused_data();
    void aRedirectFromHttpsToHttpIsRefused();
};

void TestHttpTls::certificates_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("viaProxy");
    QTest::addColumn<QString>("reason"); // empty: passes

    for (const bool viaProxy : {false, true}) {
        const QByteArray how = viaProxy ? " through CONNECT" : " straight";
        QTest::newRow("a chain to the trusted CA for the right name passes" + how)
            << "good.pem" << viaProxy << "";
        QTest::newRow("the wrong name fails" + how)
            << "wrong-name.pem" << viaProxy
            << "The host name did not match any of the valid hosts for this certificate";
        QTest::newRow("an expired certificate fails" + how)
            << "expired.pem" << viaProxy << "The certificate has expired";
        QTest::newRow("a self-signed certificate fails" + how)
            << "self-signed.pem" << viaProxy << "The certificate is self-signed, and untrusted";
        QTest::newRow("a chain to a CA not trusted fails" + how)
            << "untrusted.pem" << viaProxy
            << "The root certificate of the certificate chain is self-signed, and untrusted";
    }
}

void TestHttpTls::certificates()
{
    QFETCH(QString, certificate);
    QFETCH(bool, viaProxy);
    QFETCH(QString, reason);

    TlsRig rig(certificate, viaProxy);
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    WebFetch fetch;
    const FetchResult result = fetch.get(QUrl(rig.origin + path), WebFetch::TextLimit);
    if (viaProxy)
        QCOMPARE(rig.proxy->requestLines(), QList<QByteArray>{"CONNECT quib-data.test:443 HTTP/1.1"});
    if (reason.isEmpty()) {
        QVERIFY2(result.ok, qPrintable(fetch.responseText()));
        QCOMPARE(result.body, sample(QStringLiteral("Estr.txt")));
        QCOMPARE(rig.service.logLines(), QStringList{QStringLiteral("GET %1 HTTP/1.1").arg(path)});
        return;
    }
    QVERIFY(!result.ok);
    QCOMPARE(fetch.responseCode(), 6); // as QNetworkReply::SslHandshakeFailedError
    QCOMPARE(fetch.responseText(), QStringLiteral("SSL handshake failed: ") + reason);
    QCOMPARE(rig.front.handshakes(), 0);
    QCOMPARE(rig.service.logLines(), QStringList());
}

void TestHttpTls::aRefusedCertificateSendsNothingToThePanel_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("viaProxy");
    QTest::addColumn<bool>("drawSent");

    QTest::newRow("a good certificate: the draw goes to the panel") << "good.pem" << false << true;
    QTest::newRow("the wrong name: nothing of the draw") << "wrong-name.pem" << false << false;
    QTest::newRow("expired through CONNECT: nothing of the draw") << "expired.pem" << true << false;
}

// A whole session against a panel of kind 02 (the draw only).
void TestHttpTls::aRefusedCertificateSendsNothingToThePanel()
{
    QFETCH(QString, certificate);
    QFETCH(bool, viaProxy);
    QFETCH(bool, drawSent);

    TlsRig rig(certificate, viaProxy);
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    TestSeams seams({.clearSettings = true});
    seams.settings.setValue(SettingsKeys::ServiceBase, rig.origin + QStringLiteral("/lotto"));
    seams.panel.panelNumber = QStringLiteral("0588000204");
    seams.panel.addressLetter = QStringLiteral("L");
    FakePanelLink link;
    link.replyFor = [](const QString &command) {
        if (command == QLatin1String("SLPE"))
            return QStringLiteral("P0200000001OK");
        if (command == QLatin1String("SLVE") || command == QLatin1String("SJVE"))
            return QStringLiteral("V2016000001OK");
        if (command == QLatin1String("SLRDE"))
            return QStringLiteral("P0321403OK"); // one draw behind the sample
        return QStringLiteral("OK");
    };
    QuibContext ctx = seams.context(link);
    DataRequests requests(ctx);
    Discovery discovery(ctx);
    UpdateSession session(ctx, discovery, requests);

    const UpdateSession::Result result = session.RunUpdateSession(seams.panel);
    QVERIFY(result.panelFound);
    QStringList drawRows;
    for (const FakePanelLink::Sent &sent : link.sent)
        if (sent.command.startsWith(QLatin1String("SLW")))
            drawRows << sent.command;
    QCOMPARE(!drawRows.isEmpty(), drawSent);
    QCOMPARE(result.dataValid, drawSent);
    if (!drawSent)
        QCOMPARE(rig.service.logLines(), QStringList());
}

void TestHttpTls::aRedirectFromHttpsToHttpIsRefused_data()
{
    QTest::addColumn<bool>("viaProxy");
    QTest::newRow("straight") << false;
    QTest::newRow("through CONNECT") << true;
}

// The service sends Rita to the same place in plain HTTP; the redirect is not followed.
void TestHttpTls::aRedirectFromHttpsToHttpIsRefused()
{
    QFETCH(bool, viaProxy);
    const QString plain =
        viaProxy ? QStringLiteral("http://quib-data.test") : QStringLiteral("http://localhost");
    TlsRig rig(QStringLiteral("good.pem"), viaProxy, {"--redirect-to", plain + path, "--fault-word", "Rita"});
    QVERIFY2(rig.isReady(), qPrintable(rig.errorText()));
    WebFetch fetch;

    const FetchResult result =
        fetch.get(QUrl(rig.origin + QStringLiteral("/lotto/get1.php?what=Rita")), WebFetch::TextLimit);
    QVERIFY(!result.ok);
    QCOMPARE(fetch.responseCode(), int(WebFetch::ForeignRedirect));
    QCOMPARE(rig.service.logLines(), QStringList{"GET /lotto/get1.php?what=Rita HTTP/1.1"});
    if (viaProxy)
        QCOMPARE(rig.proxy->requestLines(), QList<QByteArray>{"CONNECT quib-data.test:443 HTTP/1.1"});
}

QTEST_GUILESS_MAIN(TestHttpTls)
#include "tst_http_tls.moc"
