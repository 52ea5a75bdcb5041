// Page scanner throughput: walking a 1 MB page with 10,000 links (and a 5 MB page with 50,000) for
// one search string, against a plain pass that only counts the same search string over the same
// page. Both run in the same iterations; the counter "ratio" is scanner time over plain time.

#include <benchmark/benchmark.h>

#include <QString>
#include <chrono>

#include "engine/clsPageScanner.h"

namespace {

QString makePage(qsizetype megabytes, int linkCount) {
  const qsizetype size = megabytes << 20;
  QString page;
  page.reserve(size);
  int i = 0;
  while (page.size() < size - 200) {
    if (i < linkCount && page.size() >= i * 100) {
      page += QStringLiteral("<a href=\"pictures/page%1.htm\" class=\"x\">").arg(i, 6, 10, QChar(u'0'));
      ++i;
    } else {
      page += QStringLiteral("lorem ipsum dolor sit amet, consectetur adipiscing elit ");
    }
  }
  return page;
}

void BM_ScannerAgainstPlainSearch(benchmark::State& state) {
  const QString page = makePage(state.range(0), int(state.range(1)));
  const QString search = QStringLiteral("href=");
  double scanSeconds = 0, plainSeconds = 0;
  qint64 links = 0, hits = 0;
  using clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto t0 = clock::now();
    clsPageScanner scanner;
    scanner.setSearchString(search);
    PageText rest = page;
    while (scanner.LinkFound()) {
      scanner.setHtml(rest);
      scanner.setBasePath(QStringLiteral("host/dir/"));
      scanner.getLink();
      if (scanner.LinkFound() && !scanner.Link().isEmpty()) ++links;
      rest = scanner.html();
    }
    auto t1 = clock::now();
    for (qsizetype p = page.indexOf(search); p >= 0; p = page.indexOf(search, p + search.size())) ++hits;
    auto t2 = clock::now();
    benchmark::DoNotOptimize(links);
    benchmark::DoNotOptimize(hits);
    scanSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["links_per_page"] = double(links) / double(state.iterations());
  state.counters["scan_ms"] = 1000 * scanSeconds / double(state.iterations());
  state.counters["plain_ms"] = 1000 * plainSeconds / double(state.iterations());
  state.counters["ratio"] = plainSeconds > 0 ? scanSeconds / plainSeconds : 0;
}
BENCHMARK(BM_ScannerAgainstPlainSearch)->Args({1, 10000})->Args({5, 50000})->Unit(benchmark::kMillisecond);

}  // namespace
