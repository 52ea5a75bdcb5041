#include "catalogues/frmTagManager.h"

#include <QAction>
#include <QPointer>

#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/ListView.h"
#include "catalogues/frmNewTag.h"

namespace {
QPointer<frmTagManager> gWindow;

CatalogueList::Design design() {
  return {"frmTagManager",
          "Tag Manager",
          "lvwTags",
          "tag",
          3050,
          {{"Rule", 3600, "tag"}, {"Id", 1800, "id"}},
          1,
          "select id, tag from valid_tag order by id",
          "Please select a tag to delete. ",
          "No Tag Selected"};
}
}  // namespace

namespace windows {
frmTagManager& tagManager() {
  if (!gWindow || gWindow->isUnloaded()) gWindow = new frmTagManager();
  return *gWindow;
}
frmTagManager* tagManagerIfLoaded() {
  return (gWindow && !gWindow->isUnloaded() && gWindow->isLoadedForm()) ? gWindow.data() : nullptr;
}
}  // namespace windows

frmTagManager::frmTagManager() : CatalogueList(design()) {
  lvwTags = list;
}

void frmTagManager::newTag() {
  auto* editor = new frmNewTag;
  editor->mTypeofAccess = AccessMode::New;
  editor->setCaption(QStringLiteral("New Tag"));
  editor->showForm();
}

void frmTagManager::editTag() {
  if (rememberedId() == 0) return;
  auto* editor = new frmNewTag;
  editor->mTagId = rememberedId();
  editor->mTypeofAccess = AccessMode::Edit;
  editor->setCaption(QStringLiteral("Edit Tag: ") + rememberedName());
  editor->showForm();
}

void frmTagManager::deleteSelectedTag() {
  if (!haveRow()) return;
  deleteRemembered({QStringLiteral("delete from valid_tag where id = ?")}, registry::Catalogue::Tags);
}
