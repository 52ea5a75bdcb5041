/*
 * Builds SQLite files from the SQL text under the source tree, and reads or fills them through
 * short-lived connections that each helper opens and closes itself. Schema and rows run as one
 * script on a newly created file. A failed open or script is recorded as a test failure without
 * throwing, so the caller carries on. The fixture sets the key file, makes a fresh file and opens
 * it into gDb; teardown lets go of gDb before it resets the key file.
 */
#include "support/TestDb.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>

#include "core/Globals.h"
#include "platform/DataProtection.h"
#include "platform/Database.h"

namespace txtest {

namespace {

QString readData(const QString& name) {
  QFile f(QStringLiteral(TX_SOURCE_DIR "/data/") + name);
  if (!f.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read data/" << name.toStdString();
    return QString();
  }
  return QString::fromUtf8(f.readAll());
}

// The shipped rows without the lines that insert the "filename_id" counter.
QString shippedWithoutFilenameCounter() {
  QStringList kept;
  for (const QString& line : readData(QStringLiteral("shipped.sql")).split(QLatin1Char('\n')))
    if (!line.contains(QLatin1String("'filename_id'"))) kept << line;
  return kept.join(QLatin1Char('\n'));
}

QString makeDb(const QString& dir, const QString& name, const QString& schema, const QString& rows) {
  const QString path = QDir(dir).filePath(name);
  // The -wal and -shm files go too: SQLite could otherwise replay a leftover log into the new file
  // of the same name.
  for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + QString::fromLatin1(suffix));
  runSql(path, schema + QLatin1Char('\n') + rows);
  return path;
}

sqlite3* openPlain(const QString& path, int flags) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path.toStdString() << ": " << (db ? sqlite3_errmsg(db) : "");
    // SQLite usually hands back a handle even when opening fails, to carry the error text, and it
    // must still be closed; closing null does nothing.
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 5000);
  return db;
}

}  // namespace

void runSql(const QString& path, const QString& sql) {
  sqlite3* db = openPlain(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!db) return;
  char* msg = nullptr;
  if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK)
    ADD_FAILURE() << "SQL failed on " << path.toStdString() << ": " << (msg ? msg : "");
  sqlite3_free(msg);
  sqlite3_close(db);
}

QVariant rawValue(const QString& path, const QString& sql, const QVariantList& values) {
  sqlite3* db = openPlain(path, SQLITE_OPEN_READWRITE);
  if (!db) return {};
  QVariant out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot prepare " << sql.toStdString() << ": " << sqlite3_errmsg(db);
  } else {
    // SQLite numbers parameters from 1, so values[0] goes to the first mark. A QString is bound as
    // text and any other type as an integer, so true arrives as 1.
    for (int i = 0; i < values.size(); ++i) {
      const QByteArray text = values[i].toString().toUtf8();
      if (values[i].typeId() == QMetaType::QString)
        sqlite3_bind_text(st, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
      else
        sqlite3_bind_int64(st, i + 1, values[i].toLongLong());
    }
    if (sqlite3_step(st) == SQLITE_ROW) {
      switch (sqlite3_column_type(st, 0)) {
        case SQLITE_INTEGER: out = qlonglong(sqlite3_column_int64(st, 0)); break;
        case SQLITE_FLOAT: out = sqlite3_column_double(st, 0); break;
        // A stored NULL leaves the result invalid, just as when there is no row.
        case SQLITE_NULL: break;
        default:
          out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0));
      }
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

QString makeFreshDb(const QString& dir, const QString& name) {
  return makeDb(dir, name, readData(QStringLiteral("schema.sql")), readData(QStringLiteral("shipped.sql")));
}

QString makeOldDb(const QString& dir, const QString& name) {
  return makeDb(dir, name, readData(QStringLiteral("schema_old.sql")), shippedWithoutFilenameCounter());
}

void fillLinks(const QString& path, int siteId, int count) {
  sqlite3* db = openPlain(path, SQLITE_OPEN_READWRITE);
  if (!db) return;
  sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
  sqlite3_int64 first = 1;
  sqlite3_stmt* st = nullptr;
  // An empty table has no max(id), so coalesce gives 0 and the first id is 1.
  sqlite3_prepare_v2(db, "select coalesce(max(id), 0) + 1 from link", -1, &st, nullptr);
  if (sqlite3_step(st) == SQLITE_ROW) first = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db,
                     "insert into link (id, site_id, url, link_type, username, password, status, file_type) "
                     "values (?, ?, ?, ?, '', '', 'False', ?)",
                     -1, &st, nullptr);
  char url[96];
  for (sqlite3_int64 id = first; id < first + count; ++id) {
    // Ids divisible by 4 become files: for site 7, id 4 gives "host7/page4.jpg" and id 5 gives
    // "host7/page5.htm".
    const bool file = id % 4 == 0;
    const int n = snprintf(url, sizeof url, "host%d/page%lld.%s", siteId, static_cast<long long>(id), file ? "jpg" : "htm");
    sqlite3_bind_int64(st, 1, id);
    sqlite3_bind_int(st, 2, siteId);
    // No copy is made: the buffer stays unchanged until the step has run, and the next round binds
    // it anew.
    sqlite3_bind_text(st, 3, url, n, SQLITE_STATIC);
    sqlite3_bind_text(st, 4, file ? "File" : "Document", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 5, file ? "jpg" : "", -1, SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_DONE) {
      ADD_FAILURE() << "fillLinks: " << sqlite3_errmsg(db);
      break;
    }
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  // The counter is never lowered: after ids 1 to 4 are stored it becomes at least 5, and a larger
  // value stays.
  sqlite3_prepare_v2(db, "update valid_sid set next_value = max(next_value, ?) where sid_name = 'link_id'", -1, &st,
                     nullptr);
  sqlite3_bind_int64(st, 1, first + count);
  sqlite3_step(st);
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void DbFixture::SetUp() {
  ASSERT_TRUE(mDir.isValid());
  platform::DataProtection::setKeyFile(mDir.filePath(QStringLiteral("datakey")));
  mDbPath = makeFreshDb(mDir.path());
  gDb = platform::Database::open(mDbPath);
}

void DbFixture::TearDown() {
  // Lets go of the data base before mDir, which is destroyed with the fixture after this, removes
  // the folder.
  gDb.reset();
  platform::DataProtection::setKeyFile(QString());
}

}  // namespace txtest
