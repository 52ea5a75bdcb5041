#pragma once
// Checked number conversions: the one place where a number that must fit 32 bits is checked, and
// where the forms of numbers the windows read (list cells, header lengths, typed answers) are parsed.
// A number that does not fit raises AppError 6 "Overflow"; a text that is no number where one is
// required raises AppError 13 "Type mismatch". inSource names the procedure for the message.

#include <QString>
#include <QtGlobal>

namespace numbers {

// The value as a 32-bit number, or Overflow.
int toInt32(qint64 inValue, const QString& inSource);
// The value rounded to the nearest whole number (halves to the even neighbour), or Overflow (also
// for a value that is not a number).
int toInt32(double inValue, const QString& inSource);

// The number in a list cell such as an "ID" column: blanks around it are ignored, a decimal
// fraction is rounded. Type mismatch when the cell holds no number, Overflow when it does not fit.
int cellNumber(const QString& inText, const QString& inSource);

// The number at the start of a text, as a header length is read ("1536", " 42 ", "+7", "-3");
// 0 when the text starts with no number. Values no 64-bit number holds saturate.
qint64 leadingNumber64(const QString& inText);

// The whole number at the start of a line with every blank and tab removed; 0 when the line
// starts with no number. Overflow when it does not fit 32 bits.
int leadingInt32(const QString& inLine, const QString& inSource);

// The number at the start of a typed answer, blanks and line breaks ignored, in decimal or
// exponent form ("3", " 2.5", "1e1", "1d1"), rounded; 0 when it starts with no number. Overflow
// when it does not fit 32 bits.
int answerNumber(const QString& inAnswer, const QString& inSource);

// Strict whole digits (no sign, no blanks, no fraction) within 0 to 2147483647; false otherwise.
bool parseNonNegativeInt32(const QString& inText, int& outValue);

// inDividend / inDivisor (both at least 0 and 1) as a plain decimal: every digit of the quotient,
// without rounding (at most 20 after the point) and without digit grouping, inDecimalPoint before
// the fraction, no trailing zeros ("2", "1.5", "0.0009765625").
QString exactQuotientText(qint64 inDividend, qint64 inDivisor, const QString& inDecimalPoint = QStringLiteral("."));

}  // namespace numbers
