// The data base compaction: in place on the open connection, and whatever step fails (the file in
// use by another program, a copy that cannot be written, a full disk, the program killed) every
// stored link is still there, the file is whole and the program opens it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStorageInfo>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include <csignal>
#include <unistd.h>

#include "core/Globals.h"
#include "core/modCommon.h"
#include "engine/frmDownload.h"
#include "engine/frmScan.h"
#include "platform/Database.h"
#include "platform/InetControl.h"
#include "platform/ListView.h"
#include "shell/compactDatabase.h"
#include "shell/frmPreferences.h"
#include "shell/frmWorking.h"
#include "sites/frmWebSites.h"
#include "support/FaultVfs.h"
#include "support/HttpServer.h"
#include "support/TestWindows.h"

using txtest::FaultVfs;

namespace {

// What the link table holds, in one line: a lost or changed row changes it.
QString linkSummary(const QString& path) {
  return txtest::rawValue(path, QStringLiteral("select count(*) || '/' || sum(id) || '/' || total(length(url) * id) || '/' || "
                                               "max(url) from link"))
      .toString();
}

// The checks after every compaction, completed or not.
void expectWhole(const QString& path, const QString& summaryBefore) {
  EXPECT_EQ(txtest::rawValue(path, QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
  EXPECT_EQ(linkSummary(path), summaryBefore);
  // The program opens the file and works on it.
  std::unique_ptr<platform::Database> db;
  ASSERT_NO_THROW(db = platform::Database::open(path));
  EXPECT_GT(db->openRecordset(QStringLiteral("select count(*) as n from link"))->number(QStringLiteral("n")), 0);
}

// Another program (the engine's command line) reads and writes the file; "" when it could, else
// what it said.
std::string otherProgramFails(const QString& path) {
  QProcess other;
  other.start(QStringLiteral("sqlite3"),
              {QStringLiteral("-bail"), QStringLiteral("-cmd"), QStringLiteral(".timeout 1000"), path,
               QStringLiteral("select count(*) from site; insert into win_pos (wname, wtop) values ('other program', 1); "
                              "delete from win_pos where wname = 'other program';")});
  if (!other.waitForFinished(20000)) {
    other.kill();
    other.waitForFinished();
    return "no end";
  }
  if (other.exitStatus() == QProcess::NormalExit && other.exitCode() == 0) return {};
  return other.readAllStandardError().toStdString();
}

QByteArray fileHash(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

struct CompactionTest : txtest::WindowFixture {
  QString workPath;

  void SetUp() override {
    WindowFixture::SetUp();
    gDbPath = mDbPath;
    gDbFileName = QDir::separator() + QStringLiteral("trawlix2000.mdb");
    gTempDbFileName = QDir::separator() + QStringLiteral("tx2000TempDB.mdb");
    workPath = mDir.filePath(QStringLiteral("tx2000TempDB.mdb"));
  }
  void TearDown() override {
    WindowFixture::TearDown();
    gDbPath.clear();
  }
  // Links of one site with every second one deleted again: room that a compaction gives back.
  void fillHalfDeleted(int count) {
    txtest::fillLinks(mDbPath, 1, count);
    gDb->execute(QStringLiteral("delete from link where id % 2 = 0"));
  }
  bool compact() { return compactDatabase(mDbPath, workPath, QStringLiteral("no prompt")); }
  void expectConnectionWorks() {
    ASSERT_TRUE(gDb && gDb->isOpen());
    gDb->execute(QStringLiteral("insert into link (id, site_id, url, link_type, status) values (?, 1, ?, 'Document', 'False')"),
                 {9999999, QStringLiteral("after/compaction.htm")});
    EXPECT_EQ(gDb->openRecordset(QStringLiteral("select count(*) as n from link where id = 9999999"))->number(QStringLiteral("n")), 1);
    gDb->execute(QStringLiteral("delete from link where id = 9999999"));
  }
};

TEST_F(CompactionTest, ShrinksTheFileInPlaceAndKeepsEveryLinkAndTheConnection) {
  fillHalfDeleted(6000);
  txtest::runSql(mDbPath, QStringLiteral("pragma wal_checkpoint(TRUNCATE)"));
  const QString before = linkSummary(mDbPath);
  const qint64 sizeBefore = QFileInfo(mDbPath).size();
  QFile leftover(workPath);
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.write("left by an earlier run");
  leftover.close();
  platform::Database* connection = gDb.get();

  EXPECT_TRUE(compact());
  EXPECT_TRUE(dialogs->messages.empty()) << dialogs->texts().front().toStdString();
  EXPECT_FALSE(QFile::exists(workPath));  // the data base opened, so the leftover went
  EXPECT_LT(QFileInfo(mDbPath).size(), sizeBefore * 3 / 4);
  EXPECT_EQ(QFileInfo(mDbPath + QStringLiteral("-wal")).size(), 0);
  EXPECT_EQ(windows::workingIfLoaded(), nullptr);
  EXPECT_EQ(gDb.get(), connection);  // the same live connection
  expectWhole(mDbPath, before);
  expectConnectionWorks();
  // The lock it took is given back: another connection writes again.
  txtest::runSql(mDbPath, QStringLiteral("insert into win_pos (wname, wtop) values ('other program', 1)"));
  EXPECT_EQ(otherProgramFails(mDbPath), "");
}

TEST_F(CompactionTest, FileHeldByAnotherProgramIsRefusedWithNothingChanged) {
  fillHalfDeleted(2000);
  const QString before = linkSummary(mDbPath);
  QProcess other;  // the engine's command line, holding the file open after one read
  other.start(QStringLiteral("sqlite3"), {mDbPath});
  ASSERT_TRUE(other.waitForStarted());
  other.write("select count(*) from link;\n");
  ASSERT_TRUE(other.waitForReadyRead(10000));
  const QByteArray dbHash = fileHash(mDbPath), logHash = fileHash(mDbPath + QStringLiteral("-wal"));

  EXPECT_FALSE(compact());
  EXPECT_EQ(dialogs->texts(), std::vector<QString>{QStringLiteral(
                                  "The database is in use by another application.\r\nCompact operation could not be completed.")});
  EXPECT_EQ(dialogs->messages.front().icon, platform::MsgIcon::None);
  EXPECT_EQ(fileHash(mDbPath), dbHash);
  EXPECT_EQ(fileHash(mDbPath + QStringLiteral("-wal")), logHash);
  EXPECT_EQ(windows::workingIfLoaded(), nullptr);
  // The refused lock is not kept: while the program waits, other programs read and write the file.
  EXPECT_EQ(otherProgramFails(mDbPath), "");
  expectConnectionWorks();
  // The holder writes too.
  other.write("insert into win_pos (wname, wtop) values ('holder', 1);\nselect 'written';\n");
  ASSERT_TRUE(other.waitForReadyRead(10000));
  EXPECT_TRUE(other.readAll().contains("written"));

  other.closeWriteChannel();
  ASSERT_TRUE(other.waitForFinished(10000));
  EXPECT_EQ(otherProgramFails(mDbPath), "");
  expectConnectionWorks();
  dialogs->clear();
  EXPECT_TRUE(compact());
  EXPECT_TRUE(dialogs->messages.empty());
  expectWhole(mDbPath, before);
  EXPECT_EQ(otherProgramFails(mDbPath), "");
}

// A step that fails inside the engine's file system: the message names the engine's error, and
// the file holds all of its data (the old or the compacted) with the connection still working.
TEST_F(CompactionTest, FailingStepLeavesEveryLinkAndTheConnection) {
  struct Case {
    const char* what;
    FaultVfs::Rule rule;
    int number;  // in the message
  };
  const Case cases[] = {
      {"the compacted copy cannot be made", {FaultVfs::File::Temp, FaultVfs::Op::Open, 1, SQLITE_CANTOPEN}, 3051},
      {"the log cannot be written", {FaultVfs::File::Log, FaultVfs::Op::Write, 1, SQLITE_IOERR_WRITE}, 3043},
      {"the disk is full as the rewrite begins", {FaultVfs::File::Log, FaultVfs::Op::Write, 1, SQLITE_FULL}, 3026},
      {"the disk fills in the middle of the rewrite", {FaultVfs::File::Log, FaultVfs::Op::Write, 40, SQLITE_FULL}, 3026},
      {"the disk is full as the file is written back", {FaultVfs::File::Database, FaultVfs::Op::Write, 1, SQLITE_FULL}, 3026},
      {"the file cannot be shortened", {FaultVfs::File::Database, FaultVfs::Op::Truncate, 1, SQLITE_IOERR_TRUNCATE}, 3043},
  };
  fillHalfDeleted(6000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs->clear();
    const QString before = linkSummary(mDbPath);
    FaultVfs vfs;
    gDb.reset();
    gDb = platform::Database::open(mDbPath);  // its files go through the fault hook
    gDb->execute(QStringLiteral("pragma cache_size = 20"));  // the compacted copy goes to a file
    vfs.add(c.rule);
    EXPECT_FALSE(compact());
    vfs.clearRules();
    ASSERT_FALSE(dialogs->messages.empty());
    EXPECT_TRUE(dialogs->texts().front().startsWith(QStringLiteral("Compact unsuccessful\rError number: %1\r").arg(c.number)))
        << dialogs->texts().front().toStdString();
    EXPECT_EQ(windows::workingIfLoaded(), nullptr);
    expectConnectionWorks();
    expectWhole(mDbPath, before);
    EXPECT_EQ(otherProgramFails(mDbPath), "");
  }
}

// A real full disk: the data base lies on a file system too small for the compacted rewrite.
TEST_F(CompactionTest, TinyFileSystemFullLeavesEveryLink) {
  fillHalfDeleted(20000);
  gDb.reset();
  txtest::runSql(mDbPath, QStringLiteral("pragma wal_checkpoint(TRUNCATE)"));
  const qint64 size = QFileInfo(mDbPath).size();
  const QString tiny = mDir.filePath(QStringLiteral("tiny"));
  QDir().mkpath(tiny);
  const qint64 room = ((size + size / 5) / 4096 + 1) * 4096;
  if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                   QStringLiteral("size=%1").arg(room), QStringLiteral("tmpfs"), tiny}) != 0)
    GTEST_SKIP() << "no small file system can be mounted here";
  struct Unmount {
    QString at;
    ~Unmount() {
      gDb.reset();
      QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), at});
    }
  } unmount{tiny};
  // A mount that reported success but left the folder on the big file system tests nothing.
  const QStorageInfo mounted(tiny);
  if (mounted.rootPath() != QFileInfo(tiny).canonicalFilePath() || mounted.bytesTotal() > 2 * room)
    GTEST_SKIP() << "the small file system did not take the folder's place";
  const QString path = tiny + QStringLiteral("/trawlix2000.mdb");
  ASSERT_TRUE(QFile::copy(mDbPath, path));
  const QString before = linkSummary(path);
  gDb = platform::Database::open(path);
  gDbPath = path;

  EXPECT_FALSE(compactDatabase(path, tiny + QStringLiteral("/tx2000TempDB.mdb"), QStringLiteral("no prompt")));
  ASSERT_FALSE(dialogs->messages.empty());
  EXPECT_TRUE(dialogs->texts().front().startsWith(QStringLiteral("Compact unsuccessful\rError number: 3026\r")))
      << dialogs->texts().front().toStdString();
  expectConnectionWorks();
  expectWhole(path, before);
}

