#pragma once
// The list control of the windows, shown as a report with column headers.
//
// Rows are addressed by position, 1 to count(), in the order shown. A row has a text (column 0),
// sub-items in columns 1 upward, a tag text, a weight (bold or normal) and a selected state. A row
// has the sub-items that were set on it: setting column n gives it columns 1..n (those not set
// read ""); reading a column above that raises AppError 35600 "Index out of bounds" with the
// source "ListSubItems". A position outside 1..count() raises 35600 with the source "ListItems".
//
// Sorting compares cells as text, letter case ignored ("10" before "9"). While sorting is on, rows
// keep their sorted place as they are added or changed; switching it off leaves the order as it is.
// The finds by tag and by sub-item go through hash indexes, so a queue of thousands of rows can be
// searched for every link.
//
// Filling a list selects nothing: no row is highlighted until the user or the program selects
// one. A key that moves to a row or selects it (arrows, Home, End, space) counts as a click on it:
// rowClicked is emitted for the row that is current afterwards.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QTreeWidget>
#include <functional>

class QMimeData;

namespace platform {

class ListView : public QTreeWidget {
  Q_OBJECT
 public:
  enum class SortOrder { Ascending = 0, Descending = 1 };

  explicit ListView(QWidget* parent = nullptr);
  ~ListView() override;

  // Columns. The width is in twips.
  void addColumn(const QString& caption, int widthTwips);
  int columnCount() const { return mColumns; }
  QString columnCaption(int col) const;

  // Rows.
  int add(const QString& text);  // appends a row (or puts it in its sorted place); returns its position
  // Many rows at once, as the queue builds add them: each row's text, its sub-items from column 1
  // up and its tag. The list inserts them in one step, sorts once (while sorting is on) and is laid
  // out and painted once; the rows, their order and what is shown afterwards are those of adding
  // them one by one with add, setSubItem and setTag.
  struct NewRow {
    QString text;
    QStringList subItems;
    QString tag;
  };
  void addRows(const QList<NewRow>& rows);
  int count() const { return topLevelItemCount(); }
  void remove(int index);
  void clear();  // an empty list is left as it is (no reset of the view)
  // A mark that moves whenever rows may have changed places: a sort, a removal, a clear, a row put
  // anywhere but after the last one. While it stays the same, every row keeps its position.
  quint64 orderMark() const { return mOrderMark; }

  QString text(int index) const;
  void setText(int index, const QString& text);
  QString subItem(int index, int col) const;
  void setSubItem(int index, int col, const QString& text);
  int subItemCount(int index) const;  // the highest column set on the row
  QString tag(int index) const;
  void setTag(int index, const QString& tag);
  bool bold(int index) const;
  void setBold(int index, bool bold);

  // Selection.
  void setMultiSelect(bool multi);
  bool multiSelect() const;
  bool selected(int index) const;
  void setSelected(int index, bool selected);
  QList<int> selectedRows() const;  // positions of the selected rows, in display order
  int currentRow() const;           // the current row (the one last clicked or made current), 0 if none
  void setCurrentRow(int index);
  void ensureRowVisible(int index);

  // Sorting: key 0 is the row text, 1 upward the sub-items.
  void setSortKey(int col);
  int sortKey() const { return mSortKey; }
  void setSortOrder(SortOrder order);
  SortOrder sortOrder() const { return mSortOrder; }
  void setSorted(bool on);
  bool sorted() const { return mSorted; }

  // Finds; each returns the first matching row in display order, or 0.
  // findText: the row text begins with the text as a whole word (equal to it, or followed by a
  // character that is not a letter or digit), letter case ignored.
  int findText(const QString& text) const;
  int findSubItem(int col, const QString& text) const;  // exact
  int findTag(const QString& tag) const;                // exact

  // Text drag and drop. The provider is asked for the payload when a drag starts (plain text).
  void setDragSource(bool on);
  void setDragPayload(std::function<QString()> provider);
  void setDropTarget(bool on);
  // The payload a drag would carry now (also what startDrag puts on the drag).
  QMimeData* makeDragData() const;

 signals:
  void rowClicked(int index);  // a click on a row, or a key that moved to it
  void rowDoubleClicked(int index);
  void columnClicked(int col);
  void selectedRowsChanged();
  void keyPressed(int key, Qt::KeyboardModifiers modifiers);
  // Text dropped on the list, with the position of the row under the drop point (0 if none).
  void textDropped(const QString& text, int index);
  // A drag that this list started has ended, wherever it was dropped (or nowhere).
  void dragFinished();

 protected:
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class Row;
  friend class Row;
  // The rows that share one key: nearly always a single row, which needs no table of its own.
  class RowSet {
   public:
    void insert(Row* r) {
      if (!mOne || mOne == r) mOne = r;
      else mMore.insert(r);
    }
    void remove(Row* r) {
      if (r != mOne) {
        mMore.remove(r);
      } else if (mMore.isEmpty()) {
        mOne = nullptr;
      } else {
        mOne = *mMore.begin();
        mMore.erase(mMore.begin());
      }
    }
    bool isEmpty() const { return !mOne; }
    template <class F>
    void forEach(F f) const {
      if (!mOne) return;
      f(mOne);
      for (Row* r : mMore) f(r);
    }

   private:
    Row* mOne = nullptr;
    QSet<Row*> mMore;
  };

  Row* row(int index) const;            // raises 35600 for a position out of range
  int positionOf(const Row* row) const;  // 1-based
  int firstInOrder(const RowSet& rows) const;
  bool lessThan(const Row* a, const Row* b) const;  // in the current sort key and order
  void placeSorted(Row* row);
  void resort();
  void indexSubItem(int col, Row* row, const QString* oldValue, const QString* newValue);
  void unindex(Row* row);
  void applyBold(Row* row);
  void updateDragDropMode();

  int mColumns = 0;
  quint64 mOrderMark = 0;
  int mSortKey = 0;
  SortOrder mSortOrder = SortOrder::Ascending;
  bool mSorted = false;
  bool mDragSource = false;
  bool mDropTarget = false;
  std::function<QString()> mPayload;
  QHash<QString, RowSet> mTagIndex;
  // Sub-item indexes, built for a column on its first find and kept up to date from then on.
  mutable QHash<int, QHash<QString, RowSet>> mSubIndex;
};

}  // namespace platform
