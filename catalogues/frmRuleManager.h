#pragma once
// The rule list: "Rule Manager".

#include "catalogues/CatalogueList.h"

class frmRuleManager : public CatalogueList {
  Q_OBJECT
 public:
  frmRuleManager();

  platform::ListView* lvwRules = nullptr;
  void lvwRules_Click() { listClick(); }
  void lvwRules_ColumnClick(int column) { listColumnClick(column); }
  void lvwRules_DblClick() { listDblClick(); }

 protected:
  void runNew() override { newRule(); }
  void runEdit() override { editRule(); }
  void runDelete() override { deleteSelectedRule(); }

 private:
  void newRule();
  void editRule();
  void deleteSelectedRule();
};

namespace windows {
// The one shared instance, created on first use; IfLoaded never creates it.
frmRuleManager& ruleManager();
frmRuleManager* ruleManagerIfLoaded();
}  // namespace windows
