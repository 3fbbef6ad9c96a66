// The reply parser on its own: hostile and ambiguous framing, each fed whole and a byte at a
// time, with the clean or the reset end of the stream.

#include "session/http_reply_parser.h"

#include <QTest>

namespace {

struct Outcome
{
    bool complete = false;
    int status = 0;
    QByteArray body;
    QString error;
};

Outcome parse(const QByteArray &stream, qsizetype piece, bool clean)
{
    HttpReplyParser parser;
    Outcome out;
    bool open = true;
    for (qsizetype at = 0; open && at < stream.size(); at += piece) {
        parser.append(stream.mid(at, piece));
        for (HttpReplyParser::Step step = parser.next(); open; step = parser.next()) {
            if (step == HttpReplyParser::Step::NeedMore)
                break;
            if (step == HttpReplyParser::Step::Body)
                out.body += parser.takeBody();
            open = step != HttpReplyParser::Step::Complete && step != HttpReplyParser::Step::Failed;
        }
    }
    if (open)
        parser.endOfStream(clean);
    out.complete = parser.next() == HttpReplyParser::Step::Complete;
    out.status = parser.status();
    out.error = parser.errorText();
    return out;
}

const QByteArray ok = "HTTP/1.1 200 OK\r\n";

} // namespace

class TestHttpReplyParser : public QObject
{
    Q_OBJECT
private slots:
    void framing_data();
    void framing();
    void headerBound();
};

