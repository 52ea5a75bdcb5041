// The real program, started offscreen in a folder of its own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <sqlite3.h>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "support/HttpServer.h"
#include "support/TestDb.h"
#include "support/TestProgram.h"

namespace {

// Runs the built program as a child process in a temporary folder and judges it from outside: by
// its exit code, its standard error, the text of its log and the rows left in the data base file.
// Each test first puts a data base into the folder, or leaves it out, and then starts the program.
// A full round is start, wait for the opening log entry, terminate and wait for the end. The one
// process object serves every start but that of the second copy, so a run has to be over before
// the next begins.
struct ProgramTest : ::testing::Test {
  QTemporaryDir dir;
  QProcess program;

  void SetUp() override {
    ASSERT_TRUE(txtest::prepareProgram(program, dir.path()));
  }
  void TearDown() override {
    // A test that stopped at a failed assertion can leave the child running; it has to end before
    // the members are destroyed, because the temporary folder goes with them.
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(5000);
    }
  }
  QString exe() const { return dir.filePath(QStringLiteral("trawlix2000")); }
  QString db() const { return dir.filePath(QStringLiteral("trawlix2000.mdb")); }
  QString log() const {
    QFile f(dir.filePath(QStringLiteral("TX2Errors.txt")));
    // A log that cannot be opened reads as empty text, so the waits can poll it before the program
    // has made the file.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  void start() {
    program.start(exe(), {});
    ASSERT_TRUE(program.waitForStarted(10000));
  }
  // Runs until the program is up (its log has the opening entry), then closes it as the session
  // ending does and waits for its end.
  void runAndClose() {
    // The log grows from start to start, so this run's entry is told from older ones by the count:
    // with one earlier entry the wait ends at two. It is taken before the start, or a quick
    // program could already be counted in it.
    const int before = log().count(QStringLiteral("Log opened"));
    start();
    ASSERT_TRUE(testsupport::waitFor([&] { return log().count(QStringLiteral("Log opened")) > before; }, 20000))
        << program.readAllStandardError().toStdString();
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
    // A process that simply died of the terminate signal would report a crash exit, so this shows
    // that the program turned the signal into an orderly end.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  }
};

const QString kBar = QString(56, QLatin1Char('='));

TEST_F(ProgramTest, OpensTheDeliveredDatabaseAndClosesWithLogAndFrame) {
  ASSERT_TRUE(QFile::copy(QStringLiteral(TX_BINARY_DIR "/delivered/trawlix2000.mdb"), db()));
  runAndClose();
  const QStringList lines = log().split(QStringLiteral("\r\n"));
  // Two entries of two lines, each line ended by CR LF, split into five parts with the last one
  // empty. Fewer parts would make the indexing below run past the list.
  ASSERT_GE(lines.size(), 5) << log().toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("Log opened ") + kBar);
  EXPECT_FALSE(lines[1].isEmpty());
  EXPECT_EQ(lines[2], QStringLiteral("Log closed ") + kBar);
  EXPECT_FALSE(lines[3].isEmpty());
  EXPECT_EQ(txtest::rawValue(db(), QStringLiteral("select wwidth from win_pos where wname = 'Trawlix2000'")).toInt(),
            6200);
  EXPECT_EQ(txtest::rawValue(db(), QStringLiteral("select wheight from win_pos where wname = 'Trawlix2000'")).toInt(),
            3600);
}

TEST_F(ProgramTest, MissingDatabaseShowsTheErrorOnceAndEnds) {
  start();
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_NE(program.exitCode(), 0);
  const QString err = QString::fromLocal8Bit(program.readAllStandardError());
  EXPECT_EQ(err.count(QStringLiteral("An error has occured")), 1) << err.toStdString();
  EXPECT_TRUE(log().isEmpty());
  // A plain SQLite open creates a missing file, so a failed start must not leave an empty data
  // base for the next one to find.
  EXPECT_FALSE(QFile::exists(db()));
}

