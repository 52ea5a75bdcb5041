// The data base layer against real files: bound values, case-insensitive text, number columns,
// the engine's errors, the upgrade's statements, engine ids, protected columns, open failures,
// compaction, and the rows of the delivered file.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QDate>
#include <QTemporaryDir>
#include <QTimer>

#include "core/Globals.h"
#include "engine/clsPageScanner.h"
#include "platform/DataProtection.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "support/Recorder.h"
#include "support/TestDb.h"

using platform::AppError;
using platform::Database;
using platform::DataProtection;

namespace {

// The error number a call raises, or 0.
template <typename F>
int errorOf(F&& f) {
  // Only AppError is turned into a number. An exception of another type passes through, and the
  // test framework reports it as a failure.
  try {
    f();
  } catch (const AppError& e) {
    return e.number();
  }
  // A call that ends normally gives 0, so a test can put success and failure cases in one table
  // and compare both the same way.
  return 0;
}

// One value read with a plain engine connection, bypassing the layer.
QString rawText(const QString& path, const char* sql) {
  // A second connection sees only what has been committed, and it gets the stored bytes without
  // the layer's handling. Tests use it to tell held work from committed work and to look at the
  // protected form. An open error, a bad statement, no row and a null value all come out as an
  // empty string, so an expected empty result does not tell these cases apart.
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  QString out;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  // The statement has to be finalized before the close, because sqlite3_close refuses a connection
  // that still has statements. Finalizing a null statement does nothing, so a failed prepare takes
  // the same path.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// A file that cannot be opened gives empty bytes, so a check that some text is absent also passes
// when the file does not exist.
QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs on the global connection, which the fixture must have opened. The statement has to name its
// number outCount, because the value is fetched by that name.
qint64 count(const QString& sql, const QVariantList& values = {}) {
  return gDb->openRecordset(sql, values)->number(QStringLiteral("outCount"));
}

}  // namespace

// The tests use gDb as the open connection, mDbPath as its file and mDir as the folder for further
// files.
class DatabaseTest : public txtest::DbFixture {};

TEST_F(DatabaseTest, TextWithQuotesAndKeywordsIsStoredAndFoundExactly) {
  // Written into the statement text, this value would end the literal, and "name" compared
  // with itself would match every row.
  const QString tricky = QStringLiteral("say \"name\" it's | \"\" ; -- end");
  // An ordinary second row makes a match of the whole table visible: it would give 2 records where
  // the bound value must give 1.
  gDb->execute(QStringLiteral("insert into site (id, name) values (?, ?)"), {1, QStringLiteral("plain.example")});
  gDb->execute(QStringLiteral("insert into site (id, name) values (?, ?)"), {2, tricky});
  auto rs = gDb->openRecordset(QStringLiteral("select id, name from site where name = ?"), {tricky});
  // ASSERT rather than EXPECT, since the reads below need a current row.
  ASSERT_EQ(rs->recordCount(), 1);
  EXPECT_EQ(rs->number(QStringLiteral("id")), 2);
  EXPECT_EQ(rs->text(QStringLiteral("name")), tricky);
  // Spliced in, the word in double quotes is the column itself and matches every row; any other
  // double-quoted word is an unknown column, never a text.
  EXPECT_EQ(gDb->openRecordset(QStringLiteral("select id from site where name = \"name\""))->recordCount(), 2);
  // SQLite can be built to take an unknown double-quoted word as a text literal, and this query
  // would then quietly find row 1. The layer has to raise 3061 instead.
  EXPECT_EQ(errorOf([] { gDb->openRecordset(QStringLiteral("select id from site where name = \"plain.example\"")); }), 3061);
}

TEST_F(DatabaseTest, CachedStatementTakesNewValuesEachTime) {
  // The same statement text runs four times with different values. The name without a match stands
  // between names that have one, so a value or a row left over from the run before would show up
  // as a wrong count or a wrong name.
  const QString select = QStringLiteral("select id, name from valid_filetypes where name = ?");
  for (const char* name : {"jpg", "mp3", "nosuch", "ram"}) {
    auto rs = gDb->openRecordset(select, {QString::fromUtf8(name)});
    if (QByteArray(name) == "nosuch") {
      EXPECT_TRUE(rs->eof());
      EXPECT_EQ(rs->recordCount(), 0);
    } else {
      ASSERT_EQ(rs->recordCount(), 1) << name;
      EXPECT_EQ(rs->text(QStringLiteral("name")), QString::fromUtf8(name));
    }
  }
  // A failed run leaves the cached statement usable.
  const QString insert = QStringLiteral("insert into site (id, hops) values (?, ?)");
  // The text cannot go into the number column and raises 3464. The next insert uses id 1 again, so
  // it also proves that the refused row was not stored: a leftover row would make it a duplicate.
  EXPECT_EQ(errorOf([&] { gDb->execute(insert, {1, QStringLiteral("many")}); }), 3464);
  gDb->execute(insert, {1, 5});
  EXPECT_EQ(count(QStringLiteral("select count(*) as outCount from site where hops = ?"), {5}), 1);
}

TEST_F(DatabaseTest, TextComparesWithoutLetterCase) {
  // The table holds the name as "jpg"; the bound "JpG" must find that one row.
  EXPECT_EQ(count(QStringLiteral("select count(*) as outCount from valid_filetypes where name = ?"), {QStringLiteral("JpG")}), 1);
  gDb->execute(QStringLiteral("insert into win_pos (wname, wtop, wleft, wwidth, wheight) values (?,?,?,?,?)"),
               {QStringLiteral("Scan: Host.Example"), 1, 2, 3, 4});
  // The two tables are joined without a condition, so the single record is one matching window row
  // times one pref row. The comparison has to ignore case through a table alias as well.
  auto rs = gDb->openRecordset(QStringLiteral("select w.wtop AS top from win_pos w, pref p where w.wname = ?"),
                               {QStringLiteral("scan: host.example")});
  ASSERT_EQ(rs->recordCount(), 1);
  EXPECT_EQ(rs->field(QStringLiteral("TOP")), QVariant(qlonglong(1)));  // field names ignore case too
  // An unknown field name on a valid row raises 3265, while a known name read past the last row
  // raises 3021 further down. The two errors must stay distinct.
  EXPECT_EQ(errorOf([&] { rs->field(QStringLiteral("nosuch")); }), 3265);
  // Moving on from the last row is no error in itself; it sets eof, and only reading a field there
  // fails.
  rs->moveNext();
  EXPECT_TRUE(rs->eof());
  EXPECT_EQ(errorOf([&] { rs->field(QStringLiteral("top")); }), 3021);
}

TEST_F(DatabaseTest, EachKindOfValueIsBoundAsItsEngineType) {
  // The cases hold the edges of the binding. The unsigned 4000000000 lies above 2147483647 and has
  // to be bound with 64 bits, or it would come back negative. A null QString is bound as empty
  // text, while an invalid QVariant becomes a real null. The blob starts with a zero byte, so its
  // length must come from the array and not from a terminator. A date becomes ISO text.
  struct Case {
    QVariant value;
    const char* type;  // typeof() of the bound value
    QVariant back;     // what the record set gives back
  } cases[] = {
      {42, "integer", qlonglong(42)},
      {qlonglong(1) << 40, "integer", qlonglong(1) << 40},
      {uint(4000000000u), "integer", qlonglong(4000000000LL)},
      {true, "integer", qlonglong(1)},
      {2.5, "real", 2.5},
      {QStringLiteral("täxt"), "text", QStringLiteral("täxt")},
      {QString(), "text", QString("")},
      {QVariant(), "null", QVariant()},
      {QByteArray("\0\1", 2), "blob", QByteArray("\0\1", 2)},
      {QDate(2021, 3, 4), "text", QStringLiteral("2021-03-04")},
  };
  for (const auto& c : cases) {
    // Numbering the parameter lets one bound value feed both columns, so the type reported belongs
    // to the very value that is read back.
    auto rs = gDb->openRecordset(QStringLiteral("select ?1 as v, typeof(?1) as t"), {c.value});
    EXPECT_EQ(rs->text(QStringLiteral("t")), QString::fromLatin1(c.type)) << c.value.toString().toStdString();
    EXPECT_EQ(rs->field(QStringLiteral("v")), c.back) << c.value.toString().toStdString();
  }
  // Texts that are no strings between strings keep their places, also when the statement runs
  // again with longer ones.
  const QString sql = QStringLiteral("select ? || '|' || ? || '|' || ? || '|' || ? as joined");
  EXPECT_EQ(gDb->openRecordset(sql, {QDate(2020, 1, 2), QStringLiteral("a"), QDate(2021, 3, 4), QStringLiteral("b")})
                ->text(QStringLiteral("joined")),
            QStringLiteral("2020-01-02|a|2021-03-04|b"));
  // The second run moves the date from the first place to the second, puts a text of 250
  // characters before it and ends with a number, which the engine joins as "7". Text kept from the
  // first run would be too short or in the wrong place.
  EXPECT_EQ(gDb->openRecordset(sql, {QStringLiteral("long ").repeated(50), QDate(1999, 12, 31), QStringLiteral("c"), 7})
                ->text(QStringLiteral("joined")),
            QStringLiteral("long ").repeated(50) + QStringLiteral("|1999-12-31|c|7"));
}

TEST_F(DatabaseTest, NumberColumnsStoreDigitTextAsNumbersAndRefuseOtherText) {
  // Text is accepted when it is a whole number, so "42" is stored like 42. A fraction is refused
  // both as text and as a double rather than rounded, and empty text is refused although null is
  // allowed.
  struct Case {
    QVariant value;
    int error;  // 0: stored as the number 42 (or null)
  } cases[] = {
      {QStringLiteral("42"), 0}, {42, 0}, {qlonglong(42), 0}, {QVariant(), 0},
      {QStringLiteral("forty"), 3464}, {QStringLiteral("4.2"), 3464}, {QStringLiteral(""), 3464}, {4.5, 3464},
  };
  int id = 0;
  for (const auto& c : cases) {
    // The id goes up for refused cases too, so each case has its own row and no duplicate error
    // can hide the one expected.
    ++id;
    const int error =
        errorOf([&] { gDb->execute(QStringLiteral("insert into field_info (id, logical_number) values (?, ?)"), {id, c.value}); });
    EXPECT_EQ(error, c.error) << c.value.toString().toStdString();
    // A refused insert has left no row to read back.
    if (error) continue;
    auto rs = gDb->openRecordset(QStringLiteral("select logical_number, typeof(logical_number) as t from field_info where id = ?"), {id});
    ASSERT_EQ(rs->recordCount(), 1);
    if (c.value.isNull()) {
      EXPECT_TRUE(rs->field(QStringLiteral("logical_number")).isNull());
    } else {
      EXPECT_EQ(rs->field(QStringLiteral("logical_number")), QVariant(qlonglong(42)));
      // The engine's own typeof is checked because the value read back could have been converted
      // on the way; text "42" in the column would be reported here as "text".
      EXPECT_EQ(rs->text(QStringLiteral("t")), QStringLiteral("integer"));
    }
  }
  // The engine-given id refuses text as well.
  EXPECT_EQ(errorOf([] { gDb->execute(QStringLiteral("insert into valid_tag (id, tag) values (?, ?)"), {QStringLiteral("x"), QStringLiteral("y")}); }),
            3464);
}

TEST_F(DatabaseTest, EngineErrorsHaveTheProgramsNumbers) {
  // The cases run in this order on one data base: the insert of id 7 must succeed before the same
  // insert can fail as a duplicate with 3022. Faults in the text have numbers of their own, among
  // them 3142 for a second statement and 3129 for an empty one.
  struct Case {
    const char* sql;
    QVariantList values;
    int error;
  } cases[] = {
      {"select nosuch from site", {}, 3061},
      {"select id from site where id = ?", {}, 3061},  // a value missing
      {"select id from nosuch", {}, 3078},
      {"selec id from site", {}, 3075},
      {"insert into site (id values (1)", {}, 3134},
      {"select 1; select 2", {}, 3142},
      {"", {}, 3129},
      {"insert into site (id) values (?)", {7}, 0},
      {"insert into site (id) values (?)", {7}, 3022},
  };
  for (const auto& c : cases) {
    const QString sql = QString::fromUtf8(c.sql);
    const int error = errorOf([&] { gDb->execute(sql, c.values); });
    EXPECT_EQ(error, c.error) << c.sql;
    if (c.error) {
      // The error list describes the last call alone. Seven failing statements come before the
      // first success, yet the list holds one entry after each of them and none after the
      // successful insert, so each call has to start it afresh.
      ASSERT_EQ(Database::lastErrors().size(), 1u) << c.sql;
      EXPECT_EQ(Database::lastErrors().back().number(), c.error);
      EXPECT_EQ(Database::lastErrors().back().source(), QStringLiteral("DAO.Database"));
    } else {
      EXPECT_TRUE(Database::lastErrors().empty());
    }
  }
}

TEST(DatabaseUpgrade, AlterStatementsRunAsWrittenOnAnOldFile) {
  QTemporaryDir dir;
  // The key file is set before the data base is opened and put back at the end. The setting is
  // static and would otherwise reach later tests with a path in a folder that is gone.
  DataProtection::setKeyFile(dir.filePath(QStringLiteral("datakey")));
  // This file has a site table without unique_names and base_name, and its valid_sid has no
  // filename_id row. The next checks establish that state, so that the changes below really have
  // something to add.
  auto db = Database::open(txtest::makeOldDb(dir.path()));
  db->execute(QStringLiteral("insert into site (id, name, alternate_matchpath) values (?, ?, ?)"),
              {1, QStringLiteral("host"), QStringLiteral("YES")});
  EXPECT_EQ(errorOf([&] { db->openRecordset(QStringLiteral("select unique_names from site")); }), 3061);
  EXPECT_EQ(db->openRecordset(QStringLiteral("select count(*) as outCount from valid_sid where sid_name = ?"),
                              {QStringLiteral("filename_id")})
                ->number(QStringLiteral("outCount")),
            0);
  const QString all = QStringLiteral("select * from site");
  // Running the statement here, before the columns are added, puts it in the cache with the old
  // column list; the run after the change then has to cope with that.
  EXPECT_FALSE(db->openRecordset(all)->columnNames().contains(QStringLiteral("base_name")));

  db->execute(QStringLiteral("alter table [site] add column [unique_names] text(3)"));
  db->execute(QStringLiteral("alter table [site] add column [base_name] text(200)"));
  // Rows that existed before have no value in an added column, so the upgrade fills them with an
  // update.
  db->execute(QStringLiteral("update site set unique_names = ?"), {QStringLiteral("No")});
  db->execute(QStringLiteral("update site set base_name = ?"), {QStringLiteral("NewFile")});

  // The cached "select *" sees the new columns, and they compare like every other text column.
  auto rs = db->openRecordset(all);
  EXPECT_TRUE(rs->columnNames().contains(QStringLiteral("base_name")));
  EXPECT_EQ(rs->text(QStringLiteral("base_name")), QStringLiteral("NewFile"));
  // Stored as "No" and "NewFile", asked for as "no" and "NEWFILE": one match shows that a column
  // added later ignores case too.
  EXPECT_EQ(db->openRecordset(QStringLiteral("select count(*) as outCount from site where unique_names = ? and base_name = ?"),
                              {QStringLiteral("no"), QStringLiteral("NEWFILE")})
                ->number(QStringLiteral("outCount")),
            1);
  // Adding a column that is already there raises 3380, an error number of its own that can be told
  // from other failures.
  EXPECT_EQ(errorOf([&] { db->execute(QStringLiteral("alter table [site] add column [base_name] text(200)")); }), 3380);
  // The connection is closed before the key setting is cleared and before the temporary folder is
  // removed.
  db.reset();
  DataProtection::setKeyFile(QString());
}

TEST_F(DatabaseTest, EngineGivesIdsOnTheFourTables) {
  // The statements leave out the id, so the engine has to give it. Their order must match the
  // table names below, as both arrays are read with the same index.
  const char* inserts[] = {
      "insert into valid_filetypes (name, description, can_delete, download_by_default) values ('abc', '', 'yes', 'no')",
      "insert into valid_tag (tag) values ('<embed src=')",
      "insert into win_pos (wname, wtop, wleft, wwidth, wheight) values ('w', 0, 0, 0, 0)",
      "insert into site_field_xref (site_id, field_id, field_value) values (1, 17, '')",
  };
  const char* tables[] = {"valid_filetypes", "valid_tag", "win_pos", "site_field_xref"};
  for (int i = 0; i < 4; ++i) {
    const QString table = QString::fromUtf8(tables[i]);
    // The coalesce gives 0 for an empty table, where max(id) alone would be null. A first id above
    // the highest one present cannot collide with a shipped row.
    const qint64 before = gDb->openRecordset(QStringLiteral("select coalesce(max(id), 0) as m from ") + table)->number(QStringLiteral("m"));
    gDb->execute(QString::fromUtf8(inserts[i]));
    const qint64 first = gDb->lastInsertId();
    gDb->execute(QString::fromUtf8(inserts[i]));
    // The id is read directly after its own insert, since another insert on the connection would
    // replace it. The identical statement run twice must still give a higher id the second time.
    const qint64 second = gDb->lastInsertId();
    EXPECT_GT(first, before) << tables[i];
    EXPECT_GT(second, first) << tables[i];
    EXPECT_EQ(count(QStringLiteral("select count(*) as outCount from ") + table + QStringLiteral(" where id = ?"), {second}), 1);
  }
}

TEST_F(DatabaseTest, ProtectedColumnsAreNeverStoredInClear) {
  // The quotes and the space make sure that protecting and reading back keep characters that would
  // upset a statement built as text.
  const QString secret = QStringLiteral("s3cret \"pw\"");
  const QString lookalike = QStringLiteral("TXP1:not-really");  // a password that merely looks protected
  gDb->execute(QStringLiteral("insert into link (id, site_id, url, username, password, status) values (?, ?, ?, ?, ?, ?)"),
               {1, 1, QStringLiteral("host/a"), QStringLiteral("s3cret user"), secret, QStringLiteral("False")});
  gDb->execute(QStringLiteral("insert into link (id, site_id, url, password) values (?, ?, ?, ?)"),
               {2, 1, QStringLiteral("host/b"), lookalike});
  // An empty password has nothing to hide and is expected to stay empty in the file, without the
  // protected prefix.
  gDb->execute(QStringLiteral("insert into link (id, site_id, url, password) values (?, ?, ?, ?)"), {3, 1, QStringLiteral("host/c"), QString()});
  gDb->execute(QStringLiteral("insert into site_field_xref (site_id, field_id, field_value) values (?, ?, ?)"), {1, 18, secret});
  // Kept now, because the row is needed again in the join and the update below.
  const qint64 fieldRow = gDb->lastInsertId();

  // These reads go around the layer, since gDb would return the values in clear and prove nothing
  // about what the file holds.
  const QString rawLink = rawText(mDbPath, "select password from link where id = 1");
  const QString rawField = rawText(mDbPath, "select field_value from site_field_xref");
  const QString rawUser = rawText(mDbPath, "select username from link where id = 1");
  for (const QString& raw : {rawLink, rawField, rawUser}) {
    EXPECT_TRUE(raw.startsWith(QStringLiteral("TXP1:")));
    // The user name and the passwords all contain "s3cret", so this one search covers the three
    // columns. The prefix alone would not rule out a marked but clear value.
    EXPECT_FALSE(raw.contains(QStringLiteral("s3cret")));
  }
  // A value that already begins with the prefix must be protected like any other. If it were taken
  // as protected and stored as it stands, reading it would try to undo a protection that was never
  // applied.
  EXPECT_NE(rawText(mDbPath, "select password from link where id = 2"), lookalike);
  EXPECT_EQ(rawText(mDbPath, "select password from link where id = 3"), QString());

  EXPECT_EQ(gDb->openRecordset(QStringLiteral("select password from link where id = ?"), {1})->text(QStringLiteral("password")), secret);
  EXPECT_EQ(gDb->openRecordset(QStringLiteral("select password from link where id = ?"), {2})->text(QStringLiteral("password")), lookalike);
  EXPECT_EQ(gDb->openRecordset(QStringLiteral("select username from link where id = ?"), {1})->text(QStringLiteral("username")),
            QStringLiteral("s3cret user"));
  // The clear value must come back whatever the result column is called: here password is renamed
  // to pw, and two protected columns come from different tables in one record.
  auto joined = gDb->openRecordset(QStringLiteral("select l.password AS pw, x.field_value from link l, site_field_xref x "
                                                  "where l.id = ? and x.id = ?"),
                                   {1, fieldRow});
  EXPECT_EQ(joined->text(QStringLiteral("pw")), secret);
  EXPECT_EQ(joined->text(QStringLiteral("field_value")), secret);

  // Updates are protected too; an update of another column leaves the stored form as it was.
  gDb->execute(QStringLiteral("update site_field_xref set field_value = ? where id = ?"), {QStringLiteral("second"), fieldRow});
  EXPECT_TRUE(rawText(mDbPath, "select field_value from site_field_xref").startsWith(QStringLiteral("TXP1:")));
  // The whole stored text is compared before and after, so even a rewrite into a different
  // protected form of the same password would be noticed.
  const QString before = rawText(mDbPath, "select password from link where id = 1");
  gDb->execute(QStringLiteral("update link set status = ? where id = ?"), {QStringLiteral("Done"), 1});
  EXPECT_EQ(rawText(mDbPath, "select password from link where id = 1"), before);
  EXPECT_EQ(gDb->openRecordset(QStringLiteral("select field_value from site_field_xref where id = ?"), {fieldRow})
                ->text(QStringLiteral("field_value")),
            QStringLiteral("second"));
}

namespace {
// Stands in for an engine built without secure delete: every connection opened starts with it off.
int secureDeleteOff(sqlite3* db, const char**, const struct sqlite3_api_routines*) {
  // It runs while a connection is being opened, before the layer has the handle, so a setting made
  // by the layer comes later and wins.
  sqlite3_exec(db, "PRAGMA secure_delete=OFF", nullptr, nullptr, nullptr);
  // Any other result would make the opening itself fail.
  return SQLITE_OK;
}
}  // namespace

// A log-in value is written in clear first and rewritten in protected form by the connection's
// trigger: the space the clear value took is overwritten whatever the engine was built with, so
// neither the file nor its log holds it.
TEST_F(DatabaseTest, ClearLogInValuesLeaveNoTraceInTheFileOrItsLog) {
  // The hook reaches only connections opened after it is registered, so the fixture's connection
  // is dropped and a new one is opened below.
  gDb.reset();
  // The registration holds for the whole process. The cast is needed because the engine takes the
  // hook as a plain function pointer without parameters.
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(&secureDeleteOff));
  // An error is swallowed here so that the hook is removed in any case; otherwise later tests
  // would open their connections with it. The check for an open data base follows the removal and
  // reports the failure.
  try {
    gDb = Database::open(mDbPath);
  } catch (...) {
  }
  sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&secureDeleteOff));
  ASSERT_TRUE(gDb);
  // The hook has switched the setting off, so a 1 here can only come from the layer's own work on
  // opening.
  EXPECT_EQ(gDb->openRecordset(QStringLiteral("pragma secure_delete"))->number(QStringLiteral("secure_delete")), 1);

  const QString secret = QStringLiteral("ClearLogInValue4711");
  // Twenty rows in each of two tables make the engine move and reuse space in several places. The
  // values share one beginning, so a single search finds a trace of any of them.
  for (int i = 0; i < 20; ++i) {
    gDb->execute(QStringLiteral("insert into site_field_xref (site_id, field_id, field_value) values (?, ?, ?)"),
                 {1, 18, secret + QString::number(i)});
    gDb->execute(QStringLiteral("insert into link (id, site_id, url, username, password, status) values (?, 1, ?, 'me', ?, 'False')"),
                 {100 + i, QStringLiteral("host/p%1").arg(i), secret + QString::number(i)});
  }
  // One statement replaces the value in all twenty rows, which covers the space freed by updates
  // as well as that of inserts.
  gDb->execute(QStringLiteral("update site_field_xref set field_value = ?"), {secret + QStringLiteral("again")});
  // The data base is still open here, so recent pages may stand in the log and not yet in the main
  // file; both have to be searched.
  for (const QString& file : {mDbPath, mDbPath + QStringLiteral("-wal")})
    EXPECT_FALSE(fileBytes(file).contains(secret.toUtf8())) << file.toStdString();
  EXPECT_EQ(gDb->openRecordset(QStringLiteral("select field_value from site_field_xref where id = (select max(id) from "
                                              "site_field_xref)"))
                ->text(QStringLiteral("field_value")),
            secret + QStringLiteral("again"));
}

