#include "core/Numbers.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

#include "platform/AppError.h"

using platform::AppError;

namespace numbers {

namespace {
[[noreturn]] void overflow(const QString& source) {
  throw AppError(platform::err::Overflow, QStringLiteral("Overflow"), source);
}
}  // namespace

int toInt32(qint64 inValue, const QString& inSource) {
  if (inValue > std::numeric_limits<qint32>::max() || inValue < std::numeric_limits<qint32>::min()) overflow(inSource);
  return int(inValue);
}

int toInt32(double inValue, const QString& inSource) {
  const double v = std::nearbyint(inValue);
  if (!(v <= 2147483647.0 && v >= -2147483648.0)) overflow(inSource);
  return int(v);
}

int cellNumber(const QString& inText, const QString& inSource) {
  bool ok = false;
  const double v = inText.trimmed().toDouble(&ok);
  if (!ok) throw AppError(platform::err::TypeMismatch, QStringLiteral("Type mismatch"), inSource);
  return toInt32(v, inSource);
}

qint64 leadingNumber64(const QString& inText) {
  const QString t = inText.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) negative = t[i++] == QLatin1Char('-');
  qint64 value = 0;
  for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
    const int digit = t[i].unicode() - '0';
    if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
      return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

int leadingInt32(const QString& inLine, const QString& inSource) {
  QString t = inLine;
  t.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
  qsizetype i = 0;
  bool negative = false;
  if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+'))) negative = t.at(i++) == QLatin1Char('-');
  qint64 value = 0;
  for (; i < t.size() && t.at(i).isDigit() && t.at(i).unicode() < 128; ++i) {
    value = value * 10 + (t.at(i).unicode() - '0');
    if (value > 2147483648LL) overflow(inSource);
  }
  return toInt32(negative ? -value : value, inSource);
}

int answerNumber(const QString& inAnswer, const QString& inSource) {
  QString t;
  for (QChar c : inAnswer)
    if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n')) t += c;
  static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eEdD][+-]?\\d+)?"));
  const QRegularExpressionMatch m = number.match(t);
  if (!m.hasMatch()) return 0;
  QString text = m.captured(0);
  text.replace(QLatin1Char('d'), QLatin1Char('e')).replace(QLatin1Char('D'), QLatin1Char('e'));
  return toInt32(text.toDouble(), inSource);
}

bool parseNonNegativeInt32(const QString& inText, int& outValue) {
  if (inText.isEmpty() || inText.size() > 10) return false;
  qint64 value = 0;
  for (QChar c : inText) {
    if (c.unicode() < '0' || c.unicode() > '9') return false;
    value = value * 10 + (c.unicode() - '0');
  }
  if (value > std::numeric_limits<qint32>::max()) return false;
  outValue = int(value);
  return true;
}

QString exactQuotientText(qint64 inDividend, qint64 inDivisor, const QString& inDecimalPoint) {
  if (inDividend < 0 || inDivisor < 1) return QString();
  QString out = QString::number(inDividend / inDivisor);
  qint64 rest = inDividend % inDivisor;
  if (rest == 0) return out;
  out += inDecimalPoint;
  // Long division: rest < inDivisor, so rest * 10 stays within 64 bits for any divisor below 2^59.
  for (int digits = 0; rest != 0 && digits < 20 && inDivisor < (qint64(1) << 59); ++digits) {
    rest *= 10;
    out += QLatin1Char(char('0' + rest / inDivisor));
    rest %= inDivisor;
  }
  return out;
}

}  // namespace numbers
