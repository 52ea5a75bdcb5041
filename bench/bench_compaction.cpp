// The in-place compaction of a data base whose links were half deleted, against the engine's own
// command line VACUUM on an identical copy of the file. Counters: the time of each and "ratio",
// in-place time over command-line time (the aim is below 1.5), and the sizes before and after.
// The number of links is TX_BENCH_COMPACT_LINKS (default 200,000 so that a default run stays
// short; set 1000000 for the full measure).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/DataProtection.h"
#include "platform/Database.h"
#include "support/TestDb.h"

namespace {

int linkCount() {
  bool ok = false;
  const int n = qEnvironmentVariableIntValue("TX_BENCH_COMPACT_LINKS", &ok);
  return ok && n > 0 ? n : 200000;
}

void copyFresh(const QString& from, const QString& to) {
  for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(to + QLatin1String(suffix));
  QFile::copy(from, to);
}

void BM_CompactInPlaceAgainstCommandLineVacuum(benchmark::State& state) {
  QTemporaryDir dir;
  platform::DataProtection::setKeyFile(dir.filePath(QStringLiteral("datakey")));
  const int links = linkCount();
  const QString model = txtest::makeFreshDb(dir.path(), QStringLiteral("model.mdb"));
  txtest::fillLinks(model, 1, links);
  txtest::runSql(model, QStringLiteral("delete from link where id % 2 = 0; pragma wal_checkpoint(TRUNCATE);"));
  const qint64 sizeBefore = QFileInfo(model).size();
  const QString mine = dir.filePath(QStringLiteral("inplace.mdb")), theirs = dir.filePath(QStringLiteral("cli.mdb"));

  double inPlace = 0, commandLine = 0;
  qint64 sizeMine = 0, sizeTheirs = 0;
  for (auto _ : state) {
    copyFresh(model, mine);
    copyFresh(model, theirs);
    auto db = platform::Database::open(mine);
    QElapsedTimer clock;
    clock.start();
    db->compactInPlace();
    inPlace += clock.nsecsElapsed() / 1e9;
    db.reset();
    clock.restart();
    const int rc = QProcess::execute(QStringLiteral("sqlite3"), {theirs, QStringLiteral("VACUUM")});
    commandLine += clock.nsecsElapsed() / 1e9;
    if (rc != 0) state.SkipWithError("the command line's VACUUM failed");
    sizeMine = QFileInfo(mine).size();
    sizeTheirs = QFileInfo(theirs).size();
    if (sizeMine >= sizeBefore) state.SkipWithError("the compaction did not make the file smaller");
    state.SetIterationTime(inPlace + commandLine);
  }
  const double n = double(state.iterations());
  state.counters["links"] = links;
  state.counters["inplace_s"] = inPlace / n;
  state.counters["cli_s"] = commandLine / n;
  state.counters["ratio"] = commandLine > 0 ? inPlace / commandLine : 0;
  state.counters["size_before_MB"] = double(sizeBefore) / (1024 * 1024);
  state.counters["size_inplace_MB"] = double(sizeMine) / (1024 * 1024);
  state.counters["size_cli_MB"] = double(sizeTheirs) / (1024 * 1024);
  platform::DataProtection::setKeyFile(QString());
}
BENCHMARK(BM_CompactInPlaceAgainstCommandLineVacuum)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
