// The web site list: refresh modes, sorting, Delete, the filter drop, clicks and closing.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMdiArea>
#include <QPointer>

#include "core/Globals.h"
#include "platform/ListView.h"
#include "sites/frmWebSites.h"
#include "support/Recorder.h"
#include "support/TestDb.h"
#include "support/TestWindows.h"
#include "support/TestSites.h"

namespace {

// Stores sites in the test database, opens the list window on them and compares cells, buttons,
// messages and tables with what is expected. Sites stored before open() arrive with the first
// fill; a later change to the table reaches the list through buildWorkingLists. The tests call the
// window's handlers directly, so no real mouse or drag is needed. The run state lives in the
// cells, and gDropKind and gUnloadOnPurpose are globals that outlast a test, so they are put back
// after use.
struct WebSitesTest : txtest::WindowFixture {
  // Becomes null when the window object is destroyed, so it cannot dangle after a deferred delete.
  QPointer<frmWebSites> w;

  void SetUp() override {
    WindowFixture::SetUp();
    // The base SetUp has to come first because gDb is used here. The captions checked below expect
    // this 3.
    gDb->execute(QStringLiteral("update pref set max_connections = 3"));
  }
  void TearDown() override {
    WindowFixture::TearDown();
    gDropKind.clear();
  }
  // The flag is up just for this call, so a later unload is not taken for a purposeful one.
  void unloadOnPurpose() {
    gUnloadOnPurpose = true;
    w->unload();
    gUnloadOnPurpose = false;
  }
  // The defaults suit tests that look at names and ids alone. After open(), a call must be
  // followed by buildWorkingLists for the row to appear.
  void addSite(int id, const QString& name, const QString& domain = QStringLiteral("d"), int hops = 0) {
    txtest::TestSite(id)
        .name(name)
        .autoScan(QStringLiteral("no"))
        .domain(domain)
        .hops(hops)
        .uniqueNames(QStringLiteral("no"))
        .baseName(QStringLiteral("NewFile"))
        .store();
  }
  frmWebSites* open() {
    w = new frmWebSites;
    w->showForm();
    return w;
  }
  platform::ListView& list() { return *w->lvwSites; }
  // Rows count from 1. Column 0 is the row's own text and the others are sub-items, so the two are
  // read by different calls.
  QStringList column(int col) {
    QStringList out;
    for (int i = 1; i <= list().count(); ++i) out << (col == 0 ? list().text(i) : list().subItem(i, col));
    return out;
  }
  // Looks in the ID column, not at the position, because sorting and deleting move rows. Ask again
  // after such a step instead of keeping the number.
  int row(int id) { return list().findSubItem(1, QString::number(id)); }
  // Sets both marks of a running site, the "on" cell and the bold row, without starting anything.
  void markRunning(int id) {
    list().setSubItem(row(id), 3, QStringLiteral("on"));
    list().setBold(row(id), true);
  }
  // The query must name its result n, as in "select count(*) as n".
  qint64 count(const QString& sql) {
    auto rs = gDb->openRecordset(sql);
    return rs->number(QStringLiteral("n"));
  }
};

TEST_F(WebSitesTest, InitListsEverySiteInIdOrder) {
  // Site 10 is stored before 9, and as text "10" would also sort before "9". The expected order 9,
  // 10 therefore comes from comparing the ids as numbers.
  addSite(10, QStringLiteral("b.example/"), QStringLiteral("b.example"), 2);
  addSite(9, QStringLiteral("a.example/"));
  open();
  EXPECT_EQ(w->caption(), "Web Sites: Max Connections: 3");
  ASSERT_EQ(list().count(), 2);
  EXPECT_EQ(column(1), QStringList({"9", "10"}));
  const int r = row(10);
  QStringList cells{list().text(r)};
  for (int c = 1; c <= 7; ++c) cells << list().subItem(r, c);
  EXPECT_EQ(cells, QStringList({"b.example/", "10", "no", "off", "b.example", "2", "no", "NewFile"}));
  EXPECT_EQ(w->top(), 0);
  EXPECT_EQ(w->left(), 0);
  EXPECT_EQ(w->width(), 6500);
  EXPECT_EQ(w->height(), 3600);
}

TEST_F(WebSitesTest, EmptyListStillShowsTheLimit) {
  open();
  // The buttons with a tooltip show it; Stop has none, not even its caption.
  EXPECT_EQ(txtest::shownToolTip(w->Toolbar1, w->button(5)), "Start downloading from selected sites");
  EXPECT_EQ(txtest::shownToolTip(w->Toolbar1, w->button(6)), "");
  EXPECT_EQ(list().count(), 0);
  EXPECT_EQ(w->caption(), "Web Sites: Max Connections: 3");
}

TEST_F(WebSitesTest, EditedSiteIsRefilledInPlaceKeepingItsRunState) {
  addSite(1, QStringLiteral("one/"));
  addSite(2, QStringLiteral("two/"), QStringLiteral("3"), 3);  // Domain and Hops read like site 3's id
  addSite(3, QStringLiteral("three/"));
  open();
  // The run state is not in the site table, so a refill that simply copied the record would lose
  // it.
  markRunning(3);
  gDb->execute(QStringLiteral("update site set name = 'THREE/', domain = 'x' where id = 3"));
  w->buildWorkingLists(ListAction::WebSiteEdited, 3);
  EXPECT_EQ(column(0), QStringList({"one/", "two/", "THREE/"}));
  EXPECT_EQ(list().subItem(3, 3), "on");
  EXPECT_TRUE(list().bold(3));
  EXPECT_EQ(list().subItem(3, 4), "x");
  EXPECT_EQ(list().subItem(2, 4), "3");  // the row whose Domain holds "3" is untouched

  w->buildWorkingLists(ListAction::WebSiteEdited, 99);  // no such row: nothing
  EXPECT_EQ(list().count(), 3);
  // Init builds the list anew from the table, so the "on" and bold marks set above are gone.
  w->buildWorkingLists(ListAction::Init);
  EXPECT_EQ(column(3), QStringList({"off", "off", "off"}));
  EXPECT_FALSE(list().bold(3));
}

TEST_F(WebSitesTest, HeaderClicksAlternateAndAddedRowsKeepTheirOwnValues) {
  // Domain and hops are made from the id, so a cell that ends up in the wrong row shows at once.
  for (int id : {9, 10, 2}) addSite(id, QStringLiteral("site%1/").arg(id), QStringLiteral("dom%1").arg(id), id);
  open();
  w->lvwSites_ColumnClick(1);  // ascending, as text
  EXPECT_EQ(column(1), QStringList({"10", "2", "9"}));
  // The direction flips with each of these clicks even though the column changes. As text,
  // "site9/" is greater than "site2/", which is greater than "site10/".
  w->lvwSites_ColumnClick(0);  // descending, whichever column
  EXPECT_EQ(column(0), QStringList({"site9/", "site2/", "site10/"}));
  w->lvwSites_ColumnClick(4);  // ascending again, by Domain
  EXPECT_EQ(column(4), QStringList({"dom10", "dom2", "dom9"}));

  // This site is stored while the list is sorted by Domain. "zz" comes after "dom9", so its row
  // belongs at the end although its name would sort first.
  addSite(5, QStringLiteral("a-first/"), QStringLiteral("zz"), 5);
  w->buildWorkingLists(ListAction::WebSiteAdded, 5);
  w->buildWorkingLists(ListAction::WebSiteAdded, 77);  // not found: adds nothing
  ASSERT_EQ(list().count(), 4);
  // Inserting into a sorted list can move the new row before its remaining cells are written.
  // Checking the old rows as well shows that none of them received site 5's values.
  for (int id : {2, 5, 9, 10}) {
    SCOPED_TRACE(id);
    const int r = row(id);
    ASSERT_NE(r, 0);
    EXPECT_EQ(list().text(r), id == 5 ? QStringLiteral("a-first/") : QStringLiteral("site%1/").arg(id));
    EXPECT_EQ(list().subItem(r, 4), id == 5 ? QStringLiteral("zz") : QStringLiteral("dom%1").arg(id));
    EXPECT_EQ(list().subItem(r, 5), QString::number(id));
    EXPECT_EQ(list().subItem(r, 3), "off");
  }
  EXPECT_EQ(column(4).last(), "zz");  // in its sorted place
}

TEST_F(WebSitesTest, DeleteRemovesOnlyStoppedSelectedSites) {
  addSite(1, QStringLiteral("one/"));
  addSite(2, QStringLiteral("two/"));
  addSite(3, QStringLiteral("three/"));
  // Gives the three sites one row in each of the five dependent tables, so 3 rows per table must
  // become 2 when one site is deleted.
  for (int id : {1, 2, 3}) {
    for (const char* table : {"site_paths", "site_filetype_xref", "site_filter_xref", "site_form_xref", "link"})
      gDb->execute(QStringLiteral("insert into %1 (site_id) values (?)").arg(QLatin1String(table)), {id});
  }
  open();
  markRunning(1);
  list().setSelected(row(1), true);
  list().setSelected(row(2), true);
  // Cleared explicitly, so the result does not depend on which row the list selects when it opens.
  list().setSelected(row(3), false);
  // Site 1 is selected but running, site 2 is selected and stopped, site 3 is not selected. Just
  // site 2 may go, and site 1 is passed over without a message.
  w->Toolbar1_ButtonClick(w->button(3));
  EXPECT_EQ(column(1), QStringList({"1", "3"}));
  EXPECT_EQ(count("select count(*) as n from site where id = 2"), 0);
  for (const char* table : {"site_paths", "site_filetype_xref", "site_filter_xref", "site_form_xref", "link"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(count(QStringLiteral("select count(*) as n from %1 where site_id = 2").arg(QLatin1String(table))), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) as n from %1").arg(QLatin1String(table))), 2);
  }
  EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(WebSitesTest, DeleteOfIdZeroAsksForASite) {
  addSite(0, QStringLiteral("zero/"));
  open();
  // The row is selected, yet its id 0 counts as no selection: the message appears and the record
  // stays.
  list().setSelected(1, true);
  w->Toolbar1_ButtonClick(w->button(3));
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(dialogs->messages[0].text, "Please select a web site to delete. ");
  EXPECT_EQ(dialogs->messages[0].title, "No Site Selected");
  EXPECT_EQ(dialogs->messages[0].icon, platform::MsgIcon::Information);
  EXPECT_EQ(count("select count(*) as n from site"), 1);
}

TEST_F(WebSitesTest, DroppedFilterIdsGoToEverySelectedSite) {
  addSite(1, QStringLiteral("one/"));
  addSite(2, QStringLiteral("two/"));
  addSite(3, QStringLiteral("three/"));
  open();
  list().setSelected(row(1), true);
  list().setSelected(row(3), true);
  list().setSelected(row(2), false);

  gDropKind.clear();
  w->lvwSites_OLEDragDrop(QStringLiteral("4\r\n5\r\n"));  // not a filter drag: ignored
  EXPECT_EQ(count("select count(*) as n from site_filter_xref"), 0);

  gDropKind = QStringLiteral("kDropFilter");
  // The text holds one id per line. " 5" is stored as 5 despite its blank, and the expected pairs
  // hold a 0 beside 4 and 5, so text without a number is not refused.
  w->lvwSites_OLEDragDrop(QStringLiteral("4\r\n 5\r\nabc\r\n"));
  // The drop uses up the drag kind, so a second drop would need a new drag.
  EXPECT_TRUE(gDropKind.isEmpty());
  auto rs = gDb->openRecordset(QStringLiteral("select site_id, filter_id from site_filter_xref order by site_id, filter_id"));
  QStringList pairs;
  for (; !rs->eof(); rs->moveNext())
    pairs << rs->text(QStringLiteral("site_id")) + ":" + rs->text(QStringLiteral("filter_id"));
  EXPECT_EQ(pairs, QStringList({"1:0", "1:4", "1:5", "3:0", "3:4", "3:5"}));
}

TEST_F(WebSitesTest, ClickSetsStartAndStopFromTheRunState) {
  addSite(1, QStringLiteral("one/"));
  addSite(2, QStringLiteral("two/"));
  open();
  markRunning(2);
  // The click handler works from the current row, which is separate from the selection that Delete
  // uses.
  list().setCurrentRow(row(2));
  w->lvwSites_Click();
  EXPECT_EQ(w->clickedSiteId(), 2);
  EXPECT_EQ(w->clickedSiteName(), "two/");
  // Button 6 is Stop and button 5 is Start; for a given row one is enabled and the other is not.
  EXPECT_TRUE(w->button(6)->isEnabled());
  EXPECT_FALSE(w->button(5)->isEnabled());
  list().setCurrentRow(row(1));
  w->lvwSites_Click();
  EXPECT_FALSE(w->button(6)->isEnabled());
  EXPECT_TRUE(w->button(5)->isEnabled());

  list().setSubItem(1, 1, QStringLiteral("x1"));  // an id that is not a number is reported
  w->lvwSites_Click();
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_TRUE(dialogs->messages[0].text.startsWith("An error has occured\r\n13\r\n"));
  // The failed click leaves the id of the last good click in place.
  EXPECT_EQ(w->clickedSiteId(), 1);
}

TEST_F(WebSitesTest, CredentialsTypedIntoAnAddressAreLeftOutOfTheListsCells) {
  // The domains as the site editor takes them: the address up to its first "/".
  addSite(1, QStringLiteral("joe:se:cret@host/dir/"), QStringLiteral("joe:se:cret@host"));
  // This password contains "/", so cutting the address at the first "/" leaves "joe:p" as the
  // domain. That piece has no "@" and is all credentials, so its cell must be empty.
  addSite(2, QStringLiteral("joe:p/a?s#s@host2/"), QStringLiteral("joe:p"));
  addSite(3, QStringLiteral("ann:pl@in@host3/a/"), QStringLiteral("ann:pl@in@host3"));
  // An "@" in the path of an address without credentials must not be taken for their end, so this
  // one is shown whole.
  addSite(4, QStringLiteral("plain.example/x@y/"), QStringLiteral("plain.example"));
  open();
  ASSERT_EQ(list().count(), 4);
  EXPECT_EQ(column(0), QStringList({"host/dir/", "host2/", "host3/a/", "plain.example/x@y/"}));
  EXPECT_EQ(column(4), QStringList({"host", "", "host3", "plain.example"}));
  for (int r = 1; r <= list().count(); ++r)
    for (int c = 0; c <= 7; ++c) {
      const QString cell = c == 0 ? list().text(r) : list().subItem(r, c);
      // Pieces of the names and passwords above. Searching for parts also catches an address that
      // was cut in the wrong place.
      for (const char* secret : {"cret", "joe", "p/a", "ann", "pl@in"})
        EXPECT_FALSE(cell.contains(QLatin1String(secret))) << r << " " << c << " " << cell.toStdString();
    }
  // The commands take the stored address: the editor opens on it.
  list().setCurrentRow(row(2));
  w->lvwSites_Click();
  EXPECT_EQ(w->clickedSiteName(), "joe:p/a?s#s@host2/");
  // A refill in place shows the new address the same way.
  gDb->execute(QStringLiteral("update site set name = 'joe:other@host/new/', domain = 'joe:other@host' where id = 1"));
  w->buildWorkingLists(ListAction::WebSiteEdited, 1);
  EXPECT_EQ(list().text(row(1)), "host/new/");
  EXPECT_EQ(list().subItem(row(1), 4), "host");
}

TEST_F(WebSitesTest, EveryColumnHeaderCanBeRead) {
  open();
  const QStringList headers = {"Web Site", "ID", "AutoScan", "On/Off", "Domain", "Hops", "Unique Names", "Base Name"};
  // Measured in the header's own font, since the width of a caption depends on it.
  const QFontMetrics metrics(list().header()->font());
  for (int c = 0; c < headers.size(); ++c) {
    EXPECT_EQ(list().columnCaption(c), headers[c]);
    // The caption with the header's own margins on both sides.
    EXPECT_GE(list().columnWidth(c), list().header()->sectionSizeHint(c)) << headers[c].toStdString();
    EXPECT_GT(list().columnWidth(c), metrics.horizontalAdvance(headers[c])) << headers[c].toStdString();
  }
}

TEST_F(WebSitesTest, CloseBoxHidesAndOnlyAPurposefulUnloadSavesTheFrame) {
  addSite(1, QStringLiteral("one/"));
  open();
  // Goes through the close box, without gUnloadOnPurpose: the window is hidden but stays loaded,
  // and showForm() brings the same object back with its row.
  w->frameWidget()->close();
  EXPECT_FALSE(w->isUnloaded());
  EXPECT_FALSE(w->isShown());
  w->showForm();
  EXPECT_EQ(list().count(), 1);
  // The arguments are top, left, height and width, as the checks at the end show.
  w->setFrame(150, 300, 4500, 7500);
  unloadOnPurpose();
  EXPECT_TRUE(w->isUnloaded());
  // Destroys the old window before a new one opens, so the frame read below must come from what
  // was saved and not from the old object.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  open();
  EXPECT_EQ(w->top(), 150);
  EXPECT_EQ(w->left(), 300);
  EXPECT_EQ(w->height(), 4500);
  EXPECT_EQ(w->width(), 7500);
}

}  // namespace
