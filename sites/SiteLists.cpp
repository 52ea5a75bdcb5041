// The site editor's file type and filter lists: how they are filled, moved between, clicked and saved.
#include "sites/SiteLists.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/Globals.h"
#include "core/Numbers.h"
#include "core/modCommon.h"
#include "platform/Database.h"
#include "platform/Events.h"
#include "platform/ListView.h"

namespace {

// The data base keeps its flags as these texts. They are compared exactly, so "Yes" would not
// count as yes.
const QString kYes = QStringLiteral("yes");
const QString kNo = QStringLiteral("no");

// The Global column of a row of the site's filter list; a row moved in from the available list has
// none and counts as "no".
QString globalOf(const platform::ListView& list, int row) {
  // Sub-item 1 is the Id and 2 the Global text. The count is tested first because a row may end at
  // its Id.
  return list.subItemCount(row) >= 2 ? list.subItem(row, 2) : kNo;
}

QPushButton* button(const QString& name, const QString& caption, const QString& tip, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setToolTip(tip);
  // In a QDialog an auto-default button can become the one that Enter presses; these buttons stay
  // out of that.
  b->setAutoDefault(false);
  return b;
}

QLabel* label(const QString& name, const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// One tab: a caption and a list on each side, the two move buttons and New between them.
struct Pair {
  // The controls are references to the pointers of SiteLists, so buildPair sets the members
  // themselves. The struct is filled by position: a field added or moved here must be added or
  // moved in both initialisers of the constructor too.
  QLabel*& lblLeft;
  const char* leftLabelName;
  QString leftCaption;
  platform::ListView*& left;
  const char* leftName;
  QLabel*& lblRight;
  const char* rightLabelName;
  QString rightCaption;
  platform::ListView*& right;
  const char* rightName;
  QPushButton*& toRight;
  const char* toRightName;
  QString toRightTip;
  QPushButton*& toLeft;
  const char* toLeftName;
  QString toLeftTip;
  QPushButton*& newButton;
  const char* newName;
  QString newTip;
};

// Creates the controls of one tab, stores them through d and lays them out in three columns: list,
// buttons, list. The grid is returned so that the caller can add rows below, as the file type page
// does with its description.
QGridLayout* buildPair(QWidget* p, const Pair& d, QObject* focusWatcher) {
  auto* g = new QGridLayout(p);
  g->setContentsMargins(4, 4, 4, 4);
  g->setSpacing(3);
  d.lblLeft = label(QString::fromLatin1(d.leftLabelName), d.leftCaption, p);
  d.lblRight = label(QString::fromLatin1(d.rightLabelName), d.rightCaption, p);
  d.left = new platform::ListView(p);
  d.left->setObjectName(QString::fromLatin1(d.leftName));
  d.right = new platform::ListView(p);
  d.right->setObjectName(QString::fromLatin1(d.rightName));
  for (platform::ListView* l : {d.left, d.right}) {
    l->setMultiSelect(true);
    // The watcher gets the focus events of both lists; SiteLists::eventFilter tells them apart by
    // comparing pointers.
    l->installEventFilter(focusWatcher);
  }
  d.toRight = button(QString::fromLatin1(d.toRightName), QStringLiteral(">>"), d.toRightTip, p);
  d.toLeft = button(QString::fromLatin1(d.toLeftName), QStringLiteral("<<"), d.toLeftTip, p);
  d.newButton = button(QString::fromLatin1(d.newName), QStringLiteral("New"), d.newTip, p);
  auto* middle = new QVBoxLayout;
  // Equal stretches above and below keep the three buttons in the middle of the lists' height.
  middle->addStretch(1);
  for (QPushButton* b : {d.toRight, d.toLeft, d.newButton}) {
    b->setFixedWidth(48);
    middle->addWidget(b);
  }
  middle->addStretch(1);
  g->addWidget(d.lblLeft, 0, 0);
  g->addWidget(d.lblRight, 0, 2);
  g->addWidget(d.left, 1, 0);
  g->addLayout(middle, 1, 1);
  g->addWidget(d.right, 1, 2);
  // Both lists share the spare width equally; the button column keeps its fixed width.
  g->setColumnStretch(0, 1);
  g->setColumnStretch(2, 1);
  g->setRowStretch(1, 1);
  return g;
}

}  // namespace

SiteLists::SiteLists(QObject* parent) : QObject(parent) {
  // Both pages are created without a parent, since a plain QObject cannot be the parent of a
  // widget. The code that puts them into a window gives them their owner.
  mFileTypesPage = new QWidget;
  mFileTypesPage->setObjectName(QStringLiteral("tabFiletypes"));
  QGridLayout* fg = buildPair(
      mFileTypesPage,
      {lblAvialableFileTypes, "lblAvialableFileTypes", QStringLiteral("Available Filetypes"), lvwFiletypesAvailable,
       "lvwFiletypesAvailable", lblAssignedFileTypes, "lblAssignedFileTypes", QStringLiteral("Filetypes for This Site"),
       lvwFiletypesAssigned, "lvwFiletypesAssigned", cmdMoveFileTypeToAssigned, "cmdMoveFileTypeToAssigned",
       QStringLiteral("Move from Available to Being Downloaded"), cmdMoveFileTypeToAvailable,
       "cmdMoveFileTypeToAvailable", QStringLiteral("Move from Being Downloaded to Available"), cmdNewFileType,
       "cmdNewFileType", QStringLiteral("Create a new filetype")},
      this);
  lvwFiletypesAvailable->setToolTip(QStringLiteral("These filetypes will not be downloaded from this site"));
  lvwFiletypesAssigned->setToolTip(QStringLiteral("These filetypes will be downloaded from this site"));
  for (platform::ListView* l : {lvwFiletypesAvailable, lvwFiletypesAssigned}) {
    // The order of the columns is relied on elsewhere: the name is the row's own text and the Id
    // is sub-item 1, which filling, saving and the description lookup all use.
    l->addColumn(QStringLiteral("Extension"), 1200);
    l->addColumn(QStringLiteral("Id"), 600);
  }
  lblFiletypeDescription = label(QStringLiteral("lblFiletypeDescription"), QStringLiteral("Filetype Description"),
                                 mFileTypesPage);
  txtFiletypeDescription = new QLineEdit(mFileTypesPage);
  txtFiletypeDescription->setObjectName(QStringLiteral("txtFiletypeDescription"));
  txtFiletypeDescription->setReadOnly(true);  // it cannot be typed into; copying still works
  auto* description = new QHBoxLayout;
  description->addWidget(lblFiletypeDescription);
  description->addWidget(txtFiletypeDescription, 1);
  fg->addLayout(description, 2, 0, 1, 3);

  mFiltersPage = new QWidget;
  mFiltersPage->setObjectName(QStringLiteral("tabFilters"));
  buildPair(mFiltersPage,
            {lblAvailableFilters, "lblAvailableFilters", QStringLiteral("Available Filters"), lvwFiltersAvailable,
             "lvwFiltersAvailable", lblAssignedFilters, "lblAssignedFilters", QStringLiteral("Filters for This Site"),
             lvwFiltersAssigned, "lvwFiltersAssigned", cmdMoveFilterToAssigned, "cmdMoveFilterToAssigned",
             QStringLiteral("Add filter to this web site"), cmdMoveFilterToAvailable, "cmdMoveFilterToAvailable",
             QStringLiteral("Remove filter from this web site"), cmdNewFilter, "cmdNewFilter",
             QStringLiteral("Create a new filter")},
            this);
  lvwFiltersAvailable->addColumn(QStringLiteral("Filter Name"), 1500);
  lvwFiltersAvailable->addColumn(QStringLiteral("Id"), 500);
  lvwFiltersAssigned->addColumn(QStringLiteral("Filter Name"), 1350);
  lvwFiltersAssigned->addColumn(QStringLiteral("Id"), 450);
  // Only this list has the third column, which is why globalOf is asked about this list alone.
  lvwFiltersAssigned->addColumn(QStringLiteral("Global"), 800);

  // Ties a button to a member procedure, run inside guardEvent like the other events.
  auto on = [this](QPushButton* b, void (SiteLists::*proc)()) {
    connect(b, &QPushButton::clicked, this, [this, proc] { platform::guardEvent([this, proc] { (this->*proc)(); }); });
  };
  on(cmdMoveFileTypeToAssigned, &SiteLists::cmdMoveFileTypeToAssigned_Click);
  on(cmdMoveFileTypeToAvailable, &SiteLists::cmdMoveFileTypeToAvailable_Click);
  on(cmdMoveFilterToAssigned, &SiteLists::cmdMoveFilterToAssigned_Click);
  on(cmdMoveFilterToAvailable, &SiteLists::cmdMoveFilterToAvailable_Click);
  auto clicked = [this](platform::ListView* l, void (SiteLists::*proc)()) {
    // The row number that the signal brings is dropped; the procedures ask the list for its
    // current row themselves.
    connect(l, &platform::ListView::rowClicked, this,
            [this, proc](int) { platform::guardEvent([this, proc] { (this->*proc)(); }); });
  };
  clicked(lvwFiletypesAvailable, &SiteLists::lvwFiletypesAvailable_Click);
  clicked(lvwFiletypesAssigned, &SiteLists::lvwFiletypesAssigned_Click);
  clicked(lvwFiltersAssigned, &SiteLists::lvwFiltersAssigned_Click);
}

// Turns a focus-in on one of the four lists into its GotFocus procedure, which decides the
// direction in which that tab can move rows.
bool SiteLists::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == lvwFiletypesAvailable)
      lvwFiletypesAvailable_GotFocus();
    else if (watched == lvwFiletypesAssigned)
      lvwFiletypesAssigned_GotFocus();
    else if (watched == lvwFiltersAvailable)
      lvwFiltersAvailable_GotFocus();
    else if (watched == lvwFiltersAssigned)
      lvwFiltersAssigned_GotFocus();
  }
  // The event is only observed: the base class answers false, so the list still handles its focus
  // as usual.
  return QObject::eventFilter(watched, event);
}