TEST_F(ProgramTest, ASecondCopyOnTheSameDatabaseEndsWithItsMessageAndTheFirstGoesOn) {
  ASSERT_TRUE(QFile::copy(QStringLiteral(TX_BINARY_DIR "/delivered/trawlix2000.mdb"), db()));
  start();
  ASSERT_TRUE(testsupport::waitFor([&] { return log().contains(QStringLiteral("Log opened")); }, 20000))
      << program.readAllStandardError().toStdString();

  QProcess second;
  // The same environment and folder make the second copy meet the very data base that the first
  // has open.
  second.setProcessEnvironment(program.processEnvironment());
  second.setWorkingDirectory(dir.path());
  second.start(exe(), {});
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitCode(), 1);
  const QString err = QString::fromLocal8Bit(second.readAllStandardError());
  EXPECT_EQ(err.count(QStringLiteral("An error has occured")), 1) << err.toStdString();
  EXPECT_TRUE(err.contains(QStringLiteral("is in use by another copy of the program"))) << err.toStdString();
  EXPECT_EQ(log().count(QStringLiteral("Log opened")), 1);  // the second wrote nothing

  // The first goes on and closes as usual; then a copy starts again, also after one was killed.
  EXPECT_EQ(program.state(), QProcess::Running);
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitCode(), 0);
  start();
  // The first run's entry is still in the log, hence two. The kill waits for it so that it hits a
  // program that has the data base in use.
  ASSERT_TRUE(testsupport::waitFor([&] { return log().count(QStringLiteral("Log opened")) == 2; }, 20000))
      << program.readAllStandardError().toStdString();
  // A kill allows no clean-up, so the round after it shows that an abrupt end does not leave the
  // data base marked as in use.
  program.kill();
  ASSERT_TRUE(program.waitForFinished(20000));
  runAndClose();
}

// A second program folder whose data base is a link to the first one's file is the same data base.
TEST_F(ProgramTest, ASecondCopyReachingTheDatabaseThroughALinkEndsWithItsMessage) {
  ASSERT_TRUE(QFile::copy(QStringLiteral(TX_BINARY_DIR "/delivered/trawlix2000.mdb"), db()));
  start();
  ASSERT_TRUE(testsupport::waitFor([&] { return log().contains(QStringLiteral("Log opened")); }, 20000))
      << program.readAllStandardError().toStdString();
  const QByteArray target = QFile::encodeName(db());
  struct Case {
    const char* what;
    int (*makeLink)(const char* target, const char* link);
  } cases[] = {{"symbolic link", ::symlink}, {"hard link", ::link}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir other;
    QProcess second;
    ASSERT_TRUE(txtest::prepareProgram(second, other.path()));
    ASSERT_EQ(c.makeLink(target.constData(), QFile::encodeName(other.filePath(QStringLiteral("trawlix2000.mdb"))).constData()), 0);
    second.start(txtest::programIn(other.path()), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("is in use by another copy of the program"))) << err.toStdString();
    EXPECT_FALSE(QFile::exists(other.filePath(QStringLiteral("TX2Errors.txt"))));  // it wrote nothing
  }
  EXPECT_EQ(program.state(), QProcess::Running);
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitCode(), 0);
}

