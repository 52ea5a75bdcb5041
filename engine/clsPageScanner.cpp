#include "engine/clsPageScanner.h"

#include "core/SizeLimits.h"

namespace {

bool beginsAbsolute(QStringView v) {
  return v.startsWith(u"http://") || v.startsWith(u"https://", Qt::CaseInsensitive) || v.startsWith(u"/") ||
         v.startsWith(u"mailto:") || v.startsWith(u"./") || v.startsWith(u"../");
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

}  // namespace

void clsPageScanner::forgetCaches() {
  mBlank = CharCache{};
  mClose = CharCache{};
  mQuote = CharCache{};
  mSingleQuote = CharCache{};
}

void clsPageScanner::setHtml(const PageText& value) {
  // The same page again (the rest that getLink left, or the page a walk starts from): keep what
  // the searches already know about it.
  const bool samePage = value.mWhole.constData() == mText.constData() && value.mWhole.size() == mText.size();
  if (!samePage) {
    mText = value.mWhole;
    forgetCaches();
  }
  mStart = value.mStart;
}

qsizetype clsPageScanner::nextChar(CharCache& cache, QChar c, qsizetype from) const {
  if (cache.from >= 0 && from >= cache.from && (cache.found < 0 || cache.found >= from)) return cache.found;
  cache.from = from;
  cache.found = from > mText.size() ? -1 : mText.indexOf(c, from);
  return cache.found;
}

qsizetype clsPageScanner::valueEnd(qsizetype from, qsizetype close) const {
  const qsizetype limit = close >= 0 ? close : mText.size();
  if (from >= limit) return from;
  CharCache& cache = mBlank;
  if (!(cache.from >= 0 && from >= cache.from && (cache.found < 0 || cache.found >= from))) {
    cache.from = from;
    cache.found = -1;
    for (qsizetype i = from; i < mText.size(); ++i)
      if (isBlank(mText.at(i))) {
        cache.found = i;
        break;
      }
  }
  return cache.found >= 0 && cache.found < limit ? cache.found : limit;
}

void clsPageScanner::getLink() {
  const qsizetype total = mText.size();
  const qsizetype n = mSearchString.size();

  // An empty rest holds no occurrence, not even of an empty search string.
  const qsizetype p = mStart >= total ? -1 : QStringView(mText).indexOf(mSearchString, mStart);
  if (p < 0) {
    mLinkFound = false;
    mLink.clear();
    return;
  }

  qsizetype vStart = p + n;
  qsizetype vEnd = vStart;
  const QChar first = vStart < total ? mText.at(vStart) : QChar();
  const bool quoted = first == u'"' || first == u'\'';
  if (n > 0 && mSearchString.at(0) == u'<') {
    // Tag form: the rest resumes after the search string. A quoted value runs to the character
    // before the first ">" (normally its closing quote) and ends at its closing quote, without its
    // quotes; an unquoted one ends at the first blank or ">".
    mStart = p + n;
    const qsizetype g = nextChar(mClose, u'>', p);
    if (quoted) {
      vEnd = g >= 0 ? g - 1 : total;
      ++vStart;
      if (vStart >= vEnd) {
        vStart = vEnd = 0;
      } else {
        const qsizetype q = nextChar(first == u'"' ? mQuote : mSingleQuote, first, vStart);
        if (q >= 0 && q < vEnd) vEnd = q;
      }
    } else {
      vEnd = valueEnd(vStart, g >= vStart ? g : nextChar(mClose, u'>', vStart));
    }
  } else {
    // Attribute form: a quoted value runs to its closing quote, without its quotes (one whose quote
    // never closes, to the first blank or ">" after it); an unquoted one ends at the first blank or
    // ">". The rest resumes right after the value.
    if (quoted) {
      ++vStart;
      const qsizetype q = nextChar(first == u'"' ? mQuote : mSingleQuote, first, vStart);
      if (q >= 0) {
        vEnd = q;
        mStart = q + 1;
      } else {
        vEnd = valueEnd(vStart, nextChar(mClose, u'>', vStart));
        mStart = vEnd;
      }
    } else {
      vEnd = valueEnd(vStart, nextChar(mClose, u'>', vStart));
      mStart = vEnd;
    }
  }

  const QStringView value = QStringView(mText).mid(vStart, vEnd - vStart);
  if (value.isEmpty()) {
    mLink.clear();
    mLinkFound = false;
    return;
  }
  const bool absolute = beginsAbsolute(value);
  if (value.size() + (absolute ? 0 : mBasePath.size()) > sizelimits::kMaxAddressLength) {
    // Longer than any address that is stored: found, but no link (the walk goes on after it).
    mLink.clear();
    mLinkFound = true;
    return;
  }
  if (absolute) {
    mLink = value.toString();
  } else {
    mLink.clear();
    mLink.reserve(mBasePath.size() + value.size());
    mLink.append(mBasePath).append(value);
  }
  mLinkFound = true;
}

void clsPageScanner::getForm() {
  mForm.clear();
  const QString lower = QStringView(mText).mid(qMin(mStart, mText.size())).toString().toLower();
  mText = lower;
  mStart = 0;
  forgetCaches();
  const qsizetype s = mText.indexOf(u"<form");
  if (s < 0) return;
  const qsizetype e = mText.indexOf(u"</form>", s);
  if (e < 0) return;
  mText = mText.mid(s, e - s + 7);
  mForm = mText;
}
