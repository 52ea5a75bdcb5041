/*
 * Lists the stored filters and hands the chosen one to an editor window or to deletion. The design
 * record gives the CatalogueList base its captions, columns and query, and the base's remembered
 * row then tells edit and delete which filter is meant. Dragging rows runs three steps in order:
 * mark the drag kind, build the id text, clear the mark at the end.
 */
#include "catalogues/frmFilterManager.h"

#include <QAction>
#include <QPointer>

#include "catalogues/frmNewFilter.h"
#include "core/Globals.h"
#include "core/Numbers.h"
#include "platform/ListView.h"

namespace {
// A QPointer turns null by itself when the window object is destroyed, so the accessors below can
// test it without touching freed memory.
QPointer<frmFilterManager> gFilterManager;

CatalogueList::Design design() {
  return {"frmFilterManager",
          "Filter Manager",
          "lvwFilters",
          "filter",
          5500,
          {{"Filter", 1800, "name"}, {"Description", 1800, "description"}, {"Global", 800, "global"}, {"Id", 800, "id"}},
          3,
          "select id, name, description, global from filter order by id",
          "Please select a filter to delete. ",
          "No Filter Selected"};
}
}  // namespace

namespace windows {
frmFilterManager& filterManager() {
  // An unloaded window may still exist as an object, so a non-null pointer alone is not enough to
  // reuse it.
  if (!gFilterManager || gFilterManager->isUnloaded()) gFilterManager = new frmFilterManager();
  return *gFilterManager;
}
frmFilterManager* filterManagerIfLoaded() {
  return (gFilterManager && !gFilterManager->isUnloaded() && gFilterManager->isLoadedForm()) ? gFilterManager.data()
                                                                                             : nullptr;
}
}  // namespace windows

frmFilterManager::frmFilterManager() : CatalogueList(design()) {
  lvwFilters = list;
  lvwFilters->setMultiSelect(true);
  lvwFilters->setDragSource(true);
  // The mark is set before the text is built, so the drop kind is already in place when the
  // payload is handed out.
  lvwFilters->setDragPayload([this] {
    lvwFilters_OLEStartDrag();
    return lvwFilters_OLESetData();
  });
  connect(lvwFilters, &platform::ListView::dragFinished, this, [this] { lvwFilters_OLECompleteDrag(); });
}

void frmFilterManager::lvwFilters_OLEStartDrag() { gDropKind = QStringLiteral("kDropFilter"); }

QString frmFilterManager::lvwFilters_OLESetData() const {
  QString text;
  for (int row : lvwFilters->selectedRows()) {
    const int id = numbers::cellNumber(lvwFilters->subItem(row, idColumn()), QStringLiteral("lvwFilters_OLESetData"));
    // Highlighted rows with ids 4 and 9 give "4\r\n9\r\n"; with no row highlighted the text is
    // empty.
    text += QString::number(id) + QStringLiteral("\r\n");
  }
  return text;
}

void frmFilterManager::lvwFilters_OLECompleteDrag() { gDropKind.clear(); }

void frmFilterManager::newFilter() {
  auto* editor = new frmNewFilter;
  editor->mTypeofAccess = AccessMode::New;
  editor->showForm();
}

void frmFilterManager::editFilter() {
  // Id 0 stands for no remembered row.
  if (rememberedId() == 0) return;
  auto* editor = new frmNewFilter;
  // Mode and id must be set before showForm, because the editor reads both when it loads.
  editor->mTypeofAccess = AccessMode::Edit;
  editor->mFilterId = rememberedId();
  editor->setCaption(QStringLiteral("Edit: ") + rememberedName());
  editor->showForm();
}

void frmFilterManager::deleteSelectedFilter() {
  if (!haveRow()) return;
  // Besides the filter row, its site assignments and rule assignments go too, so no link row keeps
  // pointing at the deleted id.
  deleteRemembered({QStringLiteral("delete from filter where id = ?"),
                    QStringLiteral("delete from site_filter_xref where filter_id = ?"),
                    QStringLiteral("delete from filter_rule_xref where filter_id = ?")},
                   registry::Catalogue::Filters);
}