TEST_F(DatabaseTest, ClearValuesOfAnOlderFileReadUnchanged) {
  // The rows are put in through runSql and not through gDb, with values that lack the protected
  // prefix. Reading must hand such values back as they are and not treat them as damaged.
  txtest::runSql(mDbPath, QStringLiteral("insert into link (id, url, password) values (9, 'host/old', 'plainpw');"
                                          "insert into site_field_xref (site_id, field_id, field_value) values (1, 17, 'olduser');"));
  EXPECT_EQ(gDb->openRecordset(QStringLiteral("select password from link where id = ?"), {9})->text(QStringLiteral("password")),
            QStringLiteral("plainpw"));
  EXPECT_EQ(gDb->openRecordset(QStringLiteral("select field_value from site_field_xref"))->text(QStringLiteral("field_value")),
            QStringLiteral("olduser"));
}

TEST_F(DatabaseTest, ProtectedValueOfAnotherKeyIsAnError) {
  gDb->execute(QStringLiteral("insert into link (id, url, password) values (?, ?, ?)"), {1, QStringLiteral("host/a"), QStringLiteral("pw")});
  // The connection stays open and only the key file changes, so the value stored a moment ago now
  // belongs to a key that is no longer in use.
  DataProtection::setKeyFile(mDir.filePath(QStringLiteral("otherkey")));
  try {
    // The error comes from opening the record set, before any field is asked for. The line after
    // it is reached only if no error was raised.
    gDb->openRecordset(QStringLiteral("select password from link"));
    ADD_FAILURE() << "read a value of another key";
  } catch (const AppError& e) {
    EXPECT_EQ(e.number(), DataProtection::ErrorNumber);
    // The message may end up in a box or a log, so it must not carry the clear password.
    EXPECT_FALSE(e.description().contains(QStringLiteral("pw")));
  }
}