// The program killed at each point of the compaction (a child process that ends without any
// clean-up, as at a crash or a power cut): the next start finds every link in a whole file.
TEST_F(CompactionTest, KilledAtAnyStepLeavesEveryLink) {
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    const char* what;
    FaultVfs::Rule rule;
  };
  const Case cases[] = {
      {"as the rewrite begins", {FaultVfs::File::Log, FaultVfs::Op::Write, 1, 0}},
      {"in the middle of the rewrite", {FaultVfs::File::Log, FaultVfs::Op::Write, 60, 0}},
      {"as the log is made safe", {FaultVfs::File::Log, FaultVfs::Op::Sync, 1, 0}},
      {"as the file is written back", {FaultVfs::File::Database, FaultVfs::Op::Write, 1, 0}},
      {"in the middle of writing back", {FaultVfs::File::Database, FaultVfs::Op::Write, 40, 0}},
      {"before the file is shortened", {FaultVfs::File::Database, FaultVfs::Op::Truncate, 1, 0}},
      {"before the log is emptied", {FaultVfs::File::Log, FaultVfs::Op::Truncate, 1, 0}},
  };
  fillHalfDeleted(6000);
  gDb.reset();
  txtest::runSql(mDbPath, QStringLiteral("pragma wal_checkpoint(TRUNCATE)"));
  const QString before = linkSummary(mDbPath);
  const QString pristine = mDir.filePath(QStringLiteral("pristine.mdb"));
  ASSERT_TRUE(QFile::copy(mDbPath, pristine));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(mDbPath);
    QFile::remove(mDbPath + QStringLiteral("-wal"));
    QFile::remove(mDbPath + QStringLiteral("-shm"));
    ASSERT_TRUE(QFile::copy(pristine, mDbPath));
    const QString path = mDbPath;
    const FaultVfs::Rule rule = c.rule;
    EXPECT_EXIT(
        {
          FaultVfs vfs;
          auto db = platform::Database::open(path);
          vfs.add(rule);
          db->compactInPlace();
          ::_exit(0);  // the point was never reached
        },
        ::testing::KilledBySignal(SIGKILL), "");
    expectWhole(mDbPath, before);
  }
}

