// Filter ids dragged from the filter list onto the web site list, and the drag mark that a drag
// leaves behind once it has ended somewhere else.
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>

#include "catalogues/CatalogueFixture.h"
#include "catalogues/frmFilterManager.h"
#include "sites/frmWebSites.h"

namespace {

struct FilterDragTest : cattest::CatalogueFixture {
  void SetUp() override {
    CatalogueFixture::SetUp();
    gDb->execute(QStringLiteral("insert into filter (id, name, description, global) values "
                                "(3, 'three', '', 'no'), (12, 'twelve', '', 'no'), (20, 'other', '', 'no')"));
    gDb->execute(QStringLiteral("insert into site (id, name, domain) values (1, 'a', 'a'), (2, 'b', 'b'), (3, 'c', 'c')"));
  }
  void TearDown() override {
    CatalogueFixture::TearDown();
    gDropKind.clear();
  }
  // A drop of the data on the row of the site list, delivered as the window system delivers it.
  static void dropOn(platform::ListView& list, QMimeData* data) {
    const QPoint at = list.visualItemRect(list.topLevelItem(0)).center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &drop);
  }
};

TEST_F(FilterDragTest, TwoFiltersOnTwoSitesGiveFourAssignments) {
  auto& filters = windows::filterManager();
  filters.showForm();
  auto& sites = windows::webSites();
  sites.showForm();
  platform::ListView& f = *filters.lvwFilters;
  clickRow(f, rowOf(filters, 3));
  clickRow(f, rowOf(filters, 12), Qt::ControlModifier);
  clickRow(*sites.lvwSites, sites.lvwSites->findSubItem(1, QStringLiteral("1")));
  clickRow(*sites.lvwSites, sites.lvwSites->findSubItem(1, QStringLiteral("2")), Qt::ControlModifier);

  std::unique_ptr<QMimeData> data(f.makeDragData());  // what the drag carries from its start
  EXPECT_EQ(data->text(), QStringLiteral("3\r\n12\r\n"));
  EXPECT_EQ(gDropKind, QStringLiteral("kDropFilter"));
  dropOn(*sites.lvwSites, data.get());

  EXPECT_EQ(count(QStringLiteral("select count(*) from site_filter_xref")), 4);
  EXPECT_EQ(count(QStringLiteral("select count(*) from site_filter_xref where site_id in (1, 2) and filter_id in (3, 12)")), 4);

  // The order shown decides the order of the ids; no row selected gives the empty text.
  filters.lvwFilters_ColumnClick(3);  // ascending as text: "12" before "3"
  filters.lvwFilters_ColumnClick(3);  // descending
  filters.lvwFilters_ColumnClick(3);  // ascending again
  std::unique_ptr<QMimeData> sorted(f.makeDragData());
  EXPECT_EQ(sorted->text(), QStringLiteral("12\r\n3\r\n"));
  f.clearSelection();
  std::unique_ptr<QMimeData> none(f.makeDragData());
  EXPECT_EQ(none->text(), QString());
  EXPECT_EQ(gDropKind, QStringLiteral("kDropFilter"));
}

TEST_F(FilterDragTest, ADragThatEndsElsewhereLeavesNoMarkForALaterTextDrop) {
  auto& filters = windows::filterManager();
  filters.showForm();
  auto& sites = windows::webSites();
  sites.showForm();
  platform::ListView& f = *filters.lvwFilters;
  clickRow(f, rowOf(filters, 3));
  clickRow(*sites.lvwSites, 1);

  // A real drag out of the filter list, dropped nowhere (the offscreen platform ends every drag at
  // once, as a drop outside any window does).
  bool started = false;
  QObject::connect(&f, &platform::ListView::dragFinished, &f, [&] { started = true; });
  const QPoint from = f.visualItemRect(f.topLevelItem(rowOf(filters, 3) - 1)).center();
  QTest::mousePress(f.viewport(), Qt::LeftButton, {}, from);
  QTest::mouseMove(f.viewport(), from + QPoint(40, 40));
  QTest::mouseMove(f.viewport(), from + QPoint(80, 80));
  QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, from + QPoint(80, 80));
  ASSERT_TRUE(started);
  EXPECT_TRUE(gDropKind.isEmpty());

  // Text dragged in from another program later is not read as filter ids.
  QMimeData foreign;
  foreign.setText(QStringLiteral("3\r\n12\r\n"));
  dropOn(*sites.lvwSites, &foreign);
  EXPECT_EQ(count(QStringLiteral("select count(*) from site_filter_xref")), 0);
}

}  // namespace
