// Log-ins: the site editor's log-in panel, the scan's log-in submission against a real server
// (GET with a session cookie), and the path manager.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/Globals.h"
#include "core/modCommon.h"
#include "engine/frmDownload.h"
#include "engine/frmScan.h"
#include "platform/DataProtection.h"
#include "platform/Dialogs.h"
#include "platform/FolderBrowser.h"
#include "platform/InetControl.h"
#include "platform/ListView.h"
#include "sites/frmNew.h"
#include "sites/frmSitePaths.h"
#include "sites/frmWebSites.h"
#include "support/HttpServer.h"
#include "support/TestWindows.h"

using testsupport::waitFor;

namespace {

using txtest::windowsOf;

// The characters &, %, # and + each mean something in a URL query, so a log-in succeeds only when
// the value is percent-encoded. The leak checks below search for the start of it, p&ss, or p%26ss
// once encoded.
const QString kPassword = QStringLiteral("p&ss%w#+d");

// Fixture for log-in tests that run the real windows against two local servers. Its helpers build
// on one another: serveClub sets up the pages, addDefinition describes their form, addSite stores
// a site that uses it, start opens the scan and run drives it. Ids are fixed across the helpers:
// form 30, fields 31 to 34 and site 5.
struct LoginTest : txtest::WindowFixture {
  testsupport::HttpServer server;   // the site, 127.0.0.1
  testsupport::HttpServer other;    // another host the pages link to, 127.0.0.2
  // QPointer becomes null by itself if the form is destroyed, so it can't dangle.
  QPointer<frmWebSites> sites;
  QString folder;
  // The program keeps its cookies for the whole run: each test's session has a value of its own.
  QByteArray session = "s" + QByteArray::number(++sessions());
  // The counter is a function-local static because gtest builds a new fixture object for each
  // test. The first fixture gets s1 and the next s2, so a cookie left by an earlier test doesn't
  // open the pages of a later one.
  static int& sessions() {
    static int n = 0;
    return n;
  }

  void SetUp() override {
    // The base set-up has to come first, as the folder paths below are built from mDir.
    WindowFixture::SetUp();
    server.start();
    // The second loopback address makes this a different host to the program, although both
    // servers run on the same machine.
    other.setAddress(QStringLiteral("127.0.0.2"));
    other.start();
    // These are program-wide globals, so TearDown clears them again for the next test.
    gDefaultDownloadFolder = mDir.filePath(QStringLiteral("QVDownloads"));
    gPrefHideProcesses = QStringLiteral("no");
    gPrefOverwriteExisting = QStringLiteral("no");
    folder = mDir.filePath(QStringLiteral("club"));
    sites = &windows::webSites();
    sites->showForm();
  }
  void TearDown() override {
    // A hook may capture a test's local variables by reference, and those are gone by now. It is
    // removed before the rest of the tear-down so that no later dialog can call it.
    platform::FolderBrowser::setAnswerHook(nullptr);
    WindowFixture::TearDown();
    server.stop();
    other.stop();
    gDefaultDownloadFolder.clear();
    gPrefHideProcesses.clear();
    gPrefOverwriteExisting.clear();
  }

