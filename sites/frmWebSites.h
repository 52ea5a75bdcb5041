#pragma once
// The web site list: one row per site with its run state, the commands New, Edit and Delete, the
// drop of filter ids from the filter list, and the toolbar from which sites are started and
// stopped. One shared instance (windows::webSites()); its close box only hides it while the
// program runs. Other windows refresh it through buildWorkingLists.
//
// Columns: "Web Site" (the row text), "ID" (the row's identity), "AutoScan", "On/Off" ("on" while
// the site runs; the row is then bold too), "Domain", "Hops", "Unique Names", "Base Name".
// "Web Site" and "Domain" show the stored address and domain as the captions show them, without a
// user name and password typed into the address; the commands use the stored values, which the
// window keeps by site id.

#include <QHash>
#include <QString>
#include <QVariantList>

#include "core/Modes.h"
#include "platform/Form.h"

class QAction;
class QMenu;
class QTimer;
class QToolBar;

namespace platform {
class ListView;
}

class frmWebSites : public platform::Form {
  Q_OBJECT
 public:
  frmWebSites();

  // Public members.
  int mNumberOfConnections = 0;  // sites started and not stopped
  void initWindow();
  // Modes: "init" refills the list and reloads the connection limit; "websiteadded" appends the
  // row of site inNewSiteId; "websiteedited" refills that site's row in place, keeping its run
  // state; "websitedeleted" removes that site's row alone (the others keep their run state). Other
  // words do nothing.
  void buildWorkingLists(ListAction inAction, const int& inNewSiteId = 0);
  // Start-up's unattended run: starts the sites marked "yes" for AutoScan among the first rows,
  // as many rows as the connection limit.
  void autoScan();
  // Stops every running site.
  void closeAllWebSites();

  // Event procedures.
  void Form_Load() override;
  void Form_Activate() override;
  void Form_Resize() override;
  void Form_QueryUnload(bool& cancel, platform::UnloadMode mode) override;
  void Form_Unload(bool& cancel) override;
  void lvwSites_Click();
  void lvwSites_ColumnClick(int column);
  void lvwSites_DblClick();
  void lvwSites_OLEDragDrop(const QString& data);
  void Toolbar1_ButtonClick(QAction* button);
  // An item of the Connections button's drop-down menu.
  void Toolbar1_ButtonMenuClick(QAction* item);
  // Ends the unattended run once gQuitTime has passed (every 60000 ms while enabled).
  void tmrQuit_Timer();

  // Controls.
  QToolBar* Toolbar1 = nullptr;
  platform::ListView* lvwSites = nullptr;
  QTimer* tmrQuit = nullptr;
  // Toolbar button by position, 1 to 8 (4 and 7 are separators).
  QAction* button(int position) const;
  // The Connections button's drop-down menu items: "1 Connection" ... "5 Connections", "Other...".
  QList<QAction*> connectionItems() const;

  // The connection limit and the row last clicked (id 0 until a row is clicked).
  int maxConnections() const { return mMaxConnections; }
  int clickedSiteId() const { return mClickedSiteId; }
  const QString& clickedSiteName() const { return mClickedSiteName; }
  // True when the row of the site shows it running.
  bool siteRunning(int siteId) const;

 private:
  struct SiteRow;
  enum class EditMenu { Normal, FormActivate };
  void setEditMenu(EditMenu mode);
  enum class WindowUpdate { SetCaption, Reset };
  void updateWindow(WindowUpdate mode);
  void assignDroppedFilters(const QString& dropped);
  void newSite();
  void editSite();
  void deleteSelectedSites();
  void deleteSite(int siteId);
  // Appends the rows of a site select, each filled at once.
  void appendRows(const QString& sql, const QVariantList& values);
  void fillRow(int row, const SiteRow& site);
  int findSiteRow(int siteId) const;
  // The stored address and domain of a row's site (the cells show them without credentials).
  QString storedName(int row) const;
  QString storedDomain(int row) const;

  // The launcher.
  void startSelectedSites();
  void startSite(const QString& inName, const int& inSiteId, const QString& inDomain, const int& inHops,
                 const QString& inUniqueNames, const QString& inBaseName);
  void startRow(int row);
  void getSiteFormId(const int& inSiteId, int& outFormId);
  void stopSelectedSites();
  void stopSite(const QString& inName, const int& inSiteId);
  void closeProcessWindow(const QString& inCaption);
  void refreshProcessManager();
  void showRunning(int row, bool running);
  void setConnections();
  enum class PrefsUpdate { Connections };
  void updatePrefs(PrefsUpdate inMode);

  int mMaxConnections = 0;
  int mClickedSiteId = 0;
  QString mClickedSiteName;
  struct StoredAddress {
    QString name, domain;
  };
  QHash<int, StoredAddress> mStored;  // by site id, for every row filled
  bool mSortDescending = false;
  QAction* mButtons[8] = {};
  QMenu* mConnectionsMenu = nullptr;
};

namespace windows {
// The one shared instance, created on first use; IfLoaded never creates it.
frmWebSites& webSites();
frmWebSites* webSitesIfLoaded();
}  // namespace windows
