// Fuzz target for the two overviews of the update server (form definitions, help topics): any text
// ends, and the rows read back the same when written out again in the overview's own form.

#include <cstdlib>

#include "core/UpdateText.h"
#include "fuzz/FuzzText.h"

using namespace updatetext;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const QString text = fuzztext::textOf(data, size);
  if (data[0] & 1) {
    const Parsed<FormOverviewRow> p = parseFormOverview(text);
    QString again;
    for (const FormOverviewRow& r : p.parts) {
      if (r.name.contains(QLatin1Char(',')) || r.releaseDate.contains(QLatin1Char(','))) abort();
      again += r.name + QLatin1Char(',') + r.releaseDate + QLatin1Char(',') + r.url + QStringLiteral("\r\n");
    }
    again += QStringLiteral("---END---");
    const Parsed<FormOverviewRow> q = parseFormOverview(again);
    if (q.error || !(q.parts == p.parts)) abort();
  } else {
    const Parsed<HelpOverviewRow> p = parseHelpOverview(text);
    QString again;
    for (const HelpOverviewRow& r : p.parts) {
      if (r.id.contains(QLatin1Char(',')) || r.url.contains(QLatin1String("--"))) abort();
      again += r.id + QStringLiteral(", ") + r.url + QStringLiteral("--\r\n");
    }
    again += QStringLiteral("---END---\r\n");
    const Parsed<HelpOverviewRow> q = parseHelpOverview(again);
    if (q.error || !(q.parts == p.parts)) abort();
    for (const HelpOverviewRow& r : p.parts) {
      const std::optional<int> id = topicId(r.id);
      if (!id) continue;
      for (QChar c : r.id)
        if (!c.isDigit() || c.unicode() > '9') abort();  // only plain digits pass
    }
  }
  return 0;
}
