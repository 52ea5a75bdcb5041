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

// An unquoted value: the text up to the first blank (space, tab, line break, form feed) or ">".
inline QString unquoted(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && !QStringLiteral(" \t\n\r\f>").contains(text.at(i))) ++i;
  return text.left(i);
}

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
    const QString after = mid(html, p + n);  // what follows the search string
    const QChar c = after.isEmpty() ? QChar() : after.at(0);
    const bool quoted = c == u'"' || c == u'\'';
    if (n > 0 && s.at(0) == u'<') {
      if (quoted) {
        v = mid(html, p);
        const qsizetype g = inStr(v, QStringLiteral(">"));
        if (g > 0) v = v.left(g - 2);
        v = mid(v, n + 1);
        if (v.startsWith(c)) v = v.mid(1);
        const qsizetype q = inStr(v, QString(c));
        if (q > 0) v = v.left(q - 1);
      } else {
        v = unquoted(after);
      }
      html = after;
    } else if (quoted) {
      const QString inner = after.mid(1);
      const qsizetype q = inStr(inner, QString(c));
      if (q > 0) {
        v = inner.left(q - 1);
        html = mid(inner, q + 1);
      } else {
        v = unquoted(inner);
        html = mid(inner, v.size() + 1);
      }
    } else {
      v = unquoted(after);
      html = mid(after, v.size() + 1);
    }
    if (!v.isEmpty() && !v.startsWith(u"http://") && !v.startsWith(u"https://", Qt::CaseInsensitive) && !v.startsWith(u"/") && !v.startsWith(u"mailto:") &&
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