// ---- filling ----

void SiteLists::fillList(platform::ListView* list, const QString& sql, const QVariantList& values, bool withGlobal,
                         bool bold) {
  // Appends to the rows already there. Clearing is left to the caller, which lets the site's
  // filter list be filled by two queries in a row.
  auto rs = gDb->openRecordset(sql, values);
  // Keeps the list's signals from reaching its handlers while rows are added and the selection is
  // reset.
  const QSignalBlocker block(list);
  for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
    // Rows count from 1; 0 stands for no row in this class.
    const int row = list->add(rs->text(QStringLiteral("name")));
    list->setSubItem(row, 1, rs->text(QStringLiteral("id")));
    if (withGlobal) list->setSubItem(row, 2, rs->text(QStringLiteral("global")));
    if (bold) list->setBold(row, true);
  }
  // A filled list chooses nothing for the user.
  list->clearSelection();
  list->setCurrentItem(nullptr);
}

void SiteLists::buildSiteLists(Mode inMode, int inSiteId) {
  auto fill = [this](platform::ListView* list, const QString& sql, const QVariantList& values) {
    list->clear();
    // Sorting is off during the fill, so that no row changes its place between being added and
    // getting its Id.
    list->setSorted(false);
    fillList(list, sql, values, false, false);
    list->setSorted(true);
    list->clearSelection();
  };
  switch (inMode) {
    case Mode::FileType:
      // Reads every file type, also those the site already has; refill sorts out the overlap
      // afterwards.
      return fill(lvwFiletypesAvailable, QStringLiteral("select id, name from valid_filetypes order by id"), {});
    case Mode::AssignedFileTypes:
      return fill(lvwFiletypesAssigned,
                  QStringLiteral("select valid_filetypes.id, valid_filetypes.name from valid_filetypes, "
                                 "site_filetype_xref where site_filetype_xref.file_type_id = valid_filetypes.id and "
                                 "site_filetype_xref.site_id = ?"),
                  {inSiteId});
    case Mode::DefaultFileTypes:
      return fill(lvwFiletypesAssigned,
                  QStringLiteral("select id, name from valid_filetypes where download_by_default = ? order by id"),
                  {kYes});
    case Mode::Filters:
      // Global filters are not offered here: they are listed on the site's side for each edited
      // site and cannot be moved away.
      return fill(lvwFiltersAvailable, QStringLiteral("select id, name, global from filter where global = ? order by id"),
                  {kNo});
    case Mode::AssignedFilters:
      // The site's own filters in bold as read, then every global filter in id order; unsorted.
      lvwFiltersAssigned->clear();
      lvwFiltersAssigned->setSorted(false);
      fillList(lvwFiltersAssigned,
               QStringLiteral("select filter.id, filter.name, filter.global from filter, site_filter_xref where "
                              "site_filter_xref.filter_id = filter.id and site_filter_xref.site_id = ?"),
               {inSiteId}, true, true);
      // Appended below the site's own filters, without a clear and not in bold. A site with its
      // own filter 7 and the global filters 2 and 5 shows 7, 2, 5.
      fillList(lvwFiltersAssigned, QStringLiteral("select id, name, global from filter where global = ? order by id"),
               {kYes}, true, false);
      return;
  }
}