TEST(DatabaseOpen, MissingOrForeignFilesAreRefusedAndNothingIsCreated) {
  QTemporaryDir dir;
  // A null array stands for no file and an empty one for a file of zero bytes. The engine would
  // take the latter as a new data base, but the layer must refuse it with 3049. The garbage comes
  // to 7600 bytes, so it is not refused merely for being too short to hold a file header.
  struct Case {
    const char* name;
    QByteArray content;  // null: no file
    int error;
  } cases[] = {
      {"missing.mdb", QByteArray(), 3024},
      {"garbage.mdb", QByteArray("This is a text file, not a data base.\n").repeated(200), 3049},
      {"empty.mdb", QByteArray(""), 3049},
  };
  for (const auto& c : cases) {
    const QString path = dir.filePath(QString::fromUtf8(c.name));
    if (!c.content.isNull()) {
      // The file object lives in this block alone, so its content is flushed and the file closed
      // before the data base layer opens it.
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.content);
    }
    try {
      Database::open(path);
      ADD_FAILURE() << c.name << " opened";
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), c.error) << c.name;
      EXPECT_TRUE(e.description().contains(path)) << e.description().toStdString();
    }
    // A refused open must leave the folder as it was: no new file for a missing one, unchanged
    // bytes in a foreign one, and no log beside either.
    EXPECT_EQ(QFile::exists(path), !c.content.isNull()) << c.name;
    if (!c.content.isNull()) EXPECT_EQ(fileBytes(path), c.content) << c.name;
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal"))) << c.name;
  }
}

