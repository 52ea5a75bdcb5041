// Page processing of the scan window: a 1 MB page with 10,000 new links, fetched from a local HTTP
// server and processed into a data base that already holds 1,000,000 links. Measured per link
// against the scanner alone walking the same page for the same search strings, in the same run;
// "ratio" is processing time over scanner time. Both are the CPU time of the program's thread;
// "process_wall_ms_per_page" gives the wall time from the tick to the end of the page beside it.
// The page is compressed once, before the clock runs, and served as it is for every request (a
// server that compressed each answer would put its own work into the wall time).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <ctime>

#include "core/Globals.h"
#include "core/modCommon.h"
#include "engine/clsPageScanner.h"
#include "engine/frmScan.h"
#include "platform/DataProtection.h"
#include "platform/Database.h"
#include "support/HttpServer.h"
#include "support/TestDb.h"

namespace {

// CPU seconds of the calling thread.
double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

QByteArray makePage(int iteration, int linkCount) {
  const qsizetype size = qsizetype(1) << 20;
  QByteArray page;
  page.reserve(size);
  int i = 0;
  while (page.size() < size - 200) {
    if (i < linkCount && page.size() >= qsizetype(i) * 100) {
      page += "<a href=\"it" + QByteArray::number(iteration) + "/page" + QByteArray::number(i) + ".htm\">x</a> ";
      ++i;
    } else {
      page += "lorem ipsum dolor sit amet, consectetur adipiscing elit ";
    }
  }
  return page;
}

void BM_ProcessPageAgainstScanner(benchmark::State& state) {
  const int links = int(state.range(0));
  QTemporaryDir dir;
  platform::DataProtection::setKeyFile(dir.filePath(QStringLiteral("datakey")));
  setProgramFolder(dir.path());
  const QString dbPath = txtest::makeFreshDb(dir.path());
  txtest::fillLinks(dbPath, 2, 1000000);
  gDb = platform::Database::open(dbPath);
  testsupport::HttpServer server;
  server.start();
  gDb->execute(QStringLiteral("insert into site (id, name, domain, pages_to_scan, alternate_matchpath, hops) "
                              "values (1, ?, ?, 20000, 'no', 0)"),
               {server.base(), server.base()});

  double processSeconds = 0, scanSeconds = 0, wallSeconds = 0;
  qint64 stored = 0, found = 0;
  int iteration = 0;
  using clock = std::chrono::steady_clock;
  for (auto _ : state) {
    state.PauseTiming();
    ++iteration;
    const QByteArray page = makePage(iteration, links);
    // Served with "Content-Encoding: gzip", as a web server sends a page it keeps compressed.
    server.gzipped(QStringLiteral("/"), page, false);
    QPointer<frmScan> w = new frmScan;
    w->setCaption(QStringLiteral("Scan: ") + server.base());
    w->mSiteId = 1;
    w->mSiteName = server.base();
    w->mSiteDomain = server.base();
    w->initWindow();
    w->tmrOKToDownload->stop();
    auto countLinks = [] {
      auto rs = gDb->openRecordset(QStringLiteral("select count(*) as n from link where site_id = 1"));
      return rs->number(QStringLiteral("n"));
    };
    const qint64 before = countLinks();
    state.ResumeTiming();

    const auto wall0 = clock::now();
    const double t0 = threadSeconds();
    w->tmrOKToDownload_Timer();
    testsupport::waitFor([&] { return w->tmrOKToDownload->isActive(); }, 600000);
    const double t1 = threadSeconds();
    const auto wall1 = clock::now();
    // The scanner alone over the same text and search strings.
    const QString text = QString::fromUtf8(page);
    clsPageScanner scanner;
    for (const QString& tag : w->tags()) {
      scanner.setSearchString(tag);
      PageText rest = text;
      while (scanner.LinkFound()) {
        scanner.setHtml(rest);
        scanner.setBasePath(QStringLiteral("host/"));
        scanner.getLink();
        if (scanner.LinkFound() && !scanner.Link().isEmpty()) ++found;
        rest = scanner.html();
      }
    }
    const double t2 = threadSeconds();

    state.PauseTiming();
    processSeconds += t1 - t0;
    scanSeconds += t2 - t1;
    wallSeconds += std::chrono::duration<double>(wall1 - wall0).count();
    stored += countLinks() - before;
    gUnloadOnPurpose = true;
    w->unload();
    gUnloadOnPurpose = false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["links_stored_per_page"] = double(stored) / n;
  state.counters["process_us_per_link"] = 1e6 * processSeconds / double(qMax<qint64>(stored, 1));
  state.counters["scanner_us_per_link"] = 1e6 * scanSeconds / double(qMax<qint64>(found, 1));
  state.counters["process_wall_ms_per_page"] = 1000 * wallSeconds / n;
  state.counters["ratio"] = scanSeconds > 0 ? (processSeconds / double(qMax<qint64>(stored, 1))) /
                                                  (scanSeconds / double(qMax<qint64>(found, 1)))
                                            : 0;
  server.stop();
  gDb.reset();
  setProgramFolder(QString());
  platform::DataProtection::setKeyFile(QString());
}
BENCHMARK(BM_ProcessPageAgainstScanner)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
