#pragma once
// The filter list: "Filter Manager". Also the drag source of filter ids for the web site list: a
// drag carries the ids of the highlighted rows in the order shown, each ended by CR LF, and marks
// gDropKind "kDropFilter" while it lasts; the mark is cleared when the drag ends, wherever it
// ended, so a later text dropped from elsewhere is never read as filter ids.

#include "catalogues/CatalogueList.h"

class frmFilterManager : public CatalogueList {
  Q_OBJECT
 public:
  frmFilterManager();

  platform::ListView* lvwFilters = nullptr;
  void lvwFilters_Click() { listClick(); }
  void lvwFilters_ColumnClick(int column) { listColumnClick(column); }
  void lvwFilters_DblClick() { listDblClick(); }
  // The drag's start (marks the drag kind) and its data (the payload text).
  void lvwFilters_OLEStartDrag();
  QString lvwFilters_OLESetData() const;
  // The drag has ended.
  void lvwFilters_OLECompleteDrag();

 protected:
  void runNew() override { newFilter(); }
  void runEdit() override { editFilter(); }
  void runDelete() override { deleteSelectedFilter(); }

 private:
  void newFilter();
  void editFilter();
  void deleteSelectedFilter();
};

namespace windows {
// The one shared instance, created on first use; IfLoaded never creates it.
frmFilterManager& filterManager();
frmFilterManager* filterManagerIfLoaded();
}  // namespace windows