TEST(DatabaseCompact, WritesAWorkingCopyOnlyOfAClosedFile) {
  QTemporaryDir dir;
  DataProtection::setKeyFile(dir.filePath(QStringLiteral("datakey")));
  const QString path = txtest::makeFreshDb(dir.path());
  // The number of rows matters twice: it gives the file enough pages for the size comparison, and
  // the count at the end is worked out from it.
  txtest::fillLinks(path, 1, 2000);
  const QString copy = dir.filePath(QStringLiteral("tx2000TempDB.mdb"));
  {
    auto db = Database::open(path);
    // This row carries a protected password, to show that the copy can still be read with the same
    // key.
    db->execute(QStringLiteral("insert into link (id, url, password) values (?, ?, ?)"), {99999, QStringLiteral("host/p"), QStringLiteral("pw")});
    // Ids 1500 to 2000 stay, which is 501 rows; with the row of id 99999 the copy must hold 502.
    // The deleted rows leave free pages in the original.
    db->execute(QStringLiteral("delete from link where id < ?"), {1500});
    // Held open by a connection: in use, and no copy is written.
    EXPECT_EQ(errorOf([&] { Database::compact(path, copy); }), 3356);
    ASSERT_FALSE(Database::lastErrors().empty());
    EXPECT_EQ(Database::lastErrors().back().number(), 3356);
    EXPECT_FALSE(QFile::exists(copy));
  }
  // The connection ended with the block above, so the file is now free. The empty error list
  // afterwards shows that the 3356 from the refused attempt does not linger.
  Database::compact(path, copy);
  EXPECT_TRUE(Database::lastErrors().empty());
  // Deleting rows does not shrink the original, whose free pages are kept for reuse. The copy
  // leaves them out and must be smaller.
  EXPECT_LT(QFileInfo(copy).size(), QFileInfo(path).size());
  EXPECT_EQ(errorOf([&] { Database::compact(path, copy); }), 3204);  // the target exists
  // A missing source gives the same 3024 as opening a missing file.
  EXPECT_EQ(errorOf([&] { Database::compact(dir.filePath(QStringLiteral("none.mdb")), dir.filePath(QStringLiteral("x.mdb"))); }), 3024);

  auto db = Database::open(copy);
  EXPECT_EQ(db->openRecordset(QStringLiteral("select count(*) as outCount from link"))->number(QStringLiteral("outCount")), 502);
  EXPECT_EQ(db->openRecordset(QStringLiteral("select password from link where id = ?"), {99999})->text(QStringLiteral("password")),
            QStringLiteral("pw"));
  // The copy has to take new rows, not just be readable.
  db->execute(QStringLiteral("insert into site (id, name) values (?, ?)"), {1, QStringLiteral("host")});
  // Hidden files are listed too, so a half-written copy left behind under a dotted name would also
  // be found. The refused attempts above are covered by this check.
  EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.partial")}, QDir::Hidden | QDir::Files).size(), 0);
  db.reset();
  DataProtection::setKeyFile(QString());
}

