// Fuzz target for the page scanner: any page text and any search string. The walk must end, and
// its addresses must be those of the plain step-by-step cutter.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

#include "engine/clsPageScanner.h"
#include "tests/engine/ScannerReference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // First byte: the search string's source. Then the page, read as UTF-16 or as UTF-8.
  const uint8_t mode = data[0];
  const char* body = reinterpret_cast<const char*>(data + 1);
  const qsizetype bodySize = qsizetype(size - 1);
  QString text = (mode & 0x80) ? QString::fromUtf16(reinterpret_cast<const char16_t*>(body), bodySize / 2)
                               : QString::fromUtf8(body, bodySize);
  static const QString kFixed[] = {QStringLiteral("<a href="), QStringLiteral("href="), QStringLiteral("<base href="),
                                   QStringLiteral("src="), QStringLiteral("<"), QString()};
  QString search;
  const int which = mode & 0x07;
  if (which < 6) {
    search = kFixed[which];
  } else {
    // The search string is the page's first line.
    const qsizetype nl = text.indexOf(u'\n');
    search = nl < 0 ? text : text.left(nl);
    text = nl < 0 ? QString() : text.mid(nl + 1);
  }
  const QString base = QStringLiteral("host/dir/");

  clsPageScanner scanner;
  reference::Scanner plain;
  scanner.setSearchString(search);
  plain.searchString = search;
  PageText rest = text;
  QString plainRest = text;
  qsizetype calls = 0;
  while (scanner.LinkFound()) {
    if (++calls > text.size() + 2) abort();  // the walk does not end
    scanner.setHtml(rest);
    scanner.setBasePath(base);
    scanner.getLink();
    rest = scanner.html();
    plain.html = plainRest;
    plain.basePath = base;
    plain.getLink();
    plainRest = plain.html;
    if (scanner.LinkFound() != plain.linkFound || scanner.Link() != plain.link || !(rest == plainRest)) abort();
  }
  if (plain.linkFound) abort();

  scanner.setHtml(text);
  scanner.getForm();
  if (!scanner.Form().isEmpty() && !(scanner.html() == scanner.Form())) abort();
  return 0;
}
