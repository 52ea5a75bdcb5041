// The scan window against a real HTTP server on 127.0.0.1: queue, tick, page processing, the
// error record and closing while a request or page processing is under way.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "core/Globals.h"
#include "core/modCommon.h"
#include "engine/frmScan.h"
#include "platform/Database.h"
#include "platform/InetControl.h"
#include "platform/ListView.h"
#include "support/HttpServer.h"
#include "support/Recorder.h"
#include "support/TestDb.h"
#include "support/TestWindows.h"
#include "support/TestSites.h"
#include "engine/ProcessLaunch.h"

using testsupport::HttpServer;
using testsupport::waitFor;

namespace {

struct ScanTest : txtest::WindowFixture {
  HttpServer server;
  QPointer<frmScan> w;

  void SetUp() override {
    WindowFixture::SetUp();
    server.start();
  }
  void TearDown() override {
    WindowFixture::TearDown();
    server.stop();
  }
  void closeOnPurpose() {
    if (!w) return;
    gUnloadOnPurpose = true;
    w->unload();
    gUnloadOnPurpose = false;
  }

  void addSite(int pagesToScan = 50, const QString& alternate = QStringLiteral("no")) {
    txtest::TestSite(1)
        .name(server.base())
        .domain(server.base())
        .pagesToScan(pagesToScan)
        .alternateMatchPath(alternate)
        .hops(0)
        .autoScan(QStringLiteral("no"))
        .fileTypes({1})  // jpg
        .store();
  }
  // A stored page of the site waiting to be scanned.
  void seed(int id, const QString& url) {
    gDb->execute(QStringLiteral("insert into link (id, site_id, url, link_type, status) values (?, 1, ?, 'Document', 'False')"),
                 {id, url});
    gDb->execute(QStringLiteral("update valid_sid set next_value = ? where sid_name = 'link_id'"), {id + 1});
  }
  // The window as the web site list opens it.
  frmScan* open(int formId = 0, int hops = 0) {
    SiteLaunch site;
    site.siteId = 1;
    site.name = server.base();
    site.domain = server.base();
    site.formId = formId;
    site.hops = hops;
    w = openScanWindow(site);
    w->Inet2(0)->setRequestTimeout(2);
    w->tmrOKToDownload->stop();  // the tests drive the tick
    return w;
  }
  // One tick and, if it requested a page, the handling of the response.
  void step() {
    w->tmrOKToDownload_Timer();
    ASSERT_TRUE(waitFor([&] { return !w || w->tmrOKToDownload->isActive() || w->tmrWaitForAWhile->isActive(); }, 30000));
    if (w) w->tmrOKToDownload->stop();
  }
  QVariant status(const QString& url) {
    auto rs = gDb->openRecordset(QStringLiteral("select status from link where url = ?"), {url});
    return rs->eof() ? QVariant() : rs->field(QStringLiteral("status"));
  }
  QString linkType(const QString& url) {
    auto rs = gDb->openRecordset(QStringLiteral("select link_type from link where url = ?"), {url});
    return rs->eof() ? QStringLiteral("<none>") : rs->text(QStringLiteral("link_type"));
  }
  int linkCount() {
    auto rs = gDb->openRecordset(QStringLiteral("select count(*) as n from link"));
    return int(rs->number(QStringLiteral("n")));
  }
  QString rowState(const QString& url) {
    const int r = w->lvwLinks->findTag(url);
    return r ? w->lvwLinks->text(r) : QStringLiteral("<no row>");
  }
  QString errorLog() {
    QFile f(errorLogPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // Starts the scan's tick and, as the quit timer's tick does once the quit time has passed, sets
  // gQuitTimeReached as soon as more than 200 links are stored; returns how many were stored then.
  int tickUntilTheQuitTimeMidPage() {
    int atQuit = -1;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      if (atQuit < 0 && linkCount() > 200) {
        gQuitTimeReached = true;
        atQuit = linkCount();
      }
    });
    watcher.start();
    w->tmrOKToDownload_Timer();
    EXPECT_TRUE(waitFor([&] { return atQuit >= 0; }, 60000));
    waitFor([] { return false; }, 500);
    return atQuit;
  }
};

TEST_F(ScanTest, WalksTheSiteStoresLinksAndQueuesPages) {
  addSite();
  const QString b = server.base();
  server.page("/", "<html><a href=\"page1.htm\">one</a> <a href=\"dir/\">d</a> <img src=\"pic.jpg\">"
                   "<img src=\"skip.gif\"> <a href=\"http://localhost:" + QByteArray::number(server.port()) +
                   "/other.htm\">x</a> <a href=\"page1.htm\">again</a></html>");
  server.page("/page1.htm", "<base href=\"http://" + b.toUtf8() + "/sub/\"><a href=\"x.htm\">x</a>"
                            "<a href=\"/page1.htm\">self</a>");
  server.page("/dir/", "<a href=\"deep.htm\">deep</a>");
  server.page("/sub/x.htm", "x");
  server.page("/dir/deep.htm", "deep");
  open();
  ASSERT_EQ(w->lvwLinks->count(), 1);
  EXPECT_EQ(w->lvwLinks->subItem(1, 1), "1");
  EXPECT_EQ(w->lvwLinks->subItem(1, 2), "http://" + b);
  EXPECT_EQ(w->caption(), "Scan: " + b);

  step();  // the start page
  EXPECT_EQ(linkType(b + "/page1.htm"), "Document");
  EXPECT_EQ(linkType(b + "/dir/"), "Directory");
  EXPECT_EQ(linkType(b + "/pic.jpg"), "File");
  EXPECT_EQ(linkType(b + "/skip.gif"), "<none>");                                           // not wanted
  EXPECT_EQ(linkType("localhost:" + QString::number(server.port()) + "/other.htm"), "<none>");  // foreign host
  EXPECT_EQ(linkCount(), 3);
  // Pages join the queue behind the start row; the file waits for the download window.
  ASSERT_EQ(w->lvwLinks->count(), 3);
  EXPECT_EQ(rowState(b + "/page1.htm"), "False");
  EXPECT_EQ(rowState(b + "/pic.jpg"), "<no row>");
  EXPECT_EQ(w->mCount, 2);
  EXPECT_EQ(w->mProcessed, 1);
  EXPECT_EQ(w->mPagesToScan, 49);
  EXPECT_EQ(w->lblPagesToScan->text(), "To Scan: 49");
  EXPECT_EQ(w->lblPagesProcessed->text(), "Processed: 1");

  // The first stored link has id 1 like the start row: it is still fetched from its own address
  // and marked in the table.
  const int id1Row = w->lvwLinks->findTag(b + "/page1.htm");
  ASSERT_EQ(w->lvwLinks->subItem(id1Row, 1), "1");
  step();  // marks the start row, fetches page1.htm
  EXPECT_EQ(w->lvwLinks->text(1), "Done");
  EXPECT_EQ(server.hits("/page1.htm"), 1);
  EXPECT_EQ(w->mBasePath, "http://" + b + "/sub/");
  EXPECT_EQ(linkType(b + "/sub/x.htm"), "Document");
  EXPECT_EQ(linkCount(), 4);  // the page's link to itself is not stored again

  step();  // marks page1.htm, fetches dir/
  EXPECT_EQ(status(b + "/page1.htm").toString(), "Done");
  EXPECT_EQ(rowState(b + "/page1.htm"), "Done");
  EXPECT_EQ(linkType(b + "/dir/deep.htm"), "Document");  // a folder page's links lie in that folder

  while (w->mCount > 0) step();
  step();  // marks the last page; the queue is used up and rebuilt from the table
  EXPECT_EQ(w->mProcessed, 0);
  ASSERT_EQ(w->lvwLinks->count(), 1);  // every stored page is "Done": only the start row
  EXPECT_EQ(w->lvwLinks->text(1), "False");
  EXPECT_EQ(w->mCount, 1);
  EXPECT_EQ(w->mPagesToScan, 50);
  EXPECT_EQ(w->errorCount(), 0);
  EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(ScanTest, PagesFoundBeyondThePageLimitWaitInTheTable) {
  addSite(1);
  server.page("/", "<a href=\"a.htm\">a</a><a href=\"b.htm\">b</a>");
  open();
  step();
  EXPECT_EQ(status(server.base() + "/a.htm").toString(), "False");
  EXPECT_EQ(w->lvwLinks->count(), 1);
  step();  // the next cycle takes only the start row again
  EXPECT_EQ(w->lvwLinks->count(), 1);
  EXPECT_EQ(w->mCount, 1);
}

TEST_F(ScanTest, BasePathOfThePageAddress) {
  struct Case {
    const char* page;
    const char* alternate;
    const char* stored;
  } cases[] = {
      {"/dir/page.htm", "no", "/dir/next.htm"},
      {"/a/b/", "no", "/a/b/next.htm"},
      {"/a/b/", "yes", "/a/b/next.htm"},
      {"/index.html", "no", "/next.htm"},
      {"/index.html", "yes", "/next.htm"},
      {"/start/index.htm", "no", "/start/next.htm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.alternate);
    gDb->execute(QStringLiteral("delete from link"));
    gDb->execute(QStringLiteral("delete from site"));
    addSite(50, QString::fromLatin1(c.alternate));
    seed(100, server.base() + QString::fromLatin1(c.page));
    server.page("/", "");
    server.page(QString::fromLatin1(c.page), "<a href=\"next.htm\">n</a>");
    open();
    step();  // start page
    step();  // the seeded page
    EXPECT_EQ(linkType(server.base() + QString::fromLatin1(c.stored)), "Document");
    closeOnPurpose();
  }
}

TEST_F(ScanTest, FailedRequestsAreCountedShownAndRecordedWithoutCredentials) {
  addSite();
  // Form 20 puts user name and password into every request address on the site's host.
  gDb->execute(QStringLiteral("insert into site_field_xref (site_id, field_id, field_value) values (1, 17, 'joe')"));
  gDb->execute(QStringLiteral("insert into site_field_xref (site_id, field_id, field_value) values (1, 18, 's3cret')"));
  server.protectedPage("/", "joe", "s3cret", "<a href=\"gone.htm\">g</a>");
  server.hang("/slow.htm");
  // A page answered with an error status is a failed request: none of its links is stored.
  server.page("/missing.htm", "<a href=\"lost.htm\">l</a> <img src=\"lost.jpg\">", "text/html", 404);
  seed(7, "127.0.0.1:1/refused.htm");
  seed(8, server.base() + "/slow.htm");
  seed(9, server.base() + "/missing.htm");
  open(20);
  step();  // the start page, behind Basic credentials
  EXPECT_EQ(linkType(server.base() + "/gone.htm"), "Document");

  struct Case {
    int id;
    QString url;
    int code;
    QString requested;  // the address as shown: the foreign host gets no log-in, so no scheme is added
  } cases[] = {{7, "127.0.0.1:1/refused.htm", 1, "127.0.0.1:1/refused.htm"},
               {8, server.base() + "/slow.htm", 4, "http://" + server.base() + "/slow.htm"},
               {9, server.base() + "/missing.htm", 404, "http://" + server.base() + "/missing.htm"}};
  int errors = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    const QString before = errorLog();
    step();
    ++errors;
    EXPECT_EQ(w->errorCount(), errors);
    EXPECT_EQ(w->lblInfoErrorCount->text(), "Errors: " + QString::number(errors));
    EXPECT_EQ(w->lblInfoErrorPage->text(), c.requested);
    EXPECT_TRUE(w->lblInfoErrorReason->text().startsWith("Code: " + QString::number(c.code) + "  -  Reason: "))
        << w->lblInfoErrorReason->text().toStdString();
    EXPECT_TRUE(w->lblInfoErrorTime->text().startsWith("Time: "));
    const QString record = errorLog().mid(before.size());
    EXPECT_EQ(record, " " + QString::number(c.id) + " \r\n" + c.requested + "\r\n" + w->lblInfoErrorReason->text() +
                          "\r\n" + w->lblInfoErrorTime->text() + "\r\n\r\n");
  }
  EXPECT_EQ(w->lblInfoErrorReason->text(), "Code: 404  -  Reason: Not Found");
  step();  // marks the 404
  EXPECT_EQ(rowState(server.base() + "/missing.htm"), "Error");
  EXPECT_EQ(status(server.base() + "/missing.htm").toString(), "Done");
  EXPECT_EQ(linkType(server.base() + "/lost.htm"), "<none>");
  EXPECT_EQ(linkType(server.base() + "/lost.jpg"), "<none>");
  EXPECT_EQ(server.hits("/missing.htm"), 1);
  EXPECT_EQ(rowState(server.base() + "/slow.htm"), "Error");
  EXPECT_EQ(rowState("127.0.0.1:1/refused.htm"), "Error");
  EXPECT_EQ(status("127.0.0.1:1/refused.htm").toString(), "Done");
  EXPECT_EQ(status(server.base() + "/slow.htm").toString(), "Done");
  for (QLabel* l : w->findChildren<QLabel*>()) EXPECT_FALSE(l->text().contains("s3cr")) << l->objectName().toStdString();
  EXPECT_FALSE(errorLog().contains("s3cr"));
  EXPECT_FALSE(errorLog().contains("joe"));
}

TEST_F(ScanTest, BuiltInLogInGoesOnlyToTheSitesOwnHost) {
  addSite();
  gDb->execute(QStringLiteral("insert into site_field_xref (site_id, field_id, field_value) values (1, 17, 'joe')"));
  gDb->execute(QStringLiteral("insert into site_field_xref (site_id, field_id, field_value) values (1, 18, 's3cret')"));
  // A second server on another loopback address: a foreign host reached by a hop (by address, so
  // no host name needs to resolve).
  testsupport::HttpServer other;
  other.setAddress(QStringLiteral("127.0.0.2"));
  other.start();
  const QString foreign = "127.0.0.2:" + QString::number(other.port());
  server.protectedPage("/", "joe", "s3cret",
                       "<a href=\"own.htm\">o</a> <a href=\"http://" + foreign.toUtf8() + "/foreign.htm\">f</a>");
  server.protectedPage("/own.htm", "joe", "s3cret", "<p>own</p>");
  other.page("/foreign.htm", "<p>foreign</p>");
  open(20, 1);
  step();  // the start page
  auto credentialsOf = [&](const QString& url) {
    auto rs = gDb->openRecordset(QStringLiteral("select username, password from link where url = ?"), {url});
    return rs->eof() ? QStringLiteral("<none>")
                     : rs->text(QStringLiteral("username")) + "|" + rs->text(QStringLiteral("password"));
  };
  EXPECT_EQ(credentialsOf(server.base() + "/own.htm"), "joe|s3cret");
  EXPECT_EQ(credentialsOf(foreign + "/foreign.htm"), "|");
  step();
  step();
  ASSERT_TRUE(server.lastRequest("/own.htm").has_value());
  EXPECT_TRUE(server.lastRequest("/own.htm")->headers.contains("authorization"));
  ASSERT_TRUE(other.lastRequest("/foreign.htm").has_value());
  EXPECT_FALSE(other.lastRequest("/foreign.htm")->headers.contains("authorization"));
  EXPECT_EQ(w->errorCount(), 0);
  other.stop();
}

TEST_F(ScanTest, AddressesHoldingATokensTextAreRequestedAsFound) {
  addSite();
  gDb->execute(QStringLiteral("update valid_sid set next_value = 10 where sid_name = 'link_id'"));
  const QString b = server.base();
  // The page with a query is stored but queued only when the list is next built from the table.
  server.page("/", "<a href=\"/view.htm?a=1&CROP=2\">v</a> <a href=\"/p&LFq.htm\">p</a>");
  server.page("/view.htm", "<p>view</p>");
  server.page("/p&LFq.htm", "<p>p</p>");
  open();
  step();  // the start page
  EXPECT_EQ(linkType(b + "/view.htm?a=1|&CROP=2"), "Document");
  EXPECT_EQ(linkType(b + "/p|&LFq.htm"), "Document");
  for (int i = 0; i < 6 && server.hits("/view.htm") == 0; ++i) step();
  ASSERT_TRUE(server.lastRequest("/view.htm").has_value());
  EXPECT_EQ(server.lastRequest("/view.htm")->target, "/view.htm?a=1&CROP=2");
  EXPECT_EQ(server.hits("/p&LFq.htm"), 1);
  EXPECT_EQ(w->errorCount(), 0);
}

TEST_F(ScanTest, ALinkHoldingLineBreaksLogsOneRecord) {
  addSite();
  // The link's request fails (refused); its address holds CR LF and a forged record after them.
  seed(9, "127.0.0.1:1/a\r\n 666 \r\nforged.htm\x1b");
  server.page("/", "");
  open();
  step();  // the start page
  const QString before = errorLog();
  step();
  EXPECT_EQ(w->errorCount(), 1);
  const QString record = errorLog().mid(before.size());
  const QStringList lines = record.split("\r\n");
  ASSERT_EQ(lines.size(), 6) << record.toStdString();  // id, address, reason, time, blank, and after the last CR LF
  EXPECT_EQ(lines[0], " 9 ");
  EXPECT_EQ(lines[1].toStdString(), "127.0.0.1:1/a\\r\\n 666 \\r\\nforged.htm\\x1b");
  EXPECT_FALSE(record.contains('\n' + QStringLiteral(" 666")));
  EXPECT_FALSE(record.contains(QChar(0x1b)));
}

TEST_F(ScanTest, ADataBaseFailureOnEveryPageShowsOneBox) {
  addSite();
  // Every new link fails to be stored, as with a data base that another program has locked.
  gDb->execute(QStringLiteral("create trigger no_links before insert on link begin "
                              "select raise(abort, 'database is locked'); end"));
  server.page("/", "<a href=\"a.htm\">a</a>");
  open();
  for (int i = 0; i < 6; ++i) step();  // the start page three times (a new cycle between them)
  EXPECT_EQ(dialogs->messages.size(), 1u);
  // Once a page goes through, a failure is shown again.
  gDb->execute(QStringLiteral("drop trigger no_links"));
  step();
  step();
  EXPECT_EQ(linkType(server.base() + "/a.htm"), "Document");
  gDb->execute(QStringLiteral("create trigger no_links before insert on link begin "
                              "select raise(abort, 'database is locked'); end"));
  server.page("/a.htm", "<a href=\"b.htm\">b</a>");
  server.page("/", "<a href=\"c.htm\">c</a>");
  for (int i = 0; i < 4; ++i) step();
  EXPECT_EQ(dialogs->messages.size(), 2u);
}

TEST_F(ScanTest, ResponsesThatAreNotHtmlAreProcessed) {
  addSite();
  QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  png += QByteArray(4000, '\xff');
  server.page("/", "");
  server.page("/pic.htm", png, "image/png");
  server.page("/bin.htm", QByteArray(3000, '\0') + "<a href=\"z.htm\">", "application/octet-stream");
  server.page("/empty.htm", "");
  server.generated("/big.htm", 20 * 1024 * 1024, "text/plain");
  const QStringList paths{"/pic.htm", "/bin.htm", "/empty.htm", "/big.htm"};
  int id = 10;
  for (const QString& p : paths) seed(id++, server.base() + p);
  open();
  step();
  for (const QString& p : paths) {
    SCOPED_TRACE(p.toStdString());
    step();
    EXPECT_EQ(w->errorCount(), 0);
  }
  step();
  for (const QString& p : paths) EXPECT_EQ(status(server.base() + p).toString(), "Done") << p.toStdString();
  // Text after binary data is still read.
  EXPECT_EQ(linkType(server.base() + "/z.htm"), "Document");
  EXPECT_TRUE(dialogs->messages.empty());
}

// The queue build takes the site's waiting pages up to the page limit: no files, no e-mail
// addresses, nothing of another site, nothing handled, and a state other than "False" exactly
// (also "false") is not waiting.
TEST_F(ScanTest, QueueBuildTakesTheWaitingPagesUpToTheLimit) {
  addSite(4);
  const QString b = server.base();
  struct Row {
    int id, site;
    const char *type, *status, *path;
  } rows[] = {{10, 1, "Document", "Done", "/done.htm"},     {11, 1, "File", "False", "/pic.jpg"},
              {12, 1, "Email Address", "False", "/mail"},  {13, 2, "Document", "False", "/other.htm"},
              {14, 1, "Document", "false", "/lower.htm"},  {15, 1, "Directory", "False", "/dir/"},
              {16, 1, "Document", "False", "/a.htm"},      {17, 1, "Document", "False", "/b.htm"},
              {18, 1, "Document", "False", "/c.htm"}};
  for (const Row& r : rows)
    gDb->execute(QStringLiteral("insert into link (id, site_id, url, link_type, status) values (?, ?, ?, ?, ?)"),
                 {r.id, r.site, b + r.path, r.type, r.status});
  open();
  QStringList ids;
  for (int i = 1; i <= w->lvwLinks->count(); ++i) ids << w->lvwLinks->subItem(i, 1);
  // The start row and three pages, in the order of the index of the waiting pages (by id).
  EXPECT_EQ(ids, (QStringList{"1", "15", "16", "17"}));
  EXPECT_EQ(w->mCount, 4);
  EXPECT_EQ(w->lvwLinks->tag(2), b + "/dir/");
}

// A new cycle reads the site's settings and waiting pages only when something has been written
// since the last read found none: the cycles of a site with nothing left to do run no statement of
// their own, and a page stored meanwhile, also by another connection, is queued by the next one.
TEST_F(ScanTest, CyclesWithNothingWaitingReadTheSiteOnlyAfterAWrite) {
  addSite(50);
  server.page(QStringLiteral("/"), "<html><body>Nothing to follow</body></html>");
  open();
  step();  // the start page
  step();  // the queue is used up: a new cycle, which reads the site
  for (int cycle = 0; cycle < 2; ++cycle) {
    step();  // the start page again
    const qint64 before = gDb->statementsRun();
    step();  // a new cycle
    EXPECT_EQ(gDb->statementsRun(), before) << cycle;
    EXPECT_EQ(w->lvwLinks->count(), 1);
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("lblPagesToScan"))->text(), QStringLiteral("To Scan: 50"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("lblPagesProcessed"))->text(), QStringLiteral("Processed: 0"));
  }
  const QString page = server.base() + QStringLiteral("/later.htm");
  txtest::runSql(mDbPath, QStringLiteral("insert into link (id, site_id, url, link_type, status) values "
                                          "(40, 1, '%1', 'Document', 'False'); "
                                          "update site set pages_to_scan = 30 where id = 1")
                               .arg(page));
  // Another connection's commit is seen within a second.
  QElapsedTimer clock;
  clock.start();
  while (rowState(page) == QStringLiteral("<no row>") && clock.elapsed() < 5000) {
    step();  // the start page
    step();  // a new cycle
  }
  EXPECT_EQ(rowState(page), QStringLiteral("False"));
  EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("lblPagesToScan"))->text(), QStringLiteral("To Scan: 30"));
  EXPECT_TRUE(dialogs->messages.empty());
  closeOnPurpose();
}

