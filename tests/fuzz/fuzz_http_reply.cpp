// The reply parser fed one byte stream three ways (all at once, in pieces, a byte at a
// time): the outcome must not depend on how the network cut the stream, and what it gives
// must agree with the framing it read.
#include "fuzz_entry.h"

#include "session/http_reply_parser.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {
void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "reply parser fuzz check failed: %s\n", what);
        std::abort();
    }
}

struct Outcome
{
    HttpReplyParser::Step end = HttpReplyParser::Step::NeedMore;
    int status = 0;
    QString reason;
    qint64 length = -1;
    QByteArray body;
    int error = 0;
    QString errorText;
    int headerSteps = 0;

    bool operator==(const Outcome &o) const
    {
        return end == o.end && status == o.status && reason == o.reason && length == o.length &&
               body == o.body && error == o.error && errorText == o.errorText && headerSteps == o.headerSteps;
    }
};

// Runs the parser until it waits; false once it has ended.
bool drain(HttpReplyParser &parser, Outcome &out)
{
    for (int guard = 0;; ++guard) {
        require(guard < 1 << 20, "the parser does not settle");
        const HttpReplyParser::Step step = parser.next();
        switch (step) {
        case HttpReplyParser::Step::NeedMore:
            return true;
        case HttpReplyParser::Step::Headers:
            require(parser.headersDone() && parser.status() >= 200 && parser.status() <= 999,
                    "the final status");
            ++out.headerSteps;
            break;
        case HttpReplyParser::Step::Body: {
            const QByteArray piece = parser.takeBody();
            require(!piece.isEmpty(), "a body step without bytes");
            require(parser.status() != 204 && parser.status() != 304, "a body where none may be");
            out.body += piece;
            break;
        }
        case HttpReplyParser::Step::Complete:
        case HttpReplyParser::Step::Failed:
            out.end = step;
            require(parser.next() == step, "an ended parser went on");
            return false;
        }
    }
}

Outcome run(const QByteArray &stream, qsizetype piece, bool clean)
{
    HttpReplyParser parser;
    Outcome out;
    bool open = true;
    for (qsizetype at = 0; open && at < stream.size(); at += piece) {
        parser.append(stream.mid(at, piece));
        open = drain(parser, out);
    }
    if (open) {
        out.end = parser.endOfStream(clean);
        require(out.end != HttpReplyParser::Step::NeedMore, "the end of the stream left the reply open");
        require(parser.next() == out.end, "an ended parser went on");
    }
    out.status = parser.status();
    out.reason = parser.reason();
    out.length = parser.contentLength();
    out.error = parser.error();
    out.errorText = parser.errorText();

    require(out.headerSteps <= 1, "two final header blocks");
    require(out.body.size() <= stream.size(), "the body grew past the stream");
    if (out.end == HttpReplyParser::Step::Failed) {
        require(out.error != 0 && !out.errorText.isEmpty(), "a failure without its reason");
    } else {
        require(out.error == 0, "an error on a complete reply");
        require(out.headerSteps == 1, "complete without headers");
        if (out.length >= 0 && out.status != 204 && out.status != 304)
            require(out.body.size() == out.length, "a body other than its Content-Length");
        if (out.length >= 0)
            require(!parser.header("content-length").isEmpty(), "a length from nowhere");
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte picks the piece size and whether the stream ends cleanly.
    const uint8_t pick = size ? data[0] : 0;
    const QByteArray stream(reinterpret_cast<const char *>(data) + (size ? 1 : 0),
                            qsizetype(size ? size - 1 : 0));
    const bool clean = !(pick & 0x80);
    const Outcome whole = run(stream, qMax<qsizetype>(1, stream.size()), clean);
    require(run(stream, (pick & 0x3f) + 1, clean) == whole,
            "the outcome depends on where the stream was cut");
    if (stream.size() <= 4096)
        require(run(stream, 1, clean) == whole, "a byte at a time reads otherwise");
    if (!clean && whole.end == HttpReplyParser::Step::Complete) {
        const Outcome cleanRun = run(stream, qMax<qsizetype>(1, stream.size()), true);
        require(cleanRun == whole, "a reset changed a reply that was already complete");
    }
    return 0;
}
