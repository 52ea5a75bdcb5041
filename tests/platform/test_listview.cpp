// The list control: positions, sorting as text, the finds and their indexes, the sub-item error,
// selection in display order and text drag and drop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QAbstractItemModel>
#include <array>
#include <functional>
#include <memory>

#include "platform/AppError.h"
#include "platform/ListView.h"

using platform::AppError;
using platform::ListView;

namespace {

// A list with the queue's three columns; each row is {text, id, url}.
std::unique_ptr<ListView> queueList(const std::vector<std::array<QString, 3>>& rows) {
  auto lv = std::make_unique<ListView>();
  lv->addColumn("Done", 1411);
  lv->addColumn("ID", 1270);
  lv->addColumn("URL", 5159);
  for (const auto& r : rows) {
    const int i = lv->add(r[0]);
    lv->setSubItem(i, 1, r[1]);
    lv->setSubItem(i, 2, r[2]);
  }
  return lv;
}

QStringList column(const ListView& lv, int col) {
  QStringList out;
  for (int i = 1; i <= lv.count(); ++i) out << (col == 0 ? lv.text(i) : lv.subItem(i, col));
  return out;
}

}  // namespace

TEST(ListView, SortsCellsAsTextBothWaysAndKeepsRowsSortedWhileOn) {
  auto lv = queueList({{"b", "9", "x"}, {"A", "10", "y"}, {"c", "2", "z"}});

  lv->setSortKey(1);
  lv->setSorted(true);
  EXPECT_EQ(column(*lv, 1), (QStringList{"10", "2", "9"}));
  EXPECT_EQ(column(*lv, 2), (QStringList{"y", "z", "x"})) << "whole rows move, not single cells";

  lv->setSortOrder(ListView::SortOrder::Descending);
  EXPECT_EQ(column(*lv, 1), (QStringList{"9", "2", "10"}));

  lv->setSortKey(0);
  lv->setSortOrder(ListView::SortOrder::Ascending);
  EXPECT_EQ(column(*lv, 0), (QStringList{"A", "b", "c"})) << "letter case is ignored";

  // While on, added and changed rows take their sorted place.
  EXPECT_EQ(lv->add("B"), 3);
  lv->setText(1, "d");
  EXPECT_EQ(column(*lv, 0), (QStringList{"b", "B", "c", "d"}));

  // Off: the order stays and new rows go to the end.
  lv->setSorted(false);
  EXPECT_EQ(lv->add("a"), 5);
  lv->setText(2, "z");
  EXPECT_EQ(column(*lv, 0), (QStringList{"b", "z", "c", "d", "a"}));
}

