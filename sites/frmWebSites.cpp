/*
 * Lists the sites of the database and starts and stops the scan and download windows of each. Rows
 * come from the site table through appendRows and fillRow; after that the commands work from the
 * row's cells and from mStored, without reading the site table again. The On/Off cell and the bold
 * font are themselves the record of which sites run, while mNumberOfConnections counts starts
 * against mMaxConnections. A start passes through startRow, startSite and showRunning; a stop
 * passes through stopSite, which finds the windows by caption. Rows count from 1 and may move when
 * a cell of a sorted list changes, so code that writes cells holds a SortPause.
 */
#include "sites/frmWebSites.h"

#include <QAction>
#include <QDateTime>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "core/CredentialAddress.h"
#include "core/Globals.h"
#include "core/Numbers.h"
#include "core/Registry.h"
#include "core/modCommon.h"
#include "engine/frmDownload.h"
#include "engine/frmProcessManager.h"
#include "engine/frmScan.h"
#include "engine/ProcessLaunch.h"
#include "platform/App.h"
#include "platform/AppError.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "platform/ListView.h"
#include "sites/frmNew.h"

using platform::AppError;

namespace {

// The QPointer turns null when the window object is deleted, so the accessors below can test it
// without touching a dead object.
QPointer<frmWebSites> gWebSites;

const QString kWindowKey = QStringLiteral("Web Sites");
// The reading code fetches these columns by name, so a column dropped here breaks both appendRows
// and the edited-site refill.
const QString kSiteColumns =
    QStringLiteral("select id, name, auto_scan, domain, hops, unique_names, base_name from site");
// Height of the toolbar band in twips; Form_Resize turns it into pixels.
constexpr int kBandTwips = 870;

int cellNumber(const QString& text) { return numbers::cellNumber(text, QStringLiteral("frmWebSites")); }
int leadingNumber(const QString& line) { return numbers::leadingInt32(line, QStringLiteral("assignDroppedFilters")); }

}  // namespace

namespace windows {
frmWebSites& webSites() {
  // An unloaded window may still exist as an object, so both conditions are tested; either one
  // leads to a new window with fresh state.
  if (!gWebSites || gWebSites->isUnloaded()) gWebSites = new frmWebSites();
  return *gWebSites;
}
frmWebSites* webSitesIfLoaded() { return (gWebSites && !gWebSites->isUnloaded()) ? gWebSites.data() : nullptr; }
}  // namespace windows

// One site record as text, just as it is read, so that it can go into the cells without
// conversion.
struct frmWebSites::SiteRow {
  QString name, id, autoScan, domain, hops, uniqueNames, baseName;
};

