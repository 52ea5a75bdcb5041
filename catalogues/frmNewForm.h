#pragma once
// The form definition editor: a form's name, description and type, and its fields, which the form
// field editor changes once the form is stored. One new window per use. Mode New takes its id from
// the counter "form_id" at load (a failed counter refuses the save); Apply stores and turns New
// into Edit, and Cancel then removes everything stored for that form. The built-in forms open
// read-only. After each save the form definition list is rebuilt.

#include <QString>

#include "core/Modes.h"
#include "platform/Form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace platform {
class ListView;
}

class frmNewForm : public platform::Form {
  Q_OBJECT
 public:
  frmNewForm();

  // Public variables.
  int mFormId = 0;
  QString mFormType;
  AccessMode mTypeofAccess = AccessMode::New;

  void initWindow();
  bool readOnly() const { return mReadOnly; }

  // Event procedures.
  void Form_Load() override;
  void Form_Activate() override;
  void cmdOK_Click();
  void cmdCancel_Click();
  void cmdApply_Click();
  void cmdNewField_Click();
  void cmdEditField_Click();
  void cmdDeleteField_Click();
  void lvwFields_Click();

  // Controls.
  QTabWidget* SSTab1 = nullptr;
  QLabel* lblName = nullptr;
  QLineEdit* txtName = nullptr;
  QLabel* lblDescription = nullptr;
  QPlainTextEdit* txtDescription = nullptr;
  QLabel* lblFormType = nullptr;
  QComboBox* cmboFormType = nullptr;
  platform::ListView* lvwFields = nullptr;
  QPushButton* cmdNewField = nullptr;
  QPushButton* cmdEditField = nullptr;
  QPushButton* cmdDeleteField = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdApply = nullptr;

  // The form definition list, rebuilt if it is open.
  static void refreshFormList();

 private:
  void loadForm();
  void buildFieldList();
  bool saveForm();
  void deleteSelectedField();
  void deleteNewForm();
  void setFieldButtons();
  bool mustSaveFirst();

  bool mAppliedNew = false;
  int mSelectedFieldId = 0;
  bool mReadOnly = false;
};
