/*
 * Turns a SiteLaunch into a running scan or download window by copying its fields into a new form,
 * showing it and starting it with initWindow. The fields are in place before showForm because code
 * that runs from there on may read them.
 */
#include "engine/ProcessLaunch.h"

#include "core/CredentialAddress.h"
#include "engine/frmDownload.h"
#include "engine/frmScan.h"

QString processCaptionName(const QString& inSiteName) {
  return credentials::withoutSiteCredentials(inSiteName, inSiteName);
}

QPointer<frmScan> openScanWindow(const SiteLaunch& inSite) {
  QPointer<frmScan> scan = new frmScan;
  scan->setCaption(QStringLiteral("Scan: ") + processCaptionName(inSite.name));  // loads it
  scan->mSiteId = inSite.siteId;
  scan->mSiteName = inSite.name;
  scan->mSiteDomain = inSite.domain;
  scan->mFormId = inSite.formId;
  scan->mDomainHops = inSite.hops;
  scan->showForm();
  // The window may be destroyed during showForm; the QPointer is then null, and initWindow must
  // not be called on it.
  if (scan) scan->initWindow();
  return scan;
}

QPointer<frmDownload> openDownloadWindow(const SiteLaunch& inSite) {
  QPointer<frmDownload> download = new frmDownload;
  download->setCaption(QStringLiteral("Download: ") + processCaptionName(inSite.name));  // loads it
  download->mSiteId = inSite.siteId;
  download->mSiteName = inSite.name;
  download->mUniqueNames = inSite.uniqueNames;
  download->mBaseName = inSite.baseName;
  download->mOverwrite = inSite.overwrite;
  download->showForm();
  if (download) download->initWindow();
  return download;
}
