// The launcher side of the web site list: Start, Stop, the connection limit, autoScan,
// closeAllWebSites and the quit timer; and five sites running at once against one server.
#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QImage>
#include <QMdiArea>
#include <QPointer>
#include <QTimer>

#include <map>

#include "core/Globals.h"
#include "core/modCommon.h"
#include "engine/frmDownload.h"
#include "engine/frmScan.h"
#include "platform/App.h"
#include "platform/Dialogs.h"
#include "platform/InetControl.h"
#include "platform/ListView.h"
#include "sites/frmWebSites.h"
#include "support/HttpServer.h"
#include "support/Recorder.h"
#include "support/TestDb.h"
#include "support/TestWindows.h"
#include "support/TestSites.h"

using testsupport::waitFor;

namespace {

// The tests call the form's own handlers and read the outcome from three places: the list cells,
// the loaded process windows and the pref table. The helpers address sites by id, so a test need
// not know where a row stands.
struct LauncherTest : txtest::WindowFixture {
  testsupport::HttpServer server;
  // A QPointer turns null when the form is deleted, and it starts out null in each test. The
  // credentials test relies on this to open the form just once inside its loop.
  QPointer<frmWebSites> w;

  void SetUp() override {
    // The base set-up runs first because the last statement here already uses gDb.
    WindowFixture::SetUp();
    server.start();
    gPrefHideProcesses = QStringLiteral("no");
    gPrefOverwriteExisting = QStringLiteral("no");
    // Two places is the starting limit for every test. A test that needs more raises it in pref
    // before open(), or through the menu afterwards.
    gDb->execute(QStringLiteral("update pref set max_connections = 2"));
  }
  void TearDown() override {
    // The windows' fixture goes down while the server is still running; the server stops after it.
    WindowFixture::TearDown();
    server.stop();
    // The quit test's hook holds a reference to a local vector, so it must not outlive that test.
    platform::setEndProgramHook(nullptr);
    // These preferences are globals and would otherwise carry over into the next test.
    gPrefHideProcesses.clear();
    gPrefOverwriteExisting.clear();
  }