// Two scan windows on the one connection. While one window's page is held for one commit, the
// other window's statements run only at its yields, where nothing is held, so they commit on their
// own; a failure part-way through the page then keeps what the page stored so far and everything
// the other window did, and the page's queue rows still reach the list.
TEST_F(ScanTest, TwoWindowsShareTheConnectionAndAFailurePartWayLosesNothing) {
  struct Interval {
    ~Interval() { platform::HeldTransaction::setYieldInterval(50); }
  } restore;
  addSite();
  HttpServer other;
  other.start();
  gDb->execute(QStringLiteral("insert into site (id, name, domain, pages_to_scan, alternate_matchpath, hops, auto_scan) "
                              "values (2, ?, ?, 50, 'no', 0, 'no')"),
               {other.base(), other.base()});
  QByteArray page;
  for (int i = 0; i < 40; ++i) page += "<a href=\"a" + QByteArray::number(i) + ".htm\">a</a>";
  page += "<a href=\"boom.htm\">b</a><a href=\"z.htm\">z</a>";
  server.page("/", page);
  other.page("/", "<a href=\"b1.htm\">b</a>");
  other.page("/b1.htm", "<a href=\"/b2.htm\">b</a>");
  // The engine refuses one address of the first window's page.
  gDb->execute(QStringLiteral("create temp trigger refuse_boom before insert on link when new.url like '%/boom.htm' "
                              "begin select raise(abort, 'refused'); end"));

  QPointer<frmScan> second = new frmScan;
  second->setCaption(QStringLiteral("Scan: ") + other.base());
  second->mSiteId = 2;
  second->mSiteName = other.base();
  second->mSiteDomain = other.base();
  second->showForm();
  second->initWindow();
  second->tmrOKToDownload->stop();
  auto stepSecond = [&] {
    second->tmrOKToDownload_Timer();
    ASSERT_TRUE(waitFor([&] { return second->tmrOKToDownload->isActive(); }, 30000));
    second->tmrOKToDownload->stop();
  };
  stepSecond();  // its start page: b1.htm stored
  stepSecond();  // b1.htm taken
  open();

  // The second window's tick comes while the first window's page is being stored.
  platform::HeldTransaction::setYieldInterval(0);
  bool openDuringTick = true;
  bool ticked = false;
  QTimer tick;
  tick.setInterval(0);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (ticked || !platform::HeldTransaction::on(*gDb)) return;
    ticked = true;
    openDuringTick = gDb->inTransaction();
    second->tmrOKToDownload_Timer();  // marks b1.htm done and requests b2.htm's page
  });
  tick.start();
  step();
  ASSERT_TRUE(waitFor([&] { return second->tmrOKToDownload->isActive(); }, 30000));  // b1.htm processed
  tick.stop();

  ASSERT_TRUE(ticked);
  EXPECT_FALSE(openDuringTick);
  EXPECT_FALSE(gDb->inTransaction());
  const auto committed = [&](const QString& sql, const QVariantList& values = {}) {
    return txtest::rawValue(mDbPath, sql, values).toString();
  };
  EXPECT_EQ(committed(QStringLiteral("select status from link where url = ?"), {other.base() + "/b1.htm"}), "Done");
  EXPECT_EQ(committed(QStringLiteral("select count(*) from link where url = ?"), {other.base() + "/b2.htm"}), "1")
      << committed(QStringLiteral("select group_concat(url || ' ' || status, ', ') from link where site_id = 2")).toStdString();
  EXPECT_EQ(committed(QStringLiteral("select count(*) from link where site_id = 1 and url like ?"), {server.base() + "/a%"}),
            "40");
  EXPECT_EQ(committed(QStringLiteral("select count(*) from link where url like '%/boom.htm' or url like '%/z.htm'")), "0");
  EXPECT_EQ(w->lvwLinks->count(), 41);
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_TRUE(dialogs->messages[0].text.contains("refused")) << dialogs->messages[0].text.toStdString();
  gUnloadOnPurpose = true;
  second->unload();
  gUnloadOnPurpose = false;
  other.stop();
}

