// Fetching 1,000 small pages one after another from the local test server: the transfer control
// (request, state 12, text chunks, next request) against one curl process given the same 1,000
// addresses over a kept-alive connection. Reported as pages per second of each and their ratio.
#include "platform/InetControl.h"
#include "support/HttpServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPages = 1000;

QString pagePath(int i) { return QStringLiteral("/page%1.htm").arg(i); }

QByteArray pageBody(int i) {
  QByteArray body = "<html><head><title>Page " + QByteArray::number(i) + "</title></head><body>\n";
  for (int k = 0; k < 20; ++k)
    body += "<a href=\"page" + QByteArray::number((i + k) % kPages) + ".htm\">link " + QByteArray::number(k) + "</a>\n";
  return body + "</body></html>\n";
}

// Fetches every page in turn on one control; returns the seconds taken, or -1 on a failure.
double fetchWithControl(const testsupport::HttpServer& server) {
  platform::InetControl ctl;
  int next = 0;
  int done = 0;
  bool failed = false;
  qint64 chars = 0;
  QObject::connect(&ctl, &platform::InetControl::StateChanged, [&](int s) {
    if (s == platform::InetControl::icError) failed = true;
    if (s != platform::InetControl::icResponseCompleted) return;
    for (QString chunk = ctl.GetChunkText(); !chunk.isEmpty(); chunk = ctl.GetChunkText()) chars += chunk.size();
    ++done;
    if (next < kPages) ctl.Execute(server.url(pagePath(next++)));
  });
  QElapsedTimer clock;
  clock.start();
  ctl.Execute(server.url(pagePath(next++)));
  testsupport::waitFor([&] { return failed || done == kPages; }, 120000);
  const double seconds = clock.nsecsElapsed() / 1e9;
  benchmark::DoNotOptimize(chars);
  return failed || done != kPages ? -1 : seconds;
}

// One curl process fetching the same addresses; returns the seconds taken, or -1 on a failure.
double fetchWithCurl(const QString& curl, const QString& configFile) {
  QProcess process;
  QElapsedTimer clock;
  clock.start();
  process.start(curl, {"--silent", "--fail", "--config", configFile});
  if (!process.waitForFinished(120000) || process.exitCode() != 0) return -1;
  return clock.nsecsElapsed() / 1e9;
}

void BM_FetchSmallPages(benchmark::State& state) {
  testsupport::HttpServer server;
  server.setKeepAlive(5);
  // Served as a type the server does not compress: the measure is the transfer, not compression
  // (the control asks for compressed bodies, curl does not).
  for (int i = 0; i < kPages; ++i) server.page(pagePath(i), pageBody(i), "application/octet-stream");
  server.start();

  const QString curl = QStandardPaths::findExecutable("curl");
  QTemporaryFile config;
  if (curl.isEmpty() || !config.open()) {
    state.SkipWithError("curl is not available");
    return;
  }
  for (int i = 0; i < kPages; ++i)
    config.write("url = \"" + server.httpUrl(pagePath(i)).toUtf8() + "\"\noutput = \"/dev/null\"\n");
  config.flush();

  double inetSeconds = 0;
  double curlSeconds = 0;
  for (auto _ : state) {
    const double inet = fetchWithControl(server);
    const double viaCurl = fetchWithCurl(curl, config.fileName());
    if (inet < 0 || viaCurl < 0) {
      state.SkipWithError("a fetch failed");
      return;
    }
    state.SetIterationTime(inet);
    inetSeconds += inet;
    curlSeconds += viaCurl;
  }
  const double pages = double(kPages) * double(state.iterations());
  state.counters["inet_pages_per_s"] = pages / inetSeconds;
  state.counters["curl_pages_per_s"] = pages / curlSeconds;
  state.counters["inet_vs_curl"] = curlSeconds / inetSeconds;  // 1 = as fast as curl
}

BENCHMARK(BM_FetchSmallPages)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