  // A site whose start address is a folder of the test server.
  QString siteName(int id) { return server.base() + QStringLiteral("/s%1/").arg(id); }
  // Each site gets its own folder, dl1 for id 1 and so on, which lets a test tell which site saved
  // a file. The hops argument gives a test a value that differs from row to row.
  void addSite(int id, const QString& autoScan = QStringLiteral("no"), int hops = 0) {
    const QString folder = mDir.filePath(QStringLiteral("dl%1").arg(id));
    txtest::TestSite(id)
        .name(siteName(id))
        .upperLimit(1)
        .lowerLimit(0)
        .pagesToScan(50)
        .downloadPath(folder)
        .autoScan(autoScan)
        .domain(server.base())
        .alternateMatchPath(QStringLiteral("no"))
        .hops(hops)
        .uniqueNames(QStringLiteral("no"))
        .baseName(QStringLiteral("Base%1").arg(id))
        .fileTypes({1})  // jpg
        .store();
  }
  // Sites and preferences have to be in the database before this call. What is changed later
  // reaches the form through buildWorkingLists(ListAction::Init).
  frmWebSites* open() {
    w = new frmWebSites;
    w->showForm();
    return w;
  }
  platform::ListView& list() { return *w->lvwSites; }
  // Column 1 holds the site id. The row is looked up anew on each use, because sorting can move
  // it.
  int row(int id) { return list().findSubItem(1, QString::number(id)); }
  // Rows count from 1. The old selection is cleared first, so the ids given are the whole
  // selection, and an empty list selects nothing.
  void select(std::initializer_list<int> ids) {
    for (int i = 1; i <= list().count(); ++i) list().setSelected(i, false);
    for (int id : ids) list().setSelected(row(id), true);
  }
  // Joins the two marks of a running site, the text in column 3 and the bold row. If only one of
  // them changed, the result would be "on" or "off+bold" and match neither expected value.
  QString state(int id) { return list().subItem(row(id), 3) + (list().bold(row(id)) ? "+bold" : ""); }
  // Calls the click handler directly, so it works whether or not the button is enabled; press()
  // goes through the action instead. Positions without a button are skipped.
  void click(const char* caption) {
    for (int p = 1; p <= 8; ++p)
      if (w->button(p) && w->button(p)->text() == QLatin1String(caption)) return w->Toolbar1_ButtonClick(w->button(p));
    // Reached only when no button has the caption. FAIL leaves this helper, not the test, which
    // goes on with the failure recorded.
    FAIL() << caption;
  }
  // Picks the entry by its visible text and calls the menu handler directly, without the action's
  // signal.
  void menu(const QString& item) {
    for (QAction* a : w->connectionItems())
      if (a->text() == item) return w->Toolbar1_ButtonMenuClick(a);
    FAIL() << item.toStdString();
  }
  // Presses a toolbar button as the user does: its action is triggered (a disabled one does nothing).
  void press(const char* caption) {
    for (int p = 1; p <= 8; ++p)
      if (w->button(p) && w->button(p)->text() == QLatin1String(caption)) return w->button(p)->trigger();
    FAIL() << caption;
  }
  template <class T>
  static QList<T*> windowsOf() {
    return txtest::windowsOf<T>();
  }
  // Lists process windows only, leaving out the launcher, and includes hidden ones as long as they
  // are loaded. The order is that of loadedForms(), and tests compare it: the scan window of a
  // site comes before its download window.
  static QStringList captions() {
    QStringList out;
    for (platform::Form* f : platform::Form::loadedForms())
      if (qobject_cast<frmScan*>(f) || qobject_cast<frmDownload*>(f)) out << f->caption();
    return out;
  }
  // Reads the database, not the form, so that a test can tell the stored limit from the one in
  // force.
  qint64 storedLimit() { return gDb->openRecordset(QStringLiteral("select max_connections from pref"))->number(QStringLiteral("max_connections")); }
};

TEST_F(LauncherTest, StartOpensAWindowPairPerSiteUpToTheLimit) {
  // Hops equal the id, so the check for 2 hops further down shows that the value came from site
  // 2's row and not from a neighbour.
  for (int id : {1, 2, 3, 4}) addSite(id, QStringLiteral("no"), id);
  gDb->execute(QStringLiteral("insert into site_form_xref (site_id, form_id) values (2, 7)"));
  gDb->execute(QStringLiteral("insert into site_form_xref (site_id, form_id) values (2, 9)"));  // read last: used
  // Differs from the "no" of the set-up, so finding "yes" in the download window proves that it
  // was handed over. It has to be set before Start.
  gPrefOverwriteExisting = QStringLiteral("yes");
  open();
  select({1, 2, 3});
  click("Start");
  EXPECT_EQ(w->mNumberOfConnections, 2);
  EXPECT_EQ(state(1), "on+bold");
  EXPECT_EQ(state(2), "on+bold");
  EXPECT_EQ(state(3), "off");  // over the limit: passed over without a message
  EXPECT_TRUE(dialogs->messages.empty());
  // After Start button 6 is on and button 5 off. The next test expects the reverse after Stop,
  // even while another site is still running.
  EXPECT_TRUE(w->button(6)->isEnabled());
  EXPECT_FALSE(w->button(5)->isEnabled());
  EXPECT_EQ(captions(), QStringList({"Scan: " + siteName(1), "Download: " + siteName(1), "Scan: " + siteName(2),
                                     "Download: " + siteName(2)}));

  // The public variables the launcher hands over.
  const frmScan* scan = windowsOf<frmScan>().at(1);
  // Index 1 is the second site started. Site 2 is the one examined because it has log-in forms and
  // a hop count of its own.
  EXPECT_EQ(scan->mSiteId, 2);
  EXPECT_EQ(scan->mSiteName, siteName(2));
  EXPECT_EQ(scan->mSiteDomain, server.base());
  EXPECT_EQ(scan->mFormId, 9);
  EXPECT_EQ(scan->mDomainHops, 2);
  EXPECT_EQ(windowsOf<frmScan>().at(0)->mFormId, 0);  // no log-in form
  const frmDownload* download = windowsOf<frmDownload>().at(1);
  EXPECT_EQ(download->mSiteId, 2);
  EXPECT_EQ(download->mSiteName, siteName(2));
  EXPECT_EQ(download->mUniqueNames, "no");
  EXPECT_EQ(download->mBaseName, "Base2");
  EXPECT_EQ(download->mOverwrite, "yes");
  for (platform::Form* f : platform::Form::loadedForms()) EXPECT_TRUE(f->isShown()) << f->caption().toStdString();

  // At the limit, and for rows already running, Start (or a double-click) does nothing.
  select({1, 3, 4});
  // The selection mixes a running row with two stopped ones while 2 of 2 places are taken, so
  // neither kind may open a window.
  w->lvwSites_DblClick();
  EXPECT_EQ(w->mNumberOfConnections, 2);
  EXPECT_EQ(captions().size(), 4);

  // A lowered limit stops nothing; Start starts nothing until Stop brings the count below it.
  menu(QStringLiteral("1 Connection"));
  // The limit is now 1 with two sites running, and all four windows stay.
  EXPECT_EQ(captions().size(), 4);
  select({3});
  click("Start");
  EXPECT_EQ(state(3), "off");
  select({1, 2});
  click("Stop");
  EXPECT_EQ(w->mNumberOfConnections, 0);
  // The count is 0 and the limit 1, so there is one place: site 3 takes it and site 4 is passed
  // over.
  select({3, 4});
  click("Start");
  EXPECT_EQ(state(3), "on+bold");
  EXPECT_EQ(state(4), "off");
  EXPECT_EQ(w->mNumberOfConnections, 1);
}

TEST_F(LauncherTest, StopClosesTheRunningSitesWindowsAndCountsOnce) {
  for (int id : {1, 2, 3}) addSite(id);
  open();
  select({1, 2});
  click("Start");
  ASSERT_EQ(w->mNumberOfConnections, 2);

  select({1, 3});  // one running, one stopped
  click("Stop");
  // Only the running row gives a place back: 2 becomes 1. Had the stopped site 3 counted too, the
  // result would be 0.
  EXPECT_EQ(w->mNumberOfConnections, 1);
  EXPECT_EQ(state(1), "off");
  EXPECT_EQ(state(3), "off");
  EXPECT_EQ(captions(), QStringList({"Scan: " + siteName(2), "Download: " + siteName(2)}));
  EXPECT_FALSE(w->button(6)->isEnabled());
  EXPECT_TRUE(w->button(5)->isEnabled());
  // The flag lets process windows really close, so Stop has to put it back; left on, a later close
  // box would no longer just hide a window.
  EXPECT_FALSE(gUnloadOnPurpose);

  // Windows closed elsewhere: Stop closes nothing and still gives the place back, never below 0.
  gUnloadOnPurpose = true;
  for (platform::Form* f : platform::Form::loadedForms())
    if (f != w) f->unload();
  gUnloadOnPurpose = false;
  select({2});
  click("Stop");
  // The place is freed by the row's run state, not by the number of windows closed, so 1 becomes 0
  // although no window was left to close.
  EXPECT_EQ(w->mNumberOfConnections, 0);
  EXPECT_EQ(state(2), "off");
  w->mNumberOfConnections = 0;
  // Marks the row as running by hand while the count is already 0. Stopping it would give -1, and
  // the count must stay at 0.
  list().setSubItem(row(2), 3, QStringLiteral("on"));
  click("Stop");
  EXPECT_EQ(w->mNumberOfConnections, 0);

  // The close box of a process window only hides it.
  select({1});
  click("Start");
  frmScan* scan = windowsOf<frmScan>().at(0);
  // A refused unload returns false. The window is hidden but still loaded, which is why captions()
  // finds both windows below.
  EXPECT_FALSE(scan->unload(platform::UnloadMode::CloseBox));
  EXPECT_FALSE(scan->isShown());
  EXPECT_EQ(captions().size(), 2);
}

TEST_F(LauncherTest, CredentialsInASiteAddressAreNeverShownOrKeptAsFrameKeys) {
  // Passwords with the characters that end a host part; the site's requests may fail.
  const QString secrets[] = {QStringLiteral("p/a?s#s"), QStringLiteral("pl@in"), QStringLiteral("se:cret")};
  // Each pass stores a row of its own, 10 to 12, and the id left after the loop, 13, serves the
  // failing site at the end.
  int id = 10;
  for (const QString& secret : secrets) {
    SCOPED_TRACE(secret.toStdString());
    const QString name = QStringLiteral("joe:") + secret + QStringLiteral("@") + server.base() + QStringLiteral("/");
    // Every pass uses the same path, so the page is set up again with the password of that pass.
    server.protectedPage(QStringLiteral("/"), QStringLiteral("joe"), secret, "<p>in</p>");  // asks for the log-in
    // Written directly because addSite() builds the name from the id, while this name needs a
    // log-in part in front of the host.
    gDb->execute(QStringLiteral("insert into site (id, name, upper_limit, lower_limit, pages_to_scan, download_path, "
                                "auto_scan, domain, alternate_matchpath, hops, unique_names, base_name) "
                                "values (?, ?, 1, 0, 50, ?, 'no', ?, 'no', 0, 'no', 'B')"),
                 {id, name, mDir.filePath(QStringLiteral("dl")), server.base()});
    // The form opens once, on the first pass. The list is then rebuilt on every pass, since later
    // rows are stored while the form is already open.
    if (!w) open();
    w->buildWorkingLists(ListAction::Init);
    select({id});
    click("Start");
    // The captions show the address with everything up to the host's "@" removed, leaving the
    // server's base and "/".
    ASSERT_EQ(captions(), QStringList({"Scan: " + server.base() + "/", "Download: " + server.base() + "/"}));
    // Column 0 is the item's own text and is read through another call than the sub-items 1 to 7.
    for (int c = 0; c <= 7; ++c)
      EXPECT_FALSE((c == 0 ? list().text(row(id)) : list().subItem(row(id), c)).contains(secret)) << c;
    frmScan* scan = windowsOf<frmScan>().at(0);
    EXPECT_EQ(scan->mSiteName, name);  // started with the stored address, not the one shown
    scan->tmrOKToDownload_Timer();  // the start page
    ASSERT_TRUE(waitFor([&] { return !scan->Inet2(0)->StillExecuting(); }, 20000));
    // The condition never holds, so this is a plain pause that gives the window time to deal with
    // the finished reply.
    waitFor([] { return false; }, 300);
    // The start page is requested from the site's host with the whole password, in answer to its challenge.
    const auto request = server.lastRequest(QStringLiteral("/"));
    ASSERT_TRUE(request.has_value());
    // Basic authentication sends the base64 form of "user:password". Comparing the whole header
    // shows that the address was split in the right place: cut at the first "@", the second
    // password would arrive as just "pl".
    EXPECT_EQ(request->headers.value("authorization"),
              "Basic " + (QStringLiteral("joe:") + secret).toUtf8().toBase64());
    for (platform::Form* f : platform::Form::loadedForms()) {
      EXPECT_FALSE(f->caption().contains(secret));
      for (QLabel* l : f->findChildren<QLabel*>()) EXPECT_FALSE(l->text().contains(secret)) << l->objectName().toStdString();
    }
    click("Stop");
    EXPECT_TRUE(captions().isEmpty()) << "Stop finds the windows by their captions";
    // Window positions are stored under a name in wname, so a key built from the raw address would
    // show up here. None of the passwords contains a wildcard of "like", so each matches
    // literally.
    auto keys = gDb->openRecordset(QStringLiteral("select count(*) as n from win_pos where wname like ?"),
                                   {QStringLiteral("%") + secret + QStringLiteral("%")});
    EXPECT_EQ(keys->number(QStringLiteral("n")), 0);
    // The log need not exist when nothing has failed, so a failed open is accepted here. After the
    // failing site below it is required.
    QFile log(errorLogPath());
    if (log.open(QIODevice::ReadOnly)) EXPECT_FALSE(QString::fromUtf8(log.readAll()).contains(secret));
    ++id;
  }

  // A site whose start page fails: its error record and labels leave the password out too.
  const QString name = QStringLiteral("joe:p/a?s#s@127.0.0.1:1/");
  // The address points to port 1 of the local machine, where no server of this test listens, so
  // the start page is expected to end in an error.
  gDb->execute(QStringLiteral("insert into site (id, name, upper_limit, lower_limit, pages_to_scan, download_path, "
                              "auto_scan, domain, alternate_matchpath, hops, unique_names, base_name) "
                              "values (?, ?, 1, 0, 50, ?, 'no', '127.0.0.1:1', 'no', 0, 'no', 'B')"),
               {id, name, mDir.filePath(QStringLiteral("dl"))});
  w->buildWorkingLists(ListAction::Init);
  select({id});
  click("Start");
  frmScan* scan = windowsOf<frmScan>().at(0);
  scan->tmrOKToDownload_Timer();
  ASSERT_TRUE(waitFor([&] { return scan->errorCount() == 1; }, 20000));
  QFile log(errorLogPath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString record = QString::fromUtf8(log.readAll());
  // Proves that the failure was recorded with its address; without this, an empty log would pass
  // the checks that follow.
  EXPECT_TRUE(record.contains(QStringLiteral("http://127.0.0.1:1/"))) << record.toStdString();
  // Looks for the password as typed, for its start in percent-encoded form, where "/" becomes %2F,
  // and for the user name.
  for (const QString& part : {QStringLiteral("p/a?s#s"), QStringLiteral("p%2Fa"), QStringLiteral("joe")}) {
    EXPECT_FALSE(record.contains(part)) << part.toStdString();
    for (QLabel* l : scan->findChildren<QLabel*>()) EXPECT_FALSE(l->text().contains(part)) << l->objectName().toStdString();
  }
  click("Stop");
  EXPECT_TRUE(captions().isEmpty());
}

TEST_F(LauncherTest, StartWalksTheRowsAsShownWhileSortedByRunState) {
  for (int id : {1, 2, 3}) addSite(id);
  // Five places for three sites, so that the limit plays no part and a row left "off" can only
  // come from the walk itself.
  gDb->execute(QStringLiteral("update pref set max_connections = 5"));
  open();
  w->lvwSites_ColumnClick(3);  // sorted by "On/Off": a row turned "on" would move behind the others
  select({1, 2, 3});
  click("Start");
  EXPECT_EQ(w->mNumberOfConnections, 3);
  for (int id : {1, 2, 3}) EXPECT_EQ(state(id), "on+bold") << id;
  EXPECT_EQ(captions().size(), 6);
  select({1, 2, 3});
  click("Stop");
  EXPECT_EQ(w->mNumberOfConnections, 0);
  EXPECT_TRUE(captions().isEmpty());

  // A row whose "Hops" is not a number ends the walk quietly; the rows before it run on.
  list().setSorted(false);
  // Column 5 holds the hops. With sorting now off, site 1 turning "on" does not move the rows
  // during the walk.
  list().setSubItem(row(2), 5, QStringLiteral("x"));
  select({1, 2, 3});
  click("Start");
  EXPECT_EQ(state(1), "on+bold");
  EXPECT_EQ(state(2), "off");
  EXPECT_EQ(state(3), "off");
  // Only site 1 was counted: the walk ended at site 2, and site 3 was never reached although
  // places were free.
  EXPECT_EQ(w->mNumberOfConnections, 1);
  EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(LauncherTest, ConnectionLimitFromTheButtonAndItsMenu) {
  open();
  // Each row gives a menu item, the text typed for "Other..." and the limit that results. Blanks
  // are skipped and reading ends at the first letter, so " 1 2abc" gives 12; "2.6" is rounded to
  // 3. An empty answer, "x" and "0" all give 1, while a negative number is kept.
  struct Case {
    const char* item;
    const char* answer;  // for "Other..."
    int limit;
  } cases[] = {
      {"4 Connections", "", 4}, {"1 Connection", "", 1}, {"5 Connections", "", 5}, {"Other...", "7", 7},
      {"Other...", "0", 1},     {"Other...", "", 1},     {"Other...", " 1 2abc", 12}, {"Other...", "2.6", 3},
      {"Other...", "-2", -2},   {"Other...", "x", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " " + c.answer);
    dialogs->clear();
    dialogs->answerInput = [&](const platform::InputRecord&) { return QString::fromLatin1(c.answer); };
    // Taken before the menu call, because the prompt offers the limit then in force as its default
    // text.
    const int before = w->maxConnections();
    menu(QString::fromLatin1(c.item));
    EXPECT_EQ(w->maxConnections(), c.limit);
    EXPECT_EQ(w->caption(), "Web Sites: Max Connections: " + QString::number(c.limit));
    EXPECT_EQ(storedLimit(), c.limit);
    if (QLatin1String(c.item) == QLatin1String("Other...")) {
      ASSERT_EQ(dialogs->inputs.size(), 1u);
      EXPECT_EQ(dialogs->inputs[0].prompt, "Enter the number of connections.");
      EXPECT_EQ(dialogs->inputs[0].title, "Set Number of Connections");
      EXPECT_EQ(dialogs->inputs[0].defaultText, QString::number(before));
    } else {
      EXPECT_TRUE(dialogs->inputs.empty());
    }
  }

  // The button itself: a message, the limit 1 for this run only.
  menu(QStringLiteral("3 Connections"));
  // Drops what was recorded before, so that the count of one message belongs to the button alone.
  dialogs->clear();
  click("Connections");
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(dialogs->messages[0].text,
            "Connections set to 1\r\n\r\nUse drop down to increase the number of\r\nsimultaneuous connections.");
  EXPECT_EQ(dialogs->messages[0].title, platform::appTitle());  // no title of its own
  EXPECT_EQ(dialogs->messages[0].buttons, platform::MsgButtons::OK);
  EXPECT_EQ(w->maxConnections(), 1);
  EXPECT_EQ(w->caption(), "Web Sites: Max Connections: 1");
  // The button leaves the stored 3 alone, which is why rebuilding the list brings 3 back in place
  // of 1.
  EXPECT_EQ(storedLimit(), 3);
  w->buildWorkingLists(ListAction::Init);
  EXPECT_EQ(w->maxConnections(), 3);
}

TEST_F(LauncherTest, AutoScanLooksOnlyAtTheFirstRowsUpToTheLimit) {
  // Sites 2 and 5 ask for autoScan. With a limit of 3 only rows 1 to 3 are looked at, so site 5
  // stays off although two places are still free.
  for (int id : {1, 2, 3, 4, 5}) addSite(id, id == 2 || id == 5 ? QStringLiteral("yes") : QStringLiteral("no"));
  gDb->execute(QStringLiteral("update pref set max_connections = 3"));
  open();
  // Nothing is selected, which shows that autoScan goes by the site's own setting and not by the
  // selection.
  select({});
  w->autoScan();
  EXPECT_EQ(captions(), QStringList({"Scan: " + siteName(2), "Download: " + siteName(2)}));
  EXPECT_EQ(state(2), "on+bold");
  EXPECT_EQ(state(5), "off");
  EXPECT_EQ(w->mNumberOfConnections, 1);

  // Fewer rows than the limit: every row is looked at; the count and the run state are not tested.
  gDb->execute(QStringLiteral("update pref set max_connections = 9"));
  w->buildWorkingLists(ListAction::Init);
  w->autoScan();
  // One from the first call plus two from this one, as sites 2 and 5 are both started; site 2 now
  // has two pairs, which makes six windows in all.
  EXPECT_EQ(w->mNumberOfConnections, 3);
  EXPECT_EQ(captions().size(), 6);
  EXPECT_EQ(captions().count("Scan: " + siteName(2)), 2);  // a second pair for the site

  // closeAllWebSites stops every bold row.
  w->closeAllWebSites();
  EXPECT_EQ(state(2), "off");
  EXPECT_EQ(state(5), "off");
  // Two bold rows are stopped, so 3 becomes 1, and one pair of site 2 remains.
  EXPECT_EQ(w->mNumberOfConnections, 1);  // each stop closes the first pair found
  EXPECT_EQ(captions(), QStringList({"Scan: " + siteName(2), "Download: " + siteName(2)}));
}

TEST_F(LauncherTest, HiddenProcessWindowsKeepRunning) {
  addSite(1);
  gPrefHideProcesses = QStringLiteral("yes");
  open();
  select({1});
  click("Start");
  // Both windows are loaded though never shown, so captions() still finds them.
  ASSERT_EQ(captions().size(), 2);
  for (frmScan* s : windowsOf<frmScan>()) {
    EXPECT_FALSE(s->isShown());
    EXPECT_TRUE(s->tmrOKToDownload->isActive());
  }
  for (frmDownload* d : windowsOf<frmDownload>()) {
    EXPECT_FALSE(d->isShown());
    // The timer is fetched by its object name, which therefore has to stay "tmrOKToDownload".
    EXPECT_TRUE(d->findChild<QTimer*>(QStringLiteral("tmrOKToDownload"))->isActive());
  }
}

TEST_F(LauncherTest, QuitTimerEndsTheProgramOnceTheQuitTimeHasPassed) {
  open();
  EXPECT_EQ(w->tmrQuit->interval(), 60000);
  // Showing the form does not start the timer, so the test calls its handler directly instead of
  // waiting a minute.
  EXPECT_FALSE(w->tmrQuit->isActive());
  std::vector<int> ends;
  // With the hook in place the exit code is recorded and the test process lives on.
  platform::setEndProgramHook([&](int code) { ends.push_back(code); });
  gQuitTime = QDateTime::currentDateTime().addSecs(3600);
  w->tmrQuit_Timer();
  EXPECT_TRUE(ends.empty());
  EXPECT_FALSE(gQuitTimeReached);
  gQuitTime = QDateTime::currentDateTime().addSecs(-1);
  w->tmrQuit_Timer();
  EXPECT_EQ(ends, std::vector<int>({0}));
  EXPECT_TRUE(gQuitTimeReached);  // a page under way stops processing and lets the loop end
  // The quit time is global; a null value keeps the past time from reaching later tests.
  gQuitTime = QDateTime();
}

// ---- five sites at once ----

TEST_F(LauncherTest, FiveSitesAtOnceStoreEveryLinkOnceAndSaveEveryFileOnce) {
  // Each site's folder links to its own page and picture, to the next site's folder and to a
  // page and a picture that every site finds.
  const int kSites = 5;
  std::map<QString, QByteArray> pictures;  // file name -> body
  std::map<QString, QString> expected;     // stored address -> link type
  const QString b = server.base();
  for (int k = 1; k <= kSites; ++k) {
    const QByteArray s = "/s" + QByteArray::number(k) + "/";
    // The folders form a ring: site 1 links to /s2/, and site 5 to 5 % 5 + 1, that is /s1/. Each
    // start page is thus found by two sites, its own and the one before it.
    const QByteArray next = "/s" + QByteArray::number(k % kSites + 1) + "/";
    server.page(QString::fromLatin1(s), "<a href=\"" + s + "page.htm\">p</a><img src=\"" + s + "pic" +
                                            QByteArray::number(k) + ".jpg\"><a href=\"" + next +
                                            "\">next</a><a href=\"/common.htm\">c</a><img src=\"/shared.jpg\">"
                                            "<a href=\"" + s + "skip.zip\">zip</a>");
    server.page(QString::fromLatin1(s + "page.htm"),
                "<img src=\"" + s + "pic" + QByteArray::number(k) + ".jpg\"><img src=\"/shared.jpg\">");
    const QString pic = QStringLiteral("pic%1.jpg").arg(k);
    // Width and colour differ for each site, so a file saved with another site's content fails the
    // comparison. The red value ends at 200, within the range of a byte.
    pictures[pic] = txtest::jpegBytes(10 * k, 8, qRgb(40 * k, 0, 0));
    server.page(QString::fromLatin1(s) + pic, pictures[pic], QStringLiteral("image/jpeg"));
    expected[b + QString::fromLatin1(s)] = QStringLiteral("Directory");
    expected[b + QString::fromLatin1(s) + "page.htm"] = QStringLiteral("Document");
    expected[b + QString::fromLatin1(s) + pic] = QStringLiteral("File");
    addSite(k);
  }
  // This page adds a picture one level deeper and links back to site 1's page, so the same address
  // is found again by another route.
  server.page(QStringLiteral("/common.htm"), "<img src=\"/deep/pic.jpg\"><a href=\"/s1/page.htm\">p</a>");
  pictures["shared.jpg"] = txtest::jpegBytes(30, 30, qRgb(0, 0, 250));
  pictures["pic.jpg"] = txtest::jpegBytes(5, 5, qRgb(0, 250, 0));
  server.page(QStringLiteral("/shared.jpg"), pictures["shared.jpg"], QStringLiteral("image/jpeg"));
  server.page(QStringLiteral("/deep/pic.jpg"), pictures["pic.jpg"], QStringLiteral("image/jpeg"));
  // With these three there are 18 expected addresses: three for each of the five sites and three
  // shared. The zip links are left out on purpose.
  expected[b + "/common.htm"] = QStringLiteral("Document");
  expected[b + "/shared.jpg"] = QStringLiteral("File");
  expected[b + "/deep/pic.jpg"] = QStringLiteral("File");

  open();
  menu(QStringLiteral("5 Connections"));
  select({1, 2, 3, 4, 5});
  click("Start");
  ASSERT_EQ(w->mNumberOfConnections, kSites);
  ASSERT_EQ(captions().size(), 2 * kSites);
  for (frmScan* s : windowsOf<frmScan>()) s->Inet2(0)->setRequestTimeout(5);

  // Done means seven picture links with status 'Done': one for each site plus shared.jpg and
  // pic.jpg.
  auto filesDone = [&] {
    auto rs = gDb->openRecordset(
        QStringLiteral("select count(*) as n from link where link_type = 'File' and status = 'Done'"));
    return rs->number(QStringLiteral("n")) == qint64(pictures.size());
  };
  // Every window's tick runs whenever its timer would have fired.
  const bool done = waitFor(
      [&] {
        // An active timer marks a window that is due. Running the handlers here saves waiting for
        // the intervals, and a timer that a handler starts again is picked up on the next pass.
        for (frmScan* s : windowsOf<frmScan>()) {
          if (!s->tmrOKToDownload->isActive()) continue;
          // Stopped before the call so that the same tick does not also fire from the event loop;
          // the handler decides whether to start it again.
          s->tmrOKToDownload->stop();
          s->tmrOKToDownload_Timer();
        }
        for (frmDownload* d : windowsOf<frmDownload>())
          if (d->findChild<QTimer*>(QStringLiteral("tmrOKToDownload"))->isActive()) d->tmrOKToDownload_Timer();
        // All five scan windows must still be loaded as well; the checks after the wait count on
        // every site still running.
        return filesDone() && windowsOf<frmScan>().size() == kSites;
      },
      120000);
  // On a time-out the whole link table and the number of scan windows are printed, which shows the
  // links that got stuck.
  ASSERT_TRUE(done) << txtest::rawValue(mDbPath, QStringLiteral("select group_concat(site_id || ' ' || url || ' ' || "
                                                                "link_type || ' ' || status, '\n') from link"))
                           .toString()
                           .toStdString()
                    << windowsOf<frmScan>().size();
  ASSERT_EQ(w->mNumberOfConnections, kSites);

  // Every link once over all sites.
  auto rs = gDb->openRecordset(QStringLiteral("select url, link_type, count(*) as n from link group by url"));
  std::map<QString, QString> stored;
  for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
    // Grouped by address over all sites, a count above 1 means that two sites stored the same
    // link.
    EXPECT_EQ(rs->number(QStringLiteral("n")), 1) << rs->text(QStringLiteral("url")).toStdString();
    stored[rs->text(QStringLiteral("url"))] = rs->text(QStringLiteral("link_type"));
  }
  // Comparing whole maps catches a missing address, an extra one such as a zip link, and a wrong
  // link type.
  EXPECT_EQ(stored, expected);

  // Every picture saved once, whole, in the folder of the site that stored it; nothing else.
  std::map<QString, int> saved;
  for (int k = 1; k <= kSites; ++k) {
    const QDir folder(mDir.filePath(QStringLiteral("dl%1").arg(k)));
    // Hidden and system files are listed too, so that a leftover of any kind is noticed.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
      ++saved[name];
      QFile f(folder.filePath(name));
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll(), pictures[name]) << name.toStdString();
      // The slash in the pattern ties the match to the whole last part of the address: "%/pic.jpg"
      // finds /deep/pic.jpg but not /s1/pic1.jpg.
      const int storedBy = txtest::rawValue(mDbPath, QStringLiteral("select site_id from link where url like ?"),
                                            {QStringLiteral("%/") + name})
                               .toInt();
      EXPECT_EQ(storedBy, k) << name.toStdString();
    }
  }
  std::map<QString, int> once;
  for (const auto& [name, body] : pictures) once[name] = 1;
  EXPECT_EQ(saved, once);
  // The sites take only jpg files, so the zip link must not be requested at all; site 1 stands for
  // the five.
  EXPECT_EQ(server.hits(QStringLiteral("/s1/skip.zip")), 0);