  // The page with the log-in form; its hidden value is written with capitals.
  QByteArray formPage() const {
    // The search strings in addDefinition must match this markup character for character, for
    // example name="sid" value=, so changing the order of the attributes breaks the log-in. The
    // form's action is relative: on the other host's copy of the page it names that host, not the
    // site.
    return "<html><body><form action=\"/club/login\" method=\"get\">"
           "<input type=\"hidden\" name=\"sid\" value=\"AbC123\">"
           "<input name=\"user\" value=\"\"><input type=\"password\" name=\"pass\" value=\"\"></form>"
           "<a href=\"/club/members.htm\">members</a><a href=\"http://" +
           other.base().toLatin1() + "/elsewhere.htm\">elsewhere</a></body></html>";
  }
  // The site behind the form: members.htm and its picture need the session cookie.
  void serveClub(int loginDelayMs = 0) {
    server.page(QStringLiteral("/club/"), formPage());
    // The right user and password earn the session cookie and a short page with a link. Other
    // values get the form page back, which looks to the scan like one more page with a form to
    // answer. The delay holds back the response to the log-in.
    server.loginForm(QStringLiteral("/club/login"), QStringLiteral("user"), QStringLiteral("jane"),
                     QStringLiteral("pass"), kPassword, "session", session, "<a href=\"/club/members.htm\">in</a>",
                     formPage(), loginDelayMs);
    server.cookiePage(QStringLiteral("/club/members.htm"), "session", session, "<img src=\"/club/secret.jpg\">");
    // The picture needs the cookie too, so finding secret.jpg on disk proves that a log-in worked
    // and its session was used for the download.
    server.cookiePage(QStringLiteral("/club/secret.jpg"), "session", session, txtest::jpegBytes(12, 9, qRgb(1, 2, 200)));
    // The same form on a foreign host lets the tests check where the user's values go when a page
    // outside the site asks for them.
    other.page(QStringLiteral("/elsewhere.htm"), formPage());
  }
  // A form definition: the marker and target, a hidden field, and two fields the user supplies.
  void addDefinition(const QString& target) {
    // The description contains tags on purpose: the editor has to show them literally and not
    // render them.
    gDb->execute(QStringLiteral("insert into form (id, name, description, form_type) values (30, 'Club Login', "
                                "'<b>Members</b> only', 'Authentication')"));
    // One row of field_info. The member n is the logical number, which sets the place of the field
    // in the form: 1 is the marker and target, 2 to 4 are the values to send.
    struct F {
      int id, n;
      const char *search, *user, *prompt, *name, *value;
    };
    // The array below keeps a raw pointer into this byte array, so it must stay alive until the
    // loop has stored the rows.
    const QByteArray t = target.toLatin1();
    // The first row's value is the address the form is sent to. The value of sid is left blank
    // here and is taken from the page, which is how AbC123 reaches the request. Fields 33 and 34
    // are marked yes, so their values come from the user.
    const F fields[] = {{31, 1, "<form action=\"/club/login\"", "no", "", "", t.constData()},
                        {32, 2, "name=\"sid\" value=", "no", "", "sid", ""},
                        {33, 3, "name=\"user\" value=", "yes", "User Name", "user", ""},
                        {34, 4, "name=\"pass\" value=", "yes", "Password", "pass", ""}};
    // The prompt is bound twice, once as the row's name and once as its prompt.
    for (const F& f : fields)
      gDb->execute(QStringLiteral("insert into field_info (id, form_id, name, logical_number, search_string, "
                                  "supplied_by_user, prompt, field_name, field_value) values (?, 30, ?, ?, ?, ?, ?, ?, ?)"),
                   {f.id, QString::fromLatin1(f.prompt), f.n, QString::fromLatin1(f.search), QString::fromLatin1(f.user),
                    QString::fromLatin1(f.prompt), QString::fromLatin1(f.name), QString::fromLatin1(f.value)});
  }
  void addSite(const QString& password) {
    gDb->execute(QStringLiteral("insert into site (id, name, upper_limit, lower_limit, pages_to_scan, files_to_download, "
                                "download_path, auto_scan, domain, alternate_matchpath, hops, unique_names, base_name) "
                                "values (5, ?, 1, 0, 20, 1000, ?, 'no', ?, 'no', 1, 'no', 'NewFile')"),
                 {server.base() + QStringLiteral("/club/"), folder, server.base()});
    // File type 1 is jpg, the type of the picture behind the log-in.
    gDb->execute(QStringLiteral("insert into site_filetype_xref (site_id, file_type_id) values (5, 1)"));
    gDb->execute(QStringLiteral("insert into site_form_xref (site_id, form_id) values (5, 30)"));
    // The values are tied to field ids and not to positions, so 33 and 34 must agree with the rows
    // made by addDefinition.
    gDb->execute(QStringLiteral("insert into site_field_xref (site_id, field_id, field_value) values (5, 33, 'jane')"));
    gDb->execute(QStringLiteral("insert into site_field_xref (site_id, field_id, field_value) values (5, 34, ?)"),
                 {password});
    // The rows were inserted behind the form's back. Without this rebuild its list would not show
    // the new site, and start would have nothing to select.
    sites->buildWorkingLists(ListAction::Init);
  }
  // Selects the listed sites, whose rows count from 1, and starts the scan through the form's own
  // button. Returns null when no scan window opened, so callers must check the result before using
  // it.
  frmScan* start() {
    platform::ListView& l = *sites->lvwSites;
    for (int i = 1; i <= l.count(); ++i) l.setSelected(i, true);
    sites->button(5)->trigger();
    if (windowsOf<frmScan>().isEmpty()) return nullptr;
    frmScan* scan = windowsOf<frmScan>().first();
    scan->Inet2(0)->setRequestTimeout(10);
    return scan;
  }
  // Runs every tick whenever the window's timer would have fired, until cond holds.
  bool run(frmScan* scan, const std::function<bool()>& cond, int ms = 30000) {
    // Returns false if cond doesn't hold within ms. A cond that is constantly false therefore just
    // keeps the scan going for a fixed time, and the callers that do this ignore the result.
    return waitFor(
        [&] {
          // Calling the handler directly saves waiting for the timer's interval. The isActive
          // check keeps a window that has stopped its timer stopped, as it would be in the running
          // program.
          if (scan->tmrOKToDownload->isActive()) scan->tmrOKToDownload_Timer();
          // The windows are looked up again on each pass because the tick above may have opened
          // new downloads.
          for (frmDownload* d : windowsOf<frmDownload>())
            if (d->findChild<QTimer*>(QStringLiteral("tmrOKToDownload"))->isActive()) d->tmrOKToDownload_Timer();
          return cond();
        },
        ms);
  }
  // Searches the request targets, path and query together. The form uses GET, so values sent to a
  // server would appear there.
  bool anyTargetHolds(const testsupport::HttpServer& s, const QByteArray& text) {
    for (const QByteArray& t : s.targets())
      if (t.contains(text)) return true;
    return false;
  }
  QString errorLog() {
    // A log that can't be opened, such as one not yet written, reads as empty.
    QFile f(errorLogPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // No label, caption or text box outside the editor's own value boxes shows the password.
  void expectPasswordNowhereShown() {
    // Goes through the widgets of the whole application, hidden ones included. QLineEdit is left
    // out because the editor's value boxes rightly hold the password.
    for (QWidget* w : QApplication::allWidgets()) {
      if (auto* l = qobject_cast<QLabel*>(w)) EXPECT_FALSE(l->text().contains(QStringLiteral("p&ss"))) << l->objectName().toStdString();
      if (auto* p = qobject_cast<QPlainTextEdit*>(w)) EXPECT_FALSE(p->toPlainText().contains(QStringLiteral("p&ss")));
      EXPECT_FALSE(w->windowTitle().contains(QStringLiteral("p&ss")));
    }
    EXPECT_FALSE(errorLog().contains(QStringLiteral("p&ss")));
    // The encoded spelling is checked as well, since a logged request address would contain p%26ss
    // and slip past the plain search.
    EXPECT_FALSE(errorLog().contains(QStringLiteral("p%26ss")));
  }
};

// Follows the whole path: values typed into the editor, stored in protected form, sent with the
// form, and the session cookie then used to fetch the page and picture behind it.
TEST_F(LoginTest, ValuesEnteredInTheEditorLogInAndThePagesBehindItAreScannedAndSaved) {
  serveClub();
  addDefinition(server.base() + QStringLiteral("/club/login"));

  sites->button(1)->trigger();
  frmNew* e = windowsOf<frmNew>().last();
  e->txtURL->setText(QStringLiteral("http://") + server.base() + QStringLiteral("/club/"));
  e->txtDefaultPath->setText(folder);
  e->txtHops->setText(QStringLiteral("1"));
  e->txtLowerLimit->setText(QStringLiteral("0"));  // the picture is small
  const int index = e->cmboAuthenticationService->findText(QStringLiteral("Club Login"));
  ASSERT_GE(index, 0);
  e->cmboAuthenticationService->setCurrentIndex(index);
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the signal
  // is sent by hand to make the panel load the form's fields.
  emit e->cmboAuthenticationService->activated(index);
  EXPECT_EQ(e->chosenFormId(), 30);
  EXPECT_FALSE(e->frmFieldHelp->isHidden());
  EXPECT_EQ(e->txtFieldHelp->toPlainText(), "<b>Members</b> only");  // plain text
  EXPECT_EQ(e->lblFieldName[0]->text(), "User Name");
  EXPECT_EQ(e->lblFieldName[1]->text(), "Password");
  // The definition has four entries but only two from the user. The marker and sid take no slot,
  // so the third box stays hidden.
  EXPECT_TRUE(e->txtFieldName[2]->isHidden());
  QTest::keyClicks(e->txtFieldName[0], "jane");
  QTest::keyClicks(e->txtFieldName[1], kPassword);
  // Read before OK is clicked, because the editor may be gone afterwards.
  const int id = e->mSiteId;
  e->cmdOK->click();
  ASSERT_TRUE(dialogs->messages.empty()) << dialogs->messages.front().text.toStdString();

  // rawValue reads the database file itself, so these checks see what is really stored and not
  // what the program's own layer hands back.
  EXPECT_EQ(txtest::rawValue(mDbPath, "select form_id from site_form_xref where site_id = ?", {id}).toInt(), 30);
  const QString stored =
      txtest::rawValue(mDbPath, "select field_value from site_field_xref where site_id = ? and field_id = 34", {id})
          .toString();
  EXPECT_TRUE(platform::DataProtection::hasProtectedForm(stored));
  EXPECT_FALSE(stored.contains(QStringLiteral("p&ss")));
  // Two rows, for user and pass: the hidden field and the target are not copied into the site's
  // values.
  EXPECT_EQ(txtest::rawValue(mDbPath, "select count(*) from site_field_xref where site_id = ?", {id}).toInt(), 2);

  frmScan* scan = start();
  ASSERT_NE(scan, nullptr);
  const QString saved = QDir(folder).filePath(QStringLiteral("secret.jpg"));
  // Both conditions matter. The file proves the log-in worked, and the hit on the other host
  // proves its form page was fetched, without which the leak checks below would show nothing. On
  // failure the link and site tables are printed.
  ASSERT_TRUE(run(scan, [&] { return QFile::exists(saved) && other.hits(QStringLiteral("/elsewhere.htm")) > 0; }))
      << txtest::rawValue(mDbPath, "select group_concat(id || ' ' || site_id || ' ' || url || ' ' || link_type || ' ' || status, ';') from link").toString().toStdString()
      << txtest::rawValue(mDbPath, "select group_concat(id || ' ' || name || ' ' || domain || ' ' || pages_to_scan || ' ' || hops, ';') from site").toString().toStdString();
  // Lets a log-in still under way finish, so that the hit counts compared next have settled.
  ASSERT_TRUE(waitFor([&] { return !scan->loginPending() && !scan->Inet2(0)->StillExecuting(); }));
  // One log-in for each page that holds the form (the other host's page too: its form is sent
  // to the site itself).
  EXPECT_EQ(server.hits(QStringLiteral("/club/login")),
            server.hits(QStringLiteral("/club/")) + other.hits(QStringLiteral("/elsewhere.htm")));
  const QByteArray login = server.lastRequest(QStringLiteral("/club/login"))->target;
  // The fields follow their logical numbers, and an & ends each pair, the last one too. The hidden
  // value keeps its capitals. In the password & becomes %26, % becomes %25, # becomes %23 and +
  // becomes %2B.
  EXPECT_EQ(login, "/club/login?sid=AbC123&user=jane&pass=p%26ss%25w%23%2Bd&");
  // The other host saw its page and nothing of the user's values.
  EXPECT_FALSE(anyTargetHolds(other, "jane"));
  EXPECT_FALSE(anyTargetHolds(other, "p%26ss"));
  // The form's relative action would have led to /club/login on this host, so a target containing
  // login would mean the page's own action was followed.
  EXPECT_FALSE(anyTargetHolds(other, "login"));
  EXPECT_EQ(scan->errorCount(), 0);
  expectPasswordNowhereShown();
}

// The response to a wrong log-in contains the form again. Answering it would bring the same page
// back and repeat without end.
TEST_F(LoginTest, AFailedLogInIsNotAnsweredAgain) {
  serveClub();
  addDefinition(server.base() + QStringLiteral("/club/login"));
  // Any value other than kPassword makes the server refuse the log-in.
  addSite(QStringLiteral("wrong"));
  frmScan* scan = start();
  ASSERT_NE(scan, nullptr);
  // The form comes back; the scan goes on to the next page (refused without the cookie).
  ASSERT_TRUE(run(scan, [&] { return server.hits(QStringLiteral("/club/members.htm")) > 0 && !scan->loginPending(); }));
  EXPECT_EQ(server.hits(QStringLiteral("/club/login")), 1);
  // Every later pass takes the start page again: one log-in for each page with the form, never
  // one for a log-in's own response.
  run(scan, [] { return false; }, 500);
  ASSERT_TRUE(waitFor([&] { return !scan->loginPending() && !scan->Inet2(0)->StillExecuting(); }));
  EXPECT_EQ(server.hits(QStringLiteral("/club/login")),
            server.hits(QStringLiteral("/club/")) + other.hits(QStringLiteral("/elsewhere.htm")));
  // No session cookie was given, so the picture stays out of reach.
  EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("secret.jpg"))));
}

