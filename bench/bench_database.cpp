// The layer's cached, bound statements against plain prepared engine statements on the same file.
// Each benchmark runs both loops in the same iterations; the counter "ratio" is layer time over
// plain time (the aim is below 1.5).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "platform/DataProtection.h"
#include "platform/Database.h"
#include "support/TestDb.h"

namespace {

constexpr int kLinks = 100000;
constexpr int kCalls = 20000;
using Clock = std::chrono::steady_clock;

// One file opened twice, once through the layer and once straight through the engine, so both
// loops meet the same rows and indexes.
struct BenchFile {
  QTemporaryDir dir;
  QString path;
  std::unique_ptr<platform::Database> db;
  sqlite3* raw = nullptr;
  BenchFile() {
    platform::DataProtection::setKeyFile(dir.filePath(QStringLiteral("datakey")));
    path = txtest::makeFreshDb(dir.path());
    txtest::fillLinks(path, 1, kLinks);
    db = platform::Database::open(path);
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(raw, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    // The engine connection waits up to five seconds for a lock held by the layer's connection,
    // where it would otherwise fail at once.
    sqlite3_busy_timeout(raw, 5000);
  }
  // This body runs before the members are destroyed, and they go in reverse order: the layer's
  // connection closes before the folder is deleted. Statements prepared on raw must be finalized
  // by then, or sqlite3_close refuses.
  ~BenchFile() { sqlite3_close(raw); }
};

// Built at the first call and shared by both benchmarks, so rows one inserts stay in the file for
// the other.
BenchFile& file() {
  static BenchFile f;
  return f;
}

// Takes total seconds over all iterations. With 5 iterations there are 100,000 calls, so 0.5 s
// gives 5,000 ns per call.
void report(benchmark::State& state, double layer, double plain) {
  const double calls = double(state.iterations()) * kCalls;
  state.counters["layer_ns"] = 1e9 * layer / calls;
  state.counters["plain_ns"] = 1e9 * plain / calls;
  state.counters["ratio"] = plain > 0 ? layer / plain : 0;
}

void BM_SelectByIdAgainstPlain(benchmark::State& state) {
  BenchFile& f = file();
  const QString sql = QStringLiteral("select id, url, link_type, status from link where id = ?");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v3(f.raw, "select id, url, link_type, status from link where id = ?", -1, SQLITE_PREPARE_PERSISTENT, &st,
                     nullptr);
  double layer = 0, plain = 0;
  qint64 sink = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
      // The stride shares no factor with kLinks, so one loop asks for 20,000 different ids
      // scattered over 1 to 100,000: 1, 7920, 15839 and so on. The largest product, about 158
      // million, still fits an int.
      auto rs = f.db->openRecordset(sql, {(i * 7919) % kLinks + 1});
      sink += rs->text(QStringLiteral("url")).size();
    }
    auto t1 = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
      sqlite3_bind_int(st, 1, (i * 7919) % kLinks + 1);
      // The text is made into a QString here too, so that both loops end with the same kind of
      // value.
      if (sqlite3_step(st) == SQLITE_ROW)
        sink += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_bytes(st, 1)).size();
      // Without the reset, the next bind on a stepped statement is refused.
      sqlite3_reset(st);
    }
    auto t2 = Clock::now();
    layer += std::chrono::duration<double>(t1 - t0).count();
    plain += std::chrono::duration<double>(t2 - t1).count();
  }
  benchmark::DoNotOptimize(sink);
  sqlite3_finalize(st);
  report(state, layer, plain);
}
BENCHMARK(BM_SelectByIdAgainstPlain)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InsertLinkAgainstPlain(benchmark::State& state) {
  BenchFile& f = file();
  // Static, so a further call of this function goes on with new ids and addresses.
  static int round = 0;
  const QString sql = QStringLiteral(
      "insert into link (site_id,url,link_type,username,password,id,status,file_type) values (?, ?, ?, ?, ?, ?, ?, ?)");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v3(f.raw, "insert into link (site_id,url,link_type,username,password,id,status,file_type) "
                            "values (?, ?, ?, ?, ?, ?, ?, ?)",
                     -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
  const QString document = QStringLiteral("Document"), status = QStringLiteral("False");
  double layer = 0, plain = 0;
  for (auto _ : state) {
    ++round;
    // One transaction per loop for both, so that the loops measure the statements, not the commits.
    f.db->execute(QStringLiteral("begin"));
    auto t0 = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
      // Each round owns 40,000 ids, the first half for the layer. Round 1 gives it 1,040,000 to
      // 1,059,999, the plain loop goes on from 1,060,000, and round 2 starts at 1,080,000.
      const int id = 1000000 + round * 2 * kCalls + i;
      f.db->execute(sql, {1, QStringLiteral("layer/%1/%2.htm").arg(round).arg(i), document, QString(), QString(), id, status,
                          QString()});
    }
    auto t1 = Clock::now();
    // Must come before the other connection writes, as SQLite allows one writer at a time. Both
    // commits lie outside the timed spans.
    f.db->execute(QStringLiteral("commit"));
    sqlite3_exec(f.raw, "begin", nullptr, nullptr, nullptr);
    auto t2 = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
      const int id = 1000000 + round * 2 * kCalls + kCalls + i;
      // SQLITE_STATIC makes no copy, so this array has to live until the step is done.
      const QByteArray url = QStringLiteral("plain/%1/%2.htm").arg(round).arg(i).toUtf8();
      sqlite3_bind_int(st, 1, 1);
      sqlite3_bind_text(st, 2, url.constData(), int(url.size()), SQLITE_STATIC);
      sqlite3_bind_text(st, 3, "Document", -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 4, "", 0, SQLITE_STATIC);
      sqlite3_bind_text(st, 5, "", 0, SQLITE_STATIC);
      sqlite3_bind_int(st, 6, id);
      sqlite3_bind_text(st, 7, "False", -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 8, "", 0, SQLITE_STATIC);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    auto t3 = Clock::now();
    sqlite3_exec(f.raw, "commit", nullptr, nullptr, nullptr);
    layer += std::chrono::duration<double>(t1 - t0).count();
    plain += std::chrono::duration<double>(t3 - t2).count();
  }
  sqlite3_finalize(st);
  report(state, layer, plain);
}
BENCHMARK(BM_InsertLinkAgainstPlain)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
