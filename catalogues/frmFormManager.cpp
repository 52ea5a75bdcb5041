#include "catalogues/frmFormManager.h"

#include <QAction>
#include <QPointer>

#include "catalogues/frmNewForm.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/ListView.h"

namespace {
QPointer<frmFormManager> gWindow;

CatalogueList::Design design() {
  return {"frmFormManager",
          "Form Manager",
          "lvwForms",
          "form",
          3050,
          {{"Name", 1800, "name"}, {"Type", 1800, "form_type"}, {"Description", 1440, "description"}, {"Id", 1440, "id"}},
          3,
          "select id, name, description, form_type from form where name <> '***None***' order by id",
          "Please select a form to delete. ",
          "No Form Selected"};
}
}  // namespace

namespace windows {
frmFormManager& formManager() {
  if (!gWindow || gWindow->isUnloaded()) gWindow = new frmFormManager();
  return *gWindow;
}
frmFormManager* formManagerIfLoaded() {
  return (gWindow && !gWindow->isUnloaded() && gWindow->isLoadedForm()) ? gWindow.data() : nullptr;
}
}  // namespace windows

frmFormManager::frmFormManager() : CatalogueList(design()) {
  lvwForms = list;
}

// The shipped forms are known by their ids alone: a user's form may take any of their names.
bool frmFormManager::isBuiltInForm(int inFormId) {
  return inFormId == kNoneForm || inFormId == 20 || inFormId == 21 || inFormId == kNoLoginForm;
}

void frmFormManager::setToolbarButtons(const QString& inMode) {
  if (inMode != QLatin1String("cannotmodify")) return;
  const int id = rememberedId();
  const bool modifiable = id == 0 || !isBuiltInForm(id);
  btnEdit->setEnabled(modifiable);
  btnDelete->setEnabled(modifiable);
}

void frmFormManager::newForm() {
  auto* editor = new frmNewForm;
  editor->mTypeofAccess = AccessMode::New;
  editor->setCaption(QStringLiteral("New Form"));
  editor->showForm();
}

// The editor reads the form by its id; a built-in form opens read-only (a double click reaches
// here whatever the buttons' states).
void frmFormManager::editForm() {
  if (lvwForms->count() == 0) {
    platform::msgBox(QStringLiteral("There are no forms to edit."), platform::MsgButtons::OK);
    return;
  }
  if (rememberedId() == 0) return;
  auto* editor = new frmNewForm;
  editor->mFormId = rememberedId();
  editor->mFormType = rememberedCell(1);
  editor->mTypeofAccess = AccessMode::Edit;
  editor->setCaption(QStringLiteral("Edit Form: ") + rememberedName());
  editor->showForm();
}

void frmFormManager::deleteSelectedForm() {
  if (!haveRow()) return;
  if (isBuiltInForm(rememberedId())) {
    platform::msgBox(QStringLiteral("You cannot delete this form"), platform::MsgButtons::OK,
                     platform::MsgIcon::Information, QStringLiteral("Cannot Delete Built-in Forms"));
    return;
  }
  // The sites' stored values of the form's fields (site passwords among them) go with the fields.
  deleteRemembered(formDeleteStatements(), registry::Catalogue::Forms);
}

QStringList frmFormManager::formDeleteStatements() {
  return {QStringLiteral("delete from form where id = ?"),
          QStringLiteral("delete from site_field_xref where field_id in (select id from field_info where form_id = ?)"),
          QStringLiteral("delete from field_info where form_id = ?"),
          QStringLiteral("delete from site_form_xref where form_id = ?")};
}
