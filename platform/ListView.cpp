/*
 * Rows of text cells on a QTreeWidget, addressed from outside by 1-based position, with 0 meaning
 * no row. Column 0 holds a row's text and the columns after it its sub-items. Two hash indexes,
 * mTagIndex and mSubIndex, hold Row pointers keyed by current values, so code that changes a tag
 * or sub-item or removes a row must update them too. Edits that touch the sort column end in
 * resort, and mOrderMark goes up when rows already present may change position. Signals are raised
 * through guardEvent.
 */
#include "platform/ListView.h"

#include <QDrag>
#include <algorithm>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>

#include "platform/AppError.h"
#include "platform/Events.h"
#include "platform/Form.h"

namespace platform {

namespace {
const QString kOutOfBounds = QStringLiteral("Index out of bounds");

[[noreturn]] void outOfBounds(const char* source) {
  throw AppError(err::ListSubItem, kOutOfBounds, QString::fromLatin1(source));
}

// Shared by Row::operator< and lessThan, so a sorted insert and a full sort agree on the order:
// "abc" and "ABC" count as equal in both.
int compareCells(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive); }
}  // namespace

// One row: its cells are the item's columns; the tag, the number of sub-items and the weight are
// kept beside them.
class ListView::Row : public QTreeWidgetItem {
 public:
  // Items are cast to Row without looking at this type, so nothing but Row objects may be put in
  // the list as top-level items.
  static constexpr int kType = QTreeWidgetItem::UserType + 17;
  Row() : QTreeWidgetItem(kType) {}

  // Ascending order in the list's sort key; Qt's stable sort reverses it for descending.
  bool operator<(const QTreeWidgetItem& other) const override {
    // A row that is not in a list has no treeWidget, and then compares by column 0.
    const auto* lv = static_cast<const ListView*>(treeWidget());
    const int col = lv ? lv->mSortKey : 0;
    return compareCells(text(col), other.text(col)) < 0;
  }

  // Also the row's key in mTagIndex: change it only together with that index, as setTag does.
  QString tag;
  // Highest sub-item column set so far. Columns 1 to subCount count as existing, even when empty;
  // later ones do not, although the list may have those columns.
  int subCount = 0;
  bool isBold = false;
};

ListView::ListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Qt must not reorder rows by itself: the order changes in add and resort, which also keep
  // mOrderMark up to date.
  setSortingEnabled(false);
  setDefaultDropAction(Qt::CopyAction);
  // One blank header label gives the tree a column 0, so a row's text has a cell before addColumn
  // is called.
  setHeaderLabels({QString()});
  header()->setSectionsClickable(true);
  header()->setStretchLastSection(false);

  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
    const int index = positionOf(static_cast<Row*>(item));
    guardEvent([&] { emit rowClicked(index); });
  });
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    const int index = positionOf(static_cast<Row*>(item));
    guardEvent([&] { emit rowDoubleClicked(index); });
  });
  // Reports the 0-based column and sorts nothing; a receiver that wants sorting sets the key and
  // order itself.
  connect(header(), &QHeaderView::sectionClicked, this,
          [this](int col) { guardEvent([&] { emit columnClicked(col); }); });
  connect(this, &QTreeWidget::itemSelectionChanged, this,
          [this] { guardEvent([&] { emit selectedRowsChanged(); }); });
}

ListView::~ListView() = default;

// ---- columns ----

void ListView::addColumn(const QString& caption, int widthTwips) {
  const int col = mColumns++;
  QTreeWidget::setColumnCount(std::max(mColumns, 1));
  headerItem()->setText(col, caption);
  setColumnWidth(col, widthTwips / kTwipsPerPixel);
  // Bold is a font set cell by cell, so rows that are already bold need it for the new column as
  // well.
  for (int i = 0; i < topLevelItemCount(); ++i) {
    auto* r = static_cast<Row*>(topLevelItem(i));
    if (r->isBold) applyBold(r);
  }
}

QString ListView::columnCaption(int col) const {
  return col >= 0 && col < mColumns ? headerItem()->text(col) : QString();
}

// ---- rows ----

ListView::Row* ListView::row(int index) const {
  // Position 1 is item 0. Callers come through here before changing anything, so a bad position
  // throws with the list untouched.
  if (index < 1 || index > topLevelItemCount()) outOfBounds("ListItems");
  return static_cast<Row*>(topLevelItem(index - 1));
}

int ListView::positionOf(const Row* r) const {
  if (!r) return 0;
  const QModelIndex mi = indexFromItem(r);
  return mi.isValid() ? mi.row() + 1 : 0;
}

// Strict in both directions: equal cells give false whether ascending or descending, which is what
// places a new row after its equals in add.
bool ListView::lessThan(const Row* a, const Row* b) const {
  const int c = compareCells(a->text(mSortKey), b->text(mSortKey));
  return mSortOrder == SortOrder::Ascending ? c < 0 : c > 0;
}

