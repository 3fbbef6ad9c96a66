#include "reply.h"

QString ReplyValue(const QString &reply)
{
    if (reply.size() < 3)
        return QString();
    return reply.mid(1, reply.size() - 3);
}

bool IsPanelNumber(const QString &value)
{
    return QString::compare(value, QLatin1String("0000000001"), Qt::CaseSensitive) > 0 &&
           QString::compare(value, QLatin1String("9999999999"), Qt::CaseSensitive) < 0;
}

// Seconds as the old BASIC Str() wrote them: a blank in the sign position, no zero before
// the point, no trailing zeros.
QString timeoutText(int ms)
{
    const qint64 abs = ms < 0 ? -qint64(ms) : qint64(ms);
    const qint64 whole = abs / 1000;
    QString fraction = QStringLiteral("%1").arg(abs % 1000, 3, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    QString number = whole > 0 || fraction.isEmpty() ? QString::number(whole) : QString();
    if (!fraction.isEmpty())
        number += QLatin1Char('.') + fraction;
    return QStringLiteral("[timeout %1%2 sec.]")
        .arg(ms < 0 ? QStringLiteral("-") : QStringLiteral(" "), number);
}
