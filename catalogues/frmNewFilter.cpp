/*
 * Edits one filter together with the set of rules assigned to it. Loading fills the available list
 * with the stored rules and, for an existing filter, the assigned list from the link table, then
 * removes from the first what the second holds. Moving rows changes only the two lists; the
 * database is touched when OK or Apply calls saveFilter, which writes the filter row and then
 * replaces its links from the assigned list. The focused list decides which move button is
 * enabled, and each activation of the window reloads the available rules.
 */
#include "catalogues/frmNewFilter.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include "catalogues/CatalogueKeys.h"
#include "catalogues/CatalogueList.h"
#include "catalogues/frmNewRule.h"
#include "core/Globals.h"
#include "core/Numbers.h"
#include "core/modCommon.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "platform/ListView.h"

namespace {
const QString kListCaption = QStringLiteral("Filter Manager");


// Both lists share this layout because rows move between them: the name is in column 0 and the id
// in column 1, where saveFilterRules reads it.
platform::ListView* ruleList(QWidget* parent, const char* name) {
  auto* list = new platform::ListView(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->addColumn(QStringLiteral("Rule Name"), 4410);
  list->addColumn(QStringLiteral("Id"), 2540);
  list->setMultiSelect(true);
  return list;
}
}  // namespace

frmNewFilter::frmNewFilter() : platform::Form(QStringLiteral("frmNewFilter")) {
  setWindowTitle(QStringLiteral("New Filter"));
  auto label = [this](const char* name, const char* text) {
    auto* l = new QLabel(QString::fromLatin1(text), this);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  auto button = [this](const char* name, const char* text, const char* tip) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(QString::fromLatin1(name));
    // The tip may be null, as it is for OK, Cancel and Apply.
    if (tip) b->setToolTip(QString::fromLatin1(tip));
    return b;
  };
  lblName = label("lblName", "Name");
  txtFilterName = new QLineEdit(this);
  txtFilterName->setObjectName(QStringLiteral("txtFilterName"));
  txtFilterName->setToolTip(QStringLiteral("Enter the filter name here"));
  dropTypedCharacters(txtFilterName, QStringLiteral("'"));
  selectAllOnFocus(txtFilterName);
  lblDesc = label("lblDesc", "Desc");
  txtDescription = new QPlainTextEdit(this);
  txtDescription->setObjectName(QStringLiteral("txtDescription"));
  txtDescription->setToolTip(QStringLiteral("Enter a description of the filter here"));
  // Without this, Tab would insert a tab character in the description and keyboard users could not
  // leave the box with it.
  txtDescription->setTabChangesFocus(true);
  txtDescription->setMaximumHeight(60);
  lblId = label("lblId", "ID");
  chkGlobal = new QCheckBox(QStringLiteral("Global Filter. Apply this filter to every link found on every site."), this);
  chkGlobal->setObjectName(QStringLiteral("chkGlobal"));
  lblAvailableFilters = label("lblAvailableFilters", "Available Rules");
  lvwRulesAvailable = ruleList(this, "lvwRulesAvailable");
  cmdMoveToAssigned = button("cmdMoveToAssigned", ">>", "Add rule to this filter");
  cmdMoveToAvailable = button("cmdMoveToAvailable", "<<", "Remove rule from this filter");
  cmdNew = button("cmdNew", "New", "Create a new rule");
  lblAssignedFilters = label("lblAssignedFilters", "Rules for This Filter");
  lvwRulesAssigned = ruleList(this, "lvwRulesAssigned");
  cmdOK = button("cmdOK", "&OK", nullptr);
  cmdCancel = button("cmdCancel", "&Cancel", nullptr);
  cmdApply = button("cmdApply", "&Apply", nullptr);

  auto* grid = new QGridLayout(this);
  grid->addWidget(lblName, 0, 0);
  grid->addWidget(txtFilterName, 0, 1);
  grid->addWidget(lblId, 0, 2, Qt::AlignRight);
  grid->addWidget(lblDesc, 1, 0, Qt::AlignTop);
  grid->addWidget(txtDescription, 1, 1, 1, 2);
  grid->addWidget(chkGlobal, 2, 0, 1, 3);
  auto* lists = new QGridLayout;
  lists->addWidget(lblAvailableFilters, 0, 0);
  lists->addWidget(lvwRulesAvailable, 1, 0);
  auto* middle = new QVBoxLayout;
  middle->addStretch(1);
  middle->addWidget(cmdMoveToAssigned);
  middle->addWidget(cmdMoveToAvailable);
  middle->addWidget(cmdNew);
  middle->addStretch(1);
  lists->addLayout(middle, 1, 1);
  lists->addWidget(lblAssignedFilters, 0, 2);
  lists->addWidget(lvwRulesAssigned, 1, 2);
  grid->addLayout(lists, 3, 0, 1, 3);
  grid->setRowStretch(3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  buttons->addWidget(cmdApply);
  grid->addLayout(buttons, 4, 0, 1, 3);

  // The move buttons follow the list that has the focus; a click on a row (or a key move) gives it.
  lvwRulesAvailable->installEventFilter(this);
  lvwRulesAssigned->installEventFilter(this);
  connect(lvwRulesAvailable, &platform::ListView::rowClicked, this,
          [this](int) { platform::guardEvent([this] { lvwRulesAvailable_GotFocus(); }); });
  connect(lvwRulesAssigned, &platform::ListView::rowClicked, this,
          [this](int) { platform::guardEvent([this] { lvwRulesAssigned_GotFocus(); }); });
  // Takes a pointer to a member function, so every button click goes through the same guardEvent
  // wrapper. A new button should be connected here too.
  auto on = [this](QPushButton* b, void (frmNewFilter::*procedure)()) {
    connect(b, &QPushButton::clicked, this, [this, procedure] { platform::guardEvent([this, procedure] { (this->*procedure)(); }); });
  };
  on(cmdOK, &frmNewFilter::cmdOK_Click);
  on(cmdCancel, &frmNewFilter::cmdCancel_Click);
  on(cmdApply, &frmNewFilter::cmdApply_Click);
  on(cmdMoveToAssigned, &frmNewFilter::cmdMoveToAssigned_Click);
  on(cmdMoveToAvailable, &frmNewFilter::cmdMoveToAvailable_Click);
  on(cmdNew, &frmNewFilter::cmdNew_Click);
}

// Watches the two lists for focus arriving by keyboard or by code, next to the rowClicked
// connections. The event is only observed: it is still passed to the base class, whose result
// decides whether the list receives it.
bool frmNewFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == lvwRulesAvailable) platform::guardEvent([this] { lvwRulesAvailable_GotFocus(); });
    else if (watched == lvwRulesAssigned) platform::guardEvent([this] { lvwRulesAssigned_GotFocus(); });
  }
  return platform::Form::eventFilter(watched, event);
}

