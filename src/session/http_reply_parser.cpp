#include "session/http_reply_parser.h"

#include <optional>

namespace {

using Step = HttpReplyParser::Step;

// The end of a header block (just past its empty line), or -1; the search starts at from.
// A bare LF ends a line as CR LF does (RFC 9112 section 2.2 lets a recipient take it).
qsizetype headEnd(const QByteArray &bytes, qsizetype from)
{
    for (qsizetype at = bytes.indexOf('\n', from); at >= 0; at = bytes.indexOf('\n', at + 1)) {
        const qsizetype next = at + 1;
        if (next < bytes.size() && bytes.at(next) == '\n')
            return next + 1;
        if (next + 1 < bytes.size() && bytes.at(next) == '\r' && bytes.at(next + 1) == '\n')
            return next + 2;
    }
    return -1;
}

QByteArray withoutCr(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isTokenChar(char c)
{
    static const QByteArray extra("!#$%&'*+-.^_`|~");
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || extra.contains(c);
}

bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!isTokenChar(c))
            return false;
    return true;
}

QByteArray trimmedOws(const QByteArray &text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && (text.at(from) == ' ' || text.at(from) == '\t'))
        ++from;
    while (to > from && (text.at(to - 1) == ' ' || text.at(to - 1) == '\t'))
        --to;
    return text.mid(from, to - from);
}

// The non-empty members of a comma list, without their whitespace.
QList<QByteArray> listMembers(const QByteArray &value)
{
    QList<QByteArray> members;
    for (const QByteArray &part : value.split(','))
        if (const QByteArray member = trimmedOws(part); !member.isEmpty())
            members << member;
    return members;
}