int ListView::add(const QString& text) {
  auto* r = new Row;
  r->setText(0, text);
  int pos = topLevelItemCount();
  if (mSorted) {
    // After the rows that sort equal to it, as a stable sort would leave it.
    int lo = 0, hi = pos;
    // Binary search for the first row that sorts after the new one; it needs the rows to be in
    // order already. With "a", "b", "b", "c" ascending and "B" added, mid 2 is not greater, so lo
    // becomes 3; mid 3 is greater, so hi becomes 3. The row goes in at 3 and 4 is returned.
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (lessThan(r, static_cast<Row*>(topLevelItem(mid)))) hi = mid;
      else lo = mid + 1;
    }
    pos = lo;
  }
  // A row appended at the end shifts no other row, so the mark stays.
  if (pos != topLevelItemCount()) ++mOrderMark;
  insertTopLevelItem(pos, r);
  // The new row is indexed under its still empty tag. It has no sub-items yet, so mSubIndex needs
  // no entry.
  mTagIndex[r->tag].insert(r);
  return pos + 1;
}

void ListView::addRows(const QList<NewRow>& rows) {
  if (rows.isEmpty()) return;
  // All rows are checked before the first is created, so a throw adds nothing. Column 0 is the
  // text, so three columns leave room for two sub-items.
  for (const NewRow& n : rows)
    if (n.subItems.size() >= mColumns) outOfBounds("ListSubItems");
  QList<QTreeWidgetItem*> items;
  items.reserve(rows.size());
  for (const NewRow& n : rows) {
    auto* r = new Row;
    r->setText(0, n.text);
    for (int c = 0; c < n.subItems.size(); ++c) r->setText(c + 1, n.subItems.at(c));
    r->subCount = int(n.subItems.size());
    r->tag = n.tag;
    mTagIndex[r->tag].insert(r);
    // Only columns that findSubItem has already indexed have an entry here; the others are read
    // from the cells when first searched.
    for (auto c = mSubIndex.begin(); c != mSubIndex.end(); ++c)
      if (c.key() <= r->subCount) (*c)[r->text(c.key())].insert(r);
    items.append(r);
  }
  // Appended after the rows there: a stable sort then leaves each after the rows that sort equal
  // to it, where adding it alone would have put it.
  insertTopLevelItems(topLevelItemCount(), items);
  // One sort for the whole batch, rather than a search and insert per row.
  if (mSorted) resort();
}

// Finds the row's entries by its present tag and cells, so it must run before those change and
// before the row is deleted. A set left empty is dropped with its key.
void ListView::unindex(Row* r) {
  auto t = mTagIndex.find(r->tag);
  if (t != mTagIndex.end()) {
    t->remove(r);
    if (t->isEmpty()) mTagIndex.erase(t);
  }
  for (auto c = mSubIndex.begin(); c != mSubIndex.end(); ++c) {
    if (c.key() > r->subCount) continue;
    auto v = c->find(r->text(c.key()));
    if (v != c->end()) {
      v->remove(r);
      if (v->isEmpty()) c->erase(v);
    }
  }
}

void ListView::remove(int index) {
  Row* r = row(index);
  unindex(r);
  ++mOrderMark;
  // Deleting the item also takes it out of the tree.
  delete r;
}

void ListView::clear() {
  // The rows go in one removal, not by a reset of the view: a reset makes the view measure its
  // header texts again, and an empty list is left alone.
  if (topLevelItemCount() == 0) return;
  ++mOrderMark;
  model()->removeRows(0, topLevelItemCount());
  mTagIndex.clear();
  // The column keys stay with empty tables, so these columns remain indexed and rows added later
  // are entered at once.
  for (auto& c : mSubIndex) c.clear();
}

QString ListView::text(int index) const { return row(index)->text(0); }

void ListView::setText(int index, const QString& text) {
  Row* r = row(index);
  if (r->text(0) == text) return;
  r->setText(0, text);
  // Column 0 has no index to update, since findText scans the rows; just the order can be
  // affected.
  if (mSorted && mSortKey == 0) resort();
}

QString ListView::subItem(int index, int col) const {
  const Row* r = row(index);
  // Reading is bounded by what this row has, not by the list's columns: with only column 1 set,
  // column 2 throws here, while setSubItem accepts it if the list has it.
  if (col < 1 || col > r->subCount) outOfBounds("ListSubItems");
  return r->text(col);
}

int ListView::subItemCount(int index) const { return row(index)->subCount; }