// A million links, half of them deleted, while a site is being scanned and downloaded: the file
// gets smaller, and the running scan and download windows go on with the same connection at once.
TEST_F(CompactionTest, MillionLinksShrinkWhileTheScanAndDownloadWindowsGoOn) {
  testsupport::HttpServer server;
  server.start();
  server.page(QStringLiteral("/s1/"), "<a href=\"/s1/page.htm\">p</a><img src=\"/s1/pic1.jpg\">");
  server.page(QStringLiteral("/s1/page.htm"), "<a href=\"/s1/page2.htm\">q</a><img src=\"/s1/pic2.jpg\">");
  server.page(QStringLiteral("/s1/page2.htm"), "<img src=\"/s1/pic3.jpg\">");
  for (int k = 1; k <= 3; ++k)
    server.page(QStringLiteral("/s1/pic%1.jpg").arg(k), txtest::jpegBytes(8 * k, 8, qRgb(60 * k, 0, 0)), QStringLiteral("image/jpeg"));
  gPrefHideProcesses = QStringLiteral("no");
  gPrefOverwriteExisting = QStringLiteral("no");
  const QString site = server.base() + QStringLiteral("/s1/");
  gDb->execute(QStringLiteral("insert into site (id, name, upper_limit, lower_limit, pages_to_scan, download_path, auto_scan, domain, "
                              "alternate_matchpath, hops, unique_names, base_name) values (1, ?, 1, 0, 50, ?, 'no', ?, 'no', 0, 'no', 'B')"),
               {site, mDir.filePath(QStringLiteral("dl1")), server.base()});
  gDb->execute(QStringLiteral("insert into site_filetype_xref (site_id, file_type_id) values (1, 1)"));
  txtest::fillLinks(mDbPath, 2, 1000000);
  gDb->execute(QStringLiteral("delete from link where site_id = 2 and id % 2 = 0"));
  gDb->execute(QStringLiteral("pragma wal_checkpoint(TRUNCATE)"));
  const qint64 sizeBefore = QFileInfo(mDbPath).size();

  frmWebSites& list = windows::webSites();
  list.showForm();
  list.lvwSites->setSelected(list.lvwSites->findSubItem(1, QStringLiteral("1")), true);
  for (QAction* a : list.Toolbar1->actions())
    if (a->text() == QLatin1String("Start")) list.Toolbar1_ButtonClick(a);
  auto scans = [] {
    QList<frmScan*> out;
    for (platform::Form* f : platform::Form::loadedForms())
      if (auto* s = qobject_cast<frmScan*>(f)) out << s;
    return out;
  };
  ASSERT_EQ(scans().size(), 1);
  auto filesDone = [] {
    return gDb->openRecordset(QStringLiteral("select count(*) as n from link where site_id = 1 and link_type = 'File' and "
                                             "status = 'Done'"))
        ->number(QStringLiteral("n"));
  };
  auto runUntil = [&](const std::function<bool()>& done) {
    return testsupport::waitFor(
        [&] {
          for (platform::Form* f : platform::Form::loadedForms()) {
            if (auto* s = qobject_cast<frmScan*>(f); s && s->tmrOKToDownload->isActive()) {
              s->tmrOKToDownload->stop();
              s->tmrOKToDownload_Timer();
            }
            if (auto* d = qobject_cast<frmDownload*>(f); d && d->findChild<QTimer*>(QStringLiteral("tmrOKToDownload"))->isActive())
              d->tmrOKToDownload_Timer();
          }
          return done();
        },
        60000);
  };
  ASSERT_TRUE(runUntil([&] { return filesDone() >= 1; }));

  const QString before = txtest::rawValue(mDbPath, QStringLiteral("select count(*) || '/' || sum(id) from link where site_id = 2"))
                             .toString();
  frmPreferences& prefs = windows::preferences();
  prefs.showForm();
  prefs.cmdCompactDatabase->click();
  EXPECT_EQ(prefs.txtDBStatus->text(), QStringLiteral("Database compacted"));
  EXPECT_TRUE(dialogs->messages.empty()) << dialogs->texts().front().toStdString();
  EXPECT_LT(QFileInfo(mDbPath).size(), sizeBefore * 2 / 3);

  // The windows go on at once: the rest of the site is scanned and every picture saved.
  ASSERT_TRUE(runUntil([&] { return filesDone() == 3; }));
  EXPECT_EQ(scans().size(), 1);
  EXPECT_TRUE(dialogs->messages.empty());
  EXPECT_EQ(QDir(mDir.filePath(QStringLiteral("dl1"))).entryList(QDir::Files).size(), 3);
  EXPECT_EQ(txtest::rawValue(mDbPath, QStringLiteral("select count(*) || '/' || sum(id) from link where site_id = 2")).toString(),
            before);
  EXPECT_EQ(txtest::rawValue(mDbPath, QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
  txtest::unloadAllWindows();
  server.stop();
  gPrefHideProcesses.clear();
  gPrefOverwriteExisting.clear();
}

}  // namespace
