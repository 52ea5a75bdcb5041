// The scan and download windows on an https site: a server with the tests' own authority, and a
// plain-http listener that answers every request with a 301 to the same path on https. For each
// address form on a page, the row stored and the request that went out; for each start address as
// the site editor stores it, where the requests went.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include "core/Globals.h"
#include "core/SchemeAddress.h"
#include "engine/ProcessLaunch.h"
#include "engine/frmDownload.h"
#include "engine/frmScan.h"
#include "platform/Database.h"
#include "platform/InetControl.h"
#include "platform/ListView.h"
#include "support/HttpServer.h"
#include "support/Recorder.h"
#include "support/TestCa.h"
#include "support/TestDb.h"
#include "support/TestSites.h"
#include "support/TestWindows.h"

using testsupport::HttpServer;
using testsupport::waitFor;

namespace {

struct HttpsScanTest : txtest::WindowFixture {
  HttpServer tls;    // the site itself
  HttpServer plain;  // its plain-http listener: a 301 to https for every path it knows
  QPointer<frmScan> w;
  QString T;  // "127.0.0.1:PORT" of the https server
  QString P;  // the same of the plain listener

  void SetUp() override {
    WindowFixture::SetUp();
    testsupport::trustInThisProcess();
    tls.setTls(testsupport::testCa().serverCertFile, testsupport::testCa().serverKeyFile);
    tls.start();
    plain.start();
    T = tls.base();
    P = plain.base();
  }
  void TearDown() override {
    closeOnPurpose();
    WindowFixture::TearDown();
    tls.stop();
    plain.stop();
  }
  // A page on https, and its plain-http address answering 301 to it.
  void page(const QString& path, const QByteArray& body, const QString& type = QStringLiteral("text/html")) {
    tls.page(path, body, type);
    plain.redirect(path, tls.httpsUrl(path), 301);
  }
  void closeOnPurpose() {
    if (!w) return;
    gUnloadOnPurpose = true;
    w->unload();
    gUnloadOnPurpose = false;
  }
  // The site as the site editor stores it from the address typed.
  void addSite(const QString& typed, int hops) {
    const QString name = scheme::siteName(typed);
    txtest::TestSite(1)
        .name(name)
        .domain(scheme::domainOf(name))
        .pagesToScan(100)
        .alternateMatchPath(QStringLiteral("no"))
        .hops(hops)
        .fileTypes({1})  // jpg
        .store();
  }
  frmScan* open(const QString& typed, int hops) {
    SiteLaunch site;
    site.siteId = 1;
    site.name = scheme::siteName(typed);
    site.domain = scheme::domainOf(site.name);
    site.hops = hops;
    w = openScanWindow(site);
    w->Inet2(0)->setRequestTimeout(10);
    w->tmrOKToDownload->stop();  // the test drives the tick
    return w;
  }
  void step() {
    w->tmrOKToDownload_Timer();
    ASSERT_TRUE(waitFor([&] { return !w || w->tmrOKToDownload->isActive() || w->tmrWaitForAWhile->isActive(); }, 30000));
    if (w) w->tmrOKToDownload->stop();
  }
  // Ticks until no queue row waits (each tick takes one page).
  void scanAll() {
    for (int i = 0; i < 40; ++i) {
      bool waiting = false;
      for (int r = 1; r <= w->lvwLinks->count(); ++r) waiting = waiting || w->lvwLinks->text(r) == QLatin1String("False");
      if (!waiting) return;
      step();
    }
    ADD_FAILURE() << "the queue does not end";
  }
  QSet<QString> storedUrls() {
    QSet<QString> out;
    auto rs = gDb->openRecordset(QStringLiteral("select url from link"));
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) out.insert(rs->text(QStringLiteral("url")));
    return out;
  }
  // Sorted, one a line: readable when a comparison fails.
  static std::string lines(const QSet<QString>& set) {
    QStringList l(set.begin(), set.end());
    l.sort();
    return l.join(u'\n').toStdString();
  }
  static std::string lines(const QList<QByteArray>& list) { return list.join('\n').toStdString(); }
  static QSet<QByteArray> targets(const HttpServer& s) {
    QSet<QByteArray> out;
    for (const QByteArray& t : s.targets()) out.insert(t);
    return out;
  }
};

