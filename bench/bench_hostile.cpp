// What the guards against hostile pages and servers cost on ordinary ones.
//
//  - BM_OrdinaryPageWalk: the page scanner walking an ordinary 200 KB page with 2,000 links (the
//    2,048-character address bound is checked for every link found).
//  - BM_UnendedLinksWalk/KB: a page of nothing but "<a href=" (no blank, no ">"): with the bound
//    the walk's time grows with the page; without it every link copies the rest of the page.
//  - BM_FetchOrdinaryPages: 300 small pages fetched one after another with one transfer control
//    (the rate floor's timer is started and stopped with every request), pages per second.
//
// Build the same file against the program without the guards to compare; the notes of this change
// holds the figures measured so.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QString>

#include "engine/clsPageScanner.h"
#include "platform/InetControl.h"
#include "support/HttpServer.h"

namespace {

QString ordinaryPage() {
  QString page;
  for (int i = 0; i < 2000; ++i)
    page += QStringLiteral("<p>lorem ipsum dolor sit amet <a href=\"pictures/page%1.htm\" class=\"x\">link</a></p>\n")
                .arg(i, 6, 10, QChar(u'0'));
  return page;
}

qint64 walk(const QString& page, const QString& search) {
  clsPageScanner scanner;
  scanner.setSearchString(search);
  PageText rest = page;
  qint64 chars = 0;
  while (scanner.LinkFound()) {
    scanner.setHtml(rest);
    scanner.setBasePath(QStringLiteral("host/dir/"));
    scanner.getLink();
    if (scanner.LinkFound()) chars += scanner.Link().size();
    rest = scanner.html();
  }
  return chars;
}

void BM_OrdinaryPageWalk(benchmark::State& state) {
  const QString page = ordinaryPage();
  for (auto _ : state) benchmark::DoNotOptimize(walk(page, QStringLiteral("<a href=")));
  state.SetBytesProcessed(state.iterations() * page.size() * 2);
}
BENCHMARK(BM_OrdinaryPageWalk)->Unit(benchmark::kMicrosecond);

void BM_UnendedLinksWalk(benchmark::State& state) {
  const QString page = QStringLiteral("<a href=").repeated(int(state.range(0) * 1024 / 8));
  for (auto _ : state) benchmark::DoNotOptimize(walk(page, QStringLiteral("<a href=")));
  state.SetBytesProcessed(state.iterations() * page.size() * 2);
}
BENCHMARK(BM_UnendedLinksWalk)->Arg(16)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_FetchOrdinaryPages(benchmark::State& state) {
  constexpr int kPages = 300;
  testsupport::HttpServer server;
  server.setKeepAlive(5);
  server.start();
  QByteArray body;
  for (int k = 0; k < 20; ++k) body += "<a href=\"page" + QByteArray::number(k) + ".htm\">link</a>\n";
  for (int i = 0; i < kPages; ++i) server.page(QStringLiteral("/p%1.htm").arg(i), body);
  double pagesPerSecond = 0;
  for (auto _ : state) {
    platform::InetControl ctl;
    int next = 0, done = 0;
    bool failed = false;
    QObject::connect(&ctl, &platform::InetControl::StateChanged, [&](int s) {
      if (s == platform::InetControl::icError) failed = true;
      if (s != platform::InetControl::icResponseCompleted) return;
      while (!ctl.GetChunkText().isEmpty()) {
      }
      ++done;
      if (next < kPages) ctl.Execute(server.url(QStringLiteral("/p%1.htm").arg(next++)));
    });
    QElapsedTimer clock;
    clock.start();
    ctl.Execute(server.url(QStringLiteral("/p%1.htm").arg(next++)));
    testsupport::waitFor([&] { return failed || done == kPages; }, 120000);
    if (failed || done != kPages) state.SkipWithError("a request failed");
    pagesPerSecond = kPages / (clock.nsecsElapsed() / 1e9);
  }
  state.counters["pages_per_s"] = pagesPerSecond;
}
BENCHMARK(BM_FetchOrdinaryPages)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