TEST_F(ScanTest, CloseBoxHidesAndTheScanGoesOn) {
  addSite();
  server.page("/", "");
  open();
  w->frameWidget()->close();
  EXPECT_FALSE(w->isUnloaded());
  EXPECT_FALSE(w->isShown());
  EXPECT_FALSE(w->mClose);
  step();
  EXPECT_EQ(server.hits("/"), 1);
  auto rs = gDb->openRecordset(QStringLiteral("select count(*) as n from win_pos"));
  EXPECT_EQ(rs->number(QStringLiteral("n")), 0);  // the frame is saved only on a real unload
}

TEST_F(ScanTest, UnloadWhileARequestRunsEndsCleanly) {
  addSite();
  server.hang("/");
  open();
  w->tmrOKToDownload_Timer();
  ASSERT_TRUE(w->Inet2(0)->StillExecuting());
  closeOnPurpose();
  EXPECT_TRUE(w->mClose);
  EXPECT_FALSE(w->tmrOKToDownload->isActive());
  // A late state change finds mClose and does nothing.
  w->Inet2_StateChanged(0, platform::InetControl::icError);
  EXPECT_EQ(w->errorCount(), 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
  auto rs = gDb->openRecordset(QStringLiteral("select wheight from win_pos where wname = ?"), {"Scan: " + server.base()});
  EXPECT_EQ(rs->recordCount(), 1);
}

TEST_F(ScanTest, UnloadWhileTheResponseIsReadEndsCleanly) {
  addSite();
  // A long body read chunk by chunk, with links after it.
  server.page("/", QByteArray(3 * 1024 * 1024, 'x') + "<a href=\"late.htm\">late</a>");
  open();
  QTimer closer;
  closer.setInterval(0);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (w && !w->Inet2(0)->StillExecuting()) {
      closer.stop();
      closeOnPurpose();
    }
  });
  closer.start();
  w->tmrOKToDownload_Timer();
  ASSERT_TRUE(waitFor([&] { return !w || w->isUnloaded(); }, 30000));
  waitFor([&] { return w.isNull(); }, 2000);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
  EXPECT_EQ(linkCount(), 0);  // processing stopped with the window
}

