/*
 * Lists the open scan and download windows by caption and shows or closes the one selected. The
 * list holds only text: a click or a toolbar command copies the selected row's caption, and the
 * registry is then searched for windows that bear it. The list is filled on loading, on every
 * activation and after a delete, each time from scratch. The window's frame is restored on loading
 * and stored on unloading.
 */
#include "engine/frmProcessManager.h"

#include <QAction>
#include <QPointer>
#include <QToolBar>

#include "core/Globals.h"
#include "core/Registry.h"
#include "core/modCommon.h"
#include "platform/AppError.h"
#include "platform/Events.h"
#include "platform/PaintPacer.h"
#include "platform/ListView.h"

using platform::AppError;

namespace {

QPointer<frmProcessManager> gProcessManager;

const QString kCaption = QStringLiteral("Process Manager");
const QString kExpand = QStringLiteral("    Expand    ");
const QString kDelete = QStringLiteral("Delete");
constexpr int kBandTwips = 870;

}  // namespace

namespace windows {
// This only constructs the window and doesn't load it, which is why the IfLoaded variant below
// also asks isLoadedForm().
frmProcessManager& processManager() {
  if (!gProcessManager || gProcessManager->isUnloaded()) gProcessManager = new frmProcessManager();
  return *gProcessManager;
}
frmProcessManager* processManagerIfLoaded() {
  return (gProcessManager && !gProcessManager->isUnloaded() && gProcessManager->isLoadedForm())
             ? gProcessManager.data()
             : nullptr;
}
}  // namespace windows

frmProcessManager::frmProcessManager() : platform::Form(QStringLiteral("frmProcessManager")) {
  setWindowTitle(kCaption);

  Toolbar1 = new QToolBar(this);
  Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
  Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  btnExpand = Toolbar1->addAction(kExpand);
  btnExpand->setObjectName(QStringLiteral("Toolbar1_Expand"));
  btnDelete = Toolbar1->addAction(kDelete);
  btnDelete->setObjectName(QStringLiteral("Toolbar1_Delete"));
  // The tool bar makes a button widget for each action as it is added, so this has to follow both
  // addAction calls.
  for (QAction* b : {btnExpand, btnDelete}) platform::suppressToolTip(Toolbar1->widgetForAction(b));  // none of their own
  connect(Toolbar1, &QToolBar::actionTriggered, this,
          [this](QAction* a) { platform::guardEvent([this, a] { Toolbar1_ButtonClick(a); }); });

  lvwProcesses = new platform::ListView(this);
  lvwProcesses->setObjectName(QStringLiteral("lvwProcesses"));
  lvwProcesses->addColumn(QStringLiteral("Process and Site Name"), 4939);
  lvwProcesses->setSortKey(0);
  lvwProcesses->setSortOrder(platform::ListView::SortOrder::Ascending);
  lvwProcesses->setSorted(true);
  connect(lvwProcesses, &platform::ListView::rowClicked, this,
          [this](int) { platform::guardEvent([this] { lvwProcesses_Click(); }); });
  connect(lvwProcesses, &platform::ListView::columnClicked, this,
          [this](int col) { platform::guardEvent([this, col] { lvwProcesses_ColumnClick(col); }); });
}

// ---- loading and refreshing ----

void frmProcessManager::Form_Load() {
  // The default frame comes first; initWindow replaces it only when a stored height other than 0
  // is found.
  setFrame(0, 0, 3600, 3050);
  initWindow();
}

void frmProcessManager::initWindow() {
  int t = 0, l = 0, h = 0, w = 0;
  getWinPos(kCaption, t, l, h, w);
  if (h != 0) setFrame(t, l, h, w);
  buildWorkingLists(ListAction::Init);
}

void frmProcessManager::Form_Activate() { buildWorkingLists(ListAction::Init); }

