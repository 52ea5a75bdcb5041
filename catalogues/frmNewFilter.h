#pragma once
// The filter editor: a filter's name, description and global flag, and the rules that belong to
// it (the assigned list) out of all rules (the available list). One new window per use. Mode New
// takes its id from the counter "filter_id" at load (a failed counter refuses the save); Apply
// stores and turns New into Edit. A save writes the filter row and its whole rule assignment in
// one transaction. After a save the filter list is told.

#include <QString>

#include "core/Modes.h"
#include "platform/Form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace platform {
class ListView;
}

class frmNewFilter : public platform::Form {
  Q_OBJECT
 public:
  frmNewFilter();

  // Public variables.
  int mFilterId = 0;
  AccessMode mTypeofAccess = AccessMode::New;

  void initWindow();

  // Event procedures.
  void Form_Load() override;
  void Form_Activate() override;
  void cmdOK_Click();
  void cmdCancel_Click();
  void cmdApply_Click();
  void cmdMoveToAssigned_Click();
  void cmdMoveToAvailable_Click();
  void cmdNew_Click();
  void lvwRulesAvailable_GotFocus();
  void lvwRulesAssigned_GotFocus();

  // Controls.
  QLabel* lblName = nullptr;
  QLineEdit* txtFilterName = nullptr;
  QLabel* lblDesc = nullptr;
  QPlainTextEdit* txtDescription = nullptr;
  QLabel* lblId = nullptr;
  QCheckBox* chkGlobal = nullptr;
  QLabel* lblAvailableFilters = nullptr;
  platform::ListView* lvwRulesAvailable = nullptr;
  QPushButton* cmdMoveToAssigned = nullptr;
  QPushButton* cmdMoveToAvailable = nullptr;
  QPushButton* cmdNew = nullptr;
  QLabel* lblAssignedFilters = nullptr;
  platform::ListView* lvwRulesAssigned = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdApply = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class RuleList { Rules, FilterRules };
  void buildRuleLists(RuleList inList);
  void loadFilter();
  bool saveFilter();
  void saveFilterRules();
  bool checkName(const QString& inTitle);

  bool mGlobal = false;
  bool mFound = false;  // mode Edit: the filter was there when the window loaded
};
