// The data base layer's cached, bound statements against plain prepared engine statements on the
// same file, in one run: counters["ratio"] is the layer's time over the plain time (aim: below 1.5).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "platform/DataProtection.h"
#include "platform/Database.h"
#include "support/TestDb.h"

namespace {

constexpr int kLinks = 100000;

struct Files {
  QTemporaryDir dir;
  QString path;
  Files() {
    platform::DataProtection::setKeyFile(dir.filePath(QStringLiteral("datakey")));
    path = txtest::makeFreshDb(dir.path());
    txtest::fillLinks(path, 1, kLinks);
  }
};

sqlite3* openPlain(const QString& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  return db;
}

const char* kSelect = "select id, url, link_type, status, file_type from link where id = ?";
const char* kInsert =
    "insert into link (site_id,url,link_type,username,password,id,status,file_type) values (?,?,?,?,?,?,?,?)";

// Reads one link by its id, as the download window does.
void BM_SelectById(benchmark::State& state) {
  Files files;
  auto layer = platform::Database::open(files.path);
  sqlite3* plain = openPlain(files.path);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v3(plain, kSelect, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
  const QString sql = QString::fromLatin1(kSelect);
  constexpr int kRounds = 2000;
  qint64 layerNs = 0, plainNs = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kRounds; ++i) {
      auto rs = layer->openRecordset(sql, {1 + (i * 7919) % kLinks});
      benchmark::DoNotOptimize(rs->text(QStringLiteral("url")));
    }
    layerNs += t.nsecsElapsed();
    t.restart();
    for (int i = 0; i < kRounds; ++i) {
      sqlite3_bind_int(st, 1, 1 + (i * 7919) % kLinks);
      while (sqlite3_step(st) == SQLITE_ROW) {
        // The plain loop reads the same columns into the program's types.
        qlonglong id = sqlite3_column_int64(st, 0);
        QString url = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_bytes(st, 1));
        QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), sqlite3_column_bytes(st, 2));
        QString status = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)), sqlite3_column_bytes(st, 3));
        QString file = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 4)), sqlite3_column_bytes(st, 4));
        benchmark::DoNotOptimize(id);
        benchmark::DoNotOptimize(url);
        benchmark::DoNotOptimize(type);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(file);
      }
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
    }
    plainNs += t.nsecsElapsed();
  }
  state.counters["ratio"] = double(layerNs) / double(plainNs);
  state.counters["layer_us"] = double(layerNs) / 1000.0 / double(state.iterations() * kRounds);
  state.counters["plain_us"] = double(plainNs) / 1000.0 / double(state.iterations() * kRounds);
  sqlite3_finalize(st);
  sqlite3_close(plain);
}
BENCHMARK(BM_SelectById)->Unit(benchmark::kMillisecond);

// Stores one link per statement, as the link parser does (each statement its own commit).
void BM_InsertLink(benchmark::State& state) {
  Files files;
  auto layer = platform::Database::open(files.path);
  sqlite3* plain = openPlain(files.path);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v3(plain, kInsert, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
  const QString sql = QString::fromLatin1(kInsert);
  constexpr int kRounds = 500;
  qint64 nextId = kLinks + 1;
  qint64 layerNs = 0, plainNs = 0;
  const QString type = QStringLiteral("Document"), none, status = QStringLiteral("False");
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kRounds; ++i, ++nextId) {
      const QString url = QStringLiteral("host1/new/page%1.htm").arg(nextId);
      layer->execute(sql, {1, url, type, none, none, nextId, status, none});
    }
    layerNs += t.nsecsElapsed();
    t.restart();
    for (int i = 0; i < kRounds; ++i, ++nextId) {
      const QByteArray url = QStringLiteral("host1/new/page%1.htm").arg(nextId).toUtf8();
      sqlite3_bind_int(st, 1, 1);
      sqlite3_bind_text(st, 2, url.constData(), int(url.size()), SQLITE_STATIC);
      sqlite3_bind_text(st, 3, "Document", 8, SQLITE_STATIC);
      sqlite3_bind_text(st, 4, "", 0, SQLITE_STATIC);
      sqlite3_bind_text(st, 5, "", 0, SQLITE_STATIC);
      sqlite3_bind_int64(st, 6, nextId);
      sqlite3_bind_text(st, 7, "False", 5, SQLITE_STATIC);
      sqlite3_bind_text(st, 8, "", 0, SQLITE_STATIC);
      sqlite3_step(st);
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
    }
    plainNs += t.nsecsElapsed();
  }
  state.counters["ratio"] = double(layerNs) / double(plainNs);
  state.counters["layer_us"] = double(layerNs) / 1000.0 / double(state.iterations() * kRounds);
  state.counters["plain_us"] = double(plainNs) / 1000.0 / double(state.iterations() * kRounds);
  sqlite3_finalize(st);
  sqlite3_close(plain);
}
BENCHMARK(BM_InsertLink)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