// A null oldValue means the cell did not exist before. A column not yet indexed is skipped,
// because findSubItem will build its index from the cells as they are then.
void ListView::indexSubItem(int col, Row* r, const QString* oldValue, const QString* newValue) {
  auto c = mSubIndex.find(col);
  if (c == mSubIndex.end()) return;
  if (oldValue) {
    auto v = c->find(*oldValue);
    if (v != c->end()) {
      v->remove(r);
      if (v->isEmpty()) c->erase(v);
    }
  }
  if (newValue) (*c)[*newValue].insert(r);
}

void ListView::setSubItem(int index, int col, const QString& text) {
  Row* r = row(index);
  if (col < 1 || col >= mColumns) outOfBounds("ListSubItems");
  if (col > r->subCount) {
    // The columns between the last one set and this one come into being empty.
    const QString empty;
    // A row with one sub-item that gets column 4 is entered under the empty text for columns 2 and
    // 3, then under the new text for 4, and subCount goes from 1 to 4.
    for (int c = r->subCount + 1; c < col; ++c) indexSubItem(c, r, nullptr, &empty);
    r->subCount = col;
    indexSubItem(col, r, nullptr, &text);
  } else {
    const QString old = r->text(col);
    if (old == text) return;
    indexSubItem(col, r, &old, &text);
  }
  r->setText(col, text);
  if (r->isBold) applyBold(r);
  // Comes after the cell is written, since the sort reads it. The row may move, so index can mean
  // another row afterwards.
  if (mSorted && mSortKey == col) resort();
}

QString ListView::tag(int index) const { return row(index)->tag; }

void ListView::setTag(int index, const QString& tag) {
  Row* r = row(index);
  if (r->tag == tag) return;
  auto t = mTagIndex.find(r->tag);
  if (t != mTagIndex.end()) {
    t->remove(r);
    if (t->isEmpty()) mTagIndex.erase(t);
  }
  r->tag = tag;
  mTagIndex[tag].insert(r);
}

bool ListView::bold(int index) const { return row(index)->isBold; }

void ListView::applyBold(Row* r) {
  const int cols = std::max(QTreeWidget::columnCount(), 1);
  for (int c = 0; c < cols; ++c) {
    // Starts from the cell's own font, so only the weight changes.
    QFont f = r->font(c);
    f.setBold(r->isBold);
    r->setFont(c, f);
  }
}

void ListView::setBold(int index, bool b) {
  Row* r = row(index);
  if (r->isBold == b) return;
  r->isBold = b;
  applyBold(r);
}

// ---- selection ----

