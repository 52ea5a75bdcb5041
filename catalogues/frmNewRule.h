#pragma once
// The rule editor: If <field> <operator> This <value> Then <rule type> [folder]. One new window per
// use. Mode New takes its id from the counter "rule_id" at load (a failed counter refuses the
// save); mode Edit reads the rule mRuleId when it loads. The three lists start with nothing chosen.
// After a save the rule list is told.

#include <QString>

#include "core/Modes.h"
#include "platform/Form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmNewRule : public platform::Form {
  Q_OBJECT
 public:
  frmNewRule();

  // Public variables.
  int mRuleId = 0;
  AccessMode mTypeofAccess = AccessMode::New;

  // The seven operators, as the link parser compares them.
  static const QStringList& operators();

  void initWindow();

  // Event procedures.
  void Form_Load() override;
  void cmdOK_Click();
  void cmdCancel_Click();
  void cmboRuleTypes_Click();

  // Controls.
  QLabel* lblName = nullptr;
  QLineEdit* txtRuleName = nullptr;
  QLabel* lblIf = nullptr;
  QComboBox* cmboFields = nullptr;
  QComboBox* cmboOperator = nullptr;
  QLabel* lblThis = nullptr;
  QLineEdit* txtValue = nullptr;
  QLabel* lblThen = nullptr;
  QComboBox* cmboRuleTypes = nullptr;
  QPushButton* cmdBrowse = nullptr;
  QLineEdit* txtPath = nullptr;
  QLabel* lblId = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdCancel = nullptr;

 private:
  enum class ComboList { Fields, RuleTypes };
  void buildComboLists(ComboList inList);
  void loadRule();
  bool getSelectedIds();
  bool saveRule();
  void showPath(bool shown);

  int mValidFieldId = 0;
  int mRuleTypeId = 0;
  QString mOperator;
  bool mFound = false;  // mode Edit: the rule was there when the window loaded
};
