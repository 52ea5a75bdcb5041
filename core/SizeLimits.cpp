/*
 * Turns a site's limits into byte counts, sorts a length against them and formats lengths for
 * display, all in 64-bit integers without floating point.
 */
#include "core/SizeLimits.h"

namespace sizelimits {

bool beyondFileLength(qint64 inLength) { return inLength > kMaxFileLength || inLength < -kMaxFileLength - 1; }

ByteLimits byteLimits(qint64 inLowerKilobytes, qint64 inUpperMegabytes) {
  ByteLimits out;
  out.lower = inLowerKilobytes * 1024;
  out.upper = inUpperMegabytes * 1048576;
  // 2047 MB passes, while 2048 MB gives 2147483648 and is refused. When both limits are too large,
  // only the upper one is reported.
  if (beyondFileLength(out.upper))
    out.refusal = QStringLiteral("the site's upper limit of ") + QString::number(inUpperMegabytes) +
                  QStringLiteral(" MB is more than 2147483647 bytes");
  else if (beyondFileLength(out.lower))
    out.refusal = QStringLiteral("the site's lower limit of ") + QString::number(inLowerKilobytes) +
                  QStringLiteral(" KB is more than 2147483647 bytes");
  return out;
}

Verdict compare(qint64 inLength, const ByteLimits& inLimits) {
  // Must come first, or a length of 0 would count as TooSmall under any positive lower limit. Both
  // limits themselves are in range.
  if (inLength == 0) return Verdict::Unknown;
  if (inLength < inLimits.lower) return Verdict::TooSmall;
  if (inLength > inLimits.upper) return Verdict::TooBig;
  return Verdict::InRange;
}

QString kilobytes(qint64 inLength) {
  const bool negative = inLength < 0;
  const qint64 n = (negative ? -inLength : inLength) * 100;
  qint64 q = n / 1024;
  const qint64 r = n % 1024;
  // Works in hundredths: 128 bytes give 12 remainder 512, a half, and 12 is even, so "0.12"; 384
  // bytes give 37 remainder 512 and round up to "0.38".
  if (r * 2 > 1024 || (r * 2 == 1024 && (q % 2) == 1)) ++q;
  QString out = QString::number(q / 100);
  const qint64 frac = q % 100;
  if (frac != 0) {
    out += QLatin1Char('.');
    // A fraction of 50 is written "5", one of 5 keeps its zero as "05".
    out += frac % 10 == 0 ? QString::number(frac / 10) : QStringLiteral("%1").arg(frac, 2, 10, QLatin1Char('0'));
  }
  // A negative length that rounds to zero loses its sign: -5 gives "0".
  return (negative && q != 0 ? QStringLiteral("-") : QString()) + out;
}

}  // namespace sizelimits
