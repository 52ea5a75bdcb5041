#pragma once
// The path manager of one site: the site's file types with the folder each is saved into. A folder
// chosen with Browse is stored at once (one site_paths row per site and file type); typing into
// the box stores nothing. The site editor opens it for a saved site: it sets mSiteId and mSiteName,
// then the caption "Path Manager for: " and the name (which loads it), and shows it. Its frame is
// stored under its caption.

#include <QString>

#include "core/Modes.h"
#include "core/clsPath.h"
#include "platform/Form.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace platform {
class FolderBrowser;
class ListView;
}  // namespace platform

class frmSitePaths : public platform::Form {
  Q_OBJECT
 public:
  frmSitePaths();

  // Public variables, set by the opener before the window loads.
  int mSiteId = 0;
  QString mSiteName;

  void initWindow();
  // "filetype" fills the list of the site's file types; other words do nothing.
  enum class Lists { Init, FileType };
  void buildWorkingLists(Lists inAction);

  // Event procedures.
  void Form_Load() override;
  void Form_Unload(bool& cancel) override;
  void lvwFiletypesAssigned_Click();
  void cmdBrowse_Click();
  void objBD_SelectionChanged(bool& OKEnabled);
  void cmdClose_Click();

  // Controls.
  QGroupBox* frmFileTypes = nullptr;
  QLabel* lblFileTypesList = nullptr;
  platform::ListView* lvwFiletypesAssigned = nullptr;
  QGroupBox* frmPath = nullptr;
  QLabel* lblPathLocation = nullptr;
  QPlainTextEdit* txtPath = nullptr;
  QPushButton* cmdBrowse = nullptr;
  QPushButton* cmdClose = nullptr;

 private:
  void browseFiletypePath();
  void getSelectedFolder();
  int selectedRow() const;

  clsPath mPath;
  int mFiletypeId = 0;
  QString mCurrentPath;
  platform::FolderBrowser* objBD = nullptr;
};