  // Stop two sites, then the rest: no window of a stopped site stays, and the count follows.
  select({2, 4});
  click("Stop");
  EXPECT_EQ(w->mNumberOfConnections, kSites - 2);
  for (int k : {2, 4})
    for (const QString& c : captions()) EXPECT_FALSE(c.endsWith(siteName(k))) << c.toStdString();
  EXPECT_EQ(captions().size(), 2 * (kSites - 2));
  // Sites 2 and 4 are already stopped and selected again; they must not be counted twice, so 3
  // goes to exactly 0.
  select({1, 2, 3, 4, 5});
  click("Stop");
  EXPECT_EQ(w->mNumberOfConnections, 0);
  EXPECT_TRUE(captions().isEmpty());
  EXPECT_FALSE(gUnloadOnPurpose);
  // The closed windows go in the event loop; a late reply must find nothing to touch.
  QCoreApplication::processEvents();
  // processEvents() alone does not carry out deferred deletions posted outside a running event
  // loop, so they are sent explicitly. The call before it delivers pending replies, the one after
  // it whatever the deletions leave behind.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  EXPECT_TRUE(windowsOf<frmScan>().isEmpty());
  EXPECT_TRUE(windowsOf<frmDownload>().isEmpty());
}

}  // namespace

TEST_F(LauncherTest, ToolbarButtonsAndConnectionsMenuWorkThroughTheirSignals) {
  for (int id : {1, 2}) addSite(id);
  open();
  // Triggering the action goes through the signal connection that menu() bypasses, so an entry
  // that is not connected would be noticed here.
  for (QAction* a : w->connectionItems())
    if (a->text() == QLatin1String("2 Connections")) a->trigger();
  EXPECT_EQ(w->maxConnections(), 2);
  EXPECT_EQ(storedLimit(), 2);
  select({1, 2});
  press("Start");
  EXPECT_EQ(captions(), QStringList({"Scan: " + siteName(1), "Download: " + siteName(1), "Scan: " + siteName(2),
                                     "Download: " + siteName(2)}));
  select({1, 2});
  // Works only if the Stop button was enabled after Start, since a disabled action ignores the
  // trigger and the windows would remain.
  press("Stop");
  EXPECT_TRUE(captions().isEmpty());
  EXPECT_EQ(w->mNumberOfConnections, 0);
}
