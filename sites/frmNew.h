#pragma once
// The site editor: one window per use, in which the user describes one web site (its start
// address, the limits of a scan and of a download, the file types and filters that apply, the
// download folder, the naming of saved files, automatic scanning, domain hopping and the alternate
// link construction).
//
// The web site list opens it: for a new site it sets mTypeofAccess = New and shows it; for an edit
// it sets mTypeofAccess = Edit, mSiteId and mSiteName, then the caption "Edit: " and the name (which
// loads it). A new editor reserves its site id from the "site_id" counter when it loads.
//
// Apply and OK check the boxes and save the site row with its file type, filter and log-in rows in
// one transaction: all or nothing. A refusal is decided before the transaction opens; a box is shown
// only after it has ended. Apply turns a new site into an edited one; Cancel after such an Apply
// removes that site again with every row that belongs to it. After each save the web site list
// refreshes that site's row and registry::notices() tells siteSaved (siteDeleted after the removal).
//
// Its rooms: the file type and filter lists (SiteLists), the log-in form panel (LoginPanel) and
// the boxes' input rules (InputRules). The lists are refilled every time the window becomes active,
// so unsaved moves are given up and file types or filters made meanwhile (with the two New buttons,
// for instance) show up.

#include <QString>

#include "core/Modes.h"
#include "platform/Form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPlainTextEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class LoginPanel;
class SiteLists;

namespace platform {
class FolderBrowser;
class ListView;
}  // namespace platform

class frmNew : public platform::Form {
  Q_OBJECT
 public:
  frmNew();
  ~frmNew() override;

  // Public variables, set by the opener before the window loads.
  int mSiteId = 0;
  QString mSiteName;
  AccessMode mTypeofAccess = AccessMode::New;

  void initWindow();

  // Event procedures.
  void Form_Load() override;
  void Form_Activate() override;
  void cmdApply_Click();
  void cmdOK_Click();
  void cmdCancel_Click();
  void cmdClearCache_Click();
  void cmdBrowse_Click();
  void objBD_SelectionChanged(bool& OKEnabled);
  // A change of one of the boxes of the tab "Required Info": OK follows whether that box is empty.
  void txtPagesToScan_Change();
  void txtFilesToDownload_Change();
  void txtUpperLimit_Change();
  void txtLowerLimit_Change();
  void cmdOpenPathManager_Click();
  void cmdNewFileType_Click();
  void cmdNewFilter_Click();

  // The rooms of the tabs "Filetypes" and "Filters", and "Authentication".
  SiteLists* siteLists() const { return mLists; }
  LoginPanel* loginPanel() const { return mLogin; }

  // Controls.
  QTabWidget* SSTab1 = nullptr;
  QTabWidget* SSTab2 = nullptr;
  QPushButton* cmdApply = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdOK = nullptr;
  // Required Info.
  QLabel* lblURL = nullptr;
  QLineEdit* txtURL = nullptr;
  QLabel* lblPagesToScan = nullptr;
  QLineEdit* txtPagesToScan = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* lblFilesToDownload = nullptr;
  QLineEdit* txtFilesToDownload = nullptr;
  QLabel* lblUpperLimit = nullptr;
  QLineEdit* txtUpperLimit = nullptr;
  QLabel* lblUpperLimitK = nullptr;
  QLabel* lblLowerLimit = nullptr;
  QLineEdit* txtLowerLimit = nullptr;
  QLabel* lblLowerLimitK = nullptr;
  QLabel* lblRequiredInfoPasswordWarning = nullptr;
  // Paths.
  QLabel* lblDefaultPath = nullptr;
  QLineEdit* txtDefaultPath = nullptr;
  QPushButton* cmdBrowse = nullptr;
  QGroupBox* frmPathManager = nullptr;
  QPushButton* cmdOpenPathManager = nullptr;
  QLabel* lblOpenPathManager = nullptr;
  QGroupBox* frmPathUniqueFileName = nullptr;
  QCheckBox* optPathUniqueNames = nullptr;
  QLabel* lblPathsBaseName = nullptr;
  QLineEdit* txtPathsBaseName = nullptr;
  QLabel* Label4 = nullptr;
  // AutoScan.
  QCheckBox* chkAutoScan = nullptr;
  QLabel* lblAutoScanDescription = nullptr;
  QLabel* Label3 = nullptr;
  // Domain Hopping.
  QLabel* Label1 = nullptr;
  QLineEdit* txtHops = nullptr;
  QLabel* lblDomainHopping2 = nullptr;
  QLabel* lblDomainHoppingDescription = nullptr;
  // Other.
  QGroupBox* frmPathMatching = nullptr;
  QCheckBox* chkAlternateMatchPath = nullptr;
  QLabel* lblAlternateMatchPath = nullptr;
  QGroupBox* frmLinkCache = nullptr;
  QPushButton* cmdClearCache = nullptr;
  QLabel* lblCache = nullptr;
  // Authentication (the controls of loginPanel()): the form list and five slots of a prompt and a value.
  QLabel* lblMethod = nullptr;
  QComboBox* cmboAuthenticationService = nullptr;
  QGroupBox* frmFieldHelp = nullptr;
  QPlainTextEdit* txtFieldHelp = nullptr;
  QLabel* lblFieldName[5] = {};
  QLineEdit* txtFieldName[5] = {};

  platform::FolderBrowser* folderBrowser() const { return objBD; }

  // Read-only views of the editor's state, for tests.
  bool addedByApply() const { return mAddedByApply; }
  bool listsChanged() const;
  int chosenFormId() const;

 private:
  void loadUniqueNames();
  void loadSiteRecord();

  // Saving. saveSite checks the boxes first; a refusal or a failed save shows one message and
  // returns false, and nothing is changed.
  bool saveSite();
  QString refusalOf(const QString& name, QString& outTitle);
  void getDomainFromURL(const QString& name);
  bool deleteNewSite();
  void browseDefaultPath();
  void getSelectedFolder();
  // The stored name of the site and whether it runs (its row in the web site list, or its windows).
  bool siteRunning(const QString& storedName) const;
  void refreshSiteList(ListAction inAction);

  SiteLists* mLists = nullptr;
  LoginPanel* mLogin = nullptr;
  int mHops = 0;
  QString mDomain;
  QString mAutoScan;
  QString mAlternateMatchPath;
  QString mUniqueNames;
  QString mBaseName;
  bool mAddedByApply = false;
  QString mPathBeforeBrowse;
  platform::FolderBrowser* objBD = nullptr;
};
