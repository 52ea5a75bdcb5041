#pragma once
// The form list: "Form Manager".
// The shipped row "***None***" is never listed. The built-in forms (the two address log-ins,
// "(No Login Form)" and "***None***") cannot be deleted: the refusal is in the operation, not only
// in the buttons' states.

#include "catalogues/CatalogueList.h"

class frmFormManager : public CatalogueList {
  Q_OBJECT
 public:
  frmFormManager();

  platform::ListView* lvwForms = nullptr;
  void lvwForms_Click() { listClick(); }
  void lvwForms_ColumnClick(int column) { listColumnClick(column); }
  void lvwForms_DblClick() { listDblClick(); }
  // "cannotmodify": Edit and Delete off for the two address log-in forms, on for any other row.
  void setToolbarButtons(const QString& inMode);
  // The ids of the shipped rows "***None***" and "(No Login Form)".
  static constexpr int kNoneForm = 1;
  static constexpr int kNoLoginForm = 24;
  // Whether the form with this id is one of the built-in ones (ids 1, 20, 21 and 24), whatever
  // its name.
  static bool isBuiltInForm(int inFormId);
  // The statements that delete one form (its id bound to each): the form, the sites' values of its
  // fields (site passwords among them), its fields and its site assignments.
  static QStringList formDeleteStatements();

 protected:
  void runNew() override { newForm(); }
  void runEdit() override { editForm(); }
  void runDelete() override { deleteSelectedForm(); }
  void rememberedChanged() override { setToolbarButtons(QStringLiteral("cannotmodify")); }

 private:
  void newForm();
  void editForm();
  void deleteSelectedForm();
};

namespace windows {
// The one shared instance, created on first use; IfLoaded never creates it.
frmFormManager& formManager();
frmFormManager* formManagerIfLoaded();
}  // namespace windows