TEST_F(ScanTest, APageOfUnendedLinksStoresBoundedOutputAndKeepsOrdinaryLinks) {
  addSite();
  // 16,384 "<a href=" without a blank or ">" after them: every one runs to the end of the page.
  QByteArray page = "<a href=\"first.htm\">first</a> ";
  page += QByteArray("<a href=").repeated(16384);
  server.page("/", page);
  open();
  step();
  EXPECT_EQ(linkType(server.base() + "/first.htm"), "Document");
  auto rs = gDb->openRecordset(QStringLiteral("select count(*) as n, max(length(url)) as longest, "
                                              "sum(length(url)) as total from link"));
  EXPECT_LE(rs->number(QStringLiteral("longest")), 2048);
  // Before the bound: 16,383 links and about a gigabyte of addresses.
  EXPECT_LT(rs->number(QStringLiteral("total")), 4 * page.size());
  EXPECT_LT(rs->number(QStringLiteral("n")), 300);
}

TEST_F(ScanTest, TheQuitTimeEndsPageProcessingUnderWay) {
  addSite();
  constexpr int kLinks = 30000;
  QByteArray page;
  for (int i = 0; i < kLinks; ++i) page += "<a href=\"p" + QByteArray::number(i) + ".htm\">x</a>\n";
  // Compressed once here: the server would otherwise compress the long page for the request, which
  // on a busy machine can take longer than the wait below.
  server.gzipped("/", page, false);
  open();
  // The test server packs this page of about 1 MB for the transfer before it answers, which can
  // take longer than the short time-out above on a busy machine or in a sanitized build.
  w->Inet2(0)->setRequestTimeout(60);
  const int atQuit = tickUntilTheQuitTimeMidPage();
  ASSERT_GE(atQuit, 0);
  EXPECT_LE(linkCount() - atQuit, 1);
  EXPECT_LT(linkCount(), kLinks);
}

