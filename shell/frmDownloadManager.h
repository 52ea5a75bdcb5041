#pragma once
// The main window: a multiple-document parent holding every other window, its menus, the two status
// strips of the update downloads and the program's closing sequence.

#include <QHash>
#include <QString>

#include "platform/Form.h"

class QAction;
class QFrame;
class QLabel;
class QMdiArea;
class QMenuBar;
class UpdateChains;

class frmDownloadManager : public platform::Form {
  Q_OBJECT
 public:
  frmDownloadManager();

  // The downloads from the update server: each starts and returns at once, and goes on in events.
  void getHelp();
  void getMessage();
  void getFormUpdates();
  UpdateChains* updates() const { return mUpdates; }

  void MDIForm_Load();
  void initWindow();

  // Event procedures.
  void MDIForm_QueryUnload(bool& cancel, platform::UnloadMode mode);
  void MDIForm_Unload(bool& cancel);
  // The session ends (SIGTERM, SIGHUP, Ctrl+C): the closing sequence of the close box, but nothing
  // keeps the program. A window whose closing fails goes all the same, each failure goes to the
  // standard error (nobody is left to answer a box), the log gets its closing entry when it can be
  // written, and the program ends with 0, or kExitClosingIncomplete when something was not stored.
  void endSession();

  void mnuFilePrefs_Click();
  void mnuFileExit_Click();
  void mnuEditCut_Click();
  void mnuEditCopy_Click();
  void mnuEditPaste_Click();
  void mnuToolsWebSiteManager_Click();
  void mnuToolsPictureViewer_Click();
  void mnuToolsProcessManager_Click();
  void mnuToolsFormManager_Click();
  void mnuToolsFilterManager_Click();
  void mnuToolsRuleManager_Click();
  void mnuToolsFileTypeManager_Click();
  void mnuToolsTagManager_Click();
  void mnuWindowsCascade_Click();
  void mnuWindowsTileHorizontally_Click();
  void mnuWindowsTileVertically_Click();
  void mnuHelpOpen_Click();
  void mnuHelpOnlineManual_Click();
  void mnuHelpTrawlixHelpPage_Click();
  void mnuHelpTrawlix99HomePage_Click();
  void mnuHelpKestraneSupportSite_Click();
  void mnuHelpKestraneHomePage_Click();
  void mnuAbout_Click();

  // Hides the status strips of the form-definition and help updates.
  void hideUpdateStrips();

  QAction* menuItem(const QString& name) const { return mItems.value(name); }
  QMdiArea* mdi() const { return mMdi; }
  QFrame* pictUpdates = nullptr;
  QLabel* lblUpdates = nullptr;
  QFrame* pictHelpUpdates = nullptr;
  QLabel* lblHelpUpdates = nullptr;

  // Base addresses of the maker's support and home sites (settings with defaults).
  static QString supportSiteBase();
  static QString homeSiteBase();

 protected:
  void Form_Load() override { MDIForm_Load(); }
  void Form_QueryUnload(bool& cancel, platform::UnloadMode mode) override { MDIForm_QueryUnload(cancel, mode); }
  void Form_Unload(bool& cancel) override { MDIForm_Unload(cancel); }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildMenus();
  void arrange(int how);
  QFrame* makeStrip(const QString& stripName, const QString& labelName, QLabel*& label);
  void closingFailed(const std::exception& e);

  bool mSessionEnds = false;       // the closing under way is the session's end
  bool mClosingIncomplete = false;  // a step of that closing failed

  QMenuBar* mMenuBar = nullptr;
  QMdiArea* mMdi = nullptr;
  QHash<QString, QAction*> mItems;
  UpdateChains* mUpdates = nullptr;
};

namespace windows {
// The one shared instance, created on first use; IfLoaded never creates it.
frmDownloadManager& mainWindow();
frmDownloadManager* mainWindowIfLoaded();
}  // namespace windows
