#pragma once
// The download folders of one site: the folder of each of its file types (one site_paths row per
// site and file type, replaced and never duplicated), the site's default folder (site.download_path),
// and checkPath, which makes sure a save folder exists by creating its last level.
//
// The class holds no cache: every operation is one or two statements on gDb or one file-system
// call. Data base errors reach the caller; so does a failure to create the folder in checkPath.

#include <QString>

class clsPath {
 public:
  void setDefaultDownloadPath(const QString& vData) { mDefaultDownloadPath = vData; }
  const QString& DefaultDownloadPath() const { return mDefaultDownloadPath; }
  void setPath(const QString& vData) { mPath = vData; }
  const QString& Path() const { return mPath; }

  // The folder of the file type for SiteID ("none" when the site has none); it also becomes Path.
  QString GetPathForFileType(int inFiletypeId);
  // Stores inPath as the folder of the file type for SiteID, replacing the one stored before.
  void AddSitePath(const QString& inPath, int inFiletypeId);
  // Stores inPath as the default download folder of SiteID.
  void AddDefaultPathForSite(const QString& inPath);
  // Creates the folder Path when nothing of that name exists; its parent must exist. A failure of
  // the creation is raised (platform::AppError); a failure to look at Path is shown in a box.
  void checkPath();

  void setExists(const QString& vData) { mExists = vData; }
  const QString& Exists() const { return mExists; }
  void setSiteID(int vData) { mSiteID = vData; }
  int SiteID() const { return mSiteID; }

 private:
  QString mDefaultDownloadPath;
  QString mPath;
  QString mExists;
  int mSiteID = 0;
};
