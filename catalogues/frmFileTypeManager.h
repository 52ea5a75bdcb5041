#pragma once
// The filetype list: "FileType Manager".

#include "catalogues/CatalogueList.h"

class frmFileTypeManager : public CatalogueList {
  Q_OBJECT
 public:
  frmFileTypeManager();

  platform::ListView* lvwFiletypes = nullptr;
  void lvwFiletypes_Click() { listClick(); }
  void lvwFiletypes_ColumnClick(int column) { listColumnClick(column); }
  void lvwFiletypes_DblClick() { listDblClick(); }

 protected:
  void runNew() override { newFileType(); }
  void runEdit() override { editFileType(); }
  void runDelete() override { deleteSelectedFileType(); }

 private:
  void newFileType();
  void editFileType();
  void deleteSelectedFileType();
};

namespace windows {
// The one shared instance, created on first use; IfLoaded never creates it.
frmFileTypeManager& fileTypeManager();
frmFileTypeManager* fileTypeManagerIfLoaded();
}  // namespace windows