frmWebSites::frmWebSites() : platform::Form(QStringLiteral("frmWebSites")) {
  setWindowTitle(kWindowKey);

  Toolbar1 = new QToolBar(this);
  Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
  Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  struct Button {
    const char* caption;  // nullptr: a separator
    const char* tip;
  };
  const Button buttons[8] = {
      {"New", "Create a new web site to scan"},
      {"Edit", "Edit the selected web site"},
      {"Delete", "Delete the selected web site"},
      {nullptr, nullptr},
      {"Start", "Start downloading from selected sites"},
      {"Stop", nullptr},
      {nullptr, nullptr},
      {"Connections", "Set the number of connections"},
  };
  // Separators take a slot in mButtons too. That keeps the array in step with the button
  // positions, so a new entry in the table shifts every fixed number passed to button().
  for (int i = 0; i < 8; ++i) {
    if (!buttons[i].caption) {
      mButtons[i] = Toolbar1->addSeparator();
      continue;
    }
    QAction* a = Toolbar1->addAction(QString::fromLatin1(buttons[i].caption));
    a->setObjectName(QStringLiteral("Toolbar1_") + QString::fromLatin1(buttons[i].caption));
    a->setToolTip(buttons[i].tip ? QString::fromLatin1(buttons[i].tip) : QString());
    if (!buttons[i].tip) platform::suppressToolTip(Toolbar1->widgetForAction(a));  // not its caption either
    mButtons[i] = a;
  }
  connect(Toolbar1, &QToolBar::actionTriggered, this, [this](QAction* a) {
    // A drop-down item reaches the toolbar too; only the buttons are its commands.
    for (QAction* b : mButtons)
      if (b == a) return void(platform::guardEvent([this, a] { Toolbar1_ButtonClick(a); }));
  });

  mConnectionsMenu = new QMenu(this);
  mConnectionsMenu->setObjectName(QStringLiteral("mnuConnections"));
  for (const char* item :
       {"1 Connection", "2 Connections", "3 Connections", "4 Connections", "5 Connections", "Other..."})
    mConnectionsMenu->addAction(QString::fromLatin1(item));
  // With MenuButtonPopup the button has two parts: the arrow opens this menu, while a press on the
  // button itself triggers the action and so reaches setConnections.
  mButtons[7]->setMenu(mConnectionsMenu);
  if (auto* tb = qobject_cast<QToolButton*>(Toolbar1->widgetForAction(mButtons[7])))
    tb->setPopupMode(QToolButton::MenuButtonPopup);
  connect(mConnectionsMenu, &QMenu::triggered, this,
          [this](QAction* a) { platform::guardEvent([this, a] { Toolbar1_ButtonMenuClick(a); }); });

  lvwSites = new platform::ListView(this);
  lvwSites->setObjectName(QStringLiteral("lvwSites"));
  lvwSites->addColumn(QStringLiteral("Web Site"), 2400);
  lvwSites->addColumn(QStringLiteral("ID"), 600);
  lvwSites->addColumn(QStringLiteral("AutoScan"), 900);
  lvwSites->addColumn(QStringLiteral("On/Off"), 800);
  lvwSites->addColumn(QStringLiteral("Domain"), 2000);
  lvwSites->addColumn(QStringLiteral("Hops"), 600);
  lvwSites->addColumn(QStringLiteral("Unique Names"), 1200);
  lvwSites->addColumn(QStringLiteral("Base Name"), 1200);
  // Every header can be read: a column narrower than its caption gets the caption's width.
  for (int column = 0; column < lvwSites->columnCount(); ++column)
    lvwSites->setColumnWidth(column, std::max(lvwSites->columnWidth(column), lvwSites->header()->sectionSizeHint(column)));
  // Start, Stop, Delete and a filter drop all act on every selected row, not just on the row last
  // clicked.
  lvwSites->setMultiSelect(true);
  lvwSites->setDropTarget(true);
  connect(lvwSites, &platform::ListView::rowClicked, this, [this](int) { platform::guardEvent([this] { lvwSites_Click(); }); });
  connect(lvwSites, &platform::ListView::rowDoubleClicked, this,
          [this](int) { platform::guardEvent([this] { lvwSites_DblClick(); }); });
  connect(lvwSites, &platform::ListView::columnClicked, this,
          [this](int col) { platform::guardEvent([this, col] { lvwSites_ColumnClick(col); }); });
  connect(lvwSites, &platform::ListView::textDropped, this, [this](const QString& text, int) {
    platform::guardEvent([this, text] { lvwSites_OLEDragDrop(text); });
  });

  tmrQuit = new QTimer(this);
  tmrQuit->setObjectName(QStringLiteral("tmrQuit"));
  // The timer is not started here. Once it runs, the quit time is noticed at the next tick, so up
  // to a minute late.
  tmrQuit->setInterval(60000);
  connect(tmrQuit, &QTimer::timeout, this, [this] { platform::guardEvent([this] { tmrQuit_Timer(); }); });
}

// Positions count from 1 and the array from 0: button(5) gives mButtons[4], Start, and button(6)
// gives mButtons[5], Stop. A position outside 1 to 8 gives nullptr, which the callers here do not
// test because they pass fixed numbers.
QAction* frmWebSites::button(int position) const {
  return position >= 1 && position <= 8 ? mButtons[position - 1] : nullptr;
}

QList<QAction*> frmWebSites::connectionItems() const { return mConnectionsMenu->actions(); }

// ---- loading and refreshing ----

void frmWebSites::Form_Load() {
  // Default frame, in the order top, left, height, width; initWindow replaces it when a stored
  // frame is found.
  setFrame(0, 0, 3600, 6500);
  initWindow();
}

