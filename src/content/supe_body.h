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
    QString superstar; // as read
    std::array<QString, PrizeCount> prizes = {"0", "0", "0", "0", "0", "0"}; // hundredths, digit text
    bool found = false;
};

SupeData ReadSupeData(QStringView text);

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
QString supeClosingCommand(const QString &letter);                      // "S" LETTER "WME"
