// The per-user data protection: round trips, clear values passing through, the key file's making
// and its mode, and values that another key protected.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "platform/DataProtection.h"

using platform::AppError;
using platform::DataProtection;

// The key path is set through static calls, so it would outlast a test. SetUp therefore points it
// into a fresh temporary directory, and TearDown sets it back to an empty path.
class DataProtectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mDir.isValid());
    // Nothing here makes "sub", so the first protect() has to create the folder as well as the key
    // file.
    mKey = mDir.filePath(QStringLiteral("sub/datakey"));
    DataProtection::setKeyFile(mKey);
  }
  void TearDown() override { DataProtection::setKeyFile(QString()); }
  QTemporaryDir mDir;
  QString mKey;
};

TEST_F(DataProtectionTest, RoundTripsAndClearValuesPassUnchanged) {
  // The last value already starts with the marker. It must still be wrapped once more, and
  // unprotect() must take off just that one layer.
  for (const QString& clear : {QStringLiteral("pw"), QStringLiteral("päss wörd \"x\" 🔑"), QStringLiteral("TXP1:looks protected")}) {
    const QString stored = DataProtection::protect(clear);
    EXPECT_TRUE(stored.startsWith(QStringLiteral("TXP1:")));
    EXPECT_FALSE(stored.contains(clear));
    EXPECT_NE(stored, DataProtection::protect(clear));  // a new nonce each time
    EXPECT_EQ(DataProtection::unprotect(stored), clear);
    EXPECT_TRUE(DataProtection::isProtectedWithKey(stored));
  }
  EXPECT_EQ(DataProtection::protect(QString()), QString());
  // The lower-case marker shows that the prefix match is case-sensitive: such text counts as clear
  // and comes back as it is.
  for (const QString& clear : {QString(), QStringLiteral("plain"), QStringLiteral("txp1:small letters")}) {
    EXPECT_EQ(DataProtection::unprotect(clear), clear);
    EXPECT_FALSE(DataProtection::isProtectedWithKey(clear));
  }
}

TEST_F(DataProtectionTest, KeyFileIsMadeOnceAndOnlyForTheUser) {
  EXPECT_FALSE(QFile::exists(mKey));
  const QString stored = DataProtection::protect(QStringLiteral("pw"));
  ASSERT_TRUE(QFile::exists(mKey));
  EXPECT_EQ(QFileInfo(mKey).size(), 32);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(mKey).constData(), &st), 0);
  // The mask drops the file type bits of st_mode, leaving the permissions to compare.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Read again from the file (not from memory): the same key opens the value. A key file that
  // others may read is made private again.
  ::chmod(QFile::encodeName(mKey).constData(), 0644);
  DataProtection::setKeyFile(mKey);
  EXPECT_EQ(DataProtection::unprotect(stored), QStringLiteral("pw"));
  ASSERT_EQ(::stat(QFile::encodeName(mKey).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DataProtectionTest, AnotherKeyOrADamagedValueIsAnErrorWithoutTheValue) {
  const QString stored = DataProtection::protect(QStringLiteral("hunter2"));
  QString damaged = stored;
  // The replacement always differs from the old character: 'A' becomes 'B', anything else becomes
  // 'A'. Marker and length stay intact.
  damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
  DataProtection::setKeyFile(mDir.filePath(QStringLiteral("other")));
  for (const QString& value : {stored, QStringLiteral("TXP1:%%%"), QStringLiteral("TXP1:")}) {
    try {
      DataProtection::unprotect(value);
      ADD_FAILURE() << "opened " << value.toStdString();
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), DataProtection::ErrorNumber);
      EXPECT_FALSE(e.description().contains(QStringLiteral("hunter2")));
      // mid(5) cuts off "TXP1:". For the bare marker that leaves an empty string, which every
      // description contains, so the size test (5 > 5 is false) keeps that case from failing.
      EXPECT_FALSE(e.description().contains(value.mid(5)) && value.size() > 5);
    }
  }
  DataProtection::setKeyFile(mKey);
  // With the first key back in use, the changed character is the only reason left for this error;
  // the untouched value still opens.
  EXPECT_THROW(DataProtection::unprotect(damaged), AppError);
  EXPECT_EQ(DataProtection::unprotect(stored), QStringLiteral("hunter2"));
}

TEST_F(DataProtectionTest, DamagedKeyFileIsRefusedAndKept) {
  // The folder is made by hand because the bad key file must exist before protect() first runs.
  QDir().mkpath(QFileInfo(mKey).absolutePath());
  QFile f(mKey);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("short");
  f.close();
  EXPECT_THROW(DataProtection::protect(QStringLiteral("pw")), AppError);
  EXPECT_EQ(QFileInfo(mKey).size(), 5);  // never replaced: values of the old key would be lost
}