// The delivered file that the build makes holds the rows the program relies on.
class DeliveredDb : public ::testing::Test {
 protected:
  // Each test gets a fixture object of its own and so a fresh copy and key file. The key is set
  // before the data base is opened. If the copy fails, the assertion ends the set-up and the test
  // body does not run.
  void SetUp() override {
    // A copy, so that opening it leaves the build's file as it is.
    mPath = mDir.filePath(QStringLiteral("trawlix2000.mdb"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TX_BINARY_DIR "/delivered/trawlix2000.mdb"), mPath));
    DataProtection::setKeyFile(mDir.filePath(QStringLiteral("datakey")));
    gDb = Database::open(mPath);
  }
  void TearDown() override {
    // The connection is closed while the folder still exists; mDir removes it only when the
    // fixture object is destroyed after this.
    gDb.reset();
    DataProtection::setKeyFile(QString());
  }
  QTemporaryDir mDir;
  QString mPath;
};

TEST_F(DeliveredDb, HoldsOnePrefRowAndCountersAboveTheShippedIds) {
  EXPECT_EQ(count(QStringLiteral("select count(*) as outCount from pref")), 1);
  // Naming quit_time in the statement is a check in itself, since an unknown column would raise
  // 3061.
  auto pref = gDb->openRecordset(QStringLiteral("select auto_scan, quit_time, max_connections from pref"));
  EXPECT_EQ(pref->text(QStringLiteral("auto_scan")), QStringLiteral("no"));
  EXPECT_GT(pref->number(QStringLiteral("max_connections")), 0);

  // Each counter is paired with the table whose ids it has to stay above. The one for file names
  // has no such table and is only required to be greater than 0.
  const char* counters[][2] = {{"site_id", "site"},     {"link_id", "link"},          {"filename_id", nullptr},
                               {"form_id", "form"},     {"field_info_id", "field_info"}, {"filter_id", "filter"},
                               {"rule_id", "rule"},     {"tag_id", "valid_tag"}};
  // Exactly as many counters as the list above names, so a counter added to the file without an
  // entry here is noticed.
  EXPECT_EQ(count(QStringLiteral("select count(*) as outCount from valid_sid")), 8);
  for (const auto& c : counters) {
    auto rs = gDb->openRecordset(QStringLiteral("select next_value from valid_sid where sid_name = ?"), {QString::fromUtf8(c[0])});
    ASSERT_EQ(rs->recordCount(), 1) << c[0];
    const qint64 next = rs->number(QStringLiteral("next_value"));
    const qint64 maxId = c[1] ? gDb->openRecordset(QStringLiteral("select coalesce(max(id), 0) as m from ") + QString::fromUtf8(c[1]))
                                    ->number(QStringLiteral("m"))
                              : 0;
    // The counter gives the next id, so it must be greater than the highest one in use. The
    // delivered forms reach at least 24, for example, so form_id has to stand at 25 or more, or
    // the first new form would collide.
    EXPECT_GT(next, maxId) << c[0];
  }
}