// The order matters: the list fill also loads mMaxConnections, which updateWindow then puts into
// the caption.
void frmWebSites::initWindow() {
  int t = 0, l = 0, h = 0, w = 0;
  // The frame is looked up while the caption is still the plain window key, the key Form_Unload
  // saves under. After updateWindow the caption also holds the limit and would no longer match.
  getWinPos(caption(), t, l, h, w);
  // A height of 0 is taken as no stored frame, and the default one stays.
  if (h != 0) setFrame(t, l, h, w);
  buildWorkingLists(ListAction::Init);
  setEditMenu(EditMenu::Normal);
  updateWindow(WindowUpdate::SetCaption);
}

// Writes a whole row in its stopped state: "off", not bold, not selected. A caller refilling the
// row of a running site must put the run state back afterwards. Sorting has to be paused, or the
// row number could point to another site after the first cell is written.
void frmWebSites::fillRow(int row, const SiteRow& site) {
  // Inserting under an id already present replaces its entry, so an edited site's new address is
  // the one used from here on.
  mStored.insert(cellNumber(site.id), StoredAddress{site.name, site.domain});
  lvwSites->setText(row, processCaptionName(site.name));
  lvwSites->setSubItem(row, 1, site.id);
  lvwSites->setSubItem(row, 2, site.autoScan);
  lvwSites->setSubItem(row, 3, QStringLiteral("off"));
  // The cell gets the domain in its shown form; storedDomain gives back the full one for starting
  // the site.
  lvwSites->setSubItem(row, 4, credentials::shownSiteDomain(site.domain, site.name));
  lvwSites->setSubItem(row, 5, site.hops);
  lvwSites->setSubItem(row, 6, site.uniqueNames);
  lvwSites->setSubItem(row, 7, site.baseName);
  lvwSites->setBold(row, false);
  lvwSites->setSelected(row, false);
}

namespace {
// Sorting is switched off while a row is filled, so that every cell goes into that row; the list
// takes its sorted order again afterwards.
struct SortPause {
  platform::ListView* list;
  // Whether this object switched sorting off. A pause made inside another one finds the list
  // unsorted, records false and leaves the sorting to the outer pause.
  bool was;
  explicit SortPause(platform::ListView* l) : list(l), was(l->sorted()) {
    if (was) list->setSorted(false);
  }
  // Runs on an early return or an exception as well, so an interrupted walk still gives the list
  // its order back.
  ~SortPause() {
    if (was) list->setSorted(true);
  }
};
}  // namespace

// The select must deliver all the columns of kSiteColumns. Values are bound to the question marks
// in the SQL text, in order.
void frmWebSites::appendRows(const QString& sql, const QVariantList& values) {
  auto rs = gDb->openRecordset(sql, values);
  SortPause pause(lvwSites);
  for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
    SiteRow site{rs->text(QStringLiteral("name")),        rs->text(QStringLiteral("id")),
                 rs->text(QStringLiteral("auto_scan")),   rs->text(QStringLiteral("domain")),
                 rs->text(QStringLiteral("hops")),        rs->text(QStringLiteral("unique_names")),
                 rs->text(QStringLiteral("base_name"))};
    // The name given to add is provisional; fillRow overwrites it at once with the form that may
    // be shown.
    const int row = lvwSites->add(site.name);
    fillRow(row, site);
  }
}

// Searches the ID column for the number's decimal text. The result 0 means that the site has no
// row, which callers must test before using it.
int frmWebSites::findSiteRow(int siteId) const { return lvwSites->findSubItem(1, QString::number(siteId)); }

// Looks the row up by its ID cell, so it works in whatever order the list is sorted. Without an
// entry for the id it falls back to the text shown.
QString frmWebSites::storedName(int row) const {
  const auto it = mStored.constFind(cellNumber(lvwSites->subItem(row, 1)));
  return it != mStored.constEnd() ? it->name : lvwSites->text(row);
}

QString frmWebSites::storedDomain(int row) const {
  const auto it = mStored.constFind(cellNumber(lvwSites->subItem(row, 1)));
  return it != mStored.constEnd() ? it->domain : lvwSites->subItem(row, 4);
}