TEST_F(HttpsScanTest, EachAddressFormOnAnHttpsPage) {
  addSite(QStringLiteral("https://") + T + QStringLiteral("/dir/index.html"), 0);
  struct Form {
    const char* what;
    QByteArray html;    // as the page writes it
    QString stored;     // the link row ("" for none)
    QByteArray target;  // the page request that reached the https server ("" for none)
  };
  const QByteArray t = T.toUtf8(), p = P.toUtf8();
  const Form forms[] = {
      {"relative, double quotes", "<a href=\"page.htm\">", "https://" + T + "/dir/page.htm", "/dir/page.htm"},
      {"relative, single quotes", "<a href='single.htm'>", "https://" + T + "/dir/single.htm", "/dir/single.htm"},
      {"relative, unquoted", "<a href=bare.htm>", "https://" + T + "/dir/bare.htm", "/dir/bare.htm"},
      {"up a folder", "<a href=\"../up.htm\">", "https://" + T + "/up.htm", "/up.htm"},
      {"site-relative", "<a href=\"/top.htm\">", "https://" + T + "/top.htm", "/top.htm"},
      {"protocol-relative", "<a href=\"//" + t + "/proto.htm\">", "https://" + T + "/proto.htm", "/proto.htm"},
      {"https, own host", "<a href=\"https://" + t + "/abs.htm\">", "https://" + T + "/abs.htm", "/abs.htm"},
      {"HTTPS in capitals", "<a href=\"HTTPS://" + t + "/upper.htm\">", "https://" + T + "/upper.htm", "/upper.htm"},
      {"picture, attribute unquoted", "<img src=pic.jpg>", "https://" + T + "/dir/pic.jpg", ""},
      {"picture, single quotes", "<img src='pic2.jpg' alt=''>", "https://" + T + "/dir/pic2.jpg", ""},
      {"moved behind a 301", "<a href=\"moved.htm\">", "https://" + T + "/dir/moved.htm", "/dir/moved.htm"},
      {"a link on the moved page", "", "https://" + T + "/new/place/next.htm", "/new/place/next.htm"},
      {"http on another port", "<a href=\"http://" + p + "/plain.htm\">", "", ""},
      {"protocol-relative, another port", "<a href=\"//" + p + "/plain2.htm\">", "", ""},
  };
  QByteArray fixture = "<html>";
  for (const Form& f : forms) {
    fixture += f.html + "\n";
    if (!f.target.isEmpty()) page(QString::fromUtf8(f.target), "<p>" + QByteArray(f.what) + "</p>");
  }
  page(QStringLiteral("/dir/index.html"), fixture);
  tls.redirect(QStringLiteral("/dir/moved.htm"), tls.httpsUrl(QStringLiteral("/new/place/moved.htm")), 301);
  tls.page(QStringLiteral("/new/place/moved.htm"), "<a href=\"next.htm\">the post, moved</a>");
  tls.page(QStringLiteral("/dir/pic.jpg"), "jpg", QStringLiteral("image/jpeg"));
  tls.page(QStringLiteral("/dir/pic2.jpg"), "jpg2", QStringLiteral("image/jpeg"));

  open(QStringLiteral("https://") + T + QStringLiteral("/dir/index.html"), 0);
  EXPECT_EQ(w->lvwLinks->subItem(1, 2), "https://" + T + "/dir/index.html");
  scanAll();
  EXPECT_EQ(w->errorCount(), 0);
  const QSet<QString> stored = storedUrls();
  const QSet<QByteArray> requested = targets(tls);
  QSet<QString> expectedRows;
  for (const Form& f : forms) {
    SCOPED_TRACE(f.what);
    if (!f.stored.isEmpty()) {
      expectedRows.insert(f.stored);
      EXPECT_TRUE(stored.contains(f.stored)) << f.stored.toStdString();
    }
    if (!f.target.isEmpty()) EXPECT_TRUE(requested.contains(f.target)) << f.target.toStdString();
  }
  EXPECT_EQ(lines(stored), lines(expectedRows));
  EXPECT_TRUE(plain.targets().isEmpty()) << "no request goes to plain http";
  EXPECT_TRUE(requested.contains("/dir/index.html"));

  // The download window fetches the stored https files over https.
  const QString folder = mDir.filePath(QStringLiteral("saved"));
  ASSERT_TRUE(QDir().mkpath(folder));
  gDb->execute(QStringLiteral("update site set download_path = ?, lower_limit = 0, upper_limit = 10 where id = 1"),
               {folder});
  SiteLaunch launch;
  launch.siteId = 1;
  launch.name = scheme::siteName(QStringLiteral("https://") + T + QStringLiteral("/dir/index.html"));
  launch.uniqueNames = QStringLiteral("no");
  launch.baseName = QStringLiteral("NewFile");
  launch.overwrite = QStringLiteral("yes");
  QPointer<frmDownload> d = openDownloadWindow(launch);
  auto* timer = d->findChild<QTimer*>(QStringLiteral("tmrOKToDownload"));
  const QString a = QDir(folder).filePath(QStringLiteral("pic.jpg"));
  const QString b = QDir(folder).filePath(QStringLiteral("pic2.jpg"));
  ASSERT_TRUE(waitFor(
      [&] {
        if (d && timer->isActive()) d->tmrOKToDownload_Timer();
        return QFile::exists(a) && QFile::exists(b);
      },
      30000))
      << "download errors: " << d->errorCount();
  QFile fa(a), fb(b);
  ASSERT_TRUE(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
  EXPECT_EQ(fa.readAll(), "jpg");
  EXPECT_EQ(fb.readAll(), "jpg2");
  EXPECT_TRUE(plain.targets().isEmpty());
  gUnloadOnPurpose = true;
  d->unload();
  gUnloadOnPurpose = false;
}

TEST_F(HttpsScanTest, EachStartAddressAsTyped) {
  struct Start {
    QString typed;           // in the site editor's address box
    int hops;                // the https server is another host than the plain listener here (another port)
    QString startRow;        // the start row's address
    QByteArray plainTarget;  // the one request that went to plain http ("" for none)
    QByteArray tlsTarget;    // the start page's request on https
  };
  page(QStringLiteral("/"), "<a href=\"a.htm\">a</a> <img src='b.jpg'>");
  page(QStringLiteral("/index.html"), "<a href=\"a.htm\">a</a> <img src='b.jpg'>");
  page(QStringLiteral("/a.htm"), "<p>a</p>");
  const Start starts[] = {
      {"https://" + T + "/", 0, "https://" + T + "/", "", "/"},
      {"https://" + T + "/index.html", 0, "https://" + T + "/index.html", "", "/index.html"},
      {"HTTPS://" + T + "/", 0, "https://" + T + "/", "", "/"},
      {P, 1, "http://" + P, "/", "/"},
      {"http://" + P + "/index.html", 1, "http://" + P + "/index.html", "/index.html", "/index.html"},
  };
  for (const Start& s : starts) {
    SCOPED_TRACE(s.typed.toStdString());
    for (const char* table : {"link", "site_filetype_xref", "site"}) gDb->execute(QStringLiteral("delete from ") + table);
    const qsizetype plainBefore = plain.targets().size();
    const qsizetype tlsBefore = tls.targets().size();
    addSite(s.typed, s.hops);
    open(s.typed, s.hops);
    EXPECT_EQ(w->caption(), "Scan: " + scheme::siteName(s.typed));
    EXPECT_EQ(w->lvwLinks->subItem(1, 2), s.startRow);
    step();  // the start page
    step();  // a.htm
    EXPECT_EQ(w->errorCount(), 0);
    EXPECT_EQ(lines(storedUrls()), lines(QSet<QString>{"https://" + T + "/a.htm", "https://" + T + "/b.jpg"}));
    const QList<QByteArray> plainNow = plain.targets().mid(plainBefore);
    EXPECT_EQ(lines(plainNow), lines(s.plainTarget.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{s.plainTarget}));
    EXPECT_EQ(lines(tls.targets().mid(tlsBefore)), lines(QList<QByteArray>{s.tlsTarget, "/a.htm"}));
    closeOnPurpose();
  }
}

}  // namespace