TEST_F(DeliveredDb, HoldsTheBuiltInFormsAndTheirUserSuppliedFields) {
  auto form = [](int id) { return gDb->openRecordset(QStringLiteral("select name, form_type from form where id = ?"), {id}); };
  for (int id : {20, 21, 24}) {
    auto rs = form(id);
    ASSERT_EQ(rs->recordCount(), 1) << id;
    EXPECT_EQ(rs->text(QStringLiteral("form_type")), QStringLiteral("Authentication")) << id;
  }
  EXPECT_EQ(count(QStringLiteral("select count(*) as outCount from form where name = ?"), {QStringLiteral("***None***")}), 1);
  // Position does not follow id: on form 21 the first field is 20 and the second is 19. Code that
  // sorted by id would swap the two values.
  const int fields[][3] = {{17, 20, 1}, {18, 20, 2}, {20, 21, 1}, {19, 21, 2}};  // id, form, position
  for (const auto& f : fields) {
    auto rs = gDb->openRecordset(QStringLiteral("select form_id, logical_number, supplied_by_user, prompt from field_info where id = ?"), {f[0]});
    ASSERT_EQ(rs->recordCount(), 1) << f[0];
    EXPECT_EQ(rs->number(QStringLiteral("form_id")), f[1]);
    EXPECT_EQ(rs->number(QStringLiteral("logical_number")), f[2]);
    EXPECT_EQ(rs->text(QStringLiteral("supplied_by_user")), QStringLiteral("yes"));
    EXPECT_FALSE(rs->text(QStringLiteral("prompt")).isEmpty());
  }
  for (const char* name : {"Link", "Domain", "Filetype"})
    EXPECT_EQ(count(QStringLiteral("select count(*) as outCount from valid_field where name = ?"), {QString::fromUtf8(name)}), 1);
  for (const char* name : {"Ignore", "Save To"})
    EXPECT_EQ(count(QStringLiteral("select count(*) as outCount from valid_rule where name = ?"), {QString::fromUtf8(name)}), 1);
}

TEST_F(DeliveredDb, HoldsTheBuiltInFileTypes) {
  // Counting the rows that differ from "no" covers the whole table, not just the names listed
  // below.
  EXPECT_EQ(count(QStringLiteral("select count(*) as outCount from valid_filetypes where can_delete <> ?"), {QStringLiteral("no")}), 0);
  // The picture types are fetched by default; sound, video and archive types are not.
  struct Case {
    const char* name;
    const char* byDefault;
  } cases[] = {{"jpg", "yes"}, {"jpeg", "yes"}, {"gif", "yes"}, {"png", "yes"}, {"bmp", "yes"},
               {"ram", "no"},  {"mp3", "no"},   {"zip", "no"},  {"mpg", "no"},  {"avi", "no"}};
  for (const auto& c : cases) {
    auto rs = gDb->openRecordset(QStringLiteral("select download_by_default from valid_filetypes where name = ?"), {QString::fromUtf8(c.name)});
    ASSERT_EQ(rs->recordCount(), 1) << c.name;
    EXPECT_EQ(rs->text(QStringLiteral("download_by_default")), QString::fromUtf8(c.byDefault)) << c.name;
  }
}

