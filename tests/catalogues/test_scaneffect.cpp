// A rule and a tag made through the catalogue windows change the next scan of a site on the test
// server.
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "catalogues/CatalogueFixture.h"
#include "catalogues/frmNewRule.h"
#include "catalogues/frmNewTag.h"
#include "catalogues/frmRuleManager.h"
#include "catalogues/frmTagManager.h"
#include "engine/frmScan.h"
#include "platform/InetControl.h"
#include "support/HttpServer.h"

namespace {

using testsupport::HttpServer;
using testsupport::waitFor;

template <class T>
T* newestEditor() {
  T* found = nullptr;
  for (platform::Form* f : registry::loadedWindows())
    if (auto* e = qobject_cast<T*>(f)) found = e;
  return found;
}

struct ScanEffectTest : cattest::CatalogueFixture {
  HttpServer server;

  void SetUp() override {
    CatalogueFixture::SetUp();
    server.start();
  }
  void TearDown() override {
    CatalogueFixture::TearDown();
    server.stop();
  }
  static void choose(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    ASSERT_GE(i, 0);
    box->setCurrentIndex(i);
    emit box->activated(i);
  }
  bool stored(const QString& path) {
    return count(QStringLiteral("select count(*) from link where url = ?"), {server.base() + path}) == 1;
  }
};

TEST_F(ScanEffectTest, RuleAndTagMadeInTheWindowsApplyToTheNextScan) {
  gDb->execute(QStringLiteral("insert into site (id, name, domain, pages_to_scan, alternate_matchpath, hops, auto_scan) "
                              "values (1, ?, ?, 50, 'no', 0, 'no')"),
               {server.base(), server.base()});
  server.page("/", "<a href=\"keep.htm\">k</a> <a href=\"skip-me.htm\">s</a> <link href=\"found.htm\">");

  // A rule: If Link Contains "skip" Then Ignore.
  auto& rules = windows::ruleManager();
  rules.showForm();
  rules.btnNew->trigger();
  frmNewRule* r = newestEditor<frmNewRule>();
  ASSERT_NE(r, nullptr);
  r->txtRuleName->setText(QStringLiteral("no skips"));
  choose(r->cmboFields, QStringLiteral("Link"));
  choose(r->cmboOperator, QStringLiteral("Contains"));
  r->txtValue->setText(QStringLiteral("skip"));
  choose(r->cmboRuleTypes, QStringLiteral("Ignore"));
  r->cmdOK->click();
  const qint64 ruleId = count(QStringLiteral("select id from rule where name = 'no skips'"));
  ASSERT_GT(ruleId, 0);
  // Its global filter (the filter editor is not part of this test).
  gDb->execute(QStringLiteral("insert into filter (id, name, description, global) values (1, 'g', '', 'yes')"));
  gDb->execute(QStringLiteral("insert into filter_rule_xref (filter_id, rule_id) values (1, ?)"), {ruleId});

  // A tag: a search text the scanner looks for.
  auto& tags = windows::tagManager();
  tags.showForm();
  tags.btnNew->trigger();
  frmNewTag* t = newestEditor<frmNewTag>();
  ASSERT_NE(t, nullptr);
  t->txtTagName->setText(QStringLiteral("<link href="));
  t->cmdOK->click();
  ASSERT_TRUE(dialogs->messages.empty());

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

  EXPECT_TRUE(stored(QStringLiteral("/keep.htm")));
  EXPECT_FALSE(stored(QStringLiteral("/skip-me.htm")));
  EXPECT_TRUE(stored(QStringLiteral("/found.htm")));
}

}  // namespace