// 1*DIGIT that fits a qint64, else -1.
qint64 decimalLength(const QByteArray &text)
{
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 value = 0;
    for (char c : text) {
        if (!isDigit(c))
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A line of the reply's own framing may hold neither NUL nor a CR that ends no line.
std::optional<QString> badByte(const QByteArray &line)
{
    if (line.contains('\0'))
        return QStringLiteral("NUL byte in the reply header");
    if (line.contains('\r'))
        return QStringLiteral("Bare CR in the reply header");
    return std::nullopt;
}

struct ChunkSize
{
    qint64 size = 0;
    QString error; // empty when the line gives a size
};

// chunk-size [BWS ";" chunk-ext]; leading zeros say nothing of the size.
ChunkSize chunkSize(const QByteArray &line)
{
    const ChunkSize invalid{0, QStringLiteral("Invalid chunk size")};
    if (line.contains('\0') || line.contains('\r'))
        return invalid;
    const qsizetype extension = line.indexOf(';');
    const QByteArray digits = trimmedOws(line.left(extension < 0 ? line.size() : extension));
    if (digits.isEmpty() || line.startsWith(' ') || line.startsWith('\t'))
        return invalid;
    ChunkSize chunk;
    int significant = 0;
    for (char c : digits) {
        const int v = hexValue(c);
        if (v < 0)
            return invalid;
        if (significant > 0 || v > 0)
            ++significant;
        if (significant > 15) // past what a qint64 holds with room to spare
            return {0, QStringLiteral("Chunk size too large")};
        chunk.size = chunk.size * 16 + v;
    }
    return chunk;
}

QString headTooLarge()
{
    return QStringLiteral("Reply header larger than %1 bytes").arg(HttpReplyParser::MaxHeaderBytes);
}

} // namespace

QByteArray HttpReplyParser::header(const QByteArray &name) const
{
    for (const auto &field : m_fields)
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    return {};
}

Step HttpReplyParser::fail(int error, const QString &text)
{
    if (m_error == QNetworkReply::NoError) {
        m_error = error;
        m_errorText = text;
    }
    m_stage = Stage::Done;
    m_in.clear();
    m_body.clear();
    return Step::Failed;
}

Step HttpReplyParser::next()
{
    for (;;) {
        if (m_error != QNetworkReply::NoError)
            return Step::Failed;
        const Stage before = m_stage;
        const qsizetype unread = m_in.size();
        const Step step = m_stage == Stage::Head   ? parseHead()
                          : m_stage == Stage::Done ? Step::Complete
                                                   : parseBody();
        // A stage that moved on, or consumed bytes, without news to tell goes round again.
        if (step != Step::NeedMore || (m_stage == before && m_in.size() == unread))
            return step;
    }
}

Step HttpReplyParser::endOfStream(bool clean, const QString &how)
{
    if (m_error != QNetworkReply::NoError)
        return Step::Failed;
    if (m_stage == Stage::Done)
        return Step::Complete;
    if (m_stage == Stage::Body && m_contentLength < 0) {
        if (clean) {
            m_stage = Stage::Done;
            return Step::Complete;
        }
        return fail(QNetworkReply::RemoteHostClosedError,
                    QStringLiteral("%1 before the end of a reply without length").arg(how));
    }
    return fail(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed"));
}

// One header block, once it is all there; interim (1xx) replies are skipped but count toward
// the bound.
Step HttpReplyParser::parseHead()
{
    const qsizetype end = headEnd(m_in, m_scanned);
    if (end < 0 || m_headSeen + end > MaxHeaderBytes) {
        if (end >= 0 || m_headSeen + m_in.size() > MaxHeaderBytes)
            return fail(QNetworkReply::ProtocolFailure, headTooLarge());
        // A header that comes a byte at a time is not searched again from its start.
        m_scanned = qMax<qsizetype>(0, m_in.size() - 3);
        return Step::NeedMore;
    }
    QList<QByteArray> lines = m_in.left(end).split('\n');
    m_in.remove(0, end);
    m_scanned = 0;
    m_headSeen += end;
    lines.resize(lines.size() - 2); // the empty line and what follows its LF
    for (QByteArray &line : lines) {
        line = withoutCr(line);
        if (const auto why = badByte(line))
            return fail(QNetworkReply::ProtocolFailure, *why);
    }

    // HTTP/1.x SP 3DIGIT [SP reason]
    const QByteArray &statusLine = lines.first();
    const bool wellFormed =
        statusLine.size() >= 12 && statusLine.startsWith("HTTP/1.") && isDigit(statusLine.at(7)) &&
        statusLine.at(8) == ' ' && isDigit(statusLine.at(9)) && isDigit(statusLine.at(10)) &&
        isDigit(statusLine.at(11)) && (statusLine.size() == 12 || statusLine.at(12) == ' ');
    const int status = wellFormed ? statusLine.mid(9, 3).toInt() : 0;
    if (status < 100)
        return fail(QNetworkReply::ProtocolFailure, QStringLiteral("Invalid reply from the server"));
    if (status == 101) // never asked for: what follows would not be HTTP
        return fail(QNetworkReply::ProtocolFailure, QStringLiteral("Unexpected 101 Switching Protocols"));
    if (status < 200)
        return Step::NeedMore;

    m_status = status;
    m_reason = QString::fromLatin1(trimmedOws(statusLine.mid(12)));
    if (!readFields(lines) || !settleFraming())
        return Step::Failed;
    if (m_status == 204 || m_status == 304)
        m_stage = Stage::Done; // no body, whatever the fields say
    else
        m_stage = m_chunked ? Stage::ChunkSize : Stage::Body;
    m_remaining = m_contentLength;
    return Step::Headers;
}

bool HttpReplyParser::readFields(const QList<QByteArray> &lines)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line.startsWith(' ') || line.startsWith('\t')) {
            // RFC 9112 section 5.2: a user agent takes a fold as one space; before the first
            // field there is nothing to fold into, and section 2.2 lets us refuse it.
            if (m_fields.isEmpty()) {
                fail(QNetworkReply::ProtocolFailure,
                     QStringLiteral("Whitespace before the first header field"));
                return false;
            }
            QByteArray &value = m_fields.last().second;
            value = trimmedOws(value + ' ' + trimmedOws(line));
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || !isToken(line.left(colon))) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("Invalid header field"));
            return false;
        }
        m_fields.append({line.left(colon), trimmedOws(line.mid(colon + 1))});
    }
    return true;
}

