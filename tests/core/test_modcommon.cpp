// Identifiers, quote tokens, preferences copy, window frames, error report and the error log.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include <QFile>
#include <QTemporaryDir>

#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "core/Globals.h"
#include "core/modCommon.h"
#include "support/Recorder.h"
#include "support/TestDb.h"

using txtest::DbFixture;

namespace {

struct CommonTest : DbFixture {
  txtest::ScopedDialogRecorder boxes;
  void SetUp() override {
    DbFixture::SetUp();
    setProgramFolder(mDir.path());
  }
  void TearDown() override {
    setProgramFolder(QString());
    DbFixture::TearDown();
  }
  qint64 counter(const QString& name) {
    auto rs = gDb->openRecordset(QStringLiteral("select next_value from valid_sid where sid_name = ?"), {name});
    return rs->number(QStringLiteral("next_value"));
  }
};

TEST_F(CommonTest, NextIdHandsOutTheStoredValueAndMovesTheCounterOn) {
  gDb->execute(QStringLiteral("update valid_sid set next_value = 7 where sid_name = 'site_id'"));
  int id = 0;
  getNextId(QStringLiteral("site_id"), id);
  EXPECT_EQ(id, 7);
  getNextId(QStringLiteral("SITE_ID"), id);  // counter names compare ignoring case
  EXPECT_EQ(id, 8);
  EXPECT_EQ(counter(QStringLiteral("site_id")), 9);
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(CommonTest, NextIdForAnUnknownCounterReportsAndKeepsTheCallersValue) {
  int id = -5;
  getNextId(QStringLiteral("no_such_counter"), id);
  EXPECT_EQ(id, -5);
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_TRUE(boxes.texts()[0].startsWith(QStringLiteral("An error has occured\r\n")));
}

TEST_F(CommonTest, NextIdNeverWrapsPastTheLargestNumber) {
  gDb->execute(QStringLiteral("update valid_sid set next_value = 2147483647 where sid_name = 'link_id'"));
  int id = 0;
  getNextId(QStringLiteral("link_id"), id);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(boxes.messages.size(), 1u);
  EXPECT_EQ(counter(QStringLiteral("link_id")), 2147483647);
}

TEST_F(CommonTest, NextIdsOfTwoProcessesOnOneFileNeverMeet) {
  // Two processes draw ids from one counter at the same time, as two copies of the program would.
  gDb->execute(QStringLiteral("update valid_sid set next_value = 100 where sid_name = 'link_id'"));
  constexpr int kDraws = 400;
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    (void)gDb.release();  // the parent's connection is not the child's to close
    gDb = platform::Database::open(mDbPath);
    for (int i = 0; i < kDraws; ++i) {
      int id = 0;
      getNextId(QStringLiteral("link_id"), id);
      if (::write(pipeFds[1], &id, sizeof id) != sizeof id) ::_exit(2);
    }
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::multiset<int> ids;
  for (int i = 0; i < kDraws; ++i) {
    int id = 0;
    getNextId(QStringLiteral("link_id"), id);
    ids.insert(id);
  }
  int id = 0;
  while (::read(pipeFds[0], &id, sizeof id) == sizeof id) ids.insert(id);
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(ids.size(), size_t(2 * kDraws));
  EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size()) << "an id was handed out twice";
  EXPECT_EQ(*ids.begin(), 100);
  EXPECT_EQ(*ids.rbegin(), 100 + 2 * kDraws - 1);
  EXPECT_EQ(counter(QStringLiteral("link_id")), 100 + 2 * kDraws);
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(CommonTest, PrefsCopiedAndAnOverflowStopsTheCopyThere) {
  gDb->execute(QStringLiteral("update pref set auto_scan = 'yes', quit_time = 40000, hide_processes = 'yes'"));
  gPrefAutoScan.clear();
  gPrefQuitTime = 0;
  gPrefHideProcesses.clear();
  getPrefs();
  EXPECT_EQ(gPrefAutoScan, QStringLiteral("yes"));
  EXPECT_EQ(gPrefQuitTime, 0);
  EXPECT_TRUE(gPrefHideProcesses.isEmpty());
  ASSERT_EQ(boxes.texts().size(), 1);
  EXPECT_TRUE(boxes.texts()[0].contains(QStringLiteral("\r\n6\r\n")));

  gDb->execute(QStringLiteral("update pref set quit_time = 12"));
  getPrefs();
  EXPECT_EQ(gPrefQuitTime, 12);
  EXPECT_EQ(gPrefHideProcesses, QStringLiteral("yes"));
}

TEST_F(CommonTest, PrefsWithoutARowReportTheError) {
  gDb->execute(QStringLiteral("delete from pref"));
  gPrefAutoScan.clear();
  getPrefs();
  EXPECT_TRUE(gPrefAutoScan.isEmpty());
  EXPECT_EQ(boxes.texts().size(), 1);
}

TEST_F(CommonTest, WindowFramesAreKeptPerCaptionIgnoringCase) {
  int top = 0, left = 0, height = 0, width = 0;
  getWinPos(QStringLiteral("Scan: example.com"), top, left, height, width);
  EXPECT_EQ(height, 0);  // no row: the caller's zeros stay
  saveWinPos(QStringLiteral("Scan: example.com"), 10, 20, 300, 400);
  saveWinPos(QStringLiteral("SCAN: EXAMPLE.COM"), 11, 21, 301, 401);
  getWinPos(QStringLiteral("Scan: example.com"), top, left, height, width);
  EXPECT_EQ((std::vector<int>{top, left, height, width}), (std::vector<int>{11, 21, 301, 401}));
  auto rs = gDb->openRecordset(QStringLiteral("select count(*) as outCount from win_pos"));
  EXPECT_EQ(rs->number(QStringLiteral("outCount")), 1);
  // A caption with a double quote is a plain value, not part of the statement.
  saveWinPos(QStringLiteral("Scan: \"x\" or wname <> \"\""), 1, 2, 3, 4);
  getWinPos(QStringLiteral("Scan: example.com"), top, left, height, width);
  EXPECT_EQ(top, 11);
}

TEST(QuoteTokens, RemoveAndRestore) {
  const QString original = QStringLiteral("a'b\"c|d\r\ne");
  QString text = original;
  fixQuotes(QString::fromLatin1(kRemoveQuotes), text);
  EXPECT_EQ(text, QStringLiteral("a&TX1Qb&TX2Qc&PIPEd&CR&LFe"));
  fixQuotes(QString::fromLatin1(kRestoreQuotes), text);
  EXPECT_EQ(text, original);

  struct Case {
    const char* in;
    const char* restored;
  } cases[] = {
      {"x?a=1&LFoo=2", "x?a=1\noo=2"},  // tokens are not themselves escaped
      {"&tx1q", "&tx1q"},                // tokens are matched with their case
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    QString t = QString::fromLatin1(c.in);
    fixQuotes(QString::fromLatin1(kRestoreQuotes), t);
    EXPECT_EQ(t, QString::fromLatin1(c.restored)) << c.in;
  }
  QString untouched = original;
  fixQuotes(QStringLiteral("kSomethingElse"), untouched);
  EXPECT_EQ(untouched, original);
}

// The restore of rows stored before the escape of a token's own text: each token replaced in turn.
QString restoredAsBefore(QString text) {
  const char* tokens[] = {"&TX1Q", "&TX2Q", "&LF", "&CR", "&PIPE"};
  const char* chars[] = {"'", "\"", "\n", "\r", "|"};
  for (int i = 0; i < 5; ++i) text.replace(QLatin1String(tokens[i]), QLatin1String(chars[i]));
  return text;
}

TEST(QuoteTokens, AddressesHoldingATokensTextComeBackAsFound) {
  struct Case {
    const char* found;
    const char* stored;
  } cases[] = {
      {"view.htm?a=1&CROP=2", "view.htm?a=1|&CROP=2"},
      {"p&LFq.htm", "p|&LFq.htm"},
      {"a&PIPE&TX1Q&TX2Q", "a|&PIPE|&TX1Q|&TX2Q"},
      {"it's|&CR", "it&TX1Qs&PIPE|&CR"},
      {"&&CR\r", "&|&CR&CR"},
      {"a&b&c=1", "a&b&c=1"},  // an ampersand alone is stored as it is
  };
  for (const Case& c : cases) {
    QString text = QString::fromLatin1(c.found);
    fixQuotes(QString::fromLatin1(kRemoveQuotes), text);
    EXPECT_EQ(text, QString::fromLatin1(c.stored)) << c.found;
    EXPECT_FALSE(text.contains(u'\'') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r'));
    fixQuotes(QString::fromLatin1(kRestoreQuotes), text);
    EXPECT_EQ(text, QString::fromLatin1(c.found));
  }

  // Every text over the characters that matter comes back as it was; every stored form without a
  // "|" (all rows stored before the escape) reads back as it always did.
  const QString alphabet = QStringLiteral("&&&TXQ12LFCRPIE'\"\n\r|a");
  quint32 seed = 12345;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int n = 0; n < 20000; ++n) {
    QString text;
    for (int len = int(next() % 14); len > 0; --len) text += alphabet.at(next() % alphabet.size());
    QString stored = text;
    fixQuotes(QString::fromLatin1(kRemoveQuotes), stored);
    QString back = stored;
    fixQuotes(QString::fromLatin1(kRestoreQuotes), back);
    ASSERT_EQ(back, text) << "stored as " << stored.toStdString();
    QString oldRow = text;
    oldRow.remove(u'\'').remove(u'"').remove(u'\n').remove(u'\r').remove(u'|');
    QString read = oldRow;
    fixQuotes(QString::fromLatin1(kRestoreQuotes), read);
    ASSERT_EQ(read, restoredAsBefore(oldRow)) << oldRow.toStdString();
  }
}

TEST(ErrorReport, FormAndTheSilentListError) {
  txtest::ScopedDialogRecorder boxes;
  reportError(35600, QStringLiteral("Index out of bounds"), QStringLiteral("ListSubItems"), QString());
  EXPECT_TRUE(boxes.texts().empty());
  reportError(35600, QStringLiteral("Index out of bounds"), QStringLiteral("ListItems"), QString());
  reportError(3061, QStringLiteral("Too few parameters. Expected 1."), QStringLiteral("DAO.Database"), QString());
  ASSERT_EQ(boxes.texts().size(), 2);
  EXPECT_EQ(boxes.texts()[1],
            QStringLiteral("An error has occured\r\n3061\r\nToo few parameters. Expected 1.\r\nDAO.Database\r\n"));
  EXPECT_EQ(boxes.messages[1].title, QStringLiteral("Trawlix2000"));
}

TEST(ErrorLog, DateTimeInTheSystemsOwnForm) {
  const QDateTime when(QDate(2026, 12, 19), QTime(5, 6, 7));
  struct Case {
    QLocale locale;
    const char* written;
  } cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates), "12/19/26 5:06:07 AM"},
      {QLocale(QLocale::German, QLocale::Germany), "19.12.26 05:06:07"},
      {QLocale(QLocale::English, QLocale::UnitedKingdom), "19/12/2026 05:06:07"},
  };
  for (const Case& c : cases) EXPECT_EQ(generalDateTime(when, c.locale), QString::fromUtf8(c.written)) << c.written;
}

TEST(ErrorLog, AppendsWholeEntriesAndCreatesTheFile) {
  QTemporaryDir dir;
  setProgramFolder(dir.path());
  appendToErrorLog({QStringLiteral("one"), QStringLiteral("two")});
  appendToErrorLog({QString()});
  QFile f(errorLogPath());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("one\r\ntwo\r\n\r\n"));
  setProgramFolder(QString());
}

TEST(AddressForDisplay, DropsUserNameAndPassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"bob:secret@example.com/a/b.jpg", "example.com/a/b.jpg"},
      {"http://bob:secret@example.com/x", "http://example.com/x"},
      {"bob@example.com", "example.com"},
      {"example.com/mail?to=a@b.com", "example.com/mail?to=a@b.com"},
      {"example.com/a@b/c", "example.com/a@b/c"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(addressForDisplay(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

}  // namespace
