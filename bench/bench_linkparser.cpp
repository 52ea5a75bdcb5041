// Links stored per second: ProcessLink plus AddLinkToDatabase for 10,000 new addresses into a data
// base that already holds 1,000,000 links, against 10,000 plain prepared inserts into the same
// file. Both run in the same iterations and the same way, as page processing stores a page: inside
// one held transaction each. The counter "ratio" is parser time over plain time.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <vector>

#include "core/Globals.h"
#include "engine/clsLinkParser.h"
#include "platform/Database.h"
#include "support/TestDb.h"

namespace {

constexpr int kAddresses = 10000;

struct BenchDb {
  QTemporaryDir dir;
  BenchDb() {
    const QString path = txtest::makeFreshDb(dir.path());
    txtest::fillLinks(path, 1, 1000000);
    gDb = platform::Database::open(path);
    gDb->execute(QStringLiteral("insert into site (id, name, domain, hops) values (?, ?, ?, ?)"),
                 {1, QStringLiteral("host"), QStringLiteral("host"), 0});
    auto jpg = gDb->openRecordset(QStringLiteral("select id from valid_filetypes where name = ?"), {QStringLiteral("jpg")});
    if (!jpg->eof())
      gDb->execute(QStringLiteral("insert into site_filetype_xref (site_id, file_type_id) values (?, ?)"),
                   {1, jpg->number(QStringLiteral("id"))});
  }
};

void BM_ParserAgainstPlainInserts(benchmark::State& state) {
  static BenchDb db;
  static int round = 0;
  clsLinkParser parser;
  parser.setSiteID(1);
  parser.setDomainHops(0);
  parser.BuildFilters();
  parser.InitializeDomainHopper();
  using clock = std::chrono::steady_clock;
  double parserSeconds = 0, plainSeconds = 0;
  qint64 stored = 0;
  for (auto _ : state) {
    ++round;
    // The addresses are made before the clock starts: the store is measured, not their making.
    // Four pages to one picture, as a gallery's pages tend to hold.
    std::vector<QString> links(kAddresses);
    for (int i = 0; i < kAddresses; ++i)
      links[size_t(i)] = QStringLiteral("/bench/r%1/n%2.%3").arg(round).arg(i).arg(i % 5 == 4 ? "jpg" : "htm");
    std::vector<QString> plainUrls(kAddresses);
    for (int i = 0; i < kAddresses; ++i) plainUrls[size_t(i)] = QStringLiteral("plain/r%1/n%2.htm").arg(round).arg(i);
    auto t0 = clock::now();
    auto parserRun = std::make_unique<platform::HeldTransaction>(*gDb);
    for (int i = 0; i < kAddresses; ++i) {
      const QString& link = links[size_t(i)];
      parser.setBasePath(QStringLiteral("host/bench/"));
      parser.setDomain(QStringLiteral("host"));
      parser.setLink(link);
      parser.setUserName(QString());
      parser.setPassword(QString());
      parser.ProcessLink();
      parser.AddLinkToDatabase();
      stored += parser.Flag() ? 1 : 0;
    }
    parserRun->release();
    parserRun.reset();
    auto t1 = clock::now();
    const QString insert = QStringLiteral(
        "insert into link (site_id,url,link_type,username,password,id,status,file_type) values (?, ?, ?, ?, ?, ?, ?, ?)");
    platform::HeldTransaction plainRun(*gDb);
    for (int i = 0; i < kAddresses; ++i) {
      gDb->execute(insert, {2, plainUrls[size_t(i)], QStringLiteral("Document"), QString(),
                            QString(), 50000000 + round * kAddresses + i, QStringLiteral("False"), QString()});
    }
    plainRun.release();
    auto t2 = clock::now();
    parserSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["stored_per_round"] = double(stored) / double(state.iterations());
  state.counters["parser_ms"] = 1000 * parserSeconds / double(state.iterations());
  state.counters["plain_ms"] = 1000 * plainSeconds / double(state.iterations());
  state.counters["ratio"] = plainSeconds > 0 ? parserSeconds / plainSeconds : 0;
}
BENCHMARK(BM_ParserAgainstPlainInserts)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
