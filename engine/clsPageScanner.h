#pragma once
// The page scanner: a plain text cutter that takes addresses and the first form block out of a
// fetched page. It knows nothing of HTTP, the data base or the windows.
//
// The text still to be searched is kept as the whole page plus the offset where the rest begins,
// so getLink never copies the rest of the page. html() hands out that rest as a PageText, which
// shares the page and converts to a QString only when asked; writing it back with setHtml costs
// nothing. A caller that walks a page therefore keeps the rest in a PageText (or auto):
//
//   scanner.setSearchString(tag);
//   PageText rest = pageText;
//   while (scanner.LinkFound()) {
//     scanner.setHtml(rest);
//     scanner.setBasePath(basePath);
//     scanner.getLink();
//     if (scanner.LinkFound() && !scanner.Link().isEmpty()) { ... scanner.Link() ... }
//     rest = scanner.html();
//   }
//
// Every comparison is exact and case-sensitive.

#include <QString>
#include <QStringView>
#include <utility>

// The rest of a page: a shared page text and the offset where the rest starts. Cheap to copy.
class PageText {
 public:
  PageText() = default;
  PageText(const QString& text) : mWhole(text) {}  // NOLINT: a text is a page that starts at 0
  PageText(const char* text) : mWhole(QString::fromUtf8(text)) {}  // NOLINT

  QStringView view() const { return QStringView(mWhole).mid(mStart); }
  QString toString() const { return mStart == 0 ? mWhole : mWhole.mid(mStart); }
  operator QString() const { return toString(); }  // NOLINT: a copy of the rest
  qsizetype size() const { return mWhole.size() - mStart; }
  bool isEmpty() const { return size() == 0; }

  friend bool operator==(const PageText& a, const PageText& b) { return a.view() == b.view(); }
  friend bool operator==(const PageText& a, const QString& b) { return a.view() == QStringView(b); }

 private:
  friend class clsPageScanner;
  PageText(QString whole, qsizetype start) : mWhole(std::move(whole)), mStart(start) {}
  QString mWhole;
  qsizetype mStart = 0;
};

class clsPageScanner {
 public:
  clsPageScanner() = default;

  // Cuts the first form block ("<form" up to and including "</form>") out of the lower-cased
  // text: html and Form become that block; without a block html is the whole lower-cased text
  // and Form is "".
  void getForm();
  // Finds the next occurrence of SearchString in html, cuts the address after it, consumes the
  // text up to there and reports the address in Link and LinkFound. An address longer than
  // sizelimits::kMaxAddressLength (base path included) is found with an empty Link. Never throws.
  void getLink();

  void setBasePath(const QString& value) { mBasePath = value; }
  const QString& BasePath() const { return mBasePath; }
  bool LinkFound() const { return mLinkFound; }
  // Writing the search string also sets LinkFound to true.
  void setSearchString(const QString& value) {
    mSearchString = value;
    mLinkFound = true;
  }
  const QString& SearchString() const { return mSearchString; }
  const QString& Link() const { return mLink; }
  void setHtml(const PageText& value);
  PageText html() const { return PageText(mText, mStart); }
  void setForm(const QString& value) { mForm = value; }
  const QString& Form() const { return mForm; }

 private:
  // The first position at or after `from` of `c` in mText, or -1. The answer of the last search
  // is kept, so a walk over one page searches each stretch of it once.
  struct CharCache {
    qsizetype from = -1;   // -1: nothing known
    qsizetype found = -1;  // first position of the char at or after `from`, or -1 for none
  };
  qsizetype nextChar(CharCache& cache, QChar c, qsizetype from) const;
  // Where an unquoted value that begins at `from` ends: at the first blank (space, tab, line
  // break, form feed) or at `close` (the first ">" after it, -1 for none), whichever comes first;
  // the end of the text when neither follows.
  qsizetype valueEnd(qsizetype from, qsizetype close) const;
  void forgetCaches();

  QString mText;         // the page the rest belongs to
  qsizetype mStart = 0;  // where html begins in mText
  QString mSearchString;
  QString mBasePath;
  QString mLink;
  QString mForm;
  bool mLinkFound = true;
  mutable CharCache mBlank, mClose, mQuote, mSingleQuote;
};
