#include "content/supe_body.h"

#include "content/data_text.h"
#include "content/numbers.h"
#include "content/row_builders.h"
#include "protocol/panel_commands.h"

#include <algorithm>

namespace {
const char *const prizeKeys[PrizeCount] = {"PREMIO6", "PREMIO5+1", "PREMIO5",
                                           "PREMIO4", "PREMIO3",   "PREMIO2"};

int prizeIndex(const QString &key)
{
    for (int i = 0; i < PrizeCount; ++i)
        if (key == QLatin1String(prizeKeys[i]))
            return i;
    return -1;
}

// The panel ends the data command at the first "E" after a CR LF, so values from the data
// must not bring CR LF of their own into the body.
QString withoutLineBreaks(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

// Numbers and Superstar are written from their digits only, so no body line after the
// header can start with anything but a digit.
QString twoDigitItem(QStringView item)
{
    return Numbers::padDigits(KeepDigits(item), 2);
}

} // namespace

SupeLayout supeLayoutFor(const QString &supeVersion)
{
    const QString date = supeVersion.left(8);
    if (date.compare(QLatin1String("20060728")) < 0)
        return SupeLayout::Before20060728;
    if (date.compare(QLatin1String("20160000")) < 0)
        return SupeLayout::From20060728;
    return SupeLayout::From20160000;
}

QString supeDrawQuery(SupeLayout layout)
{
    return layout == SupeLayout::Before20060728 ? PanelCommands::SJR01E : PanelCommands::SJR00E;
}

QString SupeLetter(const QString &addrPanel)
{
    return addrPanel == QLatin1String("L") ? QStringLiteral("J") : addrPanel;
}

const QStringList &SupeKeys()
{
    static const QStringList keys = [] {
        QStringList list{QStringLiteral("concorso"), QStringLiteral("giorno"), QStringLiteral("mese"),
                         QStringLiteral("numeri"), QStringLiteral("superstar")};
        for (const char *prize : prizeKeys)
            list << QString::fromLatin1(prize).toLower();
        return list;
    }();
    return keys;
}

SupeData ReadSupeData(QStringView text)
{
    SupeData data;
    for (const DataLine &line : ReadDataLines(text)) {
        const QString &key = line.key;
        const QString value = TrimBlanks(line.value);
        const QString lowerKey = key.toLower();
        if (SupeKeys().contains(lowerKey)) {
            // A later line with the same key replaces the earlier one, an empty value too.
            data.given.removeAll(lowerKey);
            if (!value.isEmpty())
                data.given << lowerKey;
        }
        const auto keep = [&value](QString &field, bool &isNumber) {
            field = value;
            isNumber = IsWholeNumber(value);
        };
        if (key == QLatin1String("CONCORSO")) {
            keep(data.draw, data.drawIsNumber);
        } else if (key == QLatin1String("GIORNO")) {
            keep(data.day, data.dayIsNumber);
        } else if (key == QLatin1String("MESE")) {
            keep(data.month, data.monthIsNumber);
        } else if (key == QLatin1String("SUPERSTAR")) {
            keep(data.superstar, data.superstarIsNumber);
        } else if (key == QLatin1String("NUMERI")) {
            data.numbers = BuildNumbersLine(line.value);
            const QList<QStringView> items = QStringView(line.value).split(u',');
            data.numbersAreNumbers = std::all_of(items.cbegin(), items.cend(), [](QStringView item) {
                return IsWholeNumber(TrimBlanks(item.toString()));
            });
        } else if (const int prize = prizeIndex(key); prize >= 0)
            data.prizes[prize] = AmountDigits(line.value);
        else
            continue;
        data.found = true;
    }
    return data;
}

bool SupeFieldsComplete(const SupeData &data, SupeLayout layout)
{
    return data.drawIsNumber && data.dayIsNumber && data.monthIsNumber && data.numbersAreNumbers &&
           (layout == SupeLayout::Before20060728 || data.superstarIsNumber);
}

QString SupeMissingKey(const SupeData &data, SupeLayout layout)
{
    constexpr qsizetype HeaderAndNumbers = 4; // concorso, giorno, mese, numeri
    QStringList shown = SupeKeys().mid(0, HeaderAndNumbers);
    if (layout != SupeLayout::Before20060728)
        shown << SupeKeys().at(HeaderAndNumbers);
    shown << SupeKeys().mid(HeaderAndNumbers + 1, layout == SupeLayout::From20160000 ? 6 : 5);
    for (const QString &key : std::as_const(shown))
        if (!data.given.contains(key))
            return key;
    return QString();
}

QString BuildNumbersLine(const QString &value)
{
    QStringList items;
    for (QStringView item : QStringView(value).split(u','))
        items << twoDigitItem(item);
    return TrimBlanks(items.join(QLatin1Char(' ')));
}

QString BuildHeaderLine(const QString &draw, const QString &day, const QString &month)
{
    return Numbers::padDigits(withoutLineBreaks(draw), 3) + withoutLineBreaks(day) + withoutLineBreaks(month);
}

std::array<QString, 8> derivedAmounts(const std::array<QString, PrizeCount> &prizes)
{
    const auto plusIfAboveZero = [](const QString &prize, QStringView bonus) {
        const QString value = Numbers::normalizedDigits(prize);
        return value == QLatin1String("0") ? value : Numbers::addDigits(value, bonus);
    };
    return {plusIfAboveZero(prizes[0], u"200000000"),
            plusIfAboveZero(prizes[1], u"100000000"),
            Numbers::multiplyDigits(prizes[2], 25),
            Numbers::multiplyDigits(prizes[3], 100),
            Numbers::multiplyDigits(prizes[4], 100),
            QStringLiteral("10000"),
            QStringLiteral("1000"),
            QStringLiteral("500")};
}

QString BuildSupeBody(const SupeData &data, SupeLayout layout, int amountWidth)
{
    QStringList lines;
    lines << BuildHeaderLine(data.draw, data.day, data.month) << data.numbers;
    if (layout != SupeLayout::Before20060728)
        lines << twoDigitItem(data.superstar);
    const int prizeLines = layout == SupeLayout::From20160000 ? 6 : 5;
    for (int i = 0; i < prizeLines; ++i)
        lines << Numbers::padDigits(data.prizes[i], amountWidth);
    if (layout != SupeLayout::Before20060728)
        for (const QString &amount : derivedAmounts(data.prizes))
            lines << Numbers::padDigits(amount, amountWidth);
    QString body;
    for (const QString &line : lines)
        body += line + QStringLiteral("\r\n");
    return body + QLatin1Char('E');
}

QString supeStoreCommand(const QString &letter, const QString &body)
{
    return QLatin1Char('S') + letter + QStringLiteral("W N0 ") + body;
}

QString supeRewriteCommand(const QString &letter, const QString &body)
{
    return QLatin1Char('S') + letter + QStringLiteral("W 00 ") + body;
}
