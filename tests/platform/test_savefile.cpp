// A file saved whole or not at all, replacing a file of its name or never doing so.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/SaveFile.h"

namespace {

using platform::SaveFile;

QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(SaveFileTest, CommitReplacesOrLeavesAnExistingFileAndNoTemporaryFileStays) {
  struct Case {
    const char* what;
    QByteArray existing;  // empty: no file of that name
    bool replace;
    SaveFile::Commit result;
    QByteArray after;
  } cases[] = {
      {"new file, no replacing", "", false, SaveFile::Commit::Saved, "new bytes"},
      {"new file, replacing", "", true, SaveFile::Commit::Saved, "new bytes"},
      {"existing file, no replacing", "earlier", false, SaveFile::Commit::TargetExists, "earlier"},
      {"existing file, replacing", "earlier", true, SaveFile::Commit::Saved, "new bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("photo1.jpg"));
    SaveFile file(target);
    ASSERT_TRUE(file.open()) << file.errorString().toStdString();
    ASSERT_TRUE(file.write("new "));
    // The other file arrives after the save began.
    if (!c.existing.isEmpty()) {
      QFile other(target);
      ASSERT_TRUE(other.open(QIODevice::WriteOnly));
      other.write(c.existing);
    }
    ASSERT_TRUE(file.write("bytes"));
    EXPECT_EQ(file.commit(c.replace), c.result) << file.errorString().toStdString();
    EXPECT_EQ(contentOf(target), c.after);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("photo1.jpg")});
  }
}

TEST(SaveFileTest, ADiscardedOrFailedSaveLeavesTheFolderAsItWas) {
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("a.jpg"));
  {
    SaveFile file(target);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("part"));
    file.discard();
  }
  {
    SaveFile file(target);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("part"));
  }  // gone out of scope without a commit
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  // A target that is a folder: the commit fails, the folder stays.
  ASSERT_TRUE(QDir().mkpath(target));
  SaveFile file(target);
  ASSERT_TRUE(file.open());
  ASSERT_TRUE(file.write("x"));
  EXPECT_EQ(file.commit(true), SaveFile::Commit::Failed);
  EXPECT_FALSE(file.errorString().isEmpty());
  EXPECT_TRUE(QFileInfo(target).isDir());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
  SaveFile missing(dir.filePath(QStringLiteral("no/such/b.jpg")));
  EXPECT_FALSE(missing.open());
  EXPECT_FALSE(missing.errorString().isEmpty());
}

}  // namespace
