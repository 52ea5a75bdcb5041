/*
 * Runs a catalogue list window from a Design: the constructor builds the toolbar and columns, and
 * buildWorkingLists fills the rows with the design's query. Clicks, selection changes and rebuilds
 * all end in rememberSelection, which sets the id, name and cells that the derived windows'
 * commands then work on. A delete rebuilds the list at once, while catalogueSaved only raises a
 * flag that Form_Activate acts on later.
 */
#include "catalogues/CatalogueList.h"

#include <QAction>
#include <QToolBar>

#include "core/Globals.h"
#include "core/Numbers.h"
#include "core/modCommon.h"
#include "platform/AppError.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "platform/ListView.h"

using platform::AppError;

namespace {
// Toolbar1_ButtonClick tells the buttons apart by these texts, so a button whose text is changed
// at run time no longer starts its command.
const QString kNew = QStringLiteral("      New      ");
const QString kEdit = QStringLiteral("Edit");
const QString kDelete = QStringLiteral("Delete");
constexpr int kBandTwips = 870;
constexpr int kDefaultHeightTwips = 3600;
}  // namespace

// The copy in mDesign holds the char pointers, not the texts, so those must outlive the window, as
// string literals do.
CatalogueList::CatalogueList(const Design& design)
    : platform::Form(QString::fromLatin1(design.formName)), mDesign(design) {
  setWindowTitle(QString::fromLatin1(design.caption));
  const QString noun = QString::fromLatin1(design.noun);

  Toolbar1 = new QToolBar(this);
  Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
  Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  btnNew = Toolbar1->addAction(kNew);
  btnNew->setObjectName(QStringLiteral("Toolbar1_New"));
  btnNew->setToolTip(QStringLiteral("Create a new ") + noun);
  btnEdit = Toolbar1->addAction(kEdit);
  btnEdit->setObjectName(QStringLiteral("Toolbar1_Edit"));
  btnEdit->setToolTip(QStringLiteral("Edit the selected ") + noun);
  btnDelete = Toolbar1->addAction(kDelete);
  btnDelete->setObjectName(QStringLiteral("Toolbar1_Delete"));
  btnDelete->setToolTip(QStringLiteral("Delete the selected ") + noun);
  connect(Toolbar1, &QToolBar::actionTriggered, this,
          [this](QAction* a) { platform::guardEvent([this, a] { Toolbar1_ButtonClick(a); }); });

  list = new platform::ListView(this);
  list->setObjectName(QString::fromLatin1(design.listName));
  for (const Column& c : design.columns) list->addColumn(QString::fromLatin1(c.header), c.widthTwips);
  connect(list, &platform::ListView::rowClicked, this, [this](int) { platform::guardEvent([this] { listClick(); }); });
  connect(list, &platform::ListView::rowDoubleClicked, this,
          [this](int) { platform::guardEvent([this] { listDblClick(); }); });
  connect(list, &platform::ListView::columnClicked, this,
          [this](int col) { platform::guardEvent([this, col] { listColumnClick(col); }); });
  // Keyboard moves and every other change of the highlighted rows count as the user's choice.
  connect(list, &platform::ListView::selectedRowsChanged, this,
          [this] { platform::guardEvent([this] { rememberSelection(); }); });
}

// ---- loading and refreshing ----

void CatalogueList::Form_Load() {
  setFrame(0, 0, kDefaultHeightTwips, mDesign.defaultWidthTwips);
  initWindow();
}

void CatalogueList::initWindow() {
  int t = 0, l = 0, h = 0, w = 0;
  getWinPos(QString::fromLatin1(mDesign.caption), t, l, h, w);
  // A height of 0 is taken as no stored position, and the default frame that Form_Load has just
  // set stays.
  if (h != 0) setFrame(t, l, h, w);
  buildWorkingLists(ListAction::Init);
}

void CatalogueList::buildWorkingLists(ListAction inAction) {
  if (inAction != ListAction::Init) return;
  const bool wasSorted = list->sorted();
  {
    // Keeps the list's signals from running rememberSelection on a half-filled list. The blocker's
    // scope must end before normal use resumes, and because the signals are lost,
    // rememberSelection is called by hand after it.
    const QSignalBlocker quiet(list);
    list->clear();
    gSql = QString::fromLatin1(mDesign.query);
    auto rs = gDb->openRecordset(gSql);
    // Each row is filled in its place first and takes its sorted place afterwards.
    if (wasSorted) list->setSorted(false);
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
      const int row = list->add(rs->text(QString::fromLatin1(mDesign.columns[0].field)));
      // Column 0 is the row text already given to add, so the sub-items start at 1. The design
      // must have at least one column.
      for (size_t c = 1; c < mDesign.columns.size(); ++c)
        list->setSubItem(row, int(c), rs->text(QString::fromLatin1(mDesign.columns[c].field)));
    }
    if (wasSorted) list->setSorted(true);
    list->clearSelection();
  }
  rememberSelection();
}