// Fills the lists for an edited site from its links, or otherwise with the default file types.
// Only the two Assigned queries use inSiteId, so its value does not matter in the other case.
void SiteLists::refill(AccessMode inMode, int inSiteId) {
  buildSiteLists(Mode::FileType, inSiteId);
  buildSiteLists(Mode::Filters, inSiteId);
  if (inMode == AccessMode::Edit) {
    buildSiteLists(Mode::AssignedFileTypes, inSiteId);
    buildSiteLists(Mode::AssignedFilters, inSiteId);
  } else {
    buildSiteLists(Mode::DefaultFileTypes, inSiteId);
  }
  // Has to come last, because it compares the two lists of a tab and both must be filled by then.
  removeDuplicates(*lvwFiletypesAvailable, *lvwFiletypesAssigned);
  removeDuplicates(*lvwFiltersAvailable, *lvwFiltersAssigned);
}

// ---- moving ----

void SiteLists::setMoveButtons(MoveButtons inMode) {
  // Any other value changes nothing, and the filter tab's buttons are not touched in either case.
  if (inMode == MoveButtons::BothOff) {
    cmdMoveFileTypeToAssigned->setEnabled(false);
    cmdMoveFileTypeToAvailable->setEnabled(false);
  }
}

void SiteLists::cmdMoveFileTypeToAssigned_Click() {
  moveSelectedItems(*lvwFiletypesAvailable, *lvwFiletypesAssigned, false);
  // Set on every click of a move button, even when no row was selected, so it means "may have
  // changed".
  mListsChanged = true;
}