TEST_F(DeliveredDb, SearchStringsFindTheLinksOfAnOrdinaryPage) {
  // The page mixes upper and lower case in tags and attributes, relative and rooted addresses, and
  // links that are followed by further attributes, so the shipped strings are tried against the
  // forms a real page uses.
  const QString page = QStringLiteral(
      "<html><body><A HREF=\"INDEX.HTM\">Home</A> <a href=\"page2.htm\">Next page</a>\n"
      "<a href=\"/gallery/\" target=\"_top\">Gallery</a><img src=\"pic.jpg\" alt=\"\">\n"
      "<IMG SRC=\"BIG.GIF\" WIDTH=\"10\"><img src=\"thumb.png\" /><map><area href=\"map.htm\" shape=\"rect\"></map>\n"
      "<frameset><frame src=\"left.htm\"></frameset></body></html>");
  // Relative addresses get the base path put in front, so "page2.htm" becomes
  // "host/dir/page2.htm", while the rooted "/gallery/" stays as it is. The letters of the address
  // keep their case.
  const QSet<QString> expected = {QStringLiteral("host/dir/INDEX.HTM"), QStringLiteral("host/dir/page2.htm"),
                                  QStringLiteral("/gallery/"),          QStringLiteral("host/dir/pic.jpg"),
                                  QStringLiteral("host/dir/BIG.GIF"),   QStringLiteral("host/dir/thumb.png"),
                                  QStringLiteral("host/dir/map.htm"),   QStringLiteral("host/dir/left.htm")};
  // A set, because two search strings may find the same link and the order of the finds does not
  // matter.
  QSet<QString> found;
  auto tags = gDb->openRecordset(QStringLiteral("select tag from valid_tag"));
  ASSERT_GT(tags->recordCount(), 0);
  for (tags->moveFirst(); !tags->eof(); tags->moveNext()) {
    const QString tag = tags->text(QStringLiteral("tag"));
    // A new scanner for each search string, so neither the text left over nor the result of the
    // string before carries on.
    clsPageScanner scanner;
    scanner.setSearchString(tag);
    PageText rest = page;
    int hits = 0;
    // The flag has to be set on a fresh scanner for the loop to start at all. It is cleared when a
    // search finds nothing more, and that ends the loop.
    while (scanner.LinkFound()) {
      // The text and the base path are set again in each round before getLink, which then works on
      // the part not yet searched.
      scanner.setHtml(rest);
      scanner.setBasePath(QStringLiteral("host/dir/"));
      scanner.getLink();
      if (scanner.LinkFound() && !scanner.Link().isEmpty()) {
        ++hits;
        EXPECT_TRUE(expected.contains(scanner.Link())) << tag.toStdString() << " cut " << scanner.Link().toStdString();
        found.insert(scanner.Link());
      }
      // The scanner hands back what is left to search. Without taking it over, the same first link
      // would be found again and the loop would not end.
      rest = scanner.html();
    }
    // A shipped string without a hit on this page would be useless or misspelt, even if the others
    // together found all the links.
    EXPECT_GT(hits, 0) << tag.toStdString();
  }
  // The loop has already ruled out links that are not expected; this shows that none of the eight
  // is missing.
  EXPECT_EQ(found, expected);
}

TEST_F(DatabaseTest, FailingProtectionStoresNothing) {
  // A key file that cannot be made (its folder would lie below a plain file).
  DataProtection::setKeyFile(mDbPath + QStringLiteral("/datakey"));
  EXPECT_EQ(errorOf([] {
              gDb->execute(QStringLiteral("insert into link (id, url, password) values (?, ?, ?)"), {1, QStringLiteral("host/a"), QStringLiteral("pw")});
            }),
            DataProtection::ErrorNumber);
  // The insert must fail as a whole. A row left behind would hold the password in clear or lack
  // it.
  EXPECT_EQ(count(QStringLiteral("select count(*) as outCount from link")), 0);
  // An empty password needs no protection and so no key, which is why this insert works although
  // the key file still cannot be made.
  gDb->execute(QStringLiteral("insert into link (id, url, password) values (?, ?, ?)"), {2, QStringLiteral("host/b"), QString()});
  EXPECT_EQ(count(QStringLiteral("select count(*) as outCount from link")), 1);
}

TEST_F(DatabaseTest, TransactionIsAllOrNothingAndNestedOnesJoin) {
  // This count runs on the same connection as the inserts and would see uncommitted rows as well,
  // so a 0 after the error means that the row was really undone.
  const auto rows = [&] { return count(QStringLiteral("select count(*) as outCount from link")); };
  const auto insert = [](int id) {
    gDb->execute(QStringLiteral("insert into link (id, url) values (?, ?)"), {id, QStringLiteral("host/%1").arg(id)});
  };
  {  // an error part-way: nothing of it stays, the error passes on
    EXPECT_NE(errorOf([&] {
                platform::Transaction t(*gDb);
                insert(1);
                // The duplicate raises an error, so the commit below is not reached and the
                // transaction object undoes the first insert when it is destroyed.
                insert(1);  // the same id again
                t.commit();
              }),
              0);
  }
  EXPECT_EQ(rows(), 0);
  EXPECT_FALSE(gDb->inTransaction());
  {
    // Rows 2 and 4 stay and row 3 goes: the first inner transaction ends without a commit and
    // takes back its own row alone, while the second hands its row to the outer one. That makes 2
    // rows after the outer commit.
    platform::Transaction outer(*gDb);
    insert(2);
    {
      platform::Transaction inner(*gDb);  // rolled back alone
      insert(3);
    }
    {
      platform::Transaction inner(*gDb);
      insert(4);
      inner.commit();
    }
    outer.commit();
  }
  EXPECT_EQ(rows(), 2);
  EXPECT_EQ(count(QStringLiteral("select count(*) as outCount from link where id = 3")), 0);
  EXPECT_FALSE(gDb->inTransaction());
}