TEST_F(LoginTest, TheTickWaitsWhileALogInResponseIsSlow) {
  // The response is held for 1.5 seconds, long enough to run several ticks while the log-in is
  // pending.
  serveClub(1500);
  addDefinition(server.base() + QStringLiteral("/club/login"));
  addSite(kPassword);
  frmScan* scan = start();
  ASSERT_NE(scan, nullptr);
  // Stops as soon as the server has the request but the scan still waits for its response.
  ASSERT_TRUE(run(scan, [&] { return scan->loginPending() && server.hits(QStringLiteral("/club/login")) == 1; }));
  // Ticks while it runs: no request of their own, no failure, no pause.
  const int requests = server.targets().size();
  // The handler is called without looking at the timer, so the ticks happen even if the scan has
  // paused it. Processing events gives anything they started a chance to run.
  for (int i = 0; i < 5; ++i) {
    scan->tmrOKToDownload_Timer();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(server.targets().size(), requests);
  EXPECT_EQ(scan->errorCount(), 0);
  // Still pending after the five ticks, which shows that they ran inside the delay and the checks
  // above mean something.
  EXPECT_TRUE(scan->loginPending());
  ASSERT_TRUE(run(scan, [&] { return QFile::exists(QDir(folder).filePath(QStringLiteral("secret.jpg"))); }));
  EXPECT_EQ(scan->errorCount(), 0);
  // At least one, not exactly one, because a later pass may take the start page and its form
  // again.
  EXPECT_GE(server.hits(QStringLiteral("/club/login")), 1);
}

TEST_F(LoginTest, ATargetOnAnotherHostIsNeverSent) {
  serveClub();
  // The definition sends the form to the second server while the site belongs to the first, so the
  // values would leave the site's host.
  addDefinition(other.base() + QStringLiteral("/collect"));
  addSite(kPassword);
  frmScan* scan = start();
  ASSERT_NE(scan, nullptr);
  // By now both pages with the form have been fetched, and the request for members.htm shows that
  // the scan carries on without the log-in.
  ASSERT_TRUE(run(scan, [&] { return server.hits(QStringLiteral("/club/members.htm")) > 0 &&
                                     other.hits(QStringLiteral("/elsewhere.htm")) > 0; }));
  // A little more time, so that a late request to the wrong host would still be counted.
  run(scan, [] { return false; }, 300);
  EXPECT_EQ(other.hits(QStringLiteral("/collect")), 0);
  EXPECT_FALSE(anyTargetHolds(other, "jane"));
  const QString log = errorLog();
  // The refusal is logged, and the entry must not quote the user's values.
  EXPECT_TRUE(log.contains(QStringLiteral("The log-in form was not sent"))) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("jane")));
  expectPasswordNowhereShown();
}

