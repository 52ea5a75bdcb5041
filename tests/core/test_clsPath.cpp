// Download folders per site: the per-type folder rows, the default folder and checkPath.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/Globals.h"
#include "platform/AppError.h"
#include "core/clsPath.h"
#include "support/Recorder.h"
#include "support/TestDb.h"

namespace {

class ClsPathTest : public txtest::DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    gDb->execute("insert into site (id, name, download_path) values (?, ?, ?)", {3, "host3", "/old"});
    path.setSiteID(3);
  }
  int rowsFor(int filetypeId) {
    return int(txtest::rawValue(mDbPath, "select count(*) from site_paths where site_id = 3 and filetype_id = ?",
                                {filetypeId})
                   .toLongLong());
  }
  QString shown(int filetypeId) {
    const QString text = path.GetPathForFileType(filetypeId);
    EXPECT_EQ(path.Path(), text);
    return text;
  }
  clsPath path;
  txtest::ScopedDialogRecorder dialogs;
};

TEST_F(ClsPathTest, FolderPerFileTypeIsReplacedNeverDuplicated) {
  EXPECT_EQ(shown(1), "none");
  EXPECT_EQ(path.Path(), "none");

  path.AddSitePath("/pics/gif's", 3);
  path.AddSitePath("/pics/first", 1);
  path.AddSitePath("/pics/O'Brien \"jpg\"", 1);  // apostrophes and quotes stay as given
  EXPECT_EQ(rowsFor(1), 1);
  EXPECT_EQ(shown(1), "/pics/O'Brien \"jpg\"");
  EXPECT_EQ(shown(3), "/pics/gif's");  // the other type's row is untouched
  EXPECT_EQ(rowsFor(3), 1);

  clsPath other;  // another site's folders are apart
  other.setSiteID(4);
  EXPECT_EQ(other.GetPathForFileType(1), "none");
}

TEST_F(ClsPathTest, DefaultFolderIsWrittenIntoTheSiteRow) {
  path.AddDefaultPathForSite("/down/it's here");
  EXPECT_EQ(txtest::rawValue(mDbPath, "select download_path from site where id = 3").toString(), "/down/it's here");
  EXPECT_EQ(txtest::rawValue(mDbPath, "select count(*) from site").toInt(), 1);
}

TEST_F(ClsPathTest, CheckPathCreatesOneMissingLevelOnly) {
  const QString base = mDir.filePath("root");
  ASSERT_TRUE(QDir().mkpath(base));
  QFile file(base + "/afile");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();

  for (const QString& existing : {base, base + "/afile"}) {
    path.setPath(existing);
    path.checkPath();  // something of that name exists: nothing happens
  }
  EXPECT_TRUE(QFileInfo(base + "/afile").isFile());

  path.setPath(base + "/new");
  path.checkPath();
  EXPECT_TRUE(QFileInfo(base + "/new").isDir());

  path.setPath(base + "/missing/deeper");
  try {
    path.checkPath();
    FAIL() << "a folder without its parent was created";
  } catch (const platform::AppError& e) {
    EXPECT_EQ(e.number(), platform::err::PathNotFound);
  }
  EXPECT_FALSE(QFileInfo::exists(base + "/missing"));
  EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
