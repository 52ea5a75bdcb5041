#pragma once
// The preferences window: the one preference row (pref) in five tabs, and the data base's
// maintenance: Clear Cache, Clear Window Positions, Compact Database, its size and the free space.
// Only Close saves, in one transaction; the connection limit and a quit time that the user did not
// touch are written back as the row holds them at that moment. One shared instance, a child window
// of the main window; its frame is not remembered.

#include <QString>
#include <QVariant>

#include "platform/Form.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;

class frmPreferences : public platform::Form {
  Q_OBJECT
 public:
  frmPreferences();

  // Event procedures.
  void Form_Load() override;
  void btnClose_Click();
  void chkAutoScan_Click();
  void chkAutoUpdate_Click();
  void chkHelpServer_Click();
  void chkOverwrite_Click();
  void cmdClearCache_Click();
  void cmdClearWinPos_Click();
  void cmdCompactDatabase_Click();
  void sldrQuitAfterThisManyHours_Change();
  void sldrQuitAfterThisManyHours_Scroll();

  // Controls.
  QTabWidget* SSTabPrefs = nullptr;
  QPushButton* btnClose = nullptr;
  QCheckBox* chkAutoScan = nullptr;
  QGroupBox* frmGenTurnAutoScanningOff = nullptr;
  QLineEdit* txtGenQuitAfterThisManyHours = nullptr;
  QSlider* sldrQuitAfterThisManyHours = nullptr;
  QLabel* lblGenLogOffAfterThisLong = nullptr;
  QPushButton* cmdCompactDatabase = nullptr;
  QLineEdit* txtDBSize = nullptr;
  QLineEdit* txtDBFreeSpace = nullptr;
  QLineEdit* txtDBName = nullptr;
  QLineEdit* txtDBStatus = nullptr;
  QPushButton* cmdClearCache = nullptr;
  QCheckBox* chkAutoHideProcesses = nullptr;
  QCheckBox* chkAutoUpdate = nullptr;
  QPushButton* cmdClearWinPos = nullptr;
  QCheckBox* chkHelpServer = nullptr;
  QCheckBox* chkOverwrite = nullptr;

 private:
  void savePrefs();
  void loadPrefs();
  void showDBInfo();
  void refreshControls();
  QString getFreeSpace(const QString& inPath);
  void sliderMoved();

  bool mLoading = false;
  int mQuitHours = 0;
  bool mQuitTouched = false;  // the user moved the slider
  QVariant mStoredQuitTime;   // quit_time as read on loading (a null when there was no row)
  QVariant mMaxConnections;   // max_connections as read on loading
  qint64 mDbSizeMB = 0;
  qint64 mFreeSpaceMB = 0;
  QString mAutoScan, mAutoUpdate, mHelpServer, mOverwriteExisting, mHideProcesses;
};

namespace windows {
// The one shared instance, created on first use; IfLoaded never creates it.
frmPreferences& preferences();
frmPreferences* preferencesIfLoaded();
}  // namespace windows
