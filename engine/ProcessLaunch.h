#pragma once
// Opening a site's process windows: the one place that knows the opening contract (caption first,
// which loads the window, then the public variables, then show, then initWindow). The web site
// list's launcher opens every scan and download window through here.

#include <QPointer>
#include <QString>

class frmScan;
class frmDownload;

struct SiteLaunch {
  int siteId = 0;
  QString name;    // the start address without scheme; captions "Scan: " / "Download: " + processCaptionName(name)
  QString domain;
  int formId = 0;  // the site's log-in form definition, 0 for none
  int hops = 0;
  QString uniqueNames;
  QString baseName;
  QString overwrite;  // the preference copy at the time of the start
};

// The site's name as the captions (and so the window-frame keys) show it: never with the
// credentials that its address may hold. Stop finds the windows by it.
QString processCaptionName(const QString& inSiteName);

// Each returns the window, or a null pointer when it closed itself while opening.
QPointer<frmScan> openScanWindow(const SiteLaunch& inSite);
QPointer<frmDownload> openDownloadWindow(const SiteLaunch& inSite);
