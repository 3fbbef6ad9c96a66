#include "content/numbers.h"

#include <algorithm>

namespace {
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

QStringView withoutLeadingZeros(QStringView digits)
{
    qsizetype i = 0;
    while (i < digits.size() && digits[i] == QLatin1Char('0'))
        ++i;
    return digits.mid(i);
}
} // namespace

namespace Numbers {

QStringView leadingDigits(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && isDigit(text[n]))
        ++n;
    return text.left(n);
}

int compareLeading(QStringView a, QStringView b)
{
    const QStringView x = withoutLeadingZeros(leadingDigits(a));
    const QStringView y = withoutLeadingZeros(leadingDigits(b));
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

bool leadingEquals(QStringView text, unsigned n)
{
    return compareLeading(text, QString::number(n)) == 0;
}

QString padDigits(const QString &text, int width)
{
    if (text.isEmpty() || leadingDigits(text).size() != text.size() || text.size() >= width)
        return text;
    return QString(width - text.size(), QLatin1Char('0')) + text;
}

QString normalizedDigits(QStringView digits)
{
    const QStringView rest = withoutLeadingZeros(digits);
    return rest.isEmpty() ? QStringLiteral("0") : rest.toString();
}

QString addDigits(QStringView a, QStringView b)
{
    QString sum;
    sum.reserve(qMax(a.size(), b.size()) + 1);
    int carry = 0;
    for (qsizetype i = a.size() - 1, j = b.size() - 1; i >= 0 || j >= 0 || carry; --i, --j) {
        int d = carry;
        if (i >= 0)
            d += a[i].unicode() - '0';
        if (j >= 0)
            d += b[j].unicode() - '0';
        sum.append(QChar(char16_t(u'0' + d % 10)));
        carry = d / 10;
    }
    std::reverse(sum.begin(), sum.end());
    return normalizedDigits(sum);
}

QString multiplyDigits(QStringView a, unsigned factor)
{
    QString product;
    product.reserve(a.size() + 12);
    unsigned long long carry = 0;
    for (qsizetype i = a.size() - 1; i >= 0 || carry; --i) {
        unsigned long long d = carry;
        if (i >= 0)
            d += static_cast<unsigned long long>(a[i].unicode() - '0') * factor;
        product.append(QChar(char16_t(u'0' + d % 10)));
        carry = d / 10;
    }
    std::reverse(product.begin(), product.end());
    return normalizedDigits(product);
}

} // namespace Numbers

QString KeepDigits(QStringView text)
{
    QString digits;
    for (QChar c : text)
        if (isDigit(c))
            digits.append(c);
    return digits;
}

bool IsPositiveAmount(QStringView value)
{
    bool negative = false;
    bool signAllowed = true;
    bool pointSeen = false;
    bool nonZero = false;
    for (QChar c : value) {
        if (c == QLatin1Char(' '))
            continue;
        if (signAllowed && (c == QLatin1Char('+') || c == QLatin1Char('-'))) {
            negative = c == QLatin1Char('-');
            signAllowed = false;
        } else if (isDigit(c)) {
            nonZero = nonZero || c != QLatin1Char('0');
            signAllowed = false;
        } else if (c == QLatin1Char('.') && !pointSeen) {
            pointSeen = true;
            signAllowed = false;
        } else {
            break;
        }
    }
    return nonZero && !negative;
}

QString AmountDigits(QStringView value)
{
    // Leading zeros are not part of the value: "0000000012,34" is 1234 hundredths.
    return IsPositiveAmount(value) ? Numbers::normalizedDigits(KeepDigits(value)) : QStringLiteral("0");
}
