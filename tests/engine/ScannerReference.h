#pragma once
// A second, deliberately plain page scanner for comparison: it cuts with copies and 1-based
// positions, step by step as the scanner's rules are written, with no offsets and no caches.

#include <QString>

#include "core/SizeLimits.h"

namespace reference {

// 1-based position of `what` in `text` from `start`, 0 when absent (an empty `what` is found at
// `start` unless the text is empty).
inline qsizetype inStr(const QString& text, const QString& what, qsizetype start = 1) {
  if (text.isEmpty()) return 0;
  if (what.isEmpty()) return start <= text.size() ? start : 0;
  const qsizetype i = text.indexOf(what, start - 1);
  return i < 0 ? 0 : i + 1;
}
inline QString mid(const QString& text, qsizetype start) { return start > text.size() ? QString() : text.mid(start - 1); }

struct Scanner {
  QString html, searchString, basePath, link;
  bool linkFound = true;

  void getLink() {
    const QString s = searchString;
    const qsizetype n = s.size();
    const qsizetype p = inStr(html, s);
    if (p == 0) {
      linkFound = false;
      link.clear();
      return;
    }
    QString v;
    if (n > 0 && s.at(0) == u'<') {
      v = mid(html, p);
      html = mid(html, p + n);
      const qsizetype g = inStr(v, QStringLiteral(">"));
      if (g > 0) v = v.left(g - 2);
      v = mid(v, n + 1);
      if (v.startsWith(u'"')) v = v.mid(1);
      const qsizetype q = inStr(v, QStringLiteral("\""));
      if (q > 0) v = v.left(q - 1);
    } else {
      const qsizetype start = p + n + 1;
      v = mid(html, start);
      html = mid(html, start + n);
      const qsizetype b = inStr(v, QStringLiteral(" "));
      if (b == 1) {  // Left(V, -1) fails
        linkFound = false;
        return;
      }
      if (b > 0) v = v.left(b - 2);
    }
    if (!v.isEmpty() && !v.startsWith(u"http://") && !v.startsWith(u"/") && !v.startsWith(u"mailto:") &&
        !v.startsWith(u"./") && !v.startsWith(u"../"))
      v = basePath + v;
    if (v.size() > sizelimits::kMaxAddressLength) {  // longer than any stored address: no link
      linkFound = true;
      link.clear();
      return;
    }
    linkFound = !v.isEmpty();
    link = v;
  }
};

}  // namespace reference
