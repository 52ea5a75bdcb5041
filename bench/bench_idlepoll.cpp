// The download window's idle poll with 1,000,000 links stored: a dispatch tick with no file
// waiting (the site row read and the queue query) against one primary-key lookup on the same
// file. Reported as the time of each and their ratio (aim: under 20).
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "core/Globals.h"
#include "engine/frmDownload.h"
#include "platform/DataProtection.h"
#include "support/TestDb.h"

namespace {

constexpr int kLinks = 1000000;

void BM_IdlePollAgainstPrimaryKeyLookup(benchmark::State& state) {
  QTemporaryDir dir;
  platform::DataProtection::setKeyFile(dir.filePath("datakey"));
  const QString path = txtest::makeFreshDb(dir.path());
  txtest::fillLinks(path, 1, kLinks);
  // Every file of the site has been handled: nothing waits.
  txtest::runSql(path, "update link set status = 'Done' where link_type = 'File'; "
                       "insert into site (id, name, lower_limit, upper_limit, pages_to_scan, download_path) "
                       "values (1, 'host1', 0, 10, 100, '" + dir.path() + "');");
  gDb = platform::Database::open(path);
  gPrefOverwriteExisting = "yes";

  auto* w = new frmDownload;
  w->setCaption("Download: host1");
  w->mSiteId = 1;
  w->mSiteName = "host1";
  w->mUniqueNames = "no";
  w->initWindow();
  w->findChild<QTimer*>("tmrOKToDownload")->stop();  // ticks are driven here

  constexpr int kRounds = 2000;
  double tickNs = 0, lookupNs = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kRounds; ++i) w->tmrOKToDownload_Timer();
    tickNs = double(clock.nsecsElapsed()) / kRounds;
    clock.restart();
    qint64 sum = 0;
    for (int i = 0; i < kRounds; ++i) {
      auto rs = gDb->openRecordset("select id, url from link where id = ?", {(i * 7919) % kLinks + 1});
      sum += rs->number("id");
    }
    lookupNs = double(clock.nsecsElapsed()) / kRounds;
    benchmark::DoNotOptimize(sum);
    state.SetIterationTime((tickNs + lookupNs) * kRounds / 1e9);
  }
  state.counters["tick_us"] = tickNs / 1000;
  state.counters["lookup_us"] = lookupNs / 1000;
  state.counters["ratio"] = tickNs / lookupNs;

  gUnloadOnPurpose = true;
  w->unload();
  gUnloadOnPurpose = false;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  gDb.reset();
  platform::DataProtection::setKeyFile(QString());
}

BENCHMARK(BM_IdlePollAgainstPrimaryKeyLookup)->Iterations(3)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
