// A rule and a tag made through the catalogue windows change the next scan of a site on the test
// server.
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "catalogues/CatalogueFixture.h"
#include "catalogues/frmFilterManager.h"
#include "catalogues/frmFormManager.h"
#include "catalogues/frmNewField.h"
#include "catalogues/frmNewFilter.h"
#include "catalogues/frmNewForm.h"
#include "catalogues/frmNewRule.h"
#include "catalogues/frmNewTag.h"
#include "catalogues/frmRuleManager.h"
#include "catalogues/frmTagManager.h"
#include "engine/frmScan.h"
#include "sites/frmWebSites.h"
#include <QCheckBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QDropEvent>
#include "platform/InetControl.h"
#include "support/HttpServer.h"

namespace {

using testsupport::HttpServer;
using testsupport::waitFor;


// Adds a local web server to the catalogue fixture, so scans run against pages that each test
// defines itself.
struct ScanEffectTest : cattest::CatalogueFixture {
  HttpServer server;

  void SetUp() override {
    CatalogueFixture::SetUp();
    server.start();
  }
  // The server stops last, so it can still answer while the base class takes its part down.
  void TearDown() override {
    CatalogueFixture::TearDown();
    server.stop();
  }
  // setCurrentIndex alone does not emit activated, which Qt keeps for choices by the user. It is
  // emitted by hand so that the window's handlers run as they would after a real choice. A missing
  // text fails the test but returns only from this helper.
  static void choose(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    ASSERT_GE(i, 0);
    box->setCurrentIndex(i);
    emit box->activated(i);
  }
  // Site 1 starts at the root of the server, another site in a folder of its own, such as "/s2/"
  // for id 2. The domain is the same for all, so sites differ by id and start page only.
  void addSite(int id) {
    gDb->execute(QStringLiteral("insert into site (id, name, domain, pages_to_scan, alternate_matchpath, hops, auto_scan) "
                                "values (?, ?, ?, 50, 'no', 0, 'no')"),
                 {id, server.base() + (id == 1 ? QString() : QStringLiteral("/s%1/").arg(id)), server.base()});
  }
  // One pass of the scan window of a site over its start page.
  void scanOnce(int siteId, int formId = 0, const std::function<bool()>& until = {}) {
    auto rs = gDb->openRecordset(QStringLiteral("select name from site where id = ?"), {siteId});
    const QString name = rs->text(QStringLiteral("name"));
    // A QPointer, because the scan window may be gone by the time the wait below ends; the
    // conditions after it test the pointer first.
    QPointer<frmScan> scan = new frmScan;
    scan->setCaption(QStringLiteral("Scan: ") + name);
    // The site's data are set before initWindow, which starts the window's work on them.
    scan->mSiteId = siteId;
    scan->mSiteName = name;
    scan->mSiteDomain = server.base();
    scan->mFormId = formId;
    scan->mDomainHops = 0;
    scan->showForm();
    scan->initWindow();
    scan->Inet2(0)->setRequestTimeout(2);
    // The timer is stopped and its handler called directly, so the pass begins at once. Stopping
    // it also matters for the wait: a timer still running from before would look like the end of
    // the pass.
    scan->tmrOKToDownload->stop();
    scan->tmrOKToDownload_Timer();
    // The pass counts as over when either timer runs again or the window has closed itself; 30000
    // is the limit for the wait.
    ASSERT_TRUE(waitFor([&] { return !scan || scan->tmrOKToDownload->isActive() || scan->tmrWaitForAWhile->isActive(); }, 30000));
    // Gives the caller a further condition to wait for while the window is still open, for work
    // that goes on after the timers report the pass as over. An empty function skips it.
    if (until) EXPECT_TRUE(waitFor(until, 10000));
    if (scan) {
      // The flag is global, so it is raised only around this unload and later windows do not
      // inherit it.
      gUnloadOnPurpose = true;
      scan->unload();
      gUnloadOnPurpose = false;
    }
  }
  // A rule "If Link Contains <value> Then Ignore" made in the rule editor; returns its id.
  qint64 makeRule(const QString& name, const QString& value) {
    // Opens the editor directly, not through the rule list, and fills it as a user would.
    auto* r = new frmNewRule;
    r->showForm();
    r->txtRuleName->setText(name);
    choose(r->cmboFields, QStringLiteral("Link"));
    choose(r->cmboOperator, QStringLiteral("Contains"));
    r->txtValue->setText(value);
    choose(r->cmboRuleTypes, QStringLiteral("Ignore"));
    r->cmdOK->click();
    // count returns the number in the first column, so here it yields the id itself.
    return count(QStringLiteral("select id from rule where name = ?"), {name});
  }
  // A filter made in the filter editor holding the rule of that name.
  void makeFilter(const QString& name, const QString& ruleName, bool global) {
    // Goes through the New command of the filter list. The rule must have been stored before,
    // since it is picked from the rules on offer.
    windows::filterManager().showForm();
    windows::filterManager().btnNew->trigger();
    frmNewFilter* f = txtest::newestWindow<frmNewFilter>();
    ASSERT_NE(f, nullptr);
    f->txtFilterName->setText(name);
    f->chkGlobal->setChecked(global);
    platform::ListView& available = *f->lvwRulesAvailable;
    // 0 stands for not found, as rows count from 1. Were two rules to share the name, the later
    // row would be taken.
    int row = 0;
    for (int i = 1; i <= available.count(); ++i)
      if (available.text(i) == ruleName) row = i;
    ASSERT_NE(row, 0);
    clickRow(available, row);
    // The highlighted rule has to be moved over before OK, otherwise the filter would be stored
    // without it.
    f->cmdMoveToAssigned->click();
    f->cmdOK->click();
    ASSERT_TRUE(f->isUnloaded());
  }
  // True for exactly one row with the full address. The path begins with a slash, and for site 2
  // it includes the folder, as in "/s2/keep.htm".
  bool stored(const QString& path) {
    return count(QStringLiteral("select count(*) from link where url = ?"), {server.base() + path}) == 1;
  }
};

TEST_F(ScanEffectTest, RuleAndTagMadeInTheWindowsApplyToTheNextScan) {
  gDb->execute(QStringLiteral("insert into site (id, name, domain, pages_to_scan, alternate_matchpath, hops, auto_scan) "
                              "values (1, ?, ?, 50, 'no', 0, 'no')"),
               {server.base(), server.base()});
  // One link to keep, one for the rule to drop and one that stands behind "<link href=", the text
  // entered as a tag below.
  server.page("/", "<a href=\"keep.htm\">k</a> <a href=\"skip-me.htm\">s</a> <link href=\"found.htm\">");

  // A rule: If Link Contains "skip" Then Ignore.
  auto& rules = windows::ruleManager();
  rules.showForm();
  rules.btnNew->trigger();
  frmNewRule* r = txtest::newestWindow<frmNewRule>();
  ASSERT_NE(r, nullptr);
  r->txtRuleName->setText(QStringLiteral("no skips"));
  choose(r->cmboFields, QStringLiteral("Link"));
  choose(r->cmboOperator, QStringLiteral("Contains"));
  r->txtValue->setText(QStringLiteral("skip"));
  choose(r->cmboRuleTypes, QStringLiteral("Ignore"));
  r->cmdOK->click();
  // The id is read back because the cross-reference row below is written by hand and needs it.
  const qint64 ruleId = count(QStringLiteral("select id from rule where name = 'no skips'"));
  ASSERT_GT(ruleId, 0);
  // Its global filter (the filter editor is not part of this test).
  gDb->execute(QStringLiteral("insert into filter (id, name, description, global) values (1, 'g', '', 'yes')"));
  // The filter is global, so no row in site_filter_xref is needed to tie it to the site.
  gDb->execute(QStringLiteral("insert into filter_rule_xref (filter_id, rule_id) values (1, ?)"), {ruleId});

  // A tag: a search text the scanner looks for.
  auto& tags = windows::tagManager();
  tags.showForm();
  tags.btnNew->trigger();
  frmNewTag* t = txtest::newestWindow<frmNewTag>();
  ASSERT_NE(t, nullptr);
  t->txtTagName->setText(QStringLiteral("<link href="));
  t->cmdOK->click();
  ASSERT_TRUE(dialogs->messages.empty());

  // Takes the same steps as scanOnce but leaves the window open at the end.
  QPointer<frmScan> scan = new frmScan;
  scan->setCaption(QStringLiteral("Scan: ") + server.base());
  scan->mSiteId = 1;
  scan->mSiteName = server.base();
  scan->mSiteDomain = server.base();
  scan->mDomainHops = 0;
  scan->showForm();
  scan->initWindow();
  scan->Inet2(0)->setRequestTimeout(2);
  scan->tmrOKToDownload->stop();
  scan->tmrOKToDownload_Timer();
  ASSERT_TRUE(waitFor([&] { return !scan || scan->tmrOKToDownload->isActive() || scan->tmrWaitForAWhile->isActive(); }, 30000));

  // keep.htm is the control: it shows that the page was read and its links stored, so the missing
  // skip-me.htm can be put down to the rule.
  EXPECT_TRUE(stored(QStringLiteral("/keep.htm")));
  EXPECT_FALSE(stored(QStringLiteral("/skip-me.htm")));
  EXPECT_TRUE(stored(QStringLiteral("/found.htm")));
}


TEST_F(ScanEffectTest, FiltersMadeInTheEditorsApplyGloballyOrToTheirSitesOnly) {
  addSite(1);
  addSite(2);
  // The links are relative, so the same page gives "/local-x.htm" for site 1 and "/s2/local-x.htm"
  // for site 2. The results of both scans can thus be told apart in one link table.
  const QByteArray page = "<a href=\"keep.htm\">k</a> <a href=\"skip-me.htm\">s</a> <a href=\"local-x.htm\">l</a>";
  server.page("/", page);
  server.page("/s2/", page);
  makeRule(QStringLiteral("no skips"), QStringLiteral("skip"));
  makeRule(QStringLiteral("no locals"), QStringLiteral("local"));
  // The last argument makes the difference under test: the first filter is global, the second
  // works only for sites it is assigned to.
  makeFilter(QStringLiteral("everywhere"), QStringLiteral("no skips"), true);
  makeFilter(QStringLiteral("site one"), QStringLiteral("no locals"), false);
  ASSERT_TRUE(dialogs->messages.empty());

  // The per-site filter dragged onto site 1 of the web site list.
  auto& filters = windows::filterManager();
  filters.Form_Activate();
  auto& sites = windows::webSites();
  sites.showForm();
  const qint64 siteOne = count(QStringLiteral("select id from filter where name = 'site one'"));
  clickRow(*filters.lvwFilters, rowOf(filters, int(siteOne)));
  // The drop handler below receives only the dragged text, so the site is given by highlighting
  // its row beforehand.
  clickRow(*sites.lvwSites, sites.lvwSites->findSubItem(1, QStringLiteral("1")));
  // The caller owns the drag data, hence the unique_ptr. The handler is then called with its text,
  // without a real mouse drag.
  std::unique_ptr<QMimeData> data(filters.lvwFilters->makeDragData());
  sites.lvwSites_OLEDragDrop(data->text());
  // One row only: the dragged filter. The global filter applies without one.
  ASSERT_EQ(count(QStringLiteral("select count(*) from site_filter_xref where site_id = 1")), 1);

  scanOnce(1);
  EXPECT_TRUE(stored(QStringLiteral("/keep.htm")));
  EXPECT_FALSE(stored(QStringLiteral("/skip-me.htm")));
  EXPECT_FALSE(stored(QStringLiteral("/local-x.htm")));
  // Site 2's start page is a folder of its own: its links are stored in it.
  scanOnce(2);
  EXPECT_TRUE(stored(QStringLiteral("/s2/keep.htm")));
  EXPECT_FALSE(stored(QStringLiteral("/s2/skip-me.htm")));
  // The link dropped for site 1 is stored here, which shows that the assigned filter does not
  // reach other sites.
  EXPECT_TRUE(stored(QStringLiteral("/s2/local-x.htm")));
}

// A form definition made in the editors and chosen for a site is answered during the scan; the
// hidden value keeps its letter case as the page gives it.
TEST_F(ScanEffectTest, AFormDefinitionMadeInTheEditorsLogsInDuringAScan) {
  addSite(1);
  // The hidden value has mixed case on purpose, so any change of case on the way to the request
  // would show in the last check.
  server.page("/", "<html><form action=\"login.cgi\" method=get><input type=hidden name=\"sid\" value=\"AbC\">"
                   "<input name=\"user\" value=\"\"></form></html>");
  server.page("/login.cgi", "<a href=\"members.htm\">in</a>");

  auto& forms = windows::formManager();
  forms.showForm();
  forms.btnNew->trigger();
  frmNewForm* e = txtest::newestWindow<frmNewForm>();
  ASSERT_NE(e, nullptr);
  e->txtName->setText(QStringLiteral("Test login"));
  e->cmboFormType->setCurrentIndex(0);  // "Authentication"
  // Apply stores the form and leaves the editor open, so the fields can be added to a form that
  // already exists.
  e->cmdApply->click();
  // Written as a fixed number, not read back: the new form is expected to get id 25, and the
  // cross-reference rows and the scan use it. More forms in the starting data would shift it.
  const int formId = 25;
  struct Field {
    const char* name;
    const char* number;
    QString search;
    bool user;
    const char* fieldName;
    QString value;
  };
  // Three sources of a value: the form's target is given in the definition, "sid" has none and is
  // read from the page behind its search text, and "user" is supplied by the user. The search
  // texts must match the page letter by letter.
  const Field fields[] = {
      {"form", "1", QStringLiteral("action=\"login.cgi\""), false, "", server.url(QStringLiteral("/login.cgi"))},
      {"session", "2", QStringLiteral("name=\"sid\" value="), false, "sid", QString()},
      {"user", "3", QStringLiteral("name=\"user\" value="), true, "user", QString()},
  };
  for (const Field& f : fields) {
    e->cmdNewField->click();
    frmNewField* field = txtest::newestWindow<frmNewField>();
    ASSERT_NE(field, nullptr);
    field->txtName->setText(QString::fromLatin1(f.name));
    field->txtFieldNumber->setText(QString::fromLatin1(f.number));
    field->txtSearchString->setText(f.search);
    field->txtFieldName->setText(QString::fromLatin1(f.fieldName));
    field->txtFieldValue->setText(f.value);
    // Clicked and not set, so that the handler behind the box runs too.
    if (f.user) field->chkSuppliedByUser->click();
    field->cmdOK->click();
    ASSERT_TRUE(field->isUnloaded());
  }
  e->cmdOK->click();
  ASSERT_TRUE(dialogs->messages.empty());
  // What the site editor stores when the form is chosen with the user's value.
  gDb->execute(QStringLiteral("insert into site_form_xref (site_id, form_id) values (1, ?)"), {formId});
  // The field's id is not known here, so it is selected by form and name while inserting the
  // value.
  gDb->execute(QStringLiteral("insert into site_field_xref (site_id, field_id, field_value) "
                              "select 1, id, 'joe' from field_info where form_id = ? and name = 'user'"),
               {formId});

  // The log-in request may still be on its way when the timers report the end of the pass, so the
  // wait goes on until the server has seen it.
  scanOnce(1, formId, [&] { return server.lastRequest(QStringLiteral("/login.cgi")).has_value(); });
  ASSERT_TRUE(server.lastRequest(QStringLiteral("/login.cgi")).has_value());
  // The values follow the field numbers, 2 for sid and 3 for user, and each pair ends in "&",
  // including the last. The form's method is get, so they stand in the address.
  EXPECT_EQ(server.lastRequest(QStringLiteral("/login.cgi"))->target, QByteArray("/login.cgi?sid=AbC&user=joe&"));
}

}  // namespace
