/*
 * Supplies the file type list: the design with its columns, query and texts, one shared window,
 * and the commands behind New, Edit and Delete. New and Edit prepare a fresh editor and show it;
 * Delete checks can_delete and hands its statements to deleteRemembered.
 */
#include "catalogues/frmFileTypeManager.h"

#include <QAction>
#include <QPointer>

#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/ListView.h"
#include "catalogues/frmFileTypeChild.h"

namespace {
// Becomes null by itself when the window is destroyed, so the functions below never follow a stale
// pointer.
QPointer<frmFileTypeManager> gWindow;

// The 4 is the position of the "Id" column, counted from 0. deleteSelectedFileType likewise reads
// "Can Delete" as column 2, so moving columns means changing both numbers.
CatalogueList::Design design() {
  return {"frmFileTypeManager",
          "FileType Manager",
          "lvwFiletypes",
          "filetype",
          6200,
          {{"FileType", 800, "name"}, {"Description", 4100, "description"}, {"Can Delete", 1000, "can_delete"}, {"Download by Default", 1700, "download_by_default"}, {"Id", 500, "id"}},
          4,
          "select id, name, description, can_delete, download_by_default from valid_filetypes order by name",
          "Please select a filetype to delete. ",
          "No FileType Selected"};
}
}  // namespace

namespace windows {
frmFileTypeManager& fileTypeManager() {
  if (!gWindow || gWindow->isUnloaded()) gWindow = new frmFileTypeManager();
  return *gWindow;
}
frmFileTypeManager* fileTypeManagerIfLoaded() {
  return (gWindow && !gWindow->isUnloaded() && gWindow->isLoadedForm()) ? gWindow.data() : nullptr;
}
}  // namespace windows

frmFileTypeManager::frmFileTypeManager() : CatalogueList(design()) {
  // A second name for the base class's list, not another control.
  lvwFiletypes = list;
}

void frmFileTypeManager::newFileType() {
  auto* editor = new frmFileTypeChild;
  editor->mAction = AccessMode::New;
  editor->showForm();
}

// The editor reads the file type's row by its id when it loads: the cells shown here may be older
// than the data base.
void frmFileTypeManager::editFileType() {
  if (rememberedId() == 0) return;
  auto* editor = new frmFileTypeChild;
  editor->mAction = AccessMode::Edit;
  // Mode and id must be set before showForm, because the editor reads them when it loads.
  editor->mId = rememberedId();
  editor->setCaption(QStringLiteral("Edit: ") + rememberedName());
  editor->showForm();
}

void frmFileTypeManager::deleteSelectedFileType() {
  if (!haveRow()) return;
  // The built-in types are refused by what the data base holds, not only by the cell shown.
  QString canDelete = rememberedCell(2);
  auto rs = gDb->openRecordset(QStringLiteral("select can_delete from valid_filetypes where id = ?"), {rememberedId()});
  // If the row is already gone, the value shown in the list decides.
  if (!rs->eof()) canDelete = rs->text(QStringLiteral("can_delete"));
  if (canDelete == QLatin1String("no")) {
    platform::msgBox(QStringLiteral("You cannot delete this filetype"), platform::MsgButtons::OK,
                     platform::MsgIcon::Information, QStringLiteral("Cannot Delete Built-in FileTypes"));
    return;
  }
  // The rows that carry this id in the two other tables go in the same transaction, so none is
  // left pointing to a deleted type.
  deleteRemembered({QStringLiteral("delete from valid_filetypes where id = ?"),
                    QStringLiteral("delete from site_filetype_xref where file_type_id = ?"),
                    QStringLiteral("delete from site_paths where filetype_id = ?")},
                   registry::Catalogue::FileTypes);
}
