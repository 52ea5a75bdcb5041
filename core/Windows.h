#pragma once
// The one accessor per shared window. Windows of different folders reach each other only here.

class frmDownloadManager;

namespace windows {

// The main window, created on first use.
frmDownloadManager& mainWindow();
// The main window if it has been created and not unloaded, else nullptr (never creates it).
frmDownloadManager* mainWindowIfLoaded();

}  // namespace windows

class frmWebSites;
class frmPicViewer;

namespace windows {

// The web site list, created on first use; IfLoaded never creates it.
frmWebSites& webSites();
frmWebSites* webSitesIfLoaded();

// The picture viewer (a window of its own), created on first use without being shown.
frmPicViewer& picViewer();
frmPicViewer* picViewerIfLoaded();

}  // namespace windows

class frmProcessManager;

namespace windows {

// The process manager, created on first use; IfLoaded never creates it.
frmProcessManager& processManager();
frmProcessManager* processManagerIfLoaded();

}  // namespace windows