// Which framing the fields give, refused wherever two readings are possible.
bool HttpReplyParser::settleFraming()
{
    QList<QByteArray> lengths, transfer, content;
    for (const auto &field : m_fields) {
        if (field.first.compare("content-length", Qt::CaseInsensitive) == 0)
            lengths << field.second.split(',');
        else if (field.first.compare("transfer-encoding", Qt::CaseInsensitive) == 0)
            transfer << listMembers(field.second);
        else if (field.first.compare("content-encoding", Qt::CaseInsensitive) == 0)
            content << listMembers(field.second);
    }
    for (const QByteArray &coding : content) {
        if (coding.compare("identity", Qt::CaseInsensitive) != 0) {
            fail(QNetworkReply::ProtocolFailure,
                 QStringLiteral("Unsupported Content-Encoding: %1").arg(QString::fromLatin1(coding)));
            return false;
        }
    }
    if (m_status == 204 || m_status == 304)
        return true;
    if (!lengths.isEmpty() && !transfer.isEmpty()) {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("Content-Length with Transfer-Encoding"));
        return false;
    }
    for (const QByteArray &text : lengths) {
        const qint64 value = decimalLength(trimmedOws(text));
        if (value < 0) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("Invalid Content-Length"));
            return false;
        }
        if (m_contentLength >= 0 && value != m_contentLength) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("Conflicting Content-Length values"));
            return false;
        }
        m_contentLength = value;
    }
    if (!transfer.isEmpty()) {
        if (transfer.size() != 1 || transfer.first().compare("chunked", Qt::CaseInsensitive) != 0) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("Unsupported Transfer-Encoding: %1")
                                                     .arg(QString::fromLatin1(transfer.join(", "))));
            return false;
        }
        m_chunked = true;
    }
    return true;
}

Step HttpReplyParser::parseBody()
{
    switch (m_stage) {
    case Stage::Body:
        return takeBytes(Stage::Done);
    case Stage::ChunkSize:
        return parseChunkSize();
    case Stage::ChunkData:
        return takeBytes(Stage::ChunkEnd);
    case Stage::ChunkEnd:
        return parseChunkEnd();
    case Stage::Trailer:
        return parseTrailer();
    case Stage::Head:
    case Stage::Done:
        break;
    }
    return Step::NeedMore;
}

// What is there of the body or of the chunk, up to its end, where the stage becomes next; a
// body without a length takes everything until the close.
Step HttpReplyParser::takeBytes(Stage next)
{
    const bool toTheClose = m_stage == Stage::Body && m_contentLength < 0;
    const qsizetype take = toTheClose ? m_in.size() : qsizetype(qMin<qint64>(m_remaining, m_in.size()));
    if (!toTheClose) {
        m_remaining -= take;
        if (m_remaining == 0)
            m_stage = next;
    }
    if (take == 0)
        return Step::NeedMore;
    m_body += m_in.left(take);
    m_in.remove(0, take);
    return Step::Body;
}

Step HttpReplyParser::parseChunkSize()
{
    const qsizetype end = m_in.indexOf('\n');
    if (end < 0 ? m_in.size() > MaxChunkLine : end > MaxChunkLine)
        return fail(QNetworkReply::ProtocolFailure, QStringLiteral("Chunk size line too long"));
    if (end < 0)
        return Step::NeedMore;
    const QByteArray line = withoutCr(m_in.left(end));
    m_in.remove(0, end + 1);
    const ChunkSize chunk = chunkSize(line);
    if (!chunk.error.isEmpty())
        return fail(QNetworkReply::ProtocolFailure, chunk.error);
    m_remaining = chunk.size;
    m_stage = chunk.size == 0 ? Stage::Trailer : Stage::ChunkData;
    return Step::NeedMore;
}

Step HttpReplyParser::parseChunkEnd()
{
    if (m_in.startsWith("\r\n") || m_in.startsWith('\n')) {
        m_in.remove(0, m_in.startsWith('\n') ? 1 : 2);
        m_stage = Stage::ChunkSize;
        return Step::NeedMore;
    }
    if (m_in.isEmpty() || m_in == "\r")
        return Step::NeedMore;
    return fail(QNetworkReply::ProtocolFailure, QStringLiteral("Invalid chunk end"));
}

// Trailer fields are dropped: none of them may change how the reply is read. They count
// toward the header bound.
Step HttpReplyParser::parseTrailer()
{
    const qsizetype end = m_in.indexOf('\n', m_scanned);
    if (end < 0 || m_headSeen + end + 1 > MaxHeaderBytes) {
        if (end >= 0 || m_headSeen + m_in.size() > MaxHeaderBytes)
            return fail(QNetworkReply::ProtocolFailure, headTooLarge());
        m_scanned = m_in.size();
        return Step::NeedMore;
    }
    const QByteArray line = withoutCr(m_in.left(end));
    m_in.remove(0, end + 1);
    m_scanned = 0;
    m_headSeen += end + 1;
    if (const auto why = badByte(line))
        return fail(QNetworkReply::ProtocolFailure, *why);
    if (line.isEmpty()) {
        m_stage = Stage::Done;
        return Step::Complete;
    }
    return Step::NeedMore;
}
