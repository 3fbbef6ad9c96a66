#include <QFile>
#include <QImage>
#include <QResource>
#include <QTest>
#include <QXmlStreamReader>

// The pictures listed in resources/quib.qrc must be compiled into the program (a static library's
// resources are easily dropped by the linker) byte for byte, and must be usable.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void listedPictureIsInTheProgram_data();
    void listedPictureIsInTheProgram();
    void agreedPathsHoldUsablePictures();
};

static QStringList qrcFiles()
{
    QFile qrc(QStringLiteral(QUIB_SOURCE_DIR "/resources/quib.qrc"));
    if (!qrc.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    QXmlStreamReader xml(&qrc);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("file"))
            files << xml.readElementText();
    }
    return files;
}

void TestResources::listedPictureIsInTheProgram_data()
{
    QTest::addColumn<QString>("file");
    const QStringList files = qrcFiles();
    QVERIFY2(!files.isEmpty(), "resources/quib.qrc lists no file or cannot be read");
    for (const QString &f : files)
        QTest::newRow(qPrintable(f + " is compiled in")) << f;
}

void TestResources::listedPictureIsInTheProgram()
{
    QFETCH(QString, file);
    QFile source(QStringLiteral(QUIB_SOURCE_DIR "/resources/") + file);
    QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(source.errorString()));
    QFile compiled(QStringLiteral(":/") + file);
    QVERIFY2(compiled.open(QIODevice::ReadOnly), qPrintable(compiled.fileName() + " is not in the program"));
    QCOMPARE(compiled.readAll(), source.readAll());
    if (file.endsWith(QLatin1String(".argb"))) {
        // Raw pixels are read in place: stored compressed, the window would show nothing.
        QCOMPARE(QResource(compiled.fileName()).compressionAlgorithm(), QResource::NoCompression);
    } else {
        QVERIFY(!QImage(compiled.fileName()).isNull());
    }
}

void TestResources::agreedPathsHoldUsablePictures()
{
    // The main window loads one of these (100 % and 200 %): square, 4 bytes a pixel.
    for (const int side : {72, 144}) {
        const QResource picture(QStringLiteral(":/icons/quib-%1.argb").arg(side));
        QVERIFY2(picture.isValid(), qPrintable(picture.fileName()));
        QCOMPARE(picture.size(), qint64(side) * side * 4);
    }

    // A cursor bigger than 32 x 32 is scaled or cut by some systems; its corners must be clear.
    const QImage cursor(QStringLiteral(":/cursors/link.png"));
    QCOMPARE(cursor.size(), QSize(32, 32));
    QVERIFY(cursor.hasAlphaChannel());
    QCOMPARE(qAlpha(cursor.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(cursor.pixel(31, 0)), 0);
}

QTEST_GUILESS_MAIN(TestResources)
#include "tst_resources.moc"