TEST_F(LoginTest, AFieldListThatFailsPartWaySendsNothing) {
  serveClub();
  addDefinition(server.base() + QStringLiteral("/club/login"));
  // A last field whose id no 32-bit number holds: reading the list fails after three fields.
  gDb->execute(QStringLiteral("insert into field_info (id, form_id, logical_number, search_string, supplied_by_user, "
                              "field_name, field_value) values (3000000000, 30, 9, 'x', 'no', 'x', '')"));
  addSite(kPassword);
  frmScan* scan = start();
  ASSERT_NE(scan, nullptr);
  // Reaching members.htm shows the scan went past the form page, so a log-in would have been sent
  // by now.
  ASSERT_TRUE(run(scan, [&] { return server.hits(QStringLiteral("/club/members.htm")) > 0; }));
  EXPECT_EQ(server.hits(QStringLiteral("/club/login")), 0);
  // The failure is also reported to the user; the test's dialogs object collects the messages.
  ASSERT_FALSE(dialogs->messages.empty());
  EXPECT_TRUE(dialogs->messages.front().text.startsWith(QStringLiteral("6\n"))) << dialogs->messages.front().text.toStdString();
}

// ---- the editor's panel ----

TEST_F(LoginTest, PanelRestoresValuesByFieldAndSavesOnlyTheChosenFormsValues) {
  addDefinition(server.base() + QStringLiteral("/club/login"));
  // A second definition whose first entry (its target) is marked as supplied by the user, and a
  // third without user fields.
  gDb->execute(QStringLiteral("insert into form (id, name, description, form_type) values (40, 'Bad', '', 'Authentication')"));
  // Entry 41 is marked yes but has logical number 1, the place of the target. Only 42 may
  // therefore become a box.
  gDb->execute(QStringLiteral("insert into field_info (id, form_id, logical_number, search_string, supplied_by_user, "
                              "prompt, field_name, field_value) values (41, 40, 1, '<form', 'yes', 'Where to', '', 'x')"));
  gDb->execute(QStringLiteral("insert into field_info (id, form_id, logical_number, search_string, supplied_by_user, "
                              "prompt, field_name, field_value) values (42, 40, 2, 'name=', 'yes', 'Code', 'c', '')"));
  gDb->execute(QStringLiteral("insert into form (id, name, description, form_type) values (50, 'Plain', '', 'Authentication')"));
  addSite(kPassword);
  // Stored in the other order: each value goes back into its own field's box.
  gDb->execute(QStringLiteral("delete from site_field_xref"));
  gDb->execute(QStringLiteral("insert into site_field_xref (site_id, field_id, field_value) values (5, 34, ?)"), {kPassword});
  gDb->execute(QStringLiteral("insert into site_field_xref (site_id, field_id, field_value) values (5, 33, 'jane')"));
  platform::ListView& l = *sites->lvwSites;
  // The click handler is called by hand after the row is set, so that the form takes up the site
  // before button 2 opens its editor.
  l.setCurrentRow(1);
  sites->lvwSites_Click();
  sites->button(2)->trigger();
  frmNew* e = windowsOf<frmNew>().last();
  EXPECT_EQ(e->cmboAuthenticationService->currentText(), "Club Login");
  EXPECT_EQ(e->txtFieldName[0]->text(), "jane");
  EXPECT_EQ(e->txtFieldName[1]->text(), kPassword);
  // Goes through the five labels, including those without a field in this form: they may show
  // prompts but not a stored value.
  for (int k = 0; k < 5; ++k) EXPECT_FALSE(e->lblFieldName[k]->text().contains(QStringLiteral("p&ss")));

  // The target entry of "Bad" is never a slot.
  const int bad = e->cmboAuthenticationService->findText(QStringLiteral("Bad"));
  e->cmboAuthenticationService->setCurrentIndex(bad);
  emit e->cmboAuthenticationService->activated(bad);
  EXPECT_EQ(e->lblFieldName[0]->text(), "Code");
  // With the target skipped, Code is the one remaining field, so the second box is hidden.
  EXPECT_TRUE(e->txtFieldName[1]->isHidden());
  // A form without user fields: the link names it, the values stored earlier stay as they were.
  const int plain = e->cmboAuthenticationService->findText(QStringLiteral("Plain"));
  e->cmboAuthenticationService->setCurrentIndex(plain);
  emit e->cmboAuthenticationService->activated(plain);
  EXPECT_TRUE(e->frmFieldHelp->isHidden());
  e->cmdApply->click();
  EXPECT_EQ(txtest::rawValue(mDbPath, "select form_id from site_form_xref where site_id = 5").toInt(), 50);
  // The two rows belong to fields of Club Login. Choosing Plain changes the link alone, so the
  // values are still there if the user goes back.
  EXPECT_EQ(txtest::rawValue(mDbPath, "select count(*) from site_field_xref where site_id = 5").toInt(), 2);
  // The inner query sorts the ids first, so the joined text doesn't depend on the order in which
  // the rows were inserted.
  EXPECT_EQ(txtest::rawValue(mDbPath, "select group_concat(field_id) from (select field_id from site_field_xref "
                                      "where site_id = 5 order by field_id)").toString(), "33,34");
  // Read through gDb this time, which hands the value back in plain form.
  auto rs = gDb->openRecordset(QStringLiteral("select field_value from site_field_xref where field_id = 34"));
  EXPECT_EQ(rs->text(QStringLiteral("field_value")), kPassword);
  // No log-in form: the link goes too.
  const int none = e->cmboAuthenticationService->findData(24);
  e->cmboAuthenticationService->setCurrentIndex(none);
  emit e->cmboAuthenticationService->activated(none);
  e->cmdApply->click();
  EXPECT_EQ(txtest::rawValue(mDbPath, "select count(*) from site_form_xref where site_id = 5").toInt(), 0);
}