TEST_F(ProgramTest, ADatabaseThatCannotBeWrittenOrShownIsRefusedWithOneBox) {
  struct Case {
    const char* what;
    // Null leaves the copy as delivered and makes the test hold a lock on it instead.
    const char* sql;  // spoils the copy of the delivered data base
    const char* reason;
  } cases[] = {
      {"locked by another program", nullptr, "another program holds a lock on it"},
      {"no win_pos table", "drop table win_pos", ""},
      {"unattended run with a damaged site table", "update pref set auto_scan = 'yes', quit_time = 0; drop table site", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // QFile::copy does not overwrite, so the copy spoiled by the case before has to go first.
    QFile::remove(db());
    ASSERT_TRUE(QFile::copy(QStringLiteral(TX_BINARY_DIR "/delivered/trawlix2000.mdb"), db()));
    QFile::setPermissions(db(), QFile::ReadOwner | QFile::WriteOwner);
    if (c.sql) txtest::runSql(db(), QString::fromLatin1(c.sql));
    sqlite3* holder = nullptr;  // another program (this test) keeps a write lock on the file
    if (!c.sql) {
      ASSERT_EQ(sqlite3_open(QFile::encodeName(db()).constData(), &holder), SQLITE_OK);
      // "begin immediate" takes the write lock at once; a plain "begin" would take none until the
      // first statement that needs it.
      ASSERT_EQ(sqlite3_exec(holder, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    start();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(err.count(QStringLiteral("An error has occured")), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QString::fromLatin1(c.reason))) << err.toStdString();
    // Closing the connection rolls the open transaction back and frees the lock before the next
    // case replaces the file.
    if (holder) sqlite3_close(holder);
  }
}

// What the end of the session leaves: a whole file that holds the rows committed before.
void expectWholeWithSite(const QString& path) {
  EXPECT_EQ(txtest::rawValue(path, QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
  EXPECT_EQ(txtest::rawValue(path, QStringLiteral("select name from site where id = 7")).toString(),
            QStringLiteral("kept.example"));
}

// The session ends (SIGTERM, SIGHUP, Ctrl+C) while another program holds a write lock on the data
// base: the frames cannot be stored, the program still ends on its own, says so, and closes its log.
TEST_F(ProgramTest, TheSessionEndingWhileAnotherProgramLocksTheDatabaseEndsTheProgram) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    QFile::remove(db());
    QFile::remove(dir.filePath(QStringLiteral("TX2Errors.txt")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TX_BINARY_DIR "/delivered/trawlix2000.mdb"), db()));
    QFile::setPermissions(db(), QFile::ReadOwner | QFile::WriteOwner);
    txtest::runSql(db(), QStringLiteral("insert into site (id, name) values (7, 'kept.example')"));
    start();
    ASSERT_TRUE(testsupport::waitFor([&] { return log().contains(QStringLiteral("Log opened")); }, 20000))
        << program.readAllStandardError().toStdString();
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db()).constData(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    ::kill(pid_t(program.processId()), signal);
    ASSERT_TRUE(program.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();  // no abort
    EXPECT_EQ(program.exitCode(), 75) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("currently locked by another user"))) << err.toStdString();
    EXPECT_EQ(log().count(QStringLiteral("Log closed ") + kBar), 1) << log().toStdString();
    sqlite3_exec(holder, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    expectWholeWithSite(db());
  }
}

// The same with the data base's disk full: no abort, and what was committed stays.
TEST_F(ProgramTest, TheSessionEndingOnAFullDiskEndsTheProgram) {
  const QString tiny = dir.filePath(QStringLiteral("tiny"));
  QDir().mkpath(tiny);
  const qint64 room = QFileInfo(QStringLiteral(TX_BINARY_DIR "/trawlix2000")).size() + 4 * 1024 * 1024;
  if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                   QStringLiteral("size=%1").arg(room), QStringLiteral("tmpfs"), tiny}) != 0)
    GTEST_SKIP() << "no small file system can be mounted here";
  QProcess full;
  struct Unmount {
    QString at;
    QProcess& process;
    ~Unmount() {
      if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
      }
      QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), at});
    }
  } unmount{tiny, full};
  ASSERT_TRUE(txtest::prepareProgram(full, tiny));
  const QString path = tiny + QStringLiteral("/trawlix2000.mdb");
  ASSERT_TRUE(QFile::copy(QStringLiteral(TX_BINARY_DIR "/delivered/trawlix2000.mdb"), path));
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  txtest::runSql(path, QStringLiteral("insert into site (id, name) values (7, 'kept.example')"));
  full.start(txtest::programIn(tiny), {});
  ASSERT_TRUE(full.waitForStarted(10000));
  const QString logPath = tiny + QStringLiteral("/TX2Errors.txt");
  auto tinyLog = [&] {
    QFile f(logPath);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  };
  ASSERT_TRUE(testsupport::waitFor([&] { return tinyLog().contains(QStringLiteral("Log opened")); }, 20000))
      << full.readAllStandardError().toStdString();
  {
    // Every byte left is taken.
    const int fd = ::open(QFile::encodeName(tiny + QStringLiteral("/filler")).constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const QByteArray block(64 * 1024, 'x');
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    while (::write(fd, block.constData(), 1) > 0) {
    }
    ::close(fd);
  }
  full.terminate();
  ASSERT_TRUE(full.waitForFinished(30000));
  const QString err = QString::fromLocal8Bit(full.readAllStandardError());
  EXPECT_EQ(full.exitStatus(), QProcess::NormalExit) << err.toStdString();
  EXPECT_TRUE(full.exitCode() == 0 || full.exitCode() == 75) << full.exitCode() << err.toStdString();
  if (full.exitCode() == 0) EXPECT_TRUE(tinyLog().contains(QStringLiteral("Log closed"))) << tinyLog().toStdString();
  QFile::remove(tiny + QStringLiteral("/filler"));
  expectWholeWithSite(path);
}

TEST_F(ProgramTest, UpgradesAnOlderDatabaseOnItsFirstStartOnly) {
  txtest::makeOldDb(dir.path());
  txtest::runSql(db(), QStringLiteral("insert into site (id, name, alternate_matchpath) values (1, 'a.com', '');"));
  runAndClose();
  EXPECT_EQ(txtest::rawValue(db(), QStringLiteral("select base_name from site")).toString(), QStringLiteral("NewFile"));
  EXPECT_EQ(txtest::rawValue(db(), QStringLiteral("select alternate_matchpath from site")).toString(), QStringLiteral("no"));
  // A marker for the second start: an upgrade that ran again would put NewFile back in its place.
  txtest::runSql(db(), QStringLiteral("update site set base_name = 'Kept';"));
  runAndClose();
  EXPECT_EQ(txtest::rawValue(db(), QStringLiteral("select base_name from site")).toString(), QStringLiteral("Kept"));
  EXPECT_EQ(txtest::rawValue(db(), QStringLiteral("select count(*) from valid_sid where sid_name = 'filename_id'")).toInt(), 1);
  EXPECT_EQ(log().count(QStringLiteral("Log opened ")), 2);
  EXPECT_EQ(log().count(QStringLiteral("Log closed ")), 2);
}

}  // namespace
