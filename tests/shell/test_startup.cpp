// Start-up, the schema upgrade and the main window's closing sequence, run in this process.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "core/Globals.h"
#include "shell/frmDownloadManager.h"
#include "core/modCommon.h"
#include "shell/Main.h"
#include "sites/frmWebSites.h"
#include "platform/App.h"
#include "platform/DataProtection.h"
#include "platform/SettingsStore.h"
#include "support/Recorder.h"
#include "support/TestDb.h"
#include "support/TestWindows.h"

namespace {

// Each test runs Main() in this process, so gDb, the window registry and gAppClosing outlive a
// call to it. A test that starts the program twice has to drop the window and gDb itself between
// the starts. The helpers build everything from dir, so the database and the log belong to one
// test's folder.
struct StartupTest : txtest::ProgramFolderFixture {
  QString dbPath() const { return dir.filePath(QStringLiteral("trawlix2000.mdb")); }
  // A log that cannot be opened reads as a null string, the same as an empty one, so tests that
  // need the file to be absent ask QFile::exists instead.
  QString log() const {
    QFile f(errorLogPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // The entry is one line of 67 characters, 11 of text and 56 equals signs, ended by CR LF.
  static QString opened() { return QStringLiteral("Log opened ") + QString(56, QLatin1Char('=')) + QStringLiteral("\r\n"); }
  static QString closed() { return QStringLiteral("Log closed ") + QString(56, QLatin1Char('=')) + QStringLiteral("\r\n"); }
};

TEST_F(StartupTest, MissingDatabaseIsReportedOnceAndNothingElseHappens) {
  EXPECT_FALSE(Main());
  // Fatal on purpose: the next line indexes the first text, which must exist.
  ASSERT_EQ(boxes.texts().size(), 1u);
  EXPECT_TRUE(boxes.texts()[0].startsWith(QStringLiteral("An error has occured\r\n")));
  EXPECT_EQ(windows::mainWindowIfLoaded(), nullptr);
  EXPECT_FALSE(QFile::exists(errorLogPath()));
  EXPECT_FALSE(QFile::exists(dbPath()));  // no empty file is made in its place
}

TEST_F(StartupTest, GarbageFileIsNotADatabase) {
  QFile f(dbPath());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The file exists and opens, but 4096 bytes of x carry no SQLite header, so SQLite refuses it
  // only once something is read from it.
  f.write(QByteArray(4096, 'x'));
  f.close();
  EXPECT_FALSE(Main());
  EXPECT_EQ(boxes.texts().size(), 1u);
  EXPECT_FALSE(QFile::exists(errorLogPath()));
}

TEST_F(StartupTest, StartShowsMainWindowAndClosingWritesLogAndFrame) {
  txtest::makeFreshDb(dir.path());
  // Main() can also fail without showing a box, so the failure message checks for an empty list
  // before taking its first text.
  ASSERT_TRUE(Main()) << (boxes.texts().empty() ? std::string() : boxes.texts()[0].toStdString());
  EXPECT_EQ(gDbPath, dbPath().replace(QLatin1Char('/'), QDir::separator()));
  EXPECT_EQ(gDefaultDownloadFolder, dir.filePath(QStringLiteral("QVDownloads")));
  // Start-up only works out the folder's name; it does not create the folder.
  EXPECT_FALSE(QFile::exists(gDefaultDownloadFolder));
  frmDownloadManager* main = windows::mainWindowIfLoaded();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->caption(), QStringLiteral("Trawlix2000"));
  EXPECT_TRUE(main->isShown());
  EXPECT_EQ(main->height(), 3600);
  EXPECT_EQ(main->width(), 6200);
  ASSERT_NE(windows::webSitesIfLoaded(), nullptr);
  EXPECT_TRUE(windows::webSitesIfLoaded()->isShown());
  const QString afterStart = log();
  EXPECT_TRUE(afterStart.startsWith(opened())) << afterStart.toStdString();
  // Two line ends: the opening entry and one further line.
  EXPECT_EQ(afterStart.count(QStringLiteral("\r\n")), 2);

  // The order is top, left, height, width. All four values differ, so a swapped pair would show in
  // the win_pos row checked below.
  main->setFrame(300, 450, 4500, 7500);
  EXPECT_TRUE(main->unload(platform::UnloadMode::CloseBox));
  EXPECT_TRUE(gAppClosing);
  EXPECT_EQ(ended, 1);
  // Only the text added since the start is compared: the closing entry must be the first thing
  // after it.
  EXPECT_TRUE(log().mid(afterStart.size()).startsWith(closed()));
  auto rs = gDb->openRecordset(QStringLiteral("select wtop, wleft, wwidth, wheight from win_pos where wname = ?"),
                               {QStringLiteral("Trawlix2000")});
  ASSERT_EQ(rs->recordCount(), 1);
  EXPECT_EQ(rs->number(QStringLiteral("wtop")), 300);
  EXPECT_EQ(rs->number(QStringLiteral("wleft")), 450);
  EXPECT_EQ(rs->number(QStringLiteral("wheight")), 4500);
  EXPECT_EQ(rs->number(QStringLiteral("wwidth")), 7500);
  // The web site list unloaded with the program instead of hiding, and kept its frame.
  EXPECT_EQ(windows::webSitesIfLoaded(), nullptr);
  auto sites = gDb->openRecordset(QStringLiteral("select count(*) as outCount from win_pos where wname = ?"),
                                  {QStringLiteral("Web Sites")});
  EXPECT_EQ(sites->number(QStringLiteral("outCount")), 1);
  // Objects given to deleteLater are freed only when their DeferredDelete events are delivered.
  // The test body runs no event loop, so they are delivered here, for all receivers, before Main()
  // runs again.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // The next start restores the stored frame.
  gDb.reset();
  ASSERT_TRUE(Main());
  EXPECT_EQ(windows::mainWindowIfLoaded()->top(), 300);
  // A start without a stored frame gives a height of 3600, as checked above, so 4500 can only come
  // from the win_pos row.
  EXPECT_EQ(windows::mainWindowIfLoaded()->height(), 4500);
}

TEST_F(StartupTest, ExitEndsAtOnceWithoutClosingEntryOrFrame) {
  txtest::makeFreshDb(dir.path());
  ASSERT_TRUE(Main());
  const QString afterStart = log();
  // Unlike unload() in the test above, this path raises ended but leaves the log, win_pos and
  // gAppClosing untouched.
  windows::mainWindowIfLoaded()->menuItem(QStringLiteral("mnuFileExit"))->trigger();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(log(), afterStart);
  auto rs = gDb->openRecordset(QStringLiteral("select count(*) as outCount from win_pos"));
  EXPECT_EQ(rs->number(QStringLiteral("outCount")), 0);
  EXPECT_FALSE(gAppClosing);
}

TEST_F(StartupTest, OlderDatabaseIsUpgradedOnceBeforeTheMainWindow) {
  const QString path = txtest::makeOldDb(dir.path());
  // One row for each case of alternate_matchpath: YES is kept, the unknown word maybe becomes no,
  // and NULL stays NULL.
  txtest::runSql(path,
                 QStringLiteral("insert into site (id, name, alternate_matchpath) values (1, 'a.com', 'YES');"
                                "insert into site (id, name, alternate_matchpath) values (2, 'b.com', 'maybe');"
                                "insert into site (id, name, alternate_matchpath) values (3, 'c.com', NULL);"));
  ASSERT_TRUE(Main());
  EXPECT_TRUE(boxes.texts().empty());
  auto rs = gDb->openRecordset(
      QStringLiteral("select id, unique_names, base_name, alternate_matchpath from site order by id"));
  ASSERT_EQ(rs->recordCount(), 3);
  // Listed in id order, matching the query's order by. The count of 3 asserted above keeps the
  // loop's index within this list.
  const std::vector<QVariant> expectedMatch = {QStringLiteral("YES"), QStringLiteral("no"), QVariant()};
  for (int i = 0; !rs->eof(); rs->moveNext(), ++i) {
    EXPECT_EQ(rs->text(QStringLiteral("unique_names")), QStringLiteral("no"));
    EXPECT_EQ(rs->text(QStringLiteral("base_name")), QStringLiteral("NewFile"));
    EXPECT_EQ(rs->field(QStringLiteral("alternate_matchpath")).isNull(), expectedMatch[i].isNull()) << i;
    if (!expectedMatch[i].isNull()) EXPECT_EQ(rs->text(QStringLiteral("alternate_matchpath")), expectedMatch[i].toString());
  }
  auto sid = gDb->openRecordset(QStringLiteral("select next_value from valid_sid where sid_name = 'filename_id'"));
  ASSERT_EQ(sid->recordCount(), 1);
  EXPECT_EQ(sid->number(QStringLiteral("next_value")), 1);

  // A second start finds the current schema and changes nothing.
  gDb->execute(QStringLiteral("update valid_sid set next_value = 5 where sid_name = 'filename_id'"));
  // Mine and the counter value 5 differ from what the upgrade writes, NewFile and 1, so a second
  // upgrade that overwrote them would be noticed.
  gDb->execute(QStringLiteral("update site set base_name = 'Mine' where id = 1"));
  // The window goes before the database it works with, and gDb is emptied so that the next Main()
  // has to open the file anew.
  delete windows::mainWindowIfLoaded();
  gDb.reset();
  ASSERT_TRUE(Main());
  auto again = gDb->openRecordset(QStringLiteral("select count(*) as outCount from valid_sid where sid_name = 'filename_id'"));
  EXPECT_EQ(again->number(QStringLiteral("outCount")), 1);
  // Read by path and not through gDb, so the value is the one stored in the file.
  EXPECT_EQ(txtest::rawValue(dbPath(), QStringLiteral("select next_value from valid_sid where sid_name = 'filename_id'")).toInt(), 5);
  EXPECT_EQ(txtest::rawValue(dbPath(), QStringLiteral("select base_name from site where id = 1")).toString(), QStringLiteral("Mine"));
}

// A file made before the queue indexes (an old one, or a current one without them) gets them at
// start-up, and the scan and download queues then read their rows through them.
TEST_F(StartupTest, FilesWithoutTheQueueIndexesGetThemAndTheQueuesReadThroughThem) {
  const QStringList indexes = {QStringLiteral("link_pages_waiting"), QStringLiteral("link_files_waiting")};
  for (const bool old : {true, false}) {
    SCOPED_TRACE(old ? "old file" : "current file without the indexes");
    // The second pass starts with the window and database of the first still loaded. Both must be
    // gone before the file is removed and made again under the same name.
    if (frmDownloadManager* main = windows::mainWindowIfLoaded()) delete main;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    gDb.reset();
    QFile::remove(dbPath());
    const QString path = old ? txtest::makeOldDb(dir.path()) : txtest::makeFreshDb(dir.path());
    if (!old) txtest::runSql(path, QStringLiteral("drop index link_pages_waiting; drop index link_files_waiting;"));
    ASSERT_TRUE(Main());
    for (const QString& name : indexes)
      EXPECT_TRUE(txtest::rawValue(path, QStringLiteral("select count(*) from sqlite_master where type = 'index' and name = ?"),
                                   {name})
                      .toBool())
          << name.toStdString();
    // SQLite's explain query plan describes how a statement would run without running it, and its
    // detail column names the index chosen. The details of all steps are joined, so the index may
    // appear in any of them. No rows are needed in link.
    const auto plan = [](const QString& sql, const QVariantList& values) {
      QString out;
      for (auto rs = gDb->openRecordset(QStringLiteral("explain query plan ") + sql, values); !rs->eof(); rs->moveNext())
        out += rs->text(QStringLiteral("detail"));
      return out;
    };
    EXPECT_TRUE(plan(QStringLiteral("select id, status, site_id, url, link_type  from link where site_id = ? and "
                                    "link_type <> ? and link_type <> ? and status = ? collate binary limit ?"),
                     {1, QStringLiteral("File"), QStringLiteral("Email Address"), QStringLiteral("False"), 100})
                    .contains(indexes[0]));
    // The first query picks waiting pages, this one files that are not yet Done; each must use its
    // own index.
    EXPECT_TRUE(plan(QStringLiteral("select id, status, site_id, link_type, url, username, password, file_type from "
                                    "link where site_id = ? and link_type = ? and status <> ? limit ?"),
                     {1, QStringLiteral("File"), QStringLiteral("Done"), 1000})
                    .contains(indexes[1]));
  }
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(StartupTest, UpgradeThatFailsPartWayLeavesTheFileAsItWas) {
  const QString path = txtest::makeOldDb(dir.path());
  // The trigger makes any insert into valid_sid fail. SQLite's abort undoes only the failing
  // statement, so columns added earlier in the upgrade disappear only if the whole transaction is
  // rolled back.
  txtest::runSql(path, QStringLiteral("insert into site (id, name) values (1, 'a.com');"
                                      "create trigger no_counters before insert on valid_sid "
                                      "begin select raise(abort, 'refused'); end;"));
  EXPECT_FALSE(Main());
  EXPECT_EQ(boxes.texts().size(), 1u);
  EXPECT_EQ(windows::mainWindowIfLoaded(), nullptr);  // the upgrade runs before the main window
  gDb.reset();
  // The columns were not left behind: the next start upgrades the file again.
  EXPECT_FALSE(txtest::rawValue(path, QStringLiteral("select count(*) from pragma_table_info('site') "
                                                     "where name = 'unique_names'")).toBool());
  txtest::runSql(path, QStringLiteral("drop trigger no_counters;"));
  boxes.clear();
  ASSERT_TRUE(Main());
  // The site row was there before the refused start, so its value shows that the second attempt
  // also filled existing rows.
  EXPECT_EQ(txtest::rawValue(path, QStringLiteral("select unique_names from site")).toString(), QStringLiteral("no"));
}

}  // namespace