// A user name and password typed into the site's address stay out of the Links list, as out of the
// captions; the rows keep the stored addresses, which still carry them to the server.
TEST_F(ScanTest, TheLinksListShowsAddressesWithoutTheLogInTypedIntoTheSite) {
  const QString site = QStringLiteral("bob:Pa55word@") + server.base();
  // The site editor takes the domain from the front of the address, log-in and all.
  txtest::TestSite(1).name(site).domain(site).pagesToScan(50).hops(0).autoScan(QStringLiteral("no")).store();
  server.protectedPage("/", "bob", "Pa55word", "<a href=\"page1.htm\">one</a>");
  server.protectedPage("/page1.htm", "bob", "Pa55word", "<a href=\"page2.htm\">two</a>");
  server.page("/page2.htm", "end");
  SiteLaunch launch;
  launch.siteId = 1;
  launch.name = site;
  launch.domain = site;
  w = openScanWindow(launch);
  w->Inet2(0)->setRequestTimeout(5);
  w->tmrOKToDownload->stop();
  EXPECT_EQ(w->lvwLinks->subItem(1, 2).toStdString(), ("http://" + server.base()).toStdString());
  step();  // the start page
  step();  // page1, requested with its stored address: only its log-in lets the server show page2
  step();  // page2
  ASSERT_EQ(w->lvwLinks->count(), 3);
  auto rs = gDb->openRecordset(QStringLiteral("select url from link order by id"));
  QStringList stored;
  for (; !rs->eof(); rs->moveNext()) stored << rs->text(QStringLiteral("url"));
  ASSERT_EQ(stored.size(), 2);
  for (int row = 2; row <= 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(w->lvwLinks->tag(row).toStdString(), stored.at(row - 2).toStdString());
    EXPECT_EQ(w->lvwLinks->subItem(row, 2).toStdString(),
              (server.base() + "/page" + QString::number(row - 1) + ".htm").toStdString());
  }
  EXPECT_EQ(w->lvwLinks->text(2).toStdString(), "Done");
  EXPECT_EQ(status(stored.at(0)).toString().toStdString(), "Done");
  for (int row = 1; row <= w->lvwLinks->count(); ++row)
    for (int col = 1; col <= 2; ++col)
      EXPECT_FALSE(w->lvwLinks->subItem(row, col).contains("Pa55word")) << row << " " << col;
  EXPECT_FALSE(w->txtInfoPageURL->toPlainText().contains("Pa55word"));
}