void TestHttpReplyParser::framing_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("clean");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body"); // when complete
    QTest::addColumn<QString>("error");   // empty when complete

    QTest::newRow("a body of its Content-Length")
        << ok + "Content-Length: 5\r\n\r\nhello and more" << true << 200 << QByteArray("hello") << "";
    QTest::newRow("a body of its Content-Length is whole even when a reset follows")
        << ok + "Content-Length: 5\r\n\r\nhello" << false << 200 << QByteArray("hello") << "";
    QTest::newRow("a Content-Length past 64 bits is refused")
        << ok + "Content-Length: 99999999999999999999\r\n\r\nhello" << true << 200 << QByteArray()
        << "Invalid Content-Length";
    QTest::newRow("a negative Content-Length is refused")
        << ok + "Content-Length: -5\r\n\r\nhello" << true << 200 << QByteArray() << "Invalid Content-Length";
    QTest::newRow("a signed Content-Length is refused")
        << ok + "Content-Length: +5\r\n\r\nhello" << true << 200 << QByteArray() << "Invalid Content-Length";
    QTest::newRow("two different Content-Length fields are refused")
        << ok + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!" << true << 200 << QByteArray()
        << "Conflicting Content-Length values";
    QTest::newRow("a Content-Length list of two values is refused")
        << ok + "Content-Length: 5, 6\r\n\r\nhello!" << true << 200 << QByteArray()
        << "Conflicting Content-Length values";
    QTest::newRow("the same Content-Length twice is one length")
        << ok + "Content-Length: 5, 5\r\ncontent-length: 5\r\n\r\nhello" << true << 200 << QByteArray("hello")
        << "";
    QTest::newRow("Content-Length with chunked is refused")
        << ok + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"
        << true << 200 << QByteArray() << "Content-Length with Transfer-Encoding";
    QTest::newRow("chunks with an extension, leading zeros and a trailer")
        << ok + "Transfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n0006 \r\n world\r\n0\r\nX-T: "
                "end\r\n\r\n"
        << true << 200 << QByteArray("hello world") << "";
    QTest::newRow("a chunk size past 64 bits is refused")
        << ok + "Transfer-Encoding: chunked\r\n\r\n10000000000000005\r\nhello\r\n0\r\n\r\n"
        << true << 200 << QByteArray() << "Chunk size too large";
    QTest::newRow("a chunk size with a 0x prefix is refused")
        << ok + "Transfer-Encoding: chunked\r\n\r\n0x5\r\nhello\r\n0\r\n\r\n"
        << true << 200 << QByteArray() << "Invalid chunk size";
    QTest::newRow("a chunk size with a sign is refused")
        << ok + "Transfer-Encoding: chunked\r\n\r\n+5\r\nhello\r\n0\r\n\r\n"
        << true << 200 << QByteArray() << "Invalid chunk size";
    QTest::newRow("a chunked reply cut before its last chunk fails")
        << ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"
        << true << 200 << QByteArray() << "Connection closed";
    QTest::newRow("a transfer coding other than chunked is refused")
        << ok + "Transfer-Encoding: gzip, chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n"
        << true << 200 << QByteArray() << "Unsupported Transfer-Encoding: gzip, chunked";
    QTest::newRow("interim replies before the reply are skipped")
        << "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" + ok +
               "Content-Length: 2\r\n\r\nok"
        << true << 200 << QByteArray("ok") << "";
    QTest::newRow("a 101 never asked for is refused")
        << "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n" + ok + "\r\n"
        << true << 0 << QByteArray() << "Unexpected 101 Switching Protocols";
    QTest::newRow("a 204 with a body has none")
        << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\nhello") << true << 204
        << QByteArray() << "";
    QTest::newRow("bare LF line ends are read as CR LF")
        << QByteArray("HTTP/1.1 200 OK\nContent-Length: 5\n\nhello") << true << 200 << QByteArray("hello")
        << "";
    QTest::newRow("NUL in a header field is refused")
        << ok + QByteArrayLiteral("X-A: a\0b\r\nContent-Length: 5\r\n\r\nhello") << true << 0 << QByteArray()
        << "NUL byte in the reply header";
    QTest::newRow("a bare CR in a header field is refused")
        << ok + "X-A: a\rb\r\nContent-Length: 5\r\n\r\nhello" << true << 0 << QByteArray()
        << "Bare CR in the reply header";
    QTest::newRow("a folded line is part of the field above it")
        << ok + "Content-Length: 2\r\n 0\r\n\r\nok" << true << 200 << QByteArray()
        << "Invalid Content-Length";
    QTest::newRow("a folded value reads as one with a space")
        << ok + "Content-Encoding: identity\r\n\t,identity\r\nContent-Length: 2\r\n\r\nok" << true << 200
        << QByteArray("ok") << "";
    QTest::newRow("a fold before the first field is refused")
        << ok + " Content-Length: 2\r\n\r\nok" << true << 200 << QByteArray()
        << "Whitespace before the first header field";
    QTest::newRow("whitespace before the colon is refused")
        << ok + "Content-Length : 2\r\n\r\nok" << true << 200 << QByteArray() << "Invalid header field";
    QTest::newRow("gzip content is refused")
        << ok + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\n\x1f\x8b\x08\x01" << true << 200
        << QByteArray() << "Unsupported Content-Encoding: gzip";
    QTest::newRow("identity content is taken")
        << ok + "Content-Encoding: Identity\r\nContent-Length: 2\r\n\r\nok" << true << 200 << QByteArray("ok")
        << "";
    QTest::newRow("a body to the close ends at a clean close")
        << ok + "Content-Type: text/plain\r\n\r\nall of it" << true << 200 << QByteArray("all of it") << "";
    QTest::newRow("a body to the close fails at a reset")
        << ok + "Content-Type: text/plain\r\n\r\nhalf of i" << false << 200 << QByteArray()
        << "Connection reset before the end of a reply without length";
    QTest::newRow("a body of its length cut short fails")
        << ok + "Content-Length: 10\r\n\r\nhalf" << true << 200 << QByteArray() << "Connection closed";
    QTest::newRow("a status that is not three digits is refused")
        << QByteArray("HTTP/1.1 2x0 OK\r\n\r\n") << true << 0 << QByteArray()
        << "Invalid reply from the server";
    QTest::newRow("a status line without a reason is taken")
        << QByteArray("HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n") << true << 200 << QByteArray() << "";
}

void TestHttpReplyParser::framing()
{
    QFETCH(QByteArray, stream);
    QFETCH(bool, clean);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);

    for (const qsizetype piece : {stream.size(), qsizetype(1)}) {
        const Outcome out = parse(stream, piece, clean);
        QCOMPARE(out.error, error);
        QCOMPARE(out.complete, error.isEmpty());
        QCOMPARE(out.status, status);
        if (out.complete)
            QCOMPARE(out.body, body);
    }
}

void TestHttpReplyParser::headerBound()
{
    const QByteArray head = ok + "X-Pad: ";
    const qsizetype fill = HttpReplyParser::MaxHeaderBytes - head.size() - 4;
    const QByteArray atBound = head + QByteArray(fill, 'p') + "\r\n\r\n";
    QVERIFY(parse(atBound, atBound.size(), true).complete);
    const QByteArray pastBound = head + QByteArray(fill + 1, 'p') + "\r\n\r\n";
    for (const qsizetype piece : {pastBound.size(), qsizetype(1000)})
        QCOMPARE(parse(pastBound, piece, true).error,
                 QStringLiteral("Reply header larger than %1 bytes").arg(HttpReplyParser::MaxHeaderBytes));
}

QTEST_APPLESS_MAIN(TestHttpReplyParser)
#include "tst_http_reply_parser.moc"