// A held run: its statements are seen by other connections only once committed; it commits what
// it stored also when an error ends it, is never open while events run or a box is up (other
// code's statements then commit on their own), goes on holding afterwards, and joins an open
// transaction without holding anything itself.
TEST_F(DatabaseTest, HeldRunCommitsTogetherKeepsWorkOnFailureAndIsNeverOpenDuringAYieldOrABox) {
  // The interval is a static setting and this test changes it twice. Its destructor sets it to 50
  // again however the test ends, so later tests do not run with 0 or with an hour.
  struct Interval {
    ~Interval() { platform::HeldTransaction::setYieldInterval(50); }
  } restore;
  // Counts through a separate connection, so a held row is not included. The difference between
  // this count and the rows inserted is what the run is still holding.
  const auto committed = [&] { return rawText(mDbPath, "select count(*) from link").toInt(); };
  const auto insert = [](int id) {
    gDb->execute(QStringLiteral("insert into link (id, url) values (?, ?)"), {id, QStringLiteral("host/%1").arg(id)});
  };
  {
    platform::HeldTransaction held(*gDb);
    EXPECT_TRUE(held.holding());
    EXPECT_EQ(platform::HeldTransaction::on(*gDb), &held);
    insert(1);
    insert(2);
    EXPECT_EQ(committed(), 0);
    // Releasing stores both rows at once and leaves no transaction open, even though the object
    // itself lives on until the end of the block.
    held.release();
    EXPECT_EQ(committed(), 2);
    EXPECT_FALSE(gDb->inTransaction());
  }
  EXPECT_EQ(platform::HeldTransaction::on(*gDb), nullptr);

  // An error part-way: what was stored stays, nothing stays open.
  EXPECT_NE(errorOf([&] {
              platform::HeldTransaction held(*gDb);
              insert(3);
              insert(3);  // the same id again
            }),
            0);
  EXPECT_EQ(committed(), 3);
  EXPECT_FALSE(gDb->inTransaction());

  // A yield: committed first; another window's statement meanwhile commits on its own and is not
  // taken along when this run fails afterwards.
  platform::HeldTransaction::setYieldInterval(0);
  // The starting values are the wrong answers, so the checks further down fail if the timer's code
  // never runs.
  bool openDuringYield = true;
  int seenDuringYield = -1;
  EXPECT_NE(errorOf([&] {
              platform::HeldTransaction held(*gDb);
              insert(4);
              // A timer of 0 fires only when events are processed, which here is inside the yield.
              // Its code plays another window writing through the same connection.
              QTimer::singleShot(0, [&] {
                openDuringYield = gDb->inTransaction();
                insert(5);
                seenDuringYield = committed();
              });
              // Row 4 is committed before the events run, and the timer's row 5 then commits by
              // itself, so the other connection counts 5 from inside the yield. Afterwards the run
              // holds again.
              EXPECT_TRUE(platform::yieldHeldRun(held));
              EXPECT_TRUE(held.holding());
              insert(6);
              EXPECT_EQ(committed(), 5);  // 6 is held
              // Thrown by hand to end the run with row 6 still held. The run's destructor commits
              // it, which brings the count to 6.
              throw AppError(3043, QStringLiteral("Disk or network error."), QStringLiteral("test"));
            }),
            0);
  EXPECT_FALSE(openDuringYield);
  EXPECT_EQ(seenDuringYield, 5);
  EXPECT_EQ(committed(), 6);

  // A box: committed before it shows, held again after it.
  txtest::ScopedDialogRecorder dialogs;
  int seenDuringBox = -1;
  // This answer runs at the moment the box would be on screen, so what it records is the state
  // during the box.
  dialogs.answerMessage = [&](const platform::MessageRecord&) {
    seenDuringBox = committed();
    openDuringYield = gDb->inTransaction();
    return platform::MsgResult::OK;
  };
  {
    platform::HeldTransaction held(*gDb);
    insert(7);
    platform::msgBox(QStringLiteral("a box"), platform::MsgButtons::OK);
    EXPECT_EQ(seenDuringBox, 7);
    EXPECT_FALSE(openDuringYield);
    EXPECT_TRUE(held.holding());
    // Row 8 is held anew after the box: the other connection still counts 7, and 8 once the run
    // has ended.
    insert(8);
    EXPECT_EQ(committed(), 7);
  }
  EXPECT_EQ(committed(), 8);

  // The interval: no yield before it has passed.
  platform::HeldTransaction::setYieldInterval(3600 * 1000);
  {
    platform::HeldTransaction held(*gDb);
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    EXPECT_FALSE(platform::yieldHeldRun(held));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(gDb->inTransaction());
  }

  // Inside an open transaction it holds nothing: the transaction's owner decides.
  {
    // The transaction is opened first and so owns the work. The run inside it reports that it
    // holds nothing, and its release neither commits row 9 nor closes the transaction.
    platform::Transaction t(*gDb);
    platform::HeldTransaction held(*gDb);
    EXPECT_FALSE(held.holding());
    insert(9);
    held.release();
    EXPECT_TRUE(gDb->inTransaction());
  }  // rolled back with the transaction
  EXPECT_EQ(count(QStringLiteral("select count(*) as outCount from link where id = 9")), 0);

  // Closing the data base keeps what was held.
  {
    platform::HeldTransaction held(*gDb);
    insert(10);
    // Closing commits what is held and ends the holding, so the run's destructor has nothing left
    // to do on a closed connection.
    gDb->close();
    EXPECT_FALSE(held.holding());
  }
  // Rows 1 to 8 and row 10 make 9; row 9 was rolled back with its transaction.
  EXPECT_EQ(committed(), 9);
}

// A box or a yield inside an all-or-nothing write is a programming error: the gate reports it (the
// test run fails on it everywhere else) and lets the box show without committing anything, so the
// held run under the write and the write itself stay whole. After the write has ended, boxes and
// yields are free again, also in the same scope as its commit.
TEST_F(DatabaseTest, ABoxOrAYieldInsideAScopedTransactionIsReportedAndLeavesBothWhole) {
  // The recorder stands in for the boxes, so none waits for a user, and it keeps the messages that
  // are counted at the end.
  txtest::ScopedDialogRecorder dialogs;
  // Collects the reports that would otherwise fail the test run, so they can be compared below.
  txtest::ExpectedPassageViolations violations;
  const auto insert = [](int id) {
    gDb->execute(QStringLiteral("insert into link (id, url) values (?, ?)"), {id, QStringLiteral("host/%1").arg(id)});
  };
  {
    platform::HeldTransaction held(*gDb);
    insert(1);
    {
      platform::Transaction save(*gDb);  // joins the held run as a savepoint
      insert(2);
      // Had the gate committed here as it does for a held run, the savepoint would be gone and the
      // commit of the save below would fail.
      platform::msgBox(QStringLiteral("asked in the middle of a save"), platform::MsgButtons::OK);
      platform::inputBox(QStringLiteral("and typed into"));
      platform::yieldEvents();
      insert(3);
      save.commit();  // the savepoint is still there to release
      // The save object still exists in this scope, but its commit has ended the write, so this
      // box is no violation even though a held run lies beneath.
      platform::msgBox(QStringLiteral("after the commit"), platform::MsgButtons::OK);
    }
    held.release();
  }
  {
    platform::Transaction outer(*gDb);
    { platform::Transaction inner(*gDb); inner.commit(); }
    // The inner transaction has ended but the outer one is still open, so the box is reported:
    // what counts is whether any such write is open, not whether the latest one is.
    platform::msgBox(QStringLiteral("inside the outer one"), platform::MsgButtons::OK);
  }  // rolled back
  platform::msgBox(QStringLiteral("after both"), platform::MsgButtons::OK);
  platform::yieldEvents();

  using K = platform::PassageKind;
  // Three reports from inside the save, in the order of the calls, and one from inside the outer
  // transaction. The boxes after a commit or after both blocks, and the last yield, do not appear.
  EXPECT_EQ(violations.seen, (std::vector<std::pair<K, int>>{{K::MessageBox, 1}, {K::InputBox, 1}, {K::Yield, 1},
                                                              {K::MessageBox, 1}}));
  // The four message boxes were all shown, the two reported ones included; the input box is not
  // among them.
  EXPECT_EQ(dialogs.messages.size(), 4u);
  // Rows 1, 2 and 3 are all stored, so neither the save nor the held run under it lost anything to
  // the boxes.
  EXPECT_EQ(count(QStringLiteral("select count(*) as outCount from link")), 3);
  EXPECT_FALSE(gDb->inTransaction());
  // A count left above 0 would make later boxes and yields look as if they came from inside a
  // write.
  EXPECT_EQ(platform::Transaction::openCount(), 0);
}
