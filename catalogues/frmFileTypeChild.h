#pragma once
// The file type editor: one new window per use. Mode New adds a file type (deletable, the data
// base gives its id); mode Edit changes the file type mId, read from the data base when the window
// loads. Two file types never share an extension (letter case ignored), in either mode; a
// built-in type (can_delete "no") keeps its extension. After a save the file type list is told.

#include <QString>
#include <memory>

#include "core/Modes.h"
#include "core/clsFileType.h"
#include "platform/Form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class frmFileTypeChild : public platform::Form {
  Q_OBJECT
 public:
  frmFileTypeChild();
  ~frmFileTypeChild() override;

  // Public variables.
  int mId = 0;
  QString mDownloadByDefault = QStringLiteral("no");
  QString mCanDelete = QStringLiteral("yes");
  std::unique_ptr<clsFileType> mFileType;
  AccessMode mAction = AccessMode::New;

  // Event procedures.
  void Form_Load() override;
  void btnOK_Click();
  void btnCancel_Click();
  void txtFileTypeExtention_Change();

  // Controls.
  QLabel* lblFileTypeExtension = nullptr;
  QLineEdit* txtFileTypeExtention = nullptr;
  QLabel* lblFileTypeDescription = nullptr;
  QPlainTextEdit* txtFiletypeDescription = nullptr;
  QLabel* lblId = nullptr;
  QCheckBox* chkDownloadByDefault = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 private:
  void setOkButton();
  QString checkDuplicateExtension();
  bool saveFileType();
  void loadFileType();

  QString mStoredExtension;  // the extension read in mode Edit
  bool mFound = false;       // mode Edit: the row was there when the window loaded
};
