#pragma once
// A site's file size limits: the lower limit in kilobytes, the upper limit in megabytes, and the
// byte counts that the download window compares a Content-Length with (at most 2147483647 bytes,
// the largest file the program takes).

#include <QString>
#include <QtGlobal>

namespace sizelimits {

inline constexpr qint64 kMaxFileLength = 2147483647;

// The longest address the program stores: what a page yields stays bounded by the page's length.
inline constexpr qsizetype kMaxAddressLength = 2048;

struct ByteLimits {
  qint64 lower = 0;  // lower limit * 1024
  qint64 upper = 0;  // upper limit * 1048576
  // Why these limits cannot be used (a byte count that passes kMaxFileLength), or "".
  QString refusal;
};

ByteLimits byteLimits(qint64 inLowerKilobytes, qint64 inUpperMegabytes);

// How a length compares with the limits.
enum class Verdict { InRange, TooSmall, TooBig, Unknown /* length 0: size not given */ };
Verdict compare(qint64 inLength, const ByteLimits& inLimits);

// A length that no file the program takes can have (more than kMaxFileLength either way).
bool beyondFileLength(qint64 inLength);

// length / 1024 rounded to 2 decimals (halves to the even neighbour), in its shortest form
// ("1.5", "0.01", "12").
QString kilobytes(qint64 inLength);

}  // namespace sizelimits
