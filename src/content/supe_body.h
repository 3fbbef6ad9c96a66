#pragma once

#include <QString>
#include <QStringList>

#include <array>

// The Superenalotto data command: its body and the layout that the section's firmware
// date calls for.
enum class SupeLayout {
    Before20060728, // header, numbers, prizes 1 to 5
    From20060728,   // + Superstar and the eight derived lines
    From20160000,   // + prize 6 ("PREMIO2")
};

// By the first eight characters of the section version, compared as text.
SupeLayout supeLayoutFor(const QString &supeVersion);

// "SJR01E" before 20060728, "SJR00E" after; always with "J".
QString supeDrawQuery(SupeLayout layout);

// "J" for the Lotto letter "L", otherwise the address letter itself.
QString SupeLetter(const QString &addrPanel);

inline constexpr int PrizeCount = 6;

struct SupeData
{
    QString draw = QStringLiteral("000");
    QString day = QStringLiteral("00");
    QString month = QStringLiteral("00");
    QString numbers;   // the numbers line, already written
    QString superstar; // as read, without blanks at either end
    std::array<QString, PrizeCount> prizes = {
        QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
        QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}; // hundredths, digit text
    bool found = false;
    // Draw, day, month, each number and the Superstar as read were whole numbers; unset when
    // their line was missing.
    bool drawIsNumber = false;
    bool dayIsNumber = false;
    bool monthIsNumber = false;
    bool numbersAreNumbers = false;
    bool superstarIsNumber = false;
    // The keys whose line came with a value (blanks are none), as SupeKeys() names them.
    QStringList given;
};

// The keys of a Superenalotto text in the order of the body's lines, lower-cased as the
// service writes them: concorso, giorno, mese, numeri, superstar, premio6 ... premio2.
const QStringList &SupeKeys();

SupeData ReadSupeData(QStringView text);

// Every field the layout puts in the body was there and a number (the prizes always are:
// a missing or unreadable amount is zero).
bool SupeFieldsComplete(const SupeData &data, SupeLayout layout);

// The first key of a line the layout shows that the text did not carry with a value
// ("premio2" when the 2016 layout lacks its sixth prize); empty when none is missing. A
// download cut short lacks its last lines, which would go out as zero prizes.
QString SupeMissingKey(const SupeData &data, SupeLayout layout);

// "11,22,3" -> "11 22 03".
QString BuildNumbersLine(const QString &value);
// Draw (at least three digits), day and month run together: "1233112".
QString BuildHeaderLine(const QString &draw, const QString &day, const QString &month);
// The eight derived amounts (digit text) from prizes 1 to 5.
std::array<QString, 8> derivedAmounts(const std::array<QString, PrizeCount> &prizes);

// Lines of the layout, each followed by CR LF, then "E".
QString BuildSupeBody(const SupeData &data, SupeLayout layout, int amountWidth);

QString supeStoreCommand(const QString &letter, const QString &body);   // "S" LETTER "W N0 " body
QString supeRewriteCommand(const QString &letter, const QString &body); // "S" LETTER "W 00 " body