void frmWebSites::buildWorkingLists(ListAction inAction, const int& inNewSiteId) {
  if (inAction == ListAction::Init) {
    lvwSites->clear();
    mStored.clear();
    appendRows(kSiteColumns + QStringLiteral(" order by id"), {});
    auto rs = gDb->openRecordset(QStringLiteral("select max_connections from pref"));
    // With several pref rows the last one read sets the limit; with none the limit keeps its
    // former value.
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
      mMaxConnections = numbers::toInt32(rs->number(QStringLiteral("max_connections")), QStringLiteral("buildWorkingLists"));
    }
  } else if (inAction == ListAction::WebSiteAdded) {
    appendRows(kSiteColumns + QStringLiteral(" where id = ? order by id"), {inNewSiteId});
  } else if (inAction == ListAction::WebSiteEdited) {
    int row = findSiteRow(inNewSiteId);
    if (row == 0) return;
    // Read before the refill, because fillRow clears the bold font that marks a running site.
    const bool running = lvwSites->bold(row);
    auto rs = gDb->openRecordset(kSiteColumns + QStringLiteral(" where id = ? order by id"), {inNewSiteId});
    // Covers the refill and the restoring of "on" below, since both use the row number found
    // above. Sorting resumes when the branch ends, and the row may then move.
    SortPause pause(lvwSites);
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
      fillRow(row, SiteRow{rs->text(QStringLiteral("name")), rs->text(QStringLiteral("id")),
                           rs->text(QStringLiteral("auto_scan")), rs->text(QStringLiteral("domain")),
                           rs->text(QStringLiteral("hops")), rs->text(QStringLiteral("unique_names")),
                           rs->text(QStringLiteral("base_name"))});
    }
    if (running) {
      lvwSites->setSubItem(row, 3, QStringLiteral("on"));
      lvwSites->setBold(row, true);
    }
  } else if (inAction == ListAction::WebSiteDeleted) {
    const int row = findSiteRow(inNewSiteId);
    if (row != 0) lvwSites->remove(row);
  }
}

// Either sign is enough, the bold font or the word in the cell; a site without a row counts as not
// running.
bool frmWebSites::siteRunning(int siteId) const {
  const int row = findSiteRow(siteId);
  return row != 0 && (lvwSites->bold(row) || lvwSites->subItem(row, 3) == QLatin1String("on"));
}

void frmWebSites::setEditMenu(EditMenu mode) {
  // Everything is enabled first and the exception is made afterwards, so the result does not
  // depend on the menu's earlier state. On activation, Copy, Cut and Paste end up enabled and
  // Delete disabled.
  for (const char* name : {"mnuEditDeleteWebSite", "mnuEditCopy", "mnuEditCut", "mnuEditPaste"})
    registry::enableMenuItem(QString::fromLatin1(name), true);
  if (mode == EditMenu::FormActivate) registry::enableMenuItem(QStringLiteral("mnuEditDeleteWebSite"), false);
}

// With a limit of 3 the caption becomes "Web Sites: Max Connections: 3". Every change of
// mMaxConnections after loading needs this call, or the caption shows the old limit.
void frmWebSites::updateWindow(WindowUpdate mode) {
  if (mode == WindowUpdate::SetCaption)
    setCaption(kWindowKey + QStringLiteral(": Max Connections: ") + QString::number(mMaxConnections));
  else if (mode == WindowUpdate::Reset)
    lvwSites->clear();
}

// ---- list events ----

void frmWebSites::lvwSites_Click() {
  try {
    const int row = lvwSites->currentRow();
    if (row == 0) return;
    QString idText;
    // A row without an ID cell raises ListSubItem; the click is then ignored and the site clicked
    // before stays remembered. Other errors go on to the outer handler, which reports them.
    try {
      idText = lvwSites->subItem(row, 1);
    } catch (const AppError& e) {
      if (e.number() == platform::err::ListSubItem) return;
      throw;
    }
    mClickedSiteId = cellNumber(idText);
    // Takes the stored name, not the cell, because editSite hands it to the editor.
    mClickedSiteName = storedName(row);
    const bool running = lvwSites->bold(row);
    // Stop and Start follow the clicked row alone, even when other selected rows are in a
    // different state.
    button(6)->setEnabled(running);
    button(5)->setEnabled(!running);
  } catch (const AppError& e) {
    reportError(e.number(), e.description(), e.source(), QString());
  }
}

