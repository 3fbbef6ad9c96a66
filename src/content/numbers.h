#pragma once

// Original names (KeepDigits): the code does what the original program's did, so it keeps them;
// our own helpers are in Qt style (CONTRIBUTING, "Two kinds of names").

#include <QString>
#include <QStringView>

// Numbers from the data texts and panel replies are kept as digit text, so a value of any
// length is compared and computed exactly and nothing can overflow.
namespace Numbers {

// The digits at the start of the text ("12ab" -> "12", "ab" -> "").
QStringView leadingDigits(QStringView text);

// Compares the numeric values of two texts read as their leading digits (none = 0):
// negative, zero or positive like a three-way comparison.
int compareLeading(QStringView a, QStringView b);

// True when the text reads as exactly n by its leading digits ("01" and "1x" read as 1).
bool leadingEquals(QStringView text, unsigned n);

// A text of digits only is zero-filled on the left to at least width characters; any
// other text (empty, signs, separators, letters) is written unchanged.
QString padDigits(const QString &text, int width);

// Sum and small-factor product of two non-negative whole numbers in digit text.
QString addDigits(QStringView a, QStringView b);
QString multiplyDigits(QStringView a, unsigned factor);

// Digit text without its leading zeros; "0" for zero or empty.
QString normalizedDigits(QStringView digits);

} // namespace Numbers

// The characters "0" to "9" of the text, in order.
QString KeepDigits(QStringView text);

// The positivity test of an amount: read from the start as a decimal number (blanks
// ignored, optional sign, digits, "." as the decimal point, stop at anything else).
bool IsPositiveAmount(QStringView value);

// The amount in hundredths as digit text without leading zeros: its digits when positive,
// otherwise "0".
QString AmountDigits(QStringView value);