// Sorting is off while rows are added and goes back on at the end, also for actions other than
// Init, which leave the rows alone. Only the start of a caption is compared, case included:
// "Download: A" matches on its first 8 characters, and "Process Manager" matches neither word, so
// this window doesn't list itself.
void frmProcessManager::buildWorkingLists(ListAction inAction) {
  lvwProcesses->setSorted(false);
  if (inAction == ListAction::Init) {
    lvwProcesses->clear();
    for (platform::Form* form : registry::loadedWindows()) {
      const QString caption = form->caption();
      if (caption.left(4) == QLatin1String("Scan")) lvwProcesses->add(caption);
      else if (caption.left(8) == QLatin1String("Download")) lvwProcesses->add(caption);
    }
  }
  lvwProcesses->setSorted(true);
}

// ---- list and toolbar ----

void frmProcessManager::lvwProcesses_Click() {
  try {
    const QList<int> rows = lvwProcesses->selectedRows();
    if (rows.isEmpty()) return;
    mSelectedCaption = lvwProcesses->text(rows.first());
  } catch (const AppError& e) {
    if (e.number() == platform::err::ListSubItem) return;  // the row is gone
    reportError(e.number(), e.description(), e.source(), QString());
  }
}

// The flag holds the direction for the next click and is flipped after use: the first click sorts
// ascending, the second descending, the third ascending again.
void frmProcessManager::lvwProcesses_ColumnClick(int column) {
  lvwProcesses->setSortKey(column);
  lvwProcesses->setSortOrder(mSortDescending ? platform::ListView::SortOrder::Descending
                                             : platform::ListView::SortOrder::Ascending);
  lvwProcesses->setSorted(true);
  mSortDescending = !mSortDescending;
}

void frmProcessManager::Toolbar1_ButtonClick(QAction* button) {
  if (!button) return;
  // The commands act on the row the user sees selected; after a refill none is.
  const QList<int> rows = lvwProcesses->selectedRows();
  // Read afresh here, because the caption kept from an earlier click may belong to a row that a
  // refill has since removed.
  mSelectedCaption = rows.isEmpty() ? QString() : lvwProcesses->text(rows.first());
  // The button is recognised by its text, so the action must keep exactly the constant it was
  // created with, the padding spaces of kExpand included.
  const QString caption = button->text();
  if (caption == kExpand) expandSelectedProcess();
  else if (caption == kDelete) deleteSelectedProcess();
}

// Captions need not be unique, so every match is shown. The matches are first copied into guarded
// pointers, because showing one window can run code that unloads or destroys another; those are
// then skipped.
void frmProcessManager::expandSelectedProcess() {
  QList<QPointer<platform::Form>> matches;
  for (platform::Form* form : registry::findAllByCaption(mSelectedCaption)) matches.append(form);
  for (const QPointer<platform::Form>& form : matches)
    if (form && !form->isUnloaded()) form->showForm();
}

// Unlike Expand, this acts on the single window that findByCaption returns. The refill afterwards
// drops the closed window's row and leaves nothing selected.
void frmProcessManager::deleteSelectedProcess() {
  registry::unloadOnPurpose(registry::findByCaption(mSelectedCaption));
  buildWorkingLists(ListAction::Init);
}

// ---- window events ----

void frmProcessManager::Form_Resize() {
  try {
    const int band = kBandTwips / platform::kTwipsPerPixel;
    const int w = scaleWidth() / platform::kTwipsPerPixel;
    // The tool bar's band is taken off the height first, so a window no taller than the band
    // leaves h at 0 or less and keeps its old layout.
    const int h = scaleHeight() / platform::kTwipsPerPixel - band;
    if (h <= 0 || w <= 0) return;  // too small (minimized): nothing to arrange
    Toolbar1->setGeometry(0, 0, w, band);
    lvwProcesses->setGeometry(0, band, w, h);
  } catch (...) {
    // Nothing to arrange.
  }
}

void frmProcessManager::Form_Unload(bool& cancel) {
  (void)cancel;
  // A minimized window's frame is not stored, so the last normal position survives for the next
  // load.
  if (!isMinimized()) saveWinPos(kCaption, top(), left(), height(), width());
}

void frmProcessManager::showEvent(QShowEvent* event) {
  platform::Form::showEvent(event);
  platform::paintOwnBackgrounds(this);
  platform::pacePainting(this);
}