void CatalogueList::Form_Activate() {
  if (!mUpdateList) return;
  buildWorkingLists(ListAction::Init);
  // Lowered only after the rebuild: if the query throws, the flag stays up and the next activation
  // tries again.
  mUpdateList = false;
}

void CatalogueList::Form_Resize() {
  try {
    const int band = kBandTwips / platform::kTwipsPerPixel;
    const int w = scaleWidth() / platform::kTwipsPerPixel;
    const int h = scaleHeight() / platform::kTwipsPerPixel - band;
    if (h <= 0 || w <= 0) return;  // lower than the toolbar, or minimized
    Toolbar1->setGeometry(0, 0, w, band);
    list->setGeometry(0, band, w, h);
  } catch (...) {
    // Nothing to arrange.
  }
}

void CatalogueList::Form_Unload(bool& cancel) {
  (void)cancel;
  // A minimized window's frame is not stored, so this leaves the position saved earlier as it was.
  if (!isMinimized()) saveWinPos(QString::fromLatin1(mDesign.caption), top(), left(), height(), width());
}

// ---- the list ----

// The row the commands act on: the current row when it is highlighted, else the first
// highlighted row; none when nothing is highlighted.
void CatalogueList::rememberSelection() {
  const int before = mId;
  // Cleared before anything is read, so an early exit or an error leaves no row remembered rather
  // than the previous one.
  mId = 0;
  mName.clear();
  mCells.clear();
  const QList<int> rows = list->selectedRows();
  if (!rows.isEmpty()) {
    const int current = list->currentRow();
    // With rows 2 and 4 highlighted, current row 4 gives 4, while current row 7 gives the first of
    // the two.
    const int row = rows.contains(current) ? current : rows.first();
    try {
      const int id = numbers::cellNumber(list->subItem(row, mDesign.idColumn), QString::fromLatin1(mDesign.formName));
      QStringList cells;
      cells << list->text(row);
      for (size_t c = 1; c < mDesign.columns.size(); ++c) cells << list->subItem(row, int(c));
      // Set only after every cell has been read, so the id, name and cells belong to the same row.
      mId = id;
      mName = cells.first();
      mCells = cells;
    } catch (const AppError& e) {
      // A missing sub-item passes silently and counts as no row remembered; other errors are
      // shown.
      if (e.number() != platform::err::ListSubItem) reportError(e.number(), e.description(), e.source(), QString());
    }
  }
  // Going from id 5 to 5 makes no call, but 5 to 6, 5 to 0 and also 0 to 0 do. An override must
  // therefore bear repeated calls with nothing selected.
  if (before != mId || mId == 0) rememberedChanged();
}

void CatalogueList::listClick() { rememberSelection(); }

void CatalogueList::listColumnClick(int column) {
  list->setSortKey(column);
  // One flag serves all columns and flips at each click: a first click on column 0 sorts
  // ascending, and a click on column 1 after it sorts descending.
  list->setSortOrder(mSortDescending ? platform::ListView::SortOrder::Descending
                                     : platform::ListView::SortOrder::Ascending);
  list->setSorted(true);
  mSortDescending = !mSortDescending;
}

void CatalogueList::listDblClick() {
  rememberSelection();
  runEdit();
}

void CatalogueList::Toolbar1_ButtonClick(QAction* button) {
  // Tested here as well because the method is public and can be called without going through the
  // toolbar's signal.
  if (!button || !button->isEnabled()) return;
  const QString caption = button->text();
  if (caption == kNew) runNew();
  else if (caption == kEdit) runEdit();
  else if (caption == kDelete) runDelete();
}

// ---- commands ----

bool CatalogueList::haveRow() {
  if (mId != 0) return true;
  platform::msgBox(QString::fromLatin1(mDesign.noRowText), platform::MsgButtons::OK, platform::MsgIcon::Information,
                   QString::fromLatin1(mDesign.noRowTitle));
  return false;
}

// Each statement must take exactly one value, the remembered id. If one throws, the commit, the
// rebuild and the notice are all skipped.
void CatalogueList::deleteRemembered(const QStringList& statements, registry::Catalogue which) {
  {
    platform::Transaction t(*gDb);
    for (const QString& statement : statements) {
      gSql = statement;
      gDb->execute(gSql, {mId});
    }
    t.commit();
  }
  // Must come after the statements: the rebuild resets mId to 0, and they still need it.
  buildWorkingLists(ListAction::Init);
  emit registry::notices().catalogueChanged(which);
}

void catalogueSaved(const QString& inListCaption, registry::Catalogue inWhich) {
  // Forms with the same caption that are not catalogue lists are passed over by the cast.
  for (platform::Form* form : registry::findAllByCaption(inListCaption))
    if (auto* list = qobject_cast<CatalogueList*>(form)) list->mUpdateList = true;
  emit registry::notices().catalogueChanged(inWhich);
}

void refuse(const QString& inText, const QString& inTitle) {
  platform::msgBox(inText, platform::MsgButtons::OK, platform::MsgIcon::Exclamation, inTitle);
}
