// Links stored per second: ProcessLink plus AddLinkToDatabase for 10,000 new addresses into a data
// base that already holds 1,000,000 links, against 10,000 plain prepared inserts into the same
// file. Both run in the same iterations and the same way, as page processing stores a page: inside
// one held transaction each. The counter "ratio" is parser time over plain time.
//
// BM_EngineFloor runs the statements that the parser runs for the same kind of addresses (the
// duplicate test, the counter's move and read, the insert, and for a picture the three file type
// tests) straight through the engine's own interface on the same file, against the same plain
// inserts made the same way: no layer, no parser, only the engine. Its "ratio" is the least that
// the parser's ratio can be while it runs these statements.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <limits>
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
  QString path;
  BenchDb() {
    path = txtest::makeFreshDb(dir.path());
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

// The protection functions of the layer's trigger, as no-ops: the trigger's cost is the engine's.
void passValue(sqlite3_context* ctx, int, sqlite3_value** argv) { sqlite3_result_value(ctx, argv[0]); }
void needsNothing(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 0); }

void BM_EngineFloor(benchmark::State& state) {
  static BenchDb db;  // a file of its own, so the other benchmark's rows do not count
  static int round = 0;
  gDb.reset();
  sqlite3* raw = nullptr;
  sqlite3_open_v2(db.path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16384", nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(raw, "tx_protect", 1, SQLITE_UTF8, nullptr, &passValue, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(raw, "tx_needs_protection", 1, SQLITE_UTF8, nullptr, &needsNothing, nullptr, nullptr, nullptr);
  sqlite3_exec(raw,
               "CREATE TEMP TRIGGER floor_protect AFTER INSERT ON main.link WHEN NEW.password <> '' AND "
               "tx_needs_protection(NEW.password) BEGIN UPDATE link SET password = tx_protect(NEW.password) WHERE rowid = "
               "NEW.rowid; END",
               nullptr, nullptr, nullptr);
  auto prepare = [&](const char* sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v3(raw, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    return st;
  };
  sqlite3_stmt* typeCount = prepare("select count(*) as outCount from valid_filetypes where name = ?");
  sqlite3_stmt* typeId = prepare("select id from valid_filetypes where name = ?");
  sqlite3_stmt* siteType = prepare("select count(*) as outCount from site_filetype_xref where site_id = ? and file_type_id = ?");
  sqlite3_stmt* duplicate = prepare("select count(*) as outCount from link where url = ?");
  sqlite3_stmt* move = prepare(
      "update valid_sid set next_value = next_value + 1 where sid_name = ? and next_value >= ? and next_value < ?");
  sqlite3_stmt* read = prepare("select next_value - 1 as handed_out from valid_sid where sid_name = ?");
  sqlite3_stmt* insert = prepare(
      "insert into link (site_id,url,link_type,username,password,id,status,file_type) values (?, ?, ?, ?, ?, ?, ?, ?)");
  const std::initializer_list<sqlite3_stmt*> statements{typeCount, typeId, siteType, duplicate, move, read, insert};
  if (std::find(statements.begin(), statements.end(), nullptr) != statements.end()) {
    state.SkipWithError(sqlite3_errmsg(raw));
    for (sqlite3_stmt* st : statements) sqlite3_finalize(st);
    sqlite3_close(raw);
    return;
  }
  auto done = [](sqlite3_stmt* st) {
    while (sqlite3_step(st) == SQLITE_ROW) {
    }
    sqlite3_reset(st);
  };
  auto text = [](sqlite3_stmt* st, int pos, const QByteArray& value) {
    sqlite3_bind_text(st, pos, value.constData(), int(value.size()), SQLITE_STATIC);
  };
  auto insertRow = [&](int site, const QByteArray& url, const char* type, sqlite3_int64 id, const char* fileType) {
    sqlite3_bind_int(insert, 1, site);
    text(insert, 2, url);
    sqlite3_bind_text(insert, 3, type, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, "", 0, SQLITE_STATIC);
    sqlite3_bind_text(insert, 5, "", 0, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 6, id);
    sqlite3_bind_text(insert, 7, "False", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 8, fileType, -1, SQLITE_STATIC);
    done(insert);
  };
  using clock = std::chrono::steady_clock;
  double statementsSeconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    ++round;
    std::vector<QByteArray> urls(kAddresses), plainUrls(kAddresses);
    for (int i = 0; i < kAddresses; ++i) {
      urls[size_t(i)] = QStringLiteral("host/floor/r%1/n%2.%3").arg(round).arg(i).arg(i % 5 == 4 ? "jpg" : "htm").toUtf8();
      plainUrls[size_t(i)] = QStringLiteral("plain/floor/r%1/n%2.htm").arg(round).arg(i).toUtf8();
    }
    const QByteArray jpg("jpg"), counter("link_id");
    auto t0 = clock::now();
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kAddresses; ++i) {
      const bool picture = i % 5 == 4;
      if (picture) {
        text(typeCount, 1, jpg);
        done(typeCount);
        text(typeId, 1, jpg);
        sqlite3_int64 type = 0;
        if (sqlite3_step(typeId) == SQLITE_ROW) type = sqlite3_column_int64(typeId, 0);
        sqlite3_reset(typeId);
        sqlite3_bind_int(siteType, 1, 1);
        sqlite3_bind_int64(siteType, 2, type);
        done(siteType);
      }
      text(duplicate, 1, urls[size_t(i)]);
      done(duplicate);
      text(move, 1, counter);
      sqlite3_bind_int64(move, 2, std::numeric_limits<int>::min());
      sqlite3_bind_int64(move, 3, std::numeric_limits<int>::max());
      done(move);
      text(read, 1, counter);
      sqlite3_int64 id = 0;
      if (sqlite3_step(read) == SQLITE_ROW) id = sqlite3_column_int64(read, 0);
      sqlite3_reset(read);
      insertRow(1, urls[size_t(i)], picture ? "File" : "Document", id, picture ? "jpg" : "");
    }
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    auto t1 = clock::now();
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kAddresses; ++i)
      insertRow(2, plainUrls[size_t(i)], "Document", 60000000 + sqlite3_int64(round) * kAddresses + i, "");
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    auto t2 = clock::now();
    statementsSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  for (sqlite3_stmt* st : statements) sqlite3_finalize(st);
  sqlite3_close(raw);
  state.counters["statements_ms"] = 1000 * statementsSeconds / double(state.iterations());
  state.counters["plain_ms"] = 1000 * plainSeconds / double(state.iterations());
  state.counters["ratio"] = plainSeconds > 0 ? statementsSeconds / plainSeconds : 0;
}
BENCHMARK(BM_EngineFloor)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