void frmNewFilter::Form_Load() {
  setWidth(6165 + 1500);  // room for both lists side by side
  setHeight(4335 + 1200);
  initWindow();
}

void frmNewFilter::initWindow() {
  if (mTypeofAccess == AccessMode::New) {
    // Starts from 0 so that a counter that delivers nothing leaves an id saveFilter refuses.
    mFilterId = 0;
    getNextId(QStringLiteral("filter_id"), mFilterId);
    // Only the available list needs filling, as a new filter has no links yet and its assigned
    // list is empty.
    buildRuleLists(RuleList::Rules);
    removeDuplicates(*lvwRulesAvailable, *lvwRulesAssigned);
    mGlobal = false;
  } else {
    buildRuleLists(RuleList::Rules);
    buildRuleLists(RuleList::FilterRules);
    // Must come after both lists are built. With rules 1, 2 and 3 stored and 2 assigned, the
    // available list is left with 1 and 3.
    removeDuplicates(*lvwRulesAvailable, *lvwRulesAssigned);
    loadFilter();
    // Has to follow loadFilter, which sets mGlobal. If the filter was not found, mGlobal keeps its
    // initial false and the box stays clear.
    chkGlobal->setChecked(mGlobal);
  }
  // Neither list has been chosen yet; the focus handlers enable the button that fits.
  cmdMoveToAssigned->setEnabled(false);
  cmdMoveToAvailable->setEnabled(false);
  lblId->setText(QString::number(mFilterId));
  txtFilterName->setFocus();
}

// Returning to the window offers the rules made meanwhile; the assigned list keeps the user's
// moves until a save or Cancel.
void frmNewFilter::Form_Activate() {
  buildRuleLists(RuleList::Rules);
  removeDuplicates(*lvwRulesAvailable, *lvwRulesAssigned);
}

