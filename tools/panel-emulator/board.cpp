#include "board.h"

#include "panel_model.h"

QString formatAmount(const QString &hundredths)
{
    QString digits = hundredths;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return hundredths;
    while (digits.size() > 3 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    digits = digits.rightJustified(3, QLatin1Char('0'));
    QString whole = digits.chopped(2);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char('.'));
    return whole + QLatin1Char(',') + digits.right(2);
}

QString renderBoard(const PanelModel &p)
{
    const QString rule(64, QLatin1Char('='));
    QString out = rule + QLatin1Char('\n');
    out += QStringLiteral(" Pannello %1   (lettera %2)\n")
               .arg(p.number, p.letter.isEmpty() ? QStringLiteral("nessuna") : p.letter);
    out += QStringLiteral(" LOTTO  concorso N°%1 del %2/%3%4ritardatari\n")
               .arg(p.lotto.draw, p.lotto.day, p.lotto.month, QString(20, QLatin1Char(' ')));
    for (int i = 0; i < 11; ++i) {
        QString late;
        const QStringList &l = p.late[i];
        for (qsizetype k = 0; k + 1 < l.size(); k += 2)
            late += QStringLiteral("  %1(%2)").arg(l.at(k), l.at(k + 1));
        out += QStringLiteral("  %1 %2 %3\n")
                   .arg(QString::fromLatin1(PanelModel::wheelNames()[i]).leftJustified(10),
                        p.lotto.wheels[i].join(QLatin1Char(' ')).leftJustified(18), late);
    }
    out += QStringLiteral(" SUPERENALOTTO  concorso N°%1 del %2/%3\n")
               .arg(p.supe.draw, p.supe.day, p.supe.month);
    out += QStringLiteral("  numeri %1").arg(p.supe.numbers.join(QLatin1Char(' ')));
    if (!p.supe.superstar.isEmpty())
        out += QStringLiteral("   superstar %1").arg(p.supe.superstar);
    out += QLatin1Char('\n');
    static const char *const labels[] = {"6", "5+1", "5", "4", "3", "2"};
    for (qsizetype i = 0; i < p.supe.prizes.size() && i < 6; ++i)
        out += QStringLiteral("  punti %1 %2\n")
                   .arg(QString::fromLatin1(labels[i]).leftJustified(4),
                        formatAmount(p.supe.prizes.at(i)).rightJustified(16));
    out += QStringLiteral(" storico: %1 Lotto, %2 Superenalotto\n")
               .arg(p.lottoHistory.size())
               .arg(p.supeHistory.size());
    out += rule + QLatin1Char('\n');
    return out;
}