TEST_F(LoginTest, AValueThatCannotBeReadBackIsKeptUntilTypedAgain) {
  addDefinition(server.base() + QStringLiteral("/club/login"));
  addSite(kPassword);
  // The password row written with another key: this user's key cannot open it.
  const QString stored = txtest::rawValue(mDbPath, "select field_value from site_field_xref where field_id = 34").toString();
  // The key file is a setting shared by the whole process. The stored text was read before the
  // switch so it can be compared later.
  platform::DataProtection::setKeyFile(mDir.filePath(QStringLiteral("otherkey")));
  // Written after the switch, so one value can be read and the other can't. The editor must handle
  // the two rows separately.
  gDb->execute(QStringLiteral("update site_field_xref set field_value = 'x' where field_id = 33"));
  sites->lvwSites->setCurrentRow(1);
  sites->lvwSites_Click();
  sites->button(2)->trigger();
  frmNew* e = windowsOf<frmNew>().last();
  EXPECT_EQ(e->txtFieldName[0]->text(), "x");
  // An unreadable value shows as an empty box, with no message.
  EXPECT_EQ(e->txtFieldName[1]->text(), "");
  // Nothing was typed, so the empty box must not be saved over the stored password. Doing so would
  // lose a value that the right key could still open.
  e->cmdApply->click();
  EXPECT_TRUE(dialogs->messages.empty());
  EXPECT_EQ(txtest::rawValue(mDbPath, "select field_value from site_field_xref where field_id = 34").toString(), stored);
  // Typing into the box is what allows Apply to replace the old row. The count below shows it was
  // replaced and not added to.
  QTest::keyClicks(e->txtFieldName[1], "fresh");
  e->cmdApply->click();
  EXPECT_NE(txtest::rawValue(mDbPath, "select field_value from site_field_xref where field_id = 34").toString(), stored);
  EXPECT_EQ(txtest::rawValue(mDbPath, "select count(*) from site_field_xref where site_id = 5").toInt(), 2);
  // Puts the usual key file back. The checks above are EXPECTs, which let the test run on to this
  // line; a failing ASSERT would leave before it.
  platform::DataProtection::setKeyFile(mDir.filePath(QStringLiteral("datakey")));
}

