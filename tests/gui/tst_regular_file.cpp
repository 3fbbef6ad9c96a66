// The one reader of files in the data folder: regular files only, bounded, never blocking.

#include "shell/regular_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

class TestRegularFile : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
};

void TestRegularFile::reads_data()
{
    QTest::addColumn<QString>("kind"); // what is made at the name
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("read");

    QTest::newRow("a file under the bound is read whole") << "file" << 99 << true;
    QTest::newRow("a file of exactly the bound is read whole") << "file" << 100 << true;
    QTest::newRow("a file one byte over the bound is refused") << "file" << 101 << false;
    QTest::newRow("an empty file is read as no bytes") << "file" << 0 << true;
#ifdef Q_OS_UNIX // QFile::link makes a shortcut on Windows, which no program follows
    QTest::newRow("a link to a file is read as the file") << "link" << 10 << true;
#endif
    QTest::newRow("nothing there is refused") << "none" << 0 << false;
    QTest::newRow("a folder is refused") << "folder" << 0 << false;
#ifdef Q_OS_UNIX
    QTest::newRow("a FIFO is refused without waiting for a writer") << "fifo" << 0 << false;
#endif
}

void TestRegularFile::reads()
{
    QFETCH(QString, kind);
    QFETCH(int, size);
    QFETCH(bool, read);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("banner.jpg"));
    const QByteArray bytes = QByteArray("0123456789").repeated(11).left(size);
    const QString target = kind == QLatin1String("link") ? dir.filePath(QStringLiteral("real.jpg")) : path;
    if (kind == QLatin1String("file") || kind == QLatin1String("link")) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(size));
    }
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(target, path));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
#ifdef Q_OS_UNIX
    if (kind == QLatin1String("fifo"))
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
#endif

    const std::optional<QByteArray> got = readRegularFile(path, 100);
    QCOMPARE(got.has_value(), read);
    if (read)
        QCOMPARE(*got, bytes);
}

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regular_file.moc"
