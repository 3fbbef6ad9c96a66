// What the quib.http lines show of an address or a failure's words: no user or password,
// the panel number (the query's "pwd") masked wherever it sits, the rest as it was.
#include "session/http_get.h"

#include <QTest>

class TestLoggableUrl : public QObject
{
    Q_OBJECT

private slots:
    void addresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");

        QTest::newRow("the panel number last is masked")
            << "http://127.0.0.1:8080/lotto/get1.php?what=Estr&ver=2.3&pwd=0588000204"
            << "http://127.0.0.1:8080/lotto/get1.php?what=Estr&ver=2.3&pwd=***";
        QTest::newRow("the panel number first is masked, the rest kept in order")
            << "https://quib.example/lotto/get1.php?pwd=0588000204&what=Supe"
            << "https://quib.example/lotto/get1.php?pwd=***&what=Supe";
        QTest::newRow("a number with encoded characters is masked whole")
            << "http://h/get1.php?pwd=05%2688%20x%3D1&what=MSG"
            << "http://h/get1.php?pwd=***&what=MSG";
        QTest::newRow("user and password are left out") << "http://shop:s3cret@quib.example/lotto/banner.jpg"
                                                        << "http://quib.example/lotto/banner.jpg";
        QTest::newRow("a field that only begins like it is kept") << "http://h/get1.php?pwdx=1&xpwd=2"
                                                                  << "http://h/get1.php?pwdx=1&xpwd=2";
        QTest::newRow("an address without a query is as it was") << "http://h:81/lotto"
                                                                 << "http://h:81/lotto";
    }

    void addresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, shown);
        QCOMPARE(loggableUrl(QUrl(url)), shown);
    }

    void failureTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");

        QTest::newRow("an address in the words")
            << "Not a web address: ftp://h/get1.php?what=Estr&pwd=0588000204 (refused)"
            << "Not a web address: ftp://h/get1.php?what=Estr&pwd=*** (refused)";
        QTest::newRow("words without one") << "Connection refused"
                                           << "Connection refused";
    }

    void failureTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(withoutSecrets(text), shown);
    }
};

QTEST_GUILESS_MAIN(TestLoggableUrl)
#include "tst_loggable_url.moc"
