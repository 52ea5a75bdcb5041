#pragma once
// The tag editor: one search text of the page scanner. One new window per use. Mode New shows the
// next number of the counter "tag_id" (the row's id comes from the data base); mode Edit reads the
// tag mTagId when it loads. A tag must hold something other than blanks and no line break, and two
// tags never hold the same text (letter case counts); a tag shorter than three characters or with
// outer blanks is kept only after the user confirms. After a save the tag list is told.

#include <QString>

#include "core/Modes.h"
#include "platform/Form.h"

class QLabel;
class QLineEdit;
class QPushButton;

class frmNewTag : public platform::Form {
  Q_OBJECT
 public:
  frmNewTag();

  // Public variables.
  int mTagId = 0;
  QString mTagName;
  AccessMode mTypeofAccess = AccessMode::New;

  void initWindow();

  // Event procedures.
  void Form_Load() override;
  void cmdOK_Click();
  void cmdCancel_Click();

  // Controls.
  QLabel* lblName = nullptr;
  QLineEdit* txtTagName = nullptr;
  QLabel* lblId = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdCancel = nullptr;

 private:
  void loadTag();
  bool saveTag();

  bool mFound = false;  // mode Edit: the tag was there when the window loaded
};
