#include "catalogues/frmRuleManager.h"

#include <QAction>
#include <QPointer>

#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/ListView.h"
#include "catalogues/frmNewRule.h"

namespace {
QPointer<frmRuleManager> gWindow;

CatalogueList::Design design() {
  return {"frmRuleManager",
          "Rule Manager",
          "lvwRules",
          "rule",
          3050,
          {{"Rule", 3600, "name"}, {"Id", 1800, "id"}},
          1,
          "select id, name from rule order by id",
          "Please select a rule to delete. ",
          "No Rule Selected"};
}
}  // namespace

namespace windows {
frmRuleManager& ruleManager() {
  if (!gWindow || gWindow->isUnloaded()) gWindow = new frmRuleManager();
  return *gWindow;
}
frmRuleManager* ruleManagerIfLoaded() {
  return (gWindow && !gWindow->isUnloaded() && gWindow->isLoadedForm()) ? gWindow.data() : nullptr;
}
}  // namespace windows

frmRuleManager::frmRuleManager() : CatalogueList(design()) {
  lvwRules = list;
}

void frmRuleManager::newRule() {
  auto* editor = new frmNewRule;
  editor->mTypeofAccess = AccessMode::New;
  editor->setCaption(QStringLiteral("New Rule"));
  editor->showForm();
}

void frmRuleManager::editRule() {
  if (rememberedId() == 0) return;
  auto* editor = new frmNewRule;
  editor->mRuleId = rememberedId();
  editor->mTypeofAccess = AccessMode::Edit;
  editor->setCaption(QStringLiteral("Edit Rule: ") + rememberedName());
  editor->showForm();
}

void frmRuleManager::deleteSelectedRule() {
  if (!haveRow()) return;
  deleteRemembered({QStringLiteral("delete from rule where id = ?"),
                    QStringLiteral("delete from filter_rule_xref where rule_id = ?")},
                   registry::Catalogue::Rules);
}
