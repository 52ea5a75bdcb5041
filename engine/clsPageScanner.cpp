#include "engine/clsPageScanner.h"

#include "core/SizeLimits.h"

namespace {

bool beginsAbsolute(QStringView v) {
  return v.startsWith(u"http://") || v.startsWith(u"/") || v.startsWith(u"mailto:") ||
         v.startsWith(u"./") || v.startsWith(u"../");
}

}  // namespace

void clsPageScanner::forgetCaches() {
  mBlank = CharCache{};
  mClose = CharCache{};
  mQuote = CharCache{};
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

  qsizetype vStart = 0;
  qsizetype vEnd = 0;
  if (n > 0 && mSearchString.at(0) == u'<') {
    // Tag form: the value runs from the search string to the character before the first ">",
    // loses an opening double quote and ends before the next one.
    mStart = p + n;
    const qsizetype g = nextChar(mClose, u'>', p);
    vEnd = g >= 0 ? g - 1 : total;
    vStart = p + n;
    if (vStart >= vEnd) {
      vStart = vEnd = 0;
    } else {
      if (mText.at(vStart) == u'"') ++vStart;
      const qsizetype q = vStart < vEnd ? nextChar(mQuote, u'"', vStart) : -1;
      if (q >= 0 && q < vEnd) vEnd = q;
    }
  } else {
    // Attribute form: the value starts one character after the search string (the opening
    // quote) and runs to the character before the one ahead of the first blank. The rest resumes
    // n characters after the value's start.
    vStart = p + n + 1;
    mStart = qMin(vStart + n, total);
    if (vStart >= total) {
      vStart = vEnd = 0;
    } else {
      const qsizetype b = nextChar(mBlank, u' ', vStart);
      if (b == vStart) {
        // A blank in the first position cannot be cut: the call fails and Link stays.
        mLinkFound = false;
        return;
      }
      vEnd = b >= 0 ? b - 1 : total;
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