void ListView::setMultiSelect(bool multi) {
  setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool ListView::multiSelect() const { return selectionMode() == QAbstractItemView::ExtendedSelection; }

bool ListView::selected(int index) const { return row(index)->isSelected(); }

void ListView::setSelected(int index, bool on) {
  Row* r = row(index);
  if (on && !multiSelect()) {
    // With single selection the current row moves along with the selection, and the row selected
    // before is released. In multi-select mode the other rows keep their state.
    setCurrentItem(r, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return;
  }
  r->setSelected(on);
}

QList<int> ListView::selectedRows() const {
  QList<int> out;
  const QModelIndexList rows = selectionModel()->selectedRows();
  out.reserve(rows.size());
  for (const QModelIndex& mi : rows) out.append(mi.row() + 1);
  // The selection model does not promise row order; after sorting, rows picked as 3 then 1 come
  // out as 1, 3.
  std::sort(out.begin(), out.end());
  return out;
}

int ListView::currentRow() const {
  QTreeWidgetItem* it = currentItem();
  return it ? positionOf(static_cast<Row*>(it)) : 0;
}

void ListView::setCurrentRow(int index) {
  // NoUpdate moves the current row and leaves the selection as it is.
  setCurrentItem(row(index), 0, QItemSelectionModel::NoUpdate);
}

void ListView::ensureRowVisible(int index) { scrollToItem(row(index)); }

// ---- sorting ----

void ListView::resort() {
  if (mSortKey < 0 || mSortKey >= QTreeWidget::columnCount()) return;  // no such cells: nothing moves
  ++mOrderMark;
  // Row::operator< takes its column from mSortKey, not from this argument, so a new key must be
  // stored before resort is called.
  sortItems(mSortKey, mSortOrder == SortOrder::Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void ListView::setSortKey(int col) {
  if (mSortKey == col) return;
  mSortKey = col;
  if (mSorted) resort();
}

void ListView::setSortOrder(SortOrder order) {
  if (mSortOrder == order) return;
  mSortOrder = order;
  if (mSorted) resort();
}

// Turning it on sorts even if it was on already; turning it off leaves the rows where they are.
void ListView::setSorted(bool on) {
  mSorted = on;
  if (on) resort();
}

// ---- finds ----

int ListView::firstInOrder(const RowSet& rows) const {
  int best = 0;
  rows.forEach([&](const Row* r) {
    // Rows sharing a value are compared by present position, so the topmost one wins whatever
    // order the set yields them in.
    const int p = positionOf(r);
    if (p > 0 && (best == 0 || p < best)) best = p;
  });
  return best;
}

int ListView::findText(const QString& text) const {
  const int n = topLevelItemCount();
  const int len = text.size();
  for (int i = 0; i < n; ++i) {
    const QString t = topLevelItem(i)->text(0);
    if (!t.startsWith(text, Qt::CaseInsensitive)) continue;
    // The match must end at a word boundary: "Ann" finds "ann" and "Ann Lee" but not "Anna".
    if (t.size() == len || !t.at(len).isLetterOrNumber()) return i + 1;
  }
  return 0;
}

int ListView::findSubItem(int col, const QString& text) const {
  if (col < 1) return 0;
  auto c = mSubIndex.find(col);
  // The first search of a column builds its index in one pass over the rows; edits then keep it
  // current. Matching is exact, letter case included, and rows without a sub-item in that column
  // are left out.
  if (c == mSubIndex.end()) {
    QHash<QString, RowSet> index;
    for (int i = 0; i < topLevelItemCount(); ++i) {
      auto* r = static_cast<Row*>(topLevelItem(i));
      if (col <= r->subCount) index[r->text(col)].insert(r);
    }
    c = mSubIndex.insert(col, std::move(index));
  }
  auto v = c->find(text);
  return v == c->end() ? 0 : firstInOrder(*v);
}

int ListView::findTag(const QString& tag) const {
  auto t = mTagIndex.find(tag);
  return t == mTagIndex.end() ? 0 : firstInOrder(*t);
}

// ---- drag and drop ----

void ListView::updateDragDropMode() {
  if (mDragSource && mDropTarget) setDragDropMode(QAbstractItemView::DragDrop);
  else if (mDragSource) setDragDropMode(QAbstractItemView::DragOnly);
  else if (mDropTarget) setDragDropMode(QAbstractItemView::DropOnly);
  else setDragDropMode(QAbstractItemView::NoDragDrop);
  setDefaultDropAction(Qt::CopyAction);
}

void ListView::setDragSource(bool on) {
  mDragSource = on;
  updateDragDropMode();
}

void ListView::setDragPayload(std::function<QString()> provider) { mPayload = std::move(provider); }

void ListView::setDropTarget(bool on) {
  mDropTarget = on;
  updateDragDropMode();
}

QMimeData* ListView::makeDragData() const {
  if (!mPayload) return nullptr;
  auto* data = new QMimeData;
  // The provider is called as each drag starts, so the text reflects the state at that moment.
  data->setText(mPayload());
  return data;
}

void ListView::startDrag(Qt::DropActions) {
  if (!mDragSource) return;
  QMimeData* data = nullptr;
  if (!guardEvent([&] { data = makeDragData(); }) || !data) return;
  // A copy only: the list's own rows never move with the drag.
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  // Returns when the drag is over, dropped or cancelled, so dragFinished follows in both cases.
  drag->exec(Qt::CopyAction, Qt::CopyAction);
  guardEvent([&] { emit dragFinished(); });
}

void ListView::dragEnterEvent(QDragEnterEvent* event) {
  if (mDropTarget && event->mimeData()->hasText()) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

// Accepts text at any point of the list, including the space below the last row, without asking
// the base class.
void ListView::dragMoveEvent(QDragMoveEvent* event) {
  if (mDropTarget && event->mimeData()->hasText()) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void ListView::dropEvent(QDropEvent* event) {
  if (!mDropTarget || !event->mimeData()->hasText()) {
    event->ignore();
    return;
  }
  const QString text = event->mimeData()->text();
  // No item under the pointer gives position 0. The base class is not called, so the drop itself
  // inserts nothing; the receiver of textDropped decides.
  const int index = positionOf(static_cast<Row*>(itemAt(event->position().toPoint())));
  event->setDropAction(Qt::CopyAction);
  event->accept();
  guardEvent([&] { emit textDropped(text, index); });
}

void ListView::keyPressEvent(QKeyEvent* event) {
  guardEvent([&] { emit keyPressed(event->key(), event->modifiers()); });
  // Taken after keyPressed was raised, so what its receiver changes is not mistaken for a move
  // made by the key.
  const QTreeWidgetItem* before = currentItem();
  const QList<int> selectedBefore = selectedRows();
  QTreeWidget::keyPressEvent(event);
  // A key that moves to a row or selects it counts as a click on that row.
  const int index = currentRow();
  // Both tests are needed, as a key can change the selection without moving the current row. Going
  // from row 2 to 3 raises rowClicked(3); a key that alters neither raises nothing.
  if (index > 0 && (currentItem() != before || selectedRows() != selectedBefore))
    guardEvent([&] { emit rowClicked(index); });
}

}  // namespace platform