TEST(ListView, FindTextTakesTheFirstWholeWordPrefixIgnoringCase) {
  auto lv = queueList({{"Applesauce", "1", ""}, {"apple pie", "2", ""}, {"Apple", "3", ""}, {"pine-apple", "4", ""}});
  const std::vector<std::pair<QString, int>> cases = {
      {"apple", 2},       // "Applesauce" is passed over: no word break after the prefix
      {"APPLE PIE", 2},   // equal, case ignored
      {"applesauce", 1},  //
      {"pine", 4},        // a hyphen breaks the word
      {"pie", 0},         // not at the start
      {"apples", 0},      // followed by a letter
      {"apple pies", 0},  // longer than the text
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(lv->findText(text), expected) << text.toStdString();
}

TEST(ListView, TagAndSubItemFindsStayRightAfterChangesRemovesAndSorts) {
  auto lv = queueList({});
  for (int i = 1; i <= 40; ++i) {
    const int row = lv->add("False");
    lv->setSubItem(row, 1, QString::number(i));
    lv->setTag(row, QString("host/p%1.htm").arg(i));
  }
  // Build the sub-item index first, so the changes below must keep it up to date.
  EXPECT_EQ(lv->findSubItem(1, "7"), 7);

  lv->remove(3);
  lv->remove(lv->findSubItem(1, "20"));
  lv->setSubItem(lv->findSubItem(1, "30"), 1, "300");
  lv->setTag(lv->findTag("host/p31.htm"), "host/moved.htm");
  lv->setSortKey(1);
  lv->setSortOrder(ListView::SortOrder::Descending);
  lv->setSorted(true);

  EXPECT_EQ(lv->findSubItem(1, "3"), 0);
  EXPECT_EQ(lv->findSubItem(1, "20"), 0);
  EXPECT_EQ(lv->findSubItem(1, "30"), 0);
  EXPECT_EQ(lv->findTag("host/p3.htm"), 0);
  EXPECT_EQ(lv->findTag("host/p31.htm"), 0);
  EXPECT_EQ(lv->findSubItem(2, "x"), 0) << "no row has column 2";
  // Every other row is found where it now stands.
  for (int row = 1; row <= lv->count(); ++row) {
    EXPECT_EQ(lv->findSubItem(1, lv->subItem(row, 1)), row);
    EXPECT_EQ(lv->findTag(lv->tag(row)), row);
  }
  EXPECT_EQ(lv->subItem(lv->findTag("host/moved.htm"), 1), "31");
  EXPECT_EQ(lv->findSubItem(1, "0"), 0) << "exact, not a prefix or part";

  // Equal values: the first one in display order, then the next once it is gone.
  lv->setSorted(false);
  const int original = lv->findSubItem(1, "7");
  const int dup = lv->add("Dup");
  lv->setSubItem(dup, 1, "7");
  lv->setTag(dup, "host/p7.htm");
  EXPECT_EQ(lv->findSubItem(1, "7"), original);
  EXPECT_EQ(lv->findTag("host/p7.htm"), original);
  lv->remove(original);
  EXPECT_EQ(lv->text(lv->findSubItem(1, "7")), "Dup");
  EXPECT_EQ(lv->text(lv->findTag("host/p7.htm")), "Dup");

  lv->clear();
  EXPECT_EQ(lv->findSubItem(1, "7"), 0);
  EXPECT_EQ(lv->findTag("host/p7.htm"), 0);
  lv->setSubItem(lv->add("False"), 1, "7");
  EXPECT_EQ(lv->findSubItem(1, "7"), 1);
}

TEST(ListView, MissingSubItemRaisesTheListIndexError) {
  auto lv = queueList({});
  const int row = lv->add("filter");
  lv->setSubItem(row, 1, "12");

  auto errorOf = [](auto&& call) -> std::pair<int, QString> {
    try {
      call();
    } catch (const AppError& e) {
      EXPECT_EQ(e.description(), "Index out of bounds");
      return {e.number(), e.source()};
    }
    return {0, QString()};
  };
  EXPECT_EQ(lv->subItem(row, 1), "12");
  EXPECT_EQ(errorOf([&] { lv->subItem(row, 2); }), std::make_pair(35600, QString("ListSubItems")));
  EXPECT_EQ(errorOf([&] { lv->subItem(row, 0); }), std::make_pair(35600, QString("ListSubItems")));
  EXPECT_EQ(errorOf([&] { lv->setSubItem(row, 3, "x"); }), std::make_pair(35600, QString("ListSubItems")))
      << "the list has no column 3";
  EXPECT_EQ(errorOf([&] { lv->text(2); }), std::make_pair(35600, QString("ListItems")));
  EXPECT_EQ(errorOf([&] { lv->remove(0); }), std::make_pair(35600, QString("ListItems")));

  // Setting column 2 gives the row column 1 too; an unset column between reads empty.
  const int other = lv->add("other");
  lv->setSubItem(other, 2, "g");
  EXPECT_EQ(lv->subItem(other, 1), "");
  EXPECT_EQ(lv->subItem(other, 2), "g");
}

TEST(ListView, SelectionIsReadInDisplayOrder) {
  auto lv = queueList({{"a", "1", ""}, {"b", "2", ""}, {"c", "3", ""}, {"d", "4", ""}});
  EXPECT_TRUE(lv->selectedRows().isEmpty()) << "filling a list highlights nothing";
  EXPECT_EQ(lv->currentRow(), 0);

  // Single selection: selecting a row deselects the other.
  lv->setSelected(3, true);
  EXPECT_EQ(lv->selectedRows(), QList<int>{3});

  lv->setMultiSelect(true);
  lv->setSelected(1, true);
  lv->setSelected(4, true);
  lv->setSelected(3, false);
  lv->setSortOrder(ListView::SortOrder::Descending);
  lv->setSorted(true);
  QStringList texts;
  for (int i : lv->selectedRows()) texts << lv->text(i);
  EXPECT_EQ(texts, (QStringList{"d", "a"}));
  EXPECT_TRUE(lv->selected(1));
  EXPECT_FALSE(lv->selected(2));
}

TEST(ListView, RefillingSelectsNothingAndKeyMovesCountAsClicks) {
  auto lv = queueList({{"a", "1", ""}, {"b", "2", ""}, {"c", "3", ""}});
  QList<int> clicked;
  QObject::connect(lv.get(), &ListView::rowClicked, [&](int index) { clicked << index; });
  lv->setSelected(2, true);
  lv->clear();
  for (const char* t : {"x", "y", "z"}) lv->add(QString::fromLatin1(t));
  EXPECT_TRUE(lv->selectedRows().isEmpty()) << "a refill highlights nothing";
  EXPECT_EQ(lv->currentRow(), 0);

  const auto key = [&](int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(lv.get(), &press);
  };
  key(Qt::Key_Down);  // from no row to the first
  key(Qt::Key_Down);
  EXPECT_EQ(lv->selectedRows(), QList<int>{2});
  key(Qt::Key_End);
  EXPECT_EQ(lv->selectedRows(), QList<int>{3});
  key(Qt::Key_End);  // no move: no click
  key(Qt::Key_A);    // no row reads "a...": no move either
  EXPECT_EQ(clicked, (QList<int>{1, 2, 3}));
}

TEST(ListView, DragsTheProvidedTextAndReportsDropsWithTheRowUnderThem) {
  auto source = queueList({{"f1", "5", ""}, {"f2", "8", ""}});
  source->setSelected(1, true);
  EXPECT_EQ(source->makeDragData(), nullptr);
  source->setDragSource(true);
  source->setDragPayload([&] {
    QString text;
    for (int i : source->selectedRows()) text += source->subItem(i, 1) + "\r\n";
    return text;
  });
  std::unique_ptr<QMimeData> data(source->makeDragData());
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasText());
  EXPECT_EQ(data->text(), "5\r\n");

  auto target = queueList({{"s1", "1", ""}, {"s2", "2", ""}});
  target->resize(400, 300);
  target->show();
  std::vector<std::pair<QString, int>> dropped;
  QObject::connect(target.get(), &ListView::textDropped,
                   [&](const QString& text, int index) { dropped.emplace_back(text, index); });
  const QPoint onRow2 = target->visualItemRect(target->topLevelItem(1)).center();
  auto drop = [&](QPoint at) {
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target->viewport(), &enter);
    QDropEvent event(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target->viewport(), &event);
  };

  drop(onRow2);
  EXPECT_TRUE(dropped.empty()) << "not a drop target yet";

  target->setDropTarget(true);
  drop(onRow2);
  drop(QPoint(5, target->viewport()->height() - 2));
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_EQ(dropped[0], std::make_pair(QString("5\r\n"), 2));
  EXPECT_EQ(dropped[1].second, 0) << "below the last row";
  EXPECT_EQ(target->count(), 2) << "a drop adds no rows by itself";
}