void SiteLists::cmdMoveFileTypeToAvailable_Click() {
  moveSelectedItems(*lvwFiletypesAssigned, *lvwFiletypesAvailable, false);
  mListsChanged = true;
}

void SiteLists::cmdMoveFilterToAssigned_Click() {
  moveSelectedItems(*lvwFiltersAvailable, *lvwFiltersAssigned, true);
  mListsChanged = true;
}

void SiteLists::cmdMoveFilterToAvailable_Click() {
  // Global filters cannot be removed.
  for (int i = 1; i <= lvwFiltersAssigned->count(); ++i)
    if (globalOf(*lvwFiltersAssigned, i) == kYes) lvwFiltersAssigned->setSelected(i, false);
  // With rows 1 ("no") and 3 ("yes") selected, only row 1 is still selected here and moves. The
  // state of the button is not enough to ensure this: lvwFiltersAssigned_Click looks at the
  // current row alone, while several rows can be selected.
  moveSelectedItems(*lvwFiltersAssigned, *lvwFiltersAvailable, false);
  // This list shows the site's own filters before the global ones, an order that sorting would
  // break.
  lvwFiltersAssigned->setSorted(false);
  mListsChanged = true;
}

// ---- clicks and focus ----

void SiteLists::showFiletypeDescription(platform::ListView* list) {
  int row = list->currentRow();
  // The current row need not be a selected one. If it is 5 while only row 2 is selected, the
  // description of row 2 is shown.
  if (row == 0 || !list->selected(row)) {
    const QList<int> rows = list->selectedRows();
    // With nothing selected the description shown before stays.
    if (rows.isEmpty()) return;
    row = rows.first();
  }
  auto rs = gDb->openRecordset(QStringLiteral("select description from valid_filetypes where id = ?"),
                               {numbers::cellNumber(list->subItem(row, 1), QStringLiteral("frmNew"))});
  // An Id that is no longer in the table gives no rows, and the box keeps its text.
  for (rs->moveFirst(); !rs->eof(); rs->moveNext()) txtFiletypeDescription->setText(rs->text(QStringLiteral("description")));
}