// ---- the path manager ----

TEST_F(LoginTest, PathManagerStoresOneFolderPerTypeAndCancelChangesNothing) {
  addSite(kPassword);
  gDb->execute(QStringLiteral("insert into site_filetype_xref (site_id, file_type_id) values (5, 8)"));  // zip
  sites->lvwSites->setCurrentRow(1);
  sites->lvwSites_Click();
  sites->button(2)->trigger();
  frmNew* e = windowsOf<frmNew>().last();
  e->cmdOpenPathManager->click();
  ASSERT_EQ(windowsOf<frmSitePaths>().size(), 1);
  frmSitePaths* p = windowsOf<frmSitePaths>().first();
  EXPECT_EQ(p->caption(), QStringLiteral("Path Manager for: ") + server.base() + QStringLiteral("/club/"));
  ASSERT_EQ(p->lvwFiletypesAssigned->count(), 2);
  EXPECT_EQ(p->lvwFiletypesAssigned->text(1), "jpg");
  // No folder is stored for jpg yet, so the default download folder is shown.
  EXPECT_EQ(p->txtPath->toPlainText(), gDefaultDownloadFolder);

  QString answer;
  QString opened;
  // Stands in for the folder dialog. It notes where the dialog would open, then picks the folder
  // in answer, or returns false for a cancel when answer is empty. Both variables are captured by
  // reference, so the test steers later dialogs by changing them.
  platform::FolderBrowser::setAnswerHook([&](platform::FolderBrowser& b) {
    opened = b.initialFolder();
    if (answer.isEmpty()) return false;
    b.selectFolder(answer);
    return true;
  });
  answer = mDir.filePath(QStringLiteral("first"));
  p->cmdBrowse->click();
  answer = mDir.filePath(QStringLiteral("second"));
  p->cmdBrowse->click();
  // Two choices for the same file type leave one row holding the second folder, so the path is
  // replaced and not added.
  EXPECT_EQ(txtest::rawValue(mDbPath, "select count(*) from site_paths where site_id = 5 and filetype_id = 1").toInt(), 1);
  EXPECT_EQ(txtest::rawValue(mDbPath, "select path from site_paths where site_id = 5 and filetype_id = 1").toString(), answer);
  EXPECT_EQ(p->txtPath->toPlainText(), answer);
  EXPECT_TRUE(QDir(gDefaultDownloadFolder).exists());  // the shown folder was made before the dialog

  // Cancel: nothing stored, the box as it was.
  answer.clear();
  p->cmdBrowse->click();
  EXPECT_EQ(txtest::rawValue(mDbPath, "select path from site_paths where site_id = 5 and filetype_id = 1").toString(),
            mDir.filePath(QStringLiteral("second")));
  EXPECT_EQ(p->txtPath->toPlainText(), mDir.filePath(QStringLiteral("second")));
  EXPECT_EQ(txtest::rawValue(mDbPath, "select count(*) from site_paths").toInt(), 1);

  // A folder that cannot be made: said once, the dialog opens at the nearest existing folder.
  dialogs->clear();
  // The parent folder is missing too, unlike the default folder, which sits directly in mDir and
  // could be made. The answer is still empty, so the dialog is also cancelled.
  p->txtPath->setPlainText(mDir.filePath(QStringLiteral("missing/deeper")));
  p->cmdBrowse->click();
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(dialogs->messages.front().title, "Folder Not Made");
  // Neither missing nor deeper exists, so the nearest existing folder is mDir itself.
  EXPECT_EQ(opened, mDir.path());
  EXPECT_EQ(txtest::rawValue(mDbPath, "select count(*) from site_paths").toInt(), 1);

  // A new site must be saved first.
  dialogs->clear();
  sites->button(1)->trigger();
  frmNew* fresh = windowsOf<frmNew>().last();
  fresh->cmdOpenPathManager->click();
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(dialogs->messages.front().text, "Please click the Apply button before accessing the Path Manager");
  EXPECT_EQ(dialogs->messages.front().title, "Must save before modifying paths");
  // The one window is the path manager opened earlier for site 5; the unsaved site got none.
  EXPECT_EQ(windowsOf<frmSitePaths>().size(), 1);
}

}  // namespace
