#include "fuzz_content.h"

#include "content/data_text.h"
#include "content/draw_reply.h"
#include "content/lotto_tables.h"
#include "content/numbers.h"
#include "content/row_builders.h"
#include "content/supe_body.h"
#include "content/wheels.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {
void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "content fuzz check failed: %s\n", what);
        std::abort();
    }
}

bool digitsOnly(const QString &text)
{
    return Numbers::leadingDigits(text).size() == text.size();
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

// The first byte picks the decoding, the address letter, the firmware and the width.
struct Setup
{
    QString text;
    QString addr;
    QString version;
    int width;
};

Setup decode(const uint8_t *data, size_t size)
{
    const uint8_t pick = size ? data[0] : 0;
    const char *body = reinterpret_cast<const char *>(data) + (size ? 1 : 0);
    const qsizetype length = qsizetype(size ? size - 1 : 0);
    static const char *const addrs[] = {"L", "J", "", "L"};
    static const char *const versions[] = {"", "2006060403", "200608023", "2016000001"};
    Setup s;
    switch (pick & 3) {
    case 1:
        s.text = QString::fromLatin1(body, length);
        break;
    case 2:
        s.text = QString(reinterpret_cast<const QChar *>(body), length / 2);
        break;
    default:
        s.text = QString::fromUtf8(body, length);
    }
    s.addr = QLatin1String(addrs[(pick >> 2) & 3]);
    s.version = QLatin1String(versions[(pick >> 4) & 3]);
    s.width = (pick & 0x40) ? 11 : 10;
    return s;
}

void checkReadLine(const QString &text)
{
    QStringView rest = text;
    while (!rest.isEmpty()) {
        const LineSplit split = ReadLine(rest);
        require(!split.line.contains(u"\r\n"), "a line holds CR LF");
        require(split.line.size() + split.rest.size() <= rest.size(), "ReadLine grew the text");
        if (split.rest.isEmpty() && split.line.size() == rest.size())
            break;
        require(split.line.size() + 2 + split.rest.size() == rest.size(), "ReadLine lost characters");
        rest = split.rest;
    }
}

void checkRow(const QString &row, const QString &prefix, const QString &value, int commas)
{
    if (value.count(QLatin1Char(',')) < commas) {
        require(row == RowRefused, "a short list was not refused");
        return;
    }
    require(row.startsWith(prefix), "row prefix");
    require(row.endsWith(QStringLiteral(" E")), "row end");
    require(!row.contains(QStringLiteral("\r\n")), "a row holds CR LF");
}

void checkSupe(const QString &text, const Setup &s)
{
    const SupeData data = ReadSupeData(text);
    for (const QString &prize : data.prizes)
        require(!prize.isEmpty() && digitsOnly(prize), "a prize is not digit text");
    for (const QString &amount : derivedAmounts(data.prizes))
        require(!amount.isEmpty() && digitsOnly(amount), "a derived amount is not digit text");
    for (SupeLayout layout :
         {SupeLayout::Before20060728, SupeLayout::From20060728, SupeLayout::From20160000}) {
        const QString body = BuildSupeBody(data, layout, s.width);
        const int lines = layout == SupeLayout::Before20060728 ? 7
                          : layout == SupeLayout::From20060728 ? 16
                                                               : 17;
        require(body.count(QStringLiteral("\r\n")) == lines, "the body has stray line ends");
        require(body.indexOf(QStringLiteral("\r\nE")) == body.size() - 3, "the body ends early");
        const QStringList parts = body.split(QStringLiteral("\r\n"));
        require(parts.last() == QStringLiteral("E"), "the body does not end with E");
        require(QString(parts[1]).remove(QLatin1Char(' ')).size() == KeepDigits(parts[1]).size(),
                "the numbers line");
        const int firstAmount = layout == SupeLayout::Before20060728 ? 2 : 3;
        if (firstAmount == 3)
            require(digitsOnly(parts[2]), "the Superstar line");
        for (int i = firstAmount; i < parts.size() - 1; ++i)
            require(digitsOnly(parts[i]) && parts[i].size() >= s.width, "an amount line");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Setup s = decode(data, size);
    checkReadLine(s.text);

    for (const DataLine &line : ReadDataLines(s.text)) {
        require(!line.key.contains(QLatin1Char(':')), "a key holds a colon");
        const int wheel = Wheels::indexOf(line.key);
        const QString code = Wheels::code(wheel ? wheel : 1);
        checkRow(BuildDrawRow(code, line.value, s.addr), QLatin1Char('S') + s.addr + "WR" + code + "  ",
                 line.value, 4);
        checkRow(BuildLateRow(code, line.value, s.addr), QLatin1Char('S') + s.addr + "WT" + code + "  ",
                 line.value, 5);
        require(digitsOnly(AmountDigits(line.value)), "an amount is not digit text");
        const int order = Numbers::compareLeading(line.key, line.value);
        require(sign(order) == -sign(Numbers::compareLeading(line.value, line.key)),
                "comparison is not symmetric");
        decideDraw(line.key, line.value, line.value);
    }

    const EstrTable estr = ReadEstrTable(s.text, s.addr);
    require(estr.rows.size() == RowTableSize, "the draw table changed size");
    if (estr.found && !estr.dateRefused)
        require(estr.rows.last() == BuildEndRow(s.addr), "the draw end row");
    require(estr.firstBadRow >= -1 && estr.firstBadRow <= 11, "the first bad draw row");
    const RitaTable rita = ReadRitaTable(s.text, s.addr);
    require(rita.rows.size() == RowTableSize && rita.rows.first().isEmpty(), "the late table");

    ParseLottoDrawReply(s.text);
    ParseSupeDrawReply(s.text);
    checkSupe(s.text, s);
    return 0;
}