// One direction flag serves all columns and flips on each click. A first click on "Web Site" sorts
// ascending, and a click on "ID" after it sorts descending.
void frmWebSites::lvwSites_ColumnClick(int column) {
  lvwSites->setSortKey(column);
  lvwSites->setSortOrder(mSortDescending ? platform::ListView::SortOrder::Descending
                                         : platform::ListView::SortOrder::Ascending);
  lvwSites->setSorted(true);
  mSortDescending = !mSortDescending;
}

void frmWebSites::lvwSites_OLEDragDrop(const QString& data) {
  // gDropKind tells what kind of data is being dragged; text of another kind is ignored. It is
  // cleared after use, so a later drop must set it again.
  if (gDropKind != QLatin1String("kDropFilter")) return;
  assignDroppedFilters(data);
  gDropKind.clear();
}

// The filters go to the selected rows, not to the row under the pointer. Each selected site gets
// one insert per dropped line: two sites and three lines make six inserts.
void frmWebSites::assignDroppedFilters(const QString& dropped) {
  for (int i = 1; i <= lvwSites->count(); ++i) {
    if (!lvwSites->selected(i)) continue;
    const int siteId = cellNumber(lvwSites->subItem(i, 1));
    // Each site needs its own copy, because splitting consumes the text line by line and the loop
    // ends when nothing is left.
    QString rest = dropped;
    while (!rest.isEmpty()) {
      QString line;
      splitFirstLine(rest, line);
      gDb->execute(QStringLiteral("insert into site_filter_xref (site_id, filter_id) values (?, ?)"),
                   {siteId, leadingNumber(line)});
    }
  }
}

// ---- toolbar and commands ----

void frmWebSites::Toolbar1_ButtonClick(QAction* clicked) {
  if (!clicked) return;
  // Commands are recognised by their caption, so a caption changed in the constructor's table must
  // be changed here too.
  const QString caption = clicked->text();
  if (caption == QLatin1String("New")) newSite();
  else if (caption == QLatin1String("Edit")) editSite();
  else if (caption == QLatin1String("Start")) startSelectedSites();
  else if (caption == QLatin1String("Connections")) setConnections();
  else if (caption == QLatin1String("Delete")) deleteSelectedSites();
  else if (caption == QLatin1String("Stop")) {
    // Disabled before the stop begins, so the button cannot be pressed again while windows are
    // closing.
    button(6)->setEnabled(false);
    stopSelectedSites();
  }
}

void frmWebSites::newSite() {
  auto* editor = new frmNew;
  editor->mTypeofAccess = AccessMode::New;
  editor->showForm();
}

void frmWebSites::editSite() {
  // Editing works on the row last clicked, not on the selection; until a row has been clicked
  // there is nothing to edit.
  if (mClickedSiteId == 0) return;
  // Setting the caption already loads the editor, which may be gone when that call returns. The
  // QPointer is then null and showForm is skipped.
  QPointer<frmNew> editor = new frmNew;
  editor->mTypeofAccess = AccessMode::Edit;
  editor->mSiteId = mClickedSiteId;
  editor->mSiteName = mClickedSiteName;
  editor->setCaption(QStringLiteral("Edit: ") + processCaptionName(mClickedSiteName));  // loads and shows it
  if (editor) editor->showForm();
}

