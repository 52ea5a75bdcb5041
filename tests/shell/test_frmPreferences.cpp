// The preferences window: loading the row, the status of the maintenance room, Close saving in one
// transaction without overwriting what the user did not touch, the clear buttons and Compact.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QSlider>

#include "core/Globals.h"
#include "core/Registry.h"
#include "core/modCommon.h"
#include "platform/DiskSpace.h"
#include "shell/frmPreferences.h"
#include "support/TestWindows.h"

namespace {

// The 64-bit type matters for the products below: 100000 * kMB is 104,857,600,000, which would
// overflow a 32-bit int.
constexpr qint64 kMB = 1024 * 1024;

// Gives each test a preferences window whose surroundings it controls: the globals point at the
// test's own data base, the free-space query answers with freeBytes, and noticed counts the
// preferencesChanged notices, which shows whether a save was announced.
struct PreferencesTest : txtest::WindowFixture {
  // The hook reads this when it is called, so a test changes the disk's state by assigning it
  // before open(). A value of -1 stands for free space that cannot be found out.
  qint64 freeBytes = 100000 * kMB;
  int noticed = 0;
  QMetaObject::Connection notice;

  // The base class goes first because mDbPath is used straight after it.
  void SetUp() override {
    WindowFixture::SetUp();
    gDbPath = mDbPath;
    gDbFileName = QDir::separator() + QStringLiteral("trawlix2000.mdb");
    gTempDbFileName = QDir::separator() + QStringLiteral("tx2000TempDB.mdb");
    // The lambda holds this fixture's address, so TearDown has to take the hook away before the
    // fixture is destroyed.
    platform::setFreeBytesHook([this](const QString& folder) {
      EXPECT_EQ(QDir(folder), QFileInfo(mDbPath).dir());  // the data base's own file system
      return freeBytes;
    });
    // The connection has no receiver object whose destruction would end it, and the notices object
    // outlives the test. The handle is therefore kept for TearDown to disconnect.
    notice = QObject::connect(&registry::notices(), &registry::Notices::preferencesChanged, [this] { ++noticed; });
    // Emptied so that a value left by an earlier test cannot satisfy the checks that Close sets
    // these globals.
    gPrefHideProcesses.clear();
    gPrefOverwriteExisting.clear();
  }
  void TearDown() override {
    QObject::disconnect(notice);
    platform::setFreeBytesHook({});
    WindowFixture::TearDown();
    gDbPath.clear();
  }
  // Replaces the whole table. The text is pasted in after "values", so it brings its own
  // parentheses and quotes, and it may hold several rows separated by commas.
  void setRow(const QString& values) {
    gDb->execute(QStringLiteral("delete from pref"));
    gDb->execute(QStringLiteral("insert into pref (auto_scan, quit_time, max_connections, hide_processes, auto_update, help_server, "
                                "overwrite_existing) values ") + values);
  }
  // A test that opens the window more than once unloads or closes it in between, so that the row
  // and the disk figures are read afresh.
  frmPreferences* open() {
    frmPreferences* w = &windows::preferences();
    w->showForm();
    return w;
  }
  // Gives the table as one text to compare: commas between columns, semicolons between rows, for
  // example "no,3,2,no,no,no,no". Counting the rows comes with it, since a second row left by a
  // save would show after a semicolon.
  QString storedRow() {
    auto rs = gDb->openRecordset(QStringLiteral("select auto_scan, quit_time, max_connections, hide_processes, auto_update, "
                                                "help_server, overwrite_existing from pref"));
    QStringList rows;
    for (; !rs->eof(); rs->moveNext()) {
      QStringList cells;
      // A null is spelled out so that it cannot pass for an empty text.
      for (const QString& c : rs->columnNames()) cells << (rs->field(c).isNull() ? QStringLiteral("null") : rs->text(c));
      rows << cells.join(QLatin1Char(','));
    }
    return rows.join(QLatin1Char(';'));
  }
};

TEST_F(PreferencesTest, LoadShowsTheStoredRow) {
  struct Case {
    const char* row;
    bool autoScan, hide, update, help, overwrite;
    int slider;
    const char* hours;
  };
  // An hour count of 30 is beyond the slider, which stops at 24, while the text box still shows
  // 30. In the last case there are two rows and the second one wins: 7 hours and a ticked
  // overwrite box, not the first row's 0 hours and ticked auto scan.
  const Case cases[] = {
      {"('yes', 5, 3, 'yes', 'no', 'yes', 'no')", true, true, false, true, false, 5, "5"},
      {"('Yes', 30, 3, 'no', 'yes', 'no', 'yes')", false, false, true, false, true, 24, "30"},  // only exactly "yes" ticks
      {"('yes', 0, 3, 'no', 'no', 'no', 'no'), ('no', 7, 3, 'no', 'no', 'no', 'yes')", false, false, false, false, true, 7, "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    setRow(QString::fromLatin1(c.row));
    frmPreferences* w = open();
    EXPECT_EQ(w->caption(), QStringLiteral(" Preferences"));
    EXPECT_EQ(w->chkAutoScan->isChecked(), c.autoScan);
    EXPECT_EQ(w->chkAutoHideProcesses->isChecked(), c.hide);
    EXPECT_EQ(w->chkAutoUpdate->isChecked(), c.update);
    EXPECT_EQ(w->chkHelpServer->isChecked(), c.help);
    EXPECT_EQ(w->chkOverwrite->isChecked(), c.overwrite);
    EXPECT_EQ(w->sldrQuitAfterThisManyHours->value(), c.slider);
    EXPECT_EQ(w->txtGenQuitAfterThisManyHours->text(), QString::fromLatin1(c.hours));
    // All four controls follow the auto scan box; the failure text names the one that does not.
    const QWidget* quitControls[] = {w->frmGenTurnAutoScanningOff, w->sldrQuitAfterThisManyHours, w->lblGenLogOffAfterThisLong,
                                     w->txtGenQuitAfterThisManyHours};
    for (const QWidget* q : quitControls)
      EXPECT_EQ(q->isEnabled(), c.autoScan) << q->objectName().toStdString();
    w->unload();  // not by Close: nothing is saved
  }
  EXPECT_EQ(noticed, 0);
  EXPECT_EQ(storedRow(), QStringLiteral("yes,0,3,no,no,no,no;no,7,3,no,no,no,yes"));  // unloading without Close saves nothing
}

TEST_F(PreferencesTest, AutoScanBoxSwitchesTheQuitTimeControls) {
  setRow(QStringLiteral("('yes', 5, 3, 'no', 'no', 'no', 'no')"));
  frmPreferences* w = open();
  // click() goes the way of a user's click and emits clicked, which setChecked() would not. The
  // row says 'yes', so the first click clears the box and the second ticks it again.
  w->chkAutoScan->click();
  EXPECT_FALSE(w->frmGenTurnAutoScanningOff->isEnabled());
  EXPECT_FALSE(w->sldrQuitAfterThisManyHours->isEnabled());
  w->chkAutoScan->click();
  EXPECT_TRUE(w->frmGenTurnAutoScanningOff->isEnabled());
  EXPECT_TRUE(w->txtGenQuitAfterThisManyHours->isEnabled());
}

TEST_F(PreferencesTest, SizesAreMegabytesOfTheFileAndStatusTellsWhetherThereIsRoom) {
  // Enough rows to bring the file to at least one rounded megabyte, as asserted below.
  txtest::fillLinks(mDbPath, 1, 30000);
  // Moves the pages still in the write-ahead log into the main file and empties the log, so the
  // size measured next is the whole data base.
  txtest::runSql(mDbPath, QStringLiteral("pragma wal_checkpoint(TRUNCATE)"));
  const qint64 bytes = QFileInfo(mDbPath).size();
  const qint64 dbMB = qRound64(double(bytes) / kMB);
  ASSERT_GE(dbMB, 1);
  struct Case {
    qint64 free;
    const char* status;
  };
  // The two cases sit on either side of the limit, which is twice the rounded size and must be
  // exceeded. For a file of 3 MB, 6 MB free is refused and 7 MB is enough.
  const Case cases[] = {
      {2 * dbMB * kMB, "Not enough disk space available to perform maintenance."},
      {(2 * dbMB + 1) * kMB, "Ready"},
  };
  for (const Case& c : cases) {
    freeBytes = c.free;
    frmPreferences* w = open();
    EXPECT_EQ(w->txtDBStatus->text(), QString::fromLatin1(c.status)) << c.free;
    // Free space is shown in whole megabytes and the file size with two decimals, both in the
    // system's number format.
    EXPECT_EQ(w->txtDBFreeSpace->text(), QLocale::system().toString(c.free / kMB));
    EXPECT_EQ(w->txtDBSize->text(), QLocale::system().toString(double(bytes) / kMB, 'f', 2));
    EXPECT_EQ(w->txtDBName->text(), gDb->path());
    w->unload();
  }
  // Free space that cannot be found out: the message, an empty box, and no room.
  freeBytes = -1;
  frmPreferences* w = open();
  // The recorder still holds everything since the test began, so a single entry also shows that
  // the two openings before this one brought up no box.
  EXPECT_EQ(dialogs->texts(), std::vector<QString>{QStringLiteral("getFreeSpace \r\n\r\n76 - Path not found")});
  EXPECT_EQ(w->txtDBFreeSpace->text(), QString());
  EXPECT_EQ(w->txtDBStatus->text(), QStringLiteral("Not enough disk space available to perform maintenance."));
}

// Each case stores a row, opens the window, lets act play the user and clicks Close, then compares
// the table, the globals and the notice count. The last case changes max_connections from 2 to 5
// while the window is open; a save that wrote back the value from loading would bring the 2 back.
TEST_F(PreferencesTest, CloseSavesWhatTheUserChoseAndKeepsWhatTheUserDidNotTouch) {
  struct Case {
    const char* what;
    const char* row;
    std::function<void(frmPreferences*)> act;
    const char* saved;
  };
  // The untouched quit times 30 and 0 tell a careful save from a plain one: the slider cannot
  // stand at 30, so storing its position regardless would turn 30 into 24.
  const Case cases[] = {
      {"nothing changed", "('no', 3, 2, 'no', 'no', 'no', 'no')", [](frmPreferences*) {}, "no,3,2,no,no,no,no"},
      {"a quit time beyond the slider stays", "('yes', 30, 2, 'no', 'no', 'no', 'no')", [](frmPreferences*) {},
       "yes,30,2,no,no,no,no"},
      {"a quit time of 0 stays", "('yes', 0, 2, 'no', 'no', 'no', 'no')", [](frmPreferences*) {}, "yes,0,2,no,no,no,no"},
      {"the slider moved to the end", "('yes', 30, 2, 'no', 'no', 'no', 'no')",
       [](frmPreferences* w) {
         // Loading 30 has already put the slider at its end, 24, so going to the maximum alone
         // would change nothing. Stepping away first makes the return to 24 a real move, and 24 is
         // then saved.
         w->sldrQuitAfterThisManyHours->triggerAction(QAbstractSlider::SliderPageStepSub);
         w->sldrQuitAfterThisManyHours->triggerAction(QAbstractSlider::SliderToMaximum);
       },
       "yes,24,2,no,no,no,no"},
      {"typing in the hours box stores the slider's value", "('yes', 4, 2, 'no', 'no', 'no', 'no')",
       [](frmPreferences* w) {
         // One step takes the slider from 4 to 5. The 30 typed afterwards does not count, and 5 is
         // stored.
         w->sldrQuitAfterThisManyHours->triggerAction(QAbstractSlider::SliderSingleStepAdd);
         w->txtGenQuitAfterThisManyHours->setText(QStringLiteral("30"));
       },
       "yes,5,2,no,no,no,no"},
      {"every box ticked, capital Yes cleared", "('Yes', 3, 2, 'no', 'no', 'no', 'no')",
       [](frmPreferences* w) {
         // Auto scan is left alone here: 'Yes' loaded as an unticked box, and Close stores that
         // state as "no".
         for (QCheckBox* b : {w->chkAutoHideProcesses, w->chkAutoUpdate, w->chkHelpServer, w->chkOverwrite}) b->click();
       },
       "no,3,2,yes,yes,yes,yes"},
      {"a connection limit set meanwhile in the web site list stays", "('no', 3, 2, 'no', 'no', 'no', 'no')",
       [](frmPreferences*) { gDb->execute(QStringLiteral("update pref set max_connections = 5")); }, "no,3,5,no,no,no,no"},
  };
  int expectedNotices = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setRow(QString::fromLatin1(c.row));
    frmPreferences* w = open();
    c.act(w);
    w->btnClose->click();
    EXPECT_EQ(storedRow(), QString::fromLatin1(c.saved));
    EXPECT_EQ(windows::preferencesIfLoaded(), nullptr);
    // Close announces the preferences once per case, also when nothing was changed.
    EXPECT_EQ(noticed, ++expectedNotices);
    // The positions follow the column order of storedRow(): 3 is hide_processes and 6 is
    // overwrite_existing.
    const QStringList saved = QString::fromLatin1(c.saved).split(QLatin1Char(','));
    EXPECT_EQ(gPrefHideProcesses, saved[3]);
    EXPECT_EQ(gPrefOverwriteExisting, saved[6]);
    // Deferred deletions wait for an event loop. Delivering them here clears away what the closed
    // window left pending before the next case opens its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(PreferencesTest, FailedSaveKeepsTheStoredRowAndTheWindow) {
  setRow(QStringLiteral("('no', 3, 2, 'no', 'no', 'no', 'no')"));
  frmPreferences* w = open();
  // Lets the save's delete succeed and its insert fail. It has to come after setRow(), whose own
  // insert it would refuse as well.
  txtest::runSql(mDbPath, QStringLiteral("create trigger refuse_pref before insert on pref begin select raise(abort, 'refused'); end"));
  w->chkOverwrite->click();
  w->btnClose->click();
  EXPECT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(storedRow(), QStringLiteral("no,3,2,no,no,no,no"));  // the delete went back with the failed insert
  // The window stays loaded after the failure, with the user's choices still in it.
  EXPECT_EQ(windows::preferencesIfLoaded(), w);
  EXPECT_EQ(noticed, 0);
  // A transaction left open would take in whatever the program writes next and hold it back from
  // the file.
  EXPECT_FALSE(gDb->inTransaction());
}

TEST_F(PreferencesTest, ClearCacheAndClearWindowPositionsEmptyTheirTables) {
  txtest::fillLinks(mDbPath, 1, 20);
  txtest::fillLinks(mDbPath, 2, 20);
  gDb->execute(QStringLiteral("insert into win_pos (wname, wtop, wleft, wwidth, wheight) values ('Web Sites', 1, 2, 3, 4)"));
  frmPreferences* w = open();
  w->cmdClearCache->click();
  // Read from the file by its path and not through gDb, so the deletion must have been committed
  // to be seen.
  EXPECT_EQ(txtest::rawValue(mDbPath, QStringLiteral("select count(*) from link")).toInt(), 0);
  EXPECT_EQ(w->txtDBStatus->text(), QStringLiteral("Link Cache has been cleared."));
  w->cmdClearWinPos->click();
  EXPECT_EQ(txtest::rawValue(mDbPath, QStringLiteral("select count(*) from win_pos")).toInt(), 0);
  // Each button tells that its work is done and cannot be clicked again in this window.
  for (QPushButton* b : {w->cmdClearCache, w->cmdClearWinPos}) {
    EXPECT_EQ(b->text(), QStringLiteral("Cleared"));
    EXPECT_FALSE(b->isEnabled());
  }
}

TEST_F(PreferencesTest, CompactButtonShowsTheNewSizeOrLeavesTheWindowAsItWas) {
  txtest::fillLinks(mDbPath, 1, 30000);
  // SQLite keeps the pages of deleted rows inside the file for reuse, so removing half the links
  // gives compacting something to hand back.
  gDb->execute(QStringLiteral("delete from link where id % 2 = 0"));
  frmPreferences* w = open();
  const QString sizeBefore = w->txtDBSize->text(), statusBefore = w->txtDBStatus->text();

  QProcess other;  // another program holds the file: refused, the window stays as it was
  other.start(QStringLiteral("sqlite3"), {mDbPath});
  ASSERT_TRUE(other.waitForStarted());
  other.write("select count(*) from link;\n");
  // The answer proves that sqlite3 has opened and read the file. Its input stays open, so it goes
  // on running and keeps its connection during the click below.
  ASSERT_TRUE(other.waitForReadyRead(10000));
  w->cmdCompactDatabase->click();
  EXPECT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(w->txtDBSize->text(), sizeBefore);
  EXPECT_EQ(w->txtDBStatus->text(), statusBefore);
  EXPECT_TRUE(w->cmdCompactDatabase->isEnabled());
  // The end of its input makes sqlite3 quit. The second attempt waits until the process is gone
  // and with it the connection.
  other.closeWriteChannel();
  ASSERT_TRUE(other.waitForFinished(10000));

  w->cmdCompactDatabase->click();
  // Still the one box from the refused attempt: the successful one shows none.
  EXPECT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(w->txtDBStatus->text(), QStringLiteral("Database compacted"));
  // The new size in units of 1,024,000 bytes, every digit of it, without grouping.
  const QString shown = w->txtDBSize->text();
  bool isNumber = false;
  const double units = QLocale::system().toDouble(shown, &isNumber);
  ASSERT_TRUE(isNumber) << shown.toStdString();
  // Half a byte of tolerance demands every digit. Two decimals could be off by 0.005 x 1,024,000 =
  // 5120 bytes.
  EXPECT_NEAR(units * 1024000.0, double(QFileInfo(mDbPath).size()), 0.5) << shown.toStdString();
  EXPECT_FALSE(shown.contains(QLocale::system().groupSeparator()));
  // The two sizes are in different units, 1,024,000 bytes now and 1,048,576 before, so both are
  // turned into bytes before they are compared.
  EXPECT_LT(units * 1024000.0, QLocale::system().toDouble(sizeBefore) * kMB);
  EXPECT_EQ(w->cmdCompactDatabase->text(), QStringLiteral("Compacted"));
  EXPECT_FALSE(w->cmdCompactDatabase->isEnabled());
}

}  // namespace
