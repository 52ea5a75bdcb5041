#pragma once
// One valid_filetypes row in memory: the properties hold what they are given, Add inserts the row
// (the data base gives its id; a new file type is always deletable) and Update changes the row
// with the id Id. The object never reads the data base.

#include <QString>

class clsFileType {
 public:
  const QString& CanDelete() const { return mCanDelete; }
  void setCanDelete(const QString& v) { mCanDelete = v; }
  const QString& DownloadByDefault() const { return mDownloadByDefault; }
  void setDownloadByDefault(const QString& v) { mDownloadByDefault = v; }
  int Id() const { return mId; }
  void setId(int v) { mId = v; }
  const QString& Description() const { return mDescription; }
  void setDescription(const QString& v) { mDescription = v; }
  const QString& Extension() const { return mExtension; }
  void setExtension(const QString& v) { mExtension = v; }

  // Inserts the row; returns the id the data base gave it.
  int Add();
  // Changes the row whose id is Id; returns the number of rows changed (0: no such row).
  int Update();

 private:
  QString mCanDelete;
  QString mDownloadByDefault;
  int mId = 0;
  QString mDescription;
  QString mExtension;
};