// Works in two passes. Rows are taken out after the walk, because removing row 2 during it would
// move row 3 into its place and the walk would skip it. Running sites are passed over, as only
// rows showing "off" qualify.
void frmWebSites::deleteSelectedSites() {
  try {
    QList<int> deleted;
    const int count = lvwSites->count();
    for (int i = 1; i <= count; ++i) {
      if (lvwSites->selected(i) && lvwSites->subItem(i, 3) == QLatin1String("off")) {
        const int id = cellNumber(lvwSites->subItem(i, 1));
        deleteSite(id);
        deleted.append(id);
      }
    }
    for (int id : deleted) {
      // Looked up again by id, since each removal shifts the rows below it.
      const int row = findSiteRow(id);
      if (row != 0) lvwSites->remove(row);
    }
  } catch (const std::exception&) {
    // Ends quietly; the sites deleted so far stay deleted.
  }
}

void frmWebSites::deleteSite(int siteId) {
  if (siteId == 0) {
    platform::msgBox(QStringLiteral("Please select a web site to delete. "), platform::MsgButtons::OK,
                     platform::MsgIcon::Information, QStringLiteral("No Site Selected"));
    return;
  }
  gDb->execute(QStringLiteral("delete from site where id = ?"), {siteId});
  // A table name cannot be a bound value, so it is joined into the text from this fixed list; the
  // id is bound. A new table with a site_id column has to be added here, or its rows outlive the
  // site.
  for (const char* table : {"site_paths", "site_filetype_xref", "site_filter_xref", "site_form_xref",
                            "site_field_xref", "link"})
    gDb->execute(QStringLiteral("delete from ") + QString::fromLatin1(table) + QStringLiteral(" where site_id = ?"),
                 {siteId});
}

// ---- window events ----

void frmWebSites::Form_Activate() { setEditMenu(EditMenu::FormActivate); }

// Form sizes are in twips and widget geometry is in pixels, hence the divisions. The toolbar takes
// the fixed band at the top and the list takes the rest; if no height is left, both keep their
// last geometry.
void frmWebSites::Form_Resize() {
  try {
    const int band = kBandTwips / platform::kTwipsPerPixel;
    const int h = scaleHeight() / platform::kTwipsPerPixel - band;
    if (h <= 0) return;
    Toolbar1->setGeometry(0, 0, scaleWidth() / platform::kTwipsPerPixel, band);
    lvwSites->setGeometry(0, band, scaleWidth() / platform::kTwipsPerPixel, h);
  } catch (...) {
    // A window too small for the list, or minimized: nothing to arrange.
  }
}

void frmWebSites::Form_QueryUnload(bool& cancel, platform::UnloadMode mode) {
  (void)mode;
  // Outside program shutdown a close request only hides the window, so the list and its run states
  // live on.
  if (!gAppClosing) {
    hideForm();
    cancel = true;
  }
  // Comes last so that it overrides the cancel set above: a deliberate unload goes through even
  // while the program runs.
  if (gUnloadOnPurpose) cancel = false;
}

void frmWebSites::Form_Unload(bool& cancel) {
  (void)cancel;
  // Saved under the fixed key, as the caption changes with the limit. A minimized window is not
  // saved, which leaves the frame stored earlier in place.
  if (!isMinimized()) saveWinPos(kWindowKey, top(), left(), height(), width());
}

// ---- the launcher ----

namespace {


// These words are compared as well as shown: fillRow, deleteSelectedSites and siteRunning spell
// them out themselves, so a change must reach them too.
const QString kOn = QStringLiteral("on");
const QString kOff = QStringLiteral("off");

}  // namespace

// Starts every selected site that is off, not just the row double-clicked, and within the
// connection limit.
void frmWebSites::lvwSites_DblClick() { startSelectedSites(); }

void frmWebSites::setConnections() {
  platform::msgBox(QStringLiteral("Connections set to 1\r\n\r\nUse drop down to increase the number of\r\n"
                                  "simultaneuous connections."),
                   platform::MsgButtons::OK);
  // Changes the limit in memory only. The pref table keeps its value, which the next Init fill
  // loads again; the drop-down menu, in contrast, stores its choice.
  mMaxConnections = 1;
  updateWindow(WindowUpdate::SetCaption);
}