// Many rows at once end as adding them one by one would leave them: the same rows, order, tags,
// finds and current row, sorted or not, into an empty list or behind rows already there; and the
// list takes them in one insertion.
TEST(ListView, RowsAddedAtOnceEndAsRowsAddedOneByOne) {
  struct Case {
    const char* name;
    bool sorted;
    int key;
    ListView::SortOrder order;
    bool startEmpty;
  };
  const Case cases[] = {
      {"unsorted", false, 0, ListView::SortOrder::Ascending, false},
      {"unsorted, empty", false, 0, ListView::SortOrder::Ascending, true},
      {"by state", true, 0, ListView::SortOrder::Ascending, false},
      {"by id, descending", true, 1, ListView::SortOrder::Descending, false},
      {"by address", true, 2, ListView::SortOrder::Ascending, false},
      {"by address, descending, empty", true, 2, ListView::SortOrder::Descending, true},
  };
  const std::vector<std::array<QString, 4>> existing = {{"Done", "5", "h/e.htm", "h/e.htm"},
                                                        {"False", "1", "http://h", ""},
                                                        {"Working", "3", "h/c.htm", "h/c.htm"}};
  const std::vector<std::array<QString, 4>> added = {{"False", "7", "h/b.htm", "h/b.htm"},
                                                     {"False", "8", "h/f.htm", "h/f.htm"},
                                                     {"False", "2", "h/a.htm", "h/a.htm"}};
  const auto dump = [](const ListView& lv) {
    QStringList out;
    for (int i = 1; i <= lv.count(); ++i)
      out << lv.text(i) + '|' + lv.subItem(i, 1) + '|' + lv.subItem(i, 2) + '|' + lv.tag(i);
    out << QString::number(lv.currentRow()) << QString::number(lv.findTag("h/f.htm"))
        << QString::number(lv.findSubItem(1, "2")) << QString::number(lv.findSubItem(2, "h/c.htm"));
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto one = queueList({});
    auto many = queueList({});
    for (ListView* lv : {one.get(), many.get()}) {
      lv->findSubItem(1, "");  // the id column's index exists before the rows come
      if (!c.startEmpty) {
        for (const auto& r : existing) {
          const int i = lv->add(r[0]);
          lv->setSubItem(i, 1, r[1]);
          lv->setSubItem(i, 2, r[2]);
          if (!r[3].isEmpty()) lv->setTag(lv->findSubItem(1, r[1]), r[3]);
        }
      }
      lv->setSortKey(c.key);
      lv->setSortOrder(c.order);
      lv->setSorted(c.sorted);
    }
    for (const auto& r : added) {
      const int i = one->add(r[0]);
      one->setTag(i, r[3]);
      one->setSubItem(one->findTag(r[3]), 1, r[1]);
      one->setSubItem(one->findTag(r[3]), 2, r[2]);
    }
    int insertions = 0;
    QObject::connect(many->model(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
    QList<ListView::NewRow> rows;
    for (const auto& r : added) rows.append({r[0], {r[1], r[2]}, r[3]});
    many->addRows(rows);
    EXPECT_EQ(dump(*many), dump(*one));
    EXPECT_EQ(insertions, 1);
    EXPECT_EQ(many->selectedRows(), one->selectedRows());  // nothing highlighted by the fill either way
  }
  // More sub-items than the list has columns: refused before any row is added.
  auto lv = queueList({});
  try {
    lv->addRows({{"False", {"1", "u", "x"}, "t"}});
    ADD_FAILURE() << "no error";
  } catch (const AppError& e) {
    EXPECT_EQ(e.number(), 35600);
  }
  EXPECT_EQ(lv->count(), 0);
}

namespace {

// Clearing takes the rows in one removal, without a reset of the view (which measures the header
// texts again), and leaves an empty list alone; the finds forget the rows.
TEST(ListView, ClearRemovesTheRowsAtOnceAndLeavesAnEmptyListAlone) {
  auto lv = queueList({{"Done", "1", "h/a.htm"}, {"False", "2", "h/b.htm"}});
  lv->setTag(2, "h/b.htm");
  lv->setCurrentRow(2);
  int resets = 0, removals = 0;
  QObject::connect(lv->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
  QObject::connect(lv->model(), &QAbstractItemModel::rowsRemoved, [&] { ++removals; });
  lv->clear();
  EXPECT_EQ(lv->count(), 0);
  EXPECT_EQ(lv->currentRow(), 0);
  EXPECT_EQ(lv->findTag("h/b.htm"), 0);
  EXPECT_EQ(lv->findSubItem(1, "2"), 0);
  lv->clear();
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(removals, 1);
  const int i = lv->add("False");
  lv->setSubItem(i, 1, "2");
  EXPECT_EQ(lv->findSubItem(1, "2"), 1);
}

// The order mark moves with every change that can move rows, and with nothing else.
TEST(ListView, OrderMarkMovesExactlyWhenRowsMayChangePlaces) {
  auto lv = queueList({{"False", "1", "h/a.htm"}, {"False", "2", "h/b.htm"}, {"False", "3", "h/c.htm"}});
  struct Step {
    const char* what;
    std::function<void()> change;
    bool moves;
  };
  const Step steps[] = {
      {"a row appended", [&] { lv->add("False"); }, false},
      {"rows appended at once", [&] { lv->addRows({{"False", {"9", "h/z.htm"}, "h/z.htm"}}); }, false},
      {"a state changed", [&] { lv->setText(1, "Working"); }, false},
      {"a sub-item changed", [&] { lv->setSubItem(2, 2, "h/x.htm"); }, false},
      {"a row selected", [&] { lv->setSelected(2, true); }, false},
      {"sorted", [&] { lv->setSorted(true); }, true},
      {"a state changed while sorted by it", [&] { lv->setText(2, "Done"); }, true},
      {"a row put into its sorted place", [&] { lv->add("Alpha"); }, true},
      {"sorting off", [&] { lv->setSorted(false); }, false},
      {"a row removed", [&] { lv->remove(1); }, true},
      {"cleared", [&] { lv->clear(); }, true},
      {"an empty list cleared", [&] { lv->clear(); }, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const quint64 before = lv->orderMark();
    s.change();
    EXPECT_EQ(lv->orderMark() != before, s.moves);
  }
}

}  // namespace
