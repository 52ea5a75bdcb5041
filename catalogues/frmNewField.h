#pragma once
// The form field editor: one field_info row of a stored form definition. One new window per use.
// Mode New takes its id from the counter "field_info_id" at load (a failed counter refuses the
// save); mode Edit reads the field mFieldId when it loads. The logical number is whole digits
// within 0 to 2147483647; the texts, sent in requests, hold no line break. A field whose form or
// row is gone meanwhile is not written. An update rebuilds the form definition list.

#include <QString>

#include "core/Modes.h"
#include "platform/Form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmNewField : public platform::Form {
  Q_OBJECT
 public:
  frmNewField();

  // Public variables.
  int mFormId = 0;
  QString mName;
  int mFieldId = 0;
  int mFieldNumber = 0;
  QString mFieldSearchString;
  QString mSuppliedByUser = QStringLiteral("no");
  QString mFieldPrompt;
  QString mFieldName;
  QString mFieldValue;
  AccessMode mTypeofAccess = AccessMode::New;

  void initWindow();

  // Event procedures.
  void Form_Load() override;
  void cmdOK_Click();
  void cmdCancel_Click();
  void chkSuppliedByUser_Click();

  // Controls.
  QLineEdit* txtName = nullptr;
  QLineEdit* txtFieldNumber = nullptr;
  QLineEdit* txtSearchString = nullptr;
  QLineEdit* txtPrompt = nullptr;
  QLineEdit* txtFieldName = nullptr;
  QLineEdit* txtFieldValue = nullptr;
  QCheckBox* chkSuppliedByUser = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdCancel = nullptr;

 private:
  bool loadField();
  bool saveField();

  bool mFound = false;
};