void frmWebSites::Toolbar1_ButtonMenuClick(QAction* item) {
  if (!item) return;
  const QString text = item->text();
  // Must match the menu texts made in the constructor. The index gives the limit: "3 Connections"
  // is at index 2 and sets 3.
  static const char* const fixed[] = {"1 Connection", "2 Connections", "3 Connections", "4 Connections",
                                      "5 Connections"};
  bool known = false;
  for (int i = 0; i < 5; ++i) {
    if (text == QLatin1String(fixed[i])) {
      mMaxConnections = i + 1;
      known = true;
    }
  }
  if (text == QLatin1String("Other...")) {
    const QString answer = platform::inputBox(QStringLiteral("Enter the number of connections."),
                                              QStringLiteral("Set Number of Connections"),
                                              QString::number(mMaxConnections));
    const int limit = numbers::answerNumber(answer, QStringLiteral("Toolbar1_ButtonMenuClick"));
    // A limit of 0 is raised to 1, because with 0 startSelectedSites would stop before its first
    // row.
    mMaxConnections = limit == 0 ? 1 : limit;
    known = true;
  }
  if (!known) return;
  updateWindow(WindowUpdate::SetCaption);
  updatePrefs(PrefsUpdate::Connections);
}

void frmWebSites::updatePrefs(PrefsUpdate inMode) {
  // The update has no where clause, so it sets the limit in every row of pref.
  if (inMode == PrefsUpdate::Connections)
    gDb->execute(QStringLiteral("update pref set max_connections = ?"), {mMaxConnections});
}

// Keeps the font and the cell in step, as other methods read one or the other. In a walk over
// several rows, Start and Stop end up matching the last row handled.
void frmWebSites::showRunning(int row, bool running) {
  lvwSites->setBold(row, running);
  lvwSites->setSubItem(row, 3, running ? kOn : kOff);
  button(6)->setEnabled(running);
  button(5)->setEnabled(!running);
}

// Starts the site of a row with the row's values and shows the row running.
void frmWebSites::startRow(int row) {
  // Name and domain come from mStored, since their cells may lack the user name and password
  // needed to reach the site.
  const QString name = storedName(row);
  const int id = cellNumber(lvwSites->subItem(row, 1));
  const QString domain = storedDomain(row);
  const int hops = cellNumber(lvwSites->subItem(row, 5));
  const QString uniqueNames = lvwSites->subItem(row, 6);
  const QString baseName = lvwSites->subItem(row, 7);
  startSite(name, id, domain, hops, uniqueNames, baseName);
  // Marked only after startSite has returned; if that throws, the row stays "off" and can be
  // started again.
  showRunning(row, true);
}

void frmWebSites::startSelectedSites() {
  try {
    // The walk goes by position: rows keep their places until it ends, then take their sorted
    // order again.
    SortPause pause(lvwSites);
    const int count = lvwSites->count();
    for (int i = 1; i <= count; ++i) {
      // Tested before each row, as startSite raises the count. With a limit of 2, one site running
      // and three selected, the first one starts and the walk ends at the second.
      if (mNumberOfConnections >= mMaxConnections) break;
      if (lvwSites->selected(i) && lvwSites->subItem(i, 3) == kOff) startRow(i);
    }
  } catch (const std::exception&) {
    // Ends quietly; the sites started so far run on.
  }
}

// Leaves outFormId untouched when the site has no form, so the caller must preset it; startSite
// uses 0. With several forms the last one read wins.
void frmWebSites::getSiteFormId(const int& inSiteId, int& outFormId) {
  auto rs = gDb->openRecordset(QStringLiteral("select form_id from site_form_xref where site_id = ?"), {inSiteId});
  for (rs->moveFirst(); !rs->eof(); rs->moveNext())
    outFormId = numbers::toInt32(rs->number(QStringLiteral("form_id")), QStringLiteral("getSiteFormId"));
}

