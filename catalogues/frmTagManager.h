#pragma once
// The tag list: "Tag Manager".

#include "catalogues/CatalogueList.h"

class frmTagManager : public CatalogueList {
  Q_OBJECT
 public:
  frmTagManager();

  platform::ListView* lvwTags = nullptr;
  void lvwTags_Click() { listClick(); }
  void lvwTags_ColumnClick(int column) { listColumnClick(column); }
  void lvwTags_DblClick() { listDblClick(); }

 protected:
  void runNew() override { newTag(); }
  void runEdit() override { editTag(); }
  void runDelete() override { deleteSelectedTag(); }

 private:
  void newTag();
  void editTag();
  void deleteSelectedTag();
};

namespace windows {
// The one shared instance, created on first use; IfLoaded never creates it.
frmTagManager& tagManager();
frmTagManager* tagManagerIfLoaded();
}  // namespace windows