// A stored page whose processing the quit time cut short is not marked: no tick runs again, and
// one that comes all the same before the program ends leaves the page waiting for the next run.
TEST_F(ScanTest, APageCutShortAtTheQuitTimeStaysWaiting) {
  addSite();
  QByteArray page;
  for (int i = 0; i < 30000; ++i) page += "<a href=\"p" + QByteArray::number(i) + ".htm\">x</a>\n";
  server.gzipped("/big.htm", page, false);
  server.page("/", "<a href=\"big.htm\">big</a>");
  open();
  w->Inet2(0)->setRequestTimeout(60);
  step();  // the start page queues big.htm
  const QString big = server.base() + "/big.htm";
  ASSERT_EQ(rowState(big), "False");
  ASSERT_GE(tickUntilTheQuitTimeMidPage(), 0);
  ASSERT_LT(linkCount(), 30000);  // cut short
  EXPECT_FALSE(w->tmrOKToDownload->isActive());
  w->tmrOKToDownload_Timer();  // a tick that comes before the program has ended
  EXPECT_EQ(status(big).toString().toStdString(), "False");
  EXPECT_EQ(rowState(big).toStdString(), "Working");
}

TEST_F(ScanTest, DetailsToggleAndSavedFrame) {
  addSite();
  open();
  EXPECT_EQ(w->height(), 1600);
  EXPECT_EQ(w->btnDetails->text(), "Show Details");
  w->btnDetails->click();  // the button itself, through its signal
  EXPECT_EQ(w->height(), 5175);
  EXPECT_EQ(w->btnDetails->text(), "Hide Details");
  closeOnPurpose();  // saves the expanded frame under the caption
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  open();
  EXPECT_EQ(w->height(), 5175);
  EXPECT_EQ(w->btnDetails->text(), "Hide Details");
  w->btnDetails_Click();
  EXPECT_EQ(w->height(), 1600);
  EXPECT_EQ(w->btnDetails->text(), "Show Details");
}

}  // namespace