void frmWebSites::startSite(const QString& inName, const int& inSiteId, const QString& inDomain, const int& inHops,
                            const QString& inUniqueNames, const QString& inBaseName) {
  if (inSiteId == 0) return;
  int formId = 0;
  getSiteFormId(inSiteId, formId);

  SiteLaunch site;
  site.siteId = inSiteId;
  site.name = inName;
  site.domain = inDomain;
  site.formId = formId;
  site.hops = inHops;
  site.uniqueNames = inUniqueNames;
  site.baseName = inBaseName;
  site.overwrite = gPrefOverwriteExisting;
  // Held as QPointers because either window may be closed or deleted before the code below gets to
  // it.
  QPointer<frmScan> scan = openScanWindow(site);
  QPointer<frmDownload> download = openDownloadWindow(site);

  // The windows are opened first and hidden afterwards, so their work goes on without them being
  // seen.
  if (gPrefHideProcesses == QLatin1String("yes")) {
    if (scan && !scan->isUnloaded()) scan->hideForm();
    if (download && !download->isUnloaded()) download->hideForm();
  }
  refreshProcessManager();
  // Counted last, so a start that fails with an exception takes up none of the limit.
  ++mNumberOfConnections;
}

void frmWebSites::stopSelectedSites() {
  try {
    SortPause pause(lvwSites);
    const int count = lvwSites->count();
    for (int i = 1; i <= count; ++i) {
      if (!lvwSites->selected(i)) continue;
      if (lvwSites->subItem(i, 3) == kOn) stopSite(storedName(i), cellNumber(lvwSites->subItem(i, 1)));
      // Also reached for selected rows that were already off; it leaves them as they are and sets
      // the buttons for a stopped site.
      showRunning(i, false);
    }
  } catch (const std::exception&) {
    // Ends quietly; the sites stopped so far stay stopped.
  }
}

void frmWebSites::stopSite(const QString& inName, const int& inSiteId) {
  (void)inSiteId;
  // The windows are found by caption, so the name has to be put into its caption form before the
  // prefixes are added.
  const QString shownName = processCaptionName(inName);
  closeProcessWindow(QStringLiteral("Download: ") + shownName);
  closeProcessWindow(QStringLiteral("Scan: ") + shownName);
  --mNumberOfConnections;
  // Keeps the count from going negative, which would let more sites start than the limit allows.
  if (mNumberOfConnections < 0) mNumberOfConnections = 0;
}

// Does nothing if no window has the caption, for example when the user has already closed it.
// Otherwise the process manager is refreshed after the unload, so that it lists what is left.
void frmWebSites::closeProcessWindow(const QString& inCaption) {
  platform::Form* target = registry::findByCaption(inCaption);
  if (!target) return;
  registry::unloadOnPurpose(target);
  refreshProcessManager();
}

void frmWebSites::refreshProcessManager() {
  // The cast passes over a form that has this caption but is of another class.
  for (platform::Form* form : registry::findAllByCaption(QStringLiteral("Process Manager")))
    if (auto* manager = qobject_cast<frmProcessManager*>(form)) manager->buildWorkingLists(ListAction::Init);
}

void frmWebSites::autoScan() {
  try {
    SortPause pause(lvwSites);
    const int limit = mMaxConnections;
    // The limit counts rows looked at, not sites started. With a limit of 3 and AutoScan values
    // yes, no, yes, yes, rows 1 and 3 start and row 4 is not reached. Which rows come first
    // depends on the order the list has at that moment.
    for (int i = 1; i <= limit && i <= lvwSites->count(); ++i)
      if (lvwSites->subItem(i, 2) == QLatin1String("yes")) startRow(i);
  } catch (const std::exception&) {
    // Ends quietly; the sites started so far run on.
  }
}

void frmWebSites::closeAllWebSites() {
  try {
    SortPause pause(lvwSites);
    const int count = lvwSites->count();
    for (int i = 1; i <= count; ++i) {
      // Goes by the bold font and ignores the selection, so running sites that are not selected
      // are stopped too.
      if (!lvwSites->bold(i)) continue;
      stopSite(storedName(i), cellNumber(lvwSites->subItem(i, 1)));
      showRunning(i, false);
    }
  } catch (const std::exception&) {
    // Ends quietly.
  }
}

void frmWebSites::tmrQuit_Timer() {
  // Ends at once: no window is asked to close and the log gets no closing entry.
  // Work under way (a page being processed) sees the flag and returns to the event loop.
  if (QDateTime::currentDateTime() > gQuitTime) {
    // Set before the program is told to end, so that code still running can already see it.
    gQuitTimeReached = true;
    platform::endProgram(0);
  }
}