// Refills one list from the database, dropping whatever it held. Rebuilding the assigned list
// would therefore discard moves not yet saved, so it is done only at load.
void frmNewFilter::buildRuleLists(RuleList inList) {
  platform::ListView* list = inList == RuleList::Rules ? lvwRulesAvailable : lvwRulesAssigned;
  // Holds back the list's signals until the function returns, covering the clearing, the filling
  // and the final change of selection.
  const QSignalBlocker quiet(list);
  list->clear();
  list->setSorted(false);
  if (inList == RuleList::Rules) {
    gSql = QStringLiteral("select id, name from rule order by id");
    auto rs = gDb->openRecordset(gSql);
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
      const int row = list->add(rs->text(QStringLiteral("name")));
      list->setSubItem(row, 1, rs->text(QStringLiteral("id")));
    }
  } else {
    // The join leaves out links whose rule is no longer stored, and distinct folds repeated links.
    // Links to rules 2, 2 and 9, with rule 9 deleted, give one row for rule 2.
    gSql = QStringLiteral(
        "select distinct rule.id as id, rule.name as name from rule, filter_rule_xref "
        "where filter_rule_xref.rule_id = rule.id and filter_rule_xref.filter_id = ?");
    auto rs = gDb->openRecordset(gSql, {mFilterId});
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
      const int row = list->add(rs->text(QStringLiteral("name")));
      list->setSubItem(row, 1, rs->text(QStringLiteral("id")));
    }
  }
  list->clearSelection();
}

void frmNewFilter::loadFilter() {
  auto rs = gDb->openRecordset(QStringLiteral("select id, name, description, global from filter where id = ?"), {mFilterId});
  mFound = !rs->eof();
  if (!mFound) {
    refuse(QStringLiteral("This filter no longer exists."), QStringLiteral("Filter Not Found"));
    // The boxes stay empty, and the window stays open; a later save finds no row to update and is
    // refused as well.
    return;
  }
  txtFilterName->setText(rs->text(QStringLiteral("name")));
  txtDescription->setPlainText(rs->text(QStringLiteral("description")));
  lblId->setText(QString::number(mFilterId));
  // Only the exact text "no" means not global; anything else, even an empty value, counts as
  // global.
  mGlobal = rs->text(QStringLiteral("global")) != QLatin1String("no");
}

// The two focus handlers mirror each other so that at most one move button is enabled, the one
// that takes rows out of the list in use.
void frmNewFilter::lvwRulesAvailable_GotFocus() {
  cmdMoveToAssigned->setEnabled(true);
  cmdMoveToAvailable->setEnabled(false);
}

void frmNewFilter::lvwRulesAssigned_GotFocus() {
  cmdMoveToAvailable->setEnabled(true);
  cmdMoveToAssigned->setEnabled(false);
}

// The source list comes first and the target second; the opposite button swaps them. Nothing is
// stored until a save.
void frmNewFilter::cmdMoveToAssigned_Click() { moveSelectedItems(*lvwRulesAvailable, *lvwRulesAssigned, true); }

void frmNewFilter::cmdMoveToAvailable_Click() { moveSelectedItems(*lvwRulesAssigned, *lvwRulesAvailable, true); }

// The rule editor is a separate window and returns nothing here. A rule saved in it shows up in
// the available list when this window is activated again.
void frmNewFilter::cmdNew_Click() {
  auto* editor = new frmNewRule;
  editor->mTypeofAccess = AccessMode::New;
  editor->setCaption(QStringLiteral("New Rule"));
  editor->showForm();
}

// Shared by Apply and OK, which differ only in the title of the message. It runs before
// saveFilter, so a missing name leads to no write at all.
bool frmNewFilter::checkName(const QString& inTitle) {
  if (!txtFilterName->text().isEmpty()) return true;
  refuse(QStringLiteral("Please enter a name for this filter"), inTitle);
  return false;
}

void frmNewFilter::cmdApply_Click() {
  if (!checkName(QStringLiteral("Error"))) return;
  if (!saveFilter()) return;
  if (mTypeofAccess == AccessMode::New) {
    // The row now exists, so the next save must update it. For a new filter with id 12, the first
    // Apply inserts row 12 and a following OK updates row 12 instead of inserting the same id
    // twice. A failed save returns earlier and leaves the mode at New.
    mTypeofAccess = AccessMode::Edit;
    mFound = true;
  }
}