void SiteLists::lvwFiletypesAvailable_Click() { showFiletypeDescription(lvwFiletypesAvailable); }
void SiteLists::lvwFiletypesAssigned_Click() { showFiletypeDescription(lvwFiletypesAssigned); }

void SiteLists::lvwFiltersAssigned_Click() {
  try {
    const int row = lvwFiltersAssigned->currentRow();
    if (row == 0) return;
    mFilterGlobal = globalOf(*lvwFiltersAssigned, row);
    // A click on a global filter switches the button off, a click on one of the site's own
    // switches it on again.
    cmdMoveFilterToAvailable->setEnabled(mFilterGlobal != kYes);
  } catch (const std::exception&) {
    // Ends quietly.
  }
}

// Rows can only leave the list that has the focus, so the button for the other direction goes off.
// The other three GotFocus procedures follow the same rule.
void SiteLists::lvwFiletypesAvailable_GotFocus() {
  cmdMoveFileTypeToAssigned->setEnabled(true);
  cmdMoveFileTypeToAvailable->setEnabled(false);
}
void SiteLists::lvwFiletypesAssigned_GotFocus() {
  cmdMoveFileTypeToAvailable->setEnabled(true);
  cmdMoveFileTypeToAssigned->setEnabled(false);
}
void SiteLists::lvwFiltersAvailable_GotFocus() {
  cmdMoveFilterToAssigned->setEnabled(true);
  cmdMoveFilterToAvailable->setEnabled(false);
}
void SiteLists::lvwFiltersAssigned_GotFocus() {
  // Enabled without a look at the row; a click on a global filter then disables it through
  // lvwFiltersAssigned_Click.
  cmdMoveFilterToAvailable->setEnabled(true);
  cmdMoveFilterToAssigned->setEnabled(false);
}

// ---- saving ----

void SiteLists::saveSiteFiletypes(int inSiteId) {
  // The links are replaced as a whole by what the list shows. No transaction is opened here: the
  // caller needs one around the save, or a failure between the delete and the last insert would
  // leave the site with only part of its file types.
  gDb->execute(QStringLiteral("delete from site_filetype_xref where site_id = ?"), {inSiteId});
  // Only for file types that still exist.
  for (int i = 1; i <= lvwFiletypesAssigned->count(); ++i)
    gDb->execute(QStringLiteral("insert into site_filetype_xref (site_id, file_type_id) select ?, id from "
                                "valid_filetypes where id = ?"),
                 {inSiteId, numbers::cellNumber(lvwFiletypesAssigned->subItem(i, 1), QStringLiteral("saveSiteFiletypes"))});
}

void SiteLists::saveSiteFilters(int inSiteId) {
  gDb->execute(QStringLiteral("delete from site_filter_xref where site_id = ?"), {inSiteId});
  for (int i = 1; i <= lvwFiltersAssigned->count(); ++i) {
    // Global filters are shown in the list but get no link to the site; buildSiteLists finds them
    // by their flag. From rows 7 ("no"), 2 ("yes") and 5 ("yes") only filter 7 is written.
    if (globalOf(*lvwFiltersAssigned, i) == kYes) continue;
    // The id is selected from the filter table itself, so a filter deleted in the meantime adds no
    // row instead of a link to nothing.
    gDb->execute(QStringLiteral("insert into site_filter_xref (site_id, filter_id) select ?, id from filter where id = ?"),
                 {inSiteId, numbers::cellNumber(lvwFiltersAssigned->subItem(i, 1), QStringLiteral("saveSiteFilters"))});
  }
}