void frmNewFilter::cmdOK_Click() {
  if (!checkName(QStringLiteral("Filter not named"))) return;
  // On a refusal the window stays open, so the name, the description and the moved rules are not
  // lost.
  if (!saveFilter()) return;
  unload();
}

void frmNewFilter::cmdCancel_Click() { unload(); }

bool frmNewFilter::saveFilter() {
  if (mFilterId <= 0) {
    refuse(QStringLiteral("No id could be given to this filter. Nothing was saved."), QStringLiteral("Filter not saved"));
    return false;
  }
  const QString global = chkGlobal->isChecked() ? QStringLiteral("yes") : QStringLiteral("no");
  // Declared outside the block so that the refusal is shown after the transaction has ended; a
  // message box inside would keep it open while waiting for the user.
  bool gone = false;
  {
    platform::Transaction t(*gDb);
    if (mTypeofAccess == AccessMode::New) {
      gSql = QStringLiteral("insert into filter (id, name, global, description) values (?, ?, ?, ?)");
      gDb->execute(gSql, {mFilterId, txtFilterName->text(), global, txtDescription->toPlainText()});
    } else {
      gSql = QStringLiteral("update filter set name = ?, global = ?, description = ? where id = ?");
      gDb->execute(gSql, {txtFilterName->text(), global, txtDescription->toPlainText(), mFilterId});
      // Read straight after the update, because saveFilterRules runs further statements that would
      // replace the count.
      gone = gDb->changes() == 0;
    }
    if (!gone) {
      // Inside the transaction and before the commit, so the filter row and its links are stored
      // together or not at all.
      saveFilterRules();
      t.commit();
    }
  }  // a filter that is gone: nothing of this save stays
  if (gone) {
    refuse(QStringLiteral("This filter no longer exists. Nothing was saved."), QStringLiteral("Filter Not Found"));
    return false;
  }
  // Follows the commit, so a list that reloads on this call reads the finished state.
  catalogueSaved(kListCaption, registry::Catalogue::Filters);

  // A global "Ignore" rule that tests with a negation ignores nearly every link of every site.
  if (global == QLatin1String("yes")) {
    // Counts the links just saved, so moves made in this window are included. Only operators
    // beginning with "Does Not " match: "Does Not Contain" would count, "Contains" would not. The
    // message is a warning only; the save stands and the function still returns true.
    auto rs = gDb->openRecordset(
        QStringLiteral("select count(*) as n from filter_rule_xref, rule where filter_rule_xref.rule_id = rule.id "
                       "and filter_rule_xref.filter_id = ? and rule.operator like 'Does Not %'"),
        {mFilterId});
    if (rs->number(QStringLiteral("n")) > 0)
      platform::msgBox(QStringLiteral("This global filter has a rule that tests with \"Does Not\". It applies to every "
                                      "link of every site, so it can stop the scans of all your sites."),
                       platform::MsgButtons::OK, platform::MsgIcon::Exclamation, QStringLiteral("Global Filter"));
  }
  return true;
}

// Rewrites the filter's whole assignment from the assigned list: each rule once, and only rules
// that are still stored.
void frmNewFilter::saveFilterRules() {
  // Clearing first is what removes rules the user moved out. It relies on the transaction of
  // saveFilter: outside one, a failure further down would leave the filter with part of its rules.
  gSql = QStringLiteral("delete from filter_rule_xref where filter_id = ?");
  gDb->execute(gSql, {mFilterId});
  QSet<int> written;
  // ListView rows are numbered from 1, so the last row is count() itself.
  for (int i = 1; i <= lvwRulesAssigned->count(); ++i) {
    const int ruleId = numbers::cellNumber(lvwRulesAssigned->subItem(i, 1), QStringLiteral("saveFilterRules"));
    // An assigned list with the ids 3, 7, 3 writes links for 3 and 7 only.
    if (written.contains(ruleId)) continue;
    written.insert(ruleId);
    // Selecting the id from the rule table, instead of inserting it directly, means a rule deleted
    // while this window was open yields no row, and so no link and no error.
    gSql = QStringLiteral(
        "insert into filter_rule_xref (filter_id, rule_id) select ?, id from rule where id = ?");
    gDb->execute(gSql, {mFilterId, ruleId});
  }
}
