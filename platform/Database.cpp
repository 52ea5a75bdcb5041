#include "platform/Database.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringEncoder>
#include <algorithm>
#include <optional>
#include <unordered_map>

#include "platform/DataProtection.h"

namespace platform {

class HeldTransaction;

namespace {

const QString kSource = QStringLiteral("DAO.Database");

// The held runs that exist, innermost last.
std::vector<HeldTransaction*>& heldRuns() {
  static std::vector<HeldTransaction*> runs;
  return runs;
}
int gYieldIntervalMs = 50;
constexpr int kBusyTimeoutMs = 5000;
constexpr int kCompactBusyTimeoutMs = 250;
constexpr size_t kMaxCachedStatements = 512;

// Engine settings for the whole process, made once before its first connection. Each connection
// is used by the thread that opened it only, so it needs no lock of its own around every call
// (SQLITE_OPEN_NOMUTEX), and the engine keeps no memory statistics (they take a lock on every
// allocation). Where the engine was started already (by other code in the process), it keeps the
// settings it has.
void configureEngine() {
  static const bool done = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)done;
}

std::vector<AppError>& errorList() {
  static std::vector<AppError> errors;
  return errors;
}

[[noreturn]] void fail(AppError e) {
  errorList().push_back(e);
  throw e;
}

QString withEngineText(const QString& description, const char* engineText) {
  if (!engineText || !*engineText) return description;
  return description + QStringLiteral(" (") + QString::fromUtf8(engineText) + QLatin1Char(')');
}

// The program's error for an engine result. `opening` marks the checks made while a file is opened,
// where a lock means that another application holds the file.
AppError mapError(int rc, const char* message, const QString& sql, const QString& path, bool opening) {
  const int primary = rc & 0xff;
  const QString msg = QString::fromUtf8(message ? message : "");
  switch (primary) {
    case SQLITE_ERROR: {
      if (msg.startsWith(QLatin1String("no such column")))
        return AppError(err::UnknownColumn, withEngineText(QStringLiteral("Too few parameters. Expected 1."), message), kSource);
      if (msg.startsWith(QLatin1String("no such table")))
        return AppError(3078, withEngineText(QStringLiteral("The database engine cannot find the input table or query."), message),
                        kSource);
      if (msg.contains(QLatin1String("syntax error")) || msg.startsWith(QLatin1String("incomplete input")) ||
          msg.startsWith(QLatin1String("unrecognized token"))) {
        const QString verb = sql.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
        if (verb == QLatin1String("insert"))
          return AppError(3134, withEngineText(QStringLiteral("Syntax error in INSERT INTO statement."), message), kSource);
        if (verb == QLatin1String("update"))
          return AppError(3144, withEngineText(QStringLiteral("Syntax error in UPDATE statement."), message), kSource);
        return AppError(3075, withEngineText(QStringLiteral("Syntax error in query expression."), message), kSource);
      }
      if (msg.startsWith(QLatin1String("duplicate column name")))
        return AppError(3380, withEngineText(QStringLiteral("Field already exists in table."), message), kSource);
      break;
    }
    case SQLITE_CONSTRAINT:
      if (rc == SQLITE_CONSTRAINT_CHECK)
        return AppError(err::DataTypeMismatch, withEngineText(QStringLiteral("Data type mismatch in criteria expression."), message),
                        kSource);
      if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE)
        return AppError(3022,
                        withEngineText(QStringLiteral("The changes you requested to the table were not successful because "
                                                      "they would create duplicate values in the index or primary key."),
                                       message),
                        kSource);
      break;
    case SQLITE_MISMATCH:
      return AppError(err::DataTypeMismatch, withEngineText(QStringLiteral("Data type mismatch in criteria expression."), message),
                      kSource);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      if (opening)
        return AppError(err::DatabaseInUse,
                        QStringLiteral("The database '%1' is opened by another application.").arg(path), kSource);
      return AppError(3260, withEngineText(QStringLiteral("Could not update; currently locked by another user."), message),
                      kSource);
    case SQLITE_READONLY:
      return AppError(3027, withEngineText(QStringLiteral("Cannot update. Database or object is read-only."), message), kSource);
    case SQLITE_FULL:
      return AppError(3026, withEngineText(QStringLiteral("Not enough space on disk."), message), kSource);
    case SQLITE_IOERR:
      return AppError(3043, withEngineText(QStringLiteral("Disk or network error."), message), kSource);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return AppError(3049,
                      QStringLiteral("Cannot open database '%1'. It may not be a database that this program recognizes, "
                                     "or the file may be corrupt.")
                          .arg(path),
                      kSource);
    case SQLITE_CANTOPEN:
      return AppError(3051, withEngineText(QStringLiteral("The database engine cannot open the file '%1'.").arg(path), message),
                      kSource);
    default:
      break;
  }
  return AppError(10000 + primary, msg.isEmpty() ? QString::fromUtf8(sqlite3_errstr(rc)) : msg, kSource);
}

AppError missingFile(const QString& path) {
  return AppError(err::CantOpenDatabase, QStringLiteral("Could not find file '%1'.").arg(path), kSource);
}

// A column added by "alter table ... add column ... text(n)" compares without regard to letter
// case, as every other text column does.
QString addedTextColumnSql(const QString& sql) {
  static const QRegularExpression addText(
      QStringLiteral(R"(^\s*alter\s+table\s+\S+\s+add\s+(column\s+)?\S+\s+(text|varchar|char|memo)\s*(\(\s*\d+\s*\))?\s*;?\s*$)"),
      QRegularExpression::CaseInsensitiveOption);
  if (!addText.match(sql).hasMatch()) return sql;
  QString out = sql.trimmed();
  if (out.endsWith(QLatin1Char(';'))) out.chop(1);
  return out + QStringLiteral(" COLLATE NOCASE");
}

bool isOnlyComments(sqlite3* db, const char* tail) {
  while (tail && *tail) {
    sqlite3_stmt* next = nullptr;
    const char* rest = nullptr;
    if (sqlite3_prepare_v2(db, tail, -1, &next, &rest) != SQLITE_OK) return false;
    if (next) {
      sqlite3_finalize(next);
      return false;
    }
    if (rest == tail) break;
    tail = rest;
  }
  return true;
}

// How a value is bound.
enum class BindKind : unsigned char { Null, Int, Int64, Bool, Double, Blob, Text };

BindKind bindKindOf(const QVariant& v) {
  const int type = v.typeId();
  switch (type) {
    case QMetaType::QString:
      return BindKind::Text;  // a null text is bound as an empty one, as it always was
    case QMetaType::Int: case QMetaType::Short: case QMetaType::Char: case QMetaType::SChar:
      return BindKind::Int;
    case QMetaType::UInt: case QMetaType::UShort: case QMetaType::UChar: case QMetaType::Long: case QMetaType::LongLong:
    case QMetaType::ULong: case QMetaType::ULongLong:
      return BindKind::Int64;
    case QMetaType::Bool:
      return BindKind::Bool;
    case QMetaType::Double: case QMetaType::Float:
      return BindKind::Double;
    case QMetaType::QByteArray:
      return v.isNull() ? BindKind::Null : BindKind::Blob;
    default:
      return v.isNull() ? BindKind::Null : BindKind::Text;
  }
}
}  // namespace

// One prepared statement and what is known of its result columns.
struct Database::Statement {
  sqlite3_stmt* st = nullptr;
  int columnCount = -1;            // of the names below; -1 before the first run
  QStringList names;
  std::vector<char> protectedColumn;
  bool anyProtected = false;
  std::vector<QByteArray> blobs;   // bound byte arrays, kept until the statement is reset
  std::vector<char> textBuffer;    // bound texts in UTF-8, kept likewise; its room is reused
  std::vector<BindKind> kinds;     // how each value of the current call is bound
  QStringList otherTexts;          // values that are not strings, as the texts they are bound as
};

struct Database::Cache {
  std::unordered_map<QString, std::unique_ptr<Statement>> statements;
  // The same statements found by where their text lies, for texts that are literals of the program
  // (their characters never move or change): no hash of the whole text for each call.
  std::unordered_map<const void*, std::pair<qsizetype, Statement*>> byLiteral;
  std::optional<AppError> protectionError;  // raised inside a statement by the protection functions

  void clear() {
    for (auto& [sql, s] : statements) sqlite3_finalize(s->st);
    byLiteral.clear();
    statements.clear();
  }
};

namespace {

// tx_protect(value): the protected form of a value (a value already protected with this key stays).
// tx_needs_protection(value): 1 for a non-empty value not yet protected with this key.
template <bool kProtect>
void protectionFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* pending = static_cast<std::optional<AppError>*>(sqlite3_user_data(ctx));
  const int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL) {
    if (kProtect) sqlite3_result_null(ctx);
    else sqlite3_result_int(ctx, 0);
    return;
  }
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int length = sqlite3_value_bytes(argv[0]);
  if (length == 0) {
    if (kProtect) sqlite3_result_value(ctx, argv[0]);
    else sqlite3_result_int(ctx, 0);
    return;
  }
  try {
    const QString value = QString::fromUtf8(bytes, length);
    const bool done = DataProtection::isProtectedWithKey(value);
    if (!kProtect) {
      sqlite3_result_int(ctx, done ? 0 : 1);
      return;
    }
    if (done) {
      sqlite3_result_value(ctx, argv[0]);
      return;
    }
    const QByteArray out = DataProtection::protect(value).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
  } catch (const AppError& e) {
    *pending = e;
    sqlite3_result_error(ctx, "data protection failed", -1);
  }
}

struct ProtectedColumn {
  const char* table;
  const char* column;
};
// A link's user name goes with its password: with an address log-in the two are one secret.
constexpr ProtectedColumn kProtectedColumns[] = {
    {"link", "password"}, {"link", "username"}, {"site_field_xref", "field_value"}};

}  // namespace

// ---- Recordset -----------------------------------------------------------------------------

int Recordset::columnIndex(const QString& name) const {
  for (int i = 0; i < mColumns.size(); ++i)
    if (mColumns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QVariant Recordset::field(const QString& name) const {
  const int i = columnIndex(name);
  if (i < 0) throw AppError(err::UnknownField, QStringLiteral("Item not found in this collection."), QStringLiteral("DAO.Fields"));
  if (eof()) throw AppError(3021, QStringLiteral("No current record."), QStringLiteral("DAO.Recordset"));
  return mFields[mPos * size_t(mColumns.size()) + size_t(i)];
}

QString Recordset::text(const QString& name) const {
  const QVariant v = field(name);
  return v.isNull() ? QString() : v.toString();
}

qint64 Recordset::number(const QString& name) const {
  const QVariant v = field(name);
  if (v.isNull()) return 0;
  switch (v.typeId()) {
    case QMetaType::LongLong:
      return v.toLongLong();
    case QMetaType::Double:
      return qRound64(v.toDouble());
    default: {
      bool ok = false;
      const QString t = v.toString().trimmed();
      const qint64 n = t.toLongLong(&ok);
      if (ok) return n;
      const double d = t.toDouble(&ok);
      if (ok) return qRound64(d);
      throw AppError(err::TypeMismatch, QStringLiteral("Type mismatch"), QStringLiteral("DAO.Field"));
    }
  }
}

// ---- Database ------------------------------------------------------------------------------

std::unique_ptr<Database> Database::open(const QString& path) {
  errorList().clear();
  const QFileInfo info(path);
  if (!info.exists() || info.isDir()) fail(missingFile(path));

  sqlite3* db = nullptr;
  const QByteArray native = QFile::encodeName(path);
  configureEngine();
  int rc = sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    AppError e = mapError(rc, db ? sqlite3_errmsg(db) : nullptr, QString(), path, true);
    sqlite3_close(db);
    fail(e);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // A double-quoted word is a name, never a text: a value written into the statement text by
  // mistake fails instead of silently comparing a column with itself.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);

  auto closeAndFail = [&](int code) {
    AppError e = mapError(code, sqlite3_errmsg(db), QString(), path, true);
    sqlite3_close(db);
    fail(e);
  };
  // It must really be a data base with tables: an empty file would otherwise open as a new one.
  sqlite3_stmt* check = nullptr;
  rc = sqlite3_prepare_v2(db, "select count(*) from sqlite_master where type = 'table'", -1, &check, nullptr);
  if (rc != SQLITE_OK) closeAndFail(rc);
  rc = sqlite3_step(check);
  const sqlite3_int64 tables = rc == SQLITE_ROW ? sqlite3_column_int64(check, 0) : 0;
  sqlite3_finalize(check);
  if (rc != SQLITE_ROW) closeAndFail(rc);
  if (tables == 0) closeAndFail(SQLITE_NOTADB);

  // The page cache holds 16 MB (the engine's default is 2 MB): the pages that one page of a scan
  // changes before its commit stay in memory instead of being written out to the log half-way, and
  // the index pages that the duplicate test of a table of a million links walks stay read.
  // Secure delete: the space a deleted or rewritten value took is overwritten with zeros, so a
  // log-in value that the protection trigger rewrites leaves no clear copy in the file or its log,
  // whatever the engine was built with.
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=OFF",
                             "PRAGMA cache_size=-16384", "PRAGMA secure_delete=ON"}) {
    rc = sqlite3_exec(db, pragma, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) closeAndFail(rc);
  }

  std::unique_ptr<Database> out(new Database);
  out->mDb = db;
  out->mPath = path;
  out->mCache = std::make_unique<Cache>();
  try {
    out->installProtection();
  } catch (const AppError&) {
    out->close();
    throw;
  }
  return out;
}

void Database::installProtection() {
  sqlite3_create_function_v2(mDb, "tx_protect", 1, SQLITE_UTF8, &mCache->protectionError, &protectionFunction<true>, nullptr, nullptr,
                             nullptr);
  sqlite3_create_function_v2(mDb, "tx_needs_protection", 1, SQLITE_UTF8, &mCache->protectionError, &protectionFunction<false>, nullptr,
                             nullptr, nullptr);
  // Temporary triggers belong to this connection only; nothing of them is stored in the file.
  for (const auto& pc : kProtectedColumns) {
    const char* type = nullptr;
    if (sqlite3_table_column_metadata(mDb, "main", pc.table, pc.column, &type, nullptr, nullptr, nullptr, nullptr) !=
        SQLITE_OK)
      continue;
    const QString t = QString::fromLatin1(pc.table), c = QString::fromLatin1(pc.column);
    const QString body = QStringLiteral(" WHEN NEW.%2 <> '' AND tx_needs_protection(NEW.%2) BEGIN UPDATE %1 SET %2 = tx_protect(NEW.%2) "
                                        "WHERE rowid = NEW.rowid; END")
                             .arg(t, c);
    const QString sql = QStringLiteral("CREATE TEMP TRIGGER tx_protect_%1_%2_insert AFTER INSERT ON main.%1").arg(t, c) + body +
                        QStringLiteral("; CREATE TEMP TRIGGER tx_protect_%1_%2_update AFTER UPDATE OF %2 ON main.%1").arg(t, c) +
                        body + QLatin1Char(';');
    const int rc = sqlite3_exec(mDb, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) raise(rc, sql);
  }
}

Database::~Database() { close(); }

void Database::close() {
  if (!mDb) return;
  // A held run keeps what it stored: committed before the connection goes.
  for (HeldTransaction* h : heldRuns()) {
    if (h->mDb != this) continue;
    if (h->mHolding) h->commitNow(false);
    h->mDb = nullptr;
  }
  if (mCache) mCache->clear();
  sqlite3_close_v2(mDb);
  mDb = nullptr;
}

Database::Statement& Database::prepare(const QString& sql) {
  if (!mDb) fail(AppError(3420, QStringLiteral("Object invalid or no longer set."), kSource));
  auto& statements = mCache->statements;
  // A literal's text has no allocation of its own (QStringLiteral): its place names it.
  const bool literal = !sql.data_ptr().isMutable();
  if (literal) {
    auto it = mCache->byLiteral.find(sql.constData());
    if (it != mCache->byLiteral.end() && it->second.first == sql.size()) return *it->second.second;
  }
  if (auto it = statements.find(sql); it != statements.end()) {
    if (literal) mCache->byLiteral[sql.constData()] = {sql.size(), it->second.get()};
    return *it->second;
  }
  if (statements.size() >= kMaxCachedStatements) mCache->clear();

  const QByteArray text = addedTextColumnSql(sql).toUtf8();
  sqlite3_stmt* st = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v3(mDb, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &st, &tail);
  if (rc != SQLITE_OK) raise(rc, sql);
  if (!st)
    fail(AppError(3129, QStringLiteral("Invalid SQL statement; expected 'DELETE', 'INSERT', 'SELECT' or 'UPDATE'."), kSource));
  if (!isOnlyComments(mDb, tail)) {
    sqlite3_finalize(st);
    fail(AppError(3142, QStringLiteral("Characters found after end of SQL statement."), kSource));
  }
  auto s = std::make_unique<Statement>();
  s->st = st;
  Statement& ref = *s;
  statements.emplace(sql, std::move(s));
  if (literal) mCache->byLiteral[sql.constData()] = {sql.size(), &ref};
  return ref;
}

void Database::bind(Statement& s, const QVariant* values, qsizetype count, const QString& sql) {
  sqlite3_stmt* st = s.st;
  const int expected = sqlite3_bind_parameter_count(st);
  if (count < expected)
    fail(AppError(err::UnknownColumn, QStringLiteral("Too few parameters. Expected %1.").arg(expected - count), kSource));
  if (count > expected)
    fail(AppError(err::InvalidCall,
                  QStringLiteral("The statement takes %1 values; %2 were given: %3").arg(expected).arg(count).arg(sql),
                  kSource));
  // Texts are encoded side by side into one buffer that the statement keeps, so a statement that
  // runs again needs no new memory for its texts. Texts that are not strings (a date) are turned
  // into strings once.
  s.kinds.resize(size_t(expected));
  s.otherTexts.clear();
  qsizetype room = 0;
  for (int i = 0; i < expected; ++i) {
    const QVariant& v = values[i];
    const BindKind kind = bindKindOf(v);
    s.kinds[size_t(i)] = kind;
    if (kind != BindKind::Text) continue;
    qsizetype units = 0;
    if (v.typeId() == QMetaType::QString) {
      units = static_cast<const QString*>(v.constData())->size();
    } else {
      s.otherTexts.push_back(v.toString());
      units = s.otherTexts.back().size();
    }
    // At most three bytes of UTF-8 for each UTF-16 unit.
    room += 3 * units + 1;
  }
  if (size_t(room) > s.textBuffer.size()) s.textBuffer.resize(size_t(room));
  char* out = s.textBuffer.data();
  QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  size_t otherText = 0;
  for (int i = 0; i < expected; ++i) {
    const QVariant& v = values[i];
    const int pos = i + 1;
    int rc = SQLITE_OK;
    switch (s.kinds[size_t(i)]) {
      case BindKind::Text: {
        char* start = out;
        out = utf8.appendToBuffer(out, v.typeId() == QMetaType::QString ? *static_cast<const QString*>(v.constData())
                                                                         : s.otherTexts[otherText++]);
        rc = sqlite3_bind_text(st, pos, start, int(out - start), SQLITE_STATIC);
        break;
      }
      case BindKind::Null:
        rc = sqlite3_bind_null(st, pos);
        break;
      case BindKind::Int:
        rc = sqlite3_bind_int(st, pos, v.toInt());
        break;
      case BindKind::Int64:
        rc = sqlite3_bind_int64(st, pos, v.toLongLong());
        break;
      case BindKind::Bool:
        rc = sqlite3_bind_int(st, pos, v.toBool() ? 1 : 0);
        break;
      case BindKind::Double:
        rc = sqlite3_bind_double(st, pos, v.toDouble());
        break;
      case BindKind::Blob: {
        s.blobs.push_back(v.toByteArray());
        const QByteArray& b = s.blobs.back();
        rc = sqlite3_bind_blob(st, pos, b.constData(), int(b.size()), SQLITE_STATIC);
        break;
      }
    }
    if (rc != SQLITE_OK) raise(rc, sql);
  }
}

void Database::run(Statement& s, Recordset* rs, const QString& sql) {
  ++mStatementsRun;
  sqlite3_stmt* st = s.st;
  // Bound texts must stay where they are while the statement runs.
  struct Reset {
    Statement& s;
    ~Reset() {
      sqlite3_reset(s.st);
      sqlite3_clear_bindings(s.st);
      s.blobs.clear();
    }
  } reset{s};
  mCache->protectionError.reset();
  bool first = true;
  for (;;) {
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
      if (rs && first) {
        first = false;
        const int count = sqlite3_column_count(st);
        if (count != s.columnCount) {
          s.columnCount = count;
          s.names.clear();
          s.protectedColumn.assign(size_t(count), 0);
          s.anyProtected = false;
          for (int i = 0; i < count; ++i) {
            s.names << QString::fromUtf8(sqlite3_column_name(st, i));
            const char* db = sqlite3_column_database_name(st, i);
            const char* table = sqlite3_column_table_name(st, i);
            const char* origin = sqlite3_column_origin_name(st, i);
            if (!db || !table || !origin || sqlite3_stricmp(db, "main") != 0) continue;
            for (const auto& pc : kProtectedColumns)
              if (sqlite3_stricmp(table, pc.table) == 0 && sqlite3_stricmp(origin, pc.column) == 0) {
                s.protectedColumn[size_t(i)] = 1;
                s.anyProtected = true;
              }
          }
        }
        rs->mColumns = s.names;
      }
      if (rc == SQLITE_DONE) break;
      if (!rs) continue;
      // The rows lie one after another in one array of fields.
      const size_t first = rs->mFields.size();
      rs->mFields.resize(first + size_t(s.columnCount));
      QVariant* row = rs->mFields.data() + first;
      ++rs->mRowCount;
      for (int i = 0; i < s.columnCount; ++i) {
        switch (sqlite3_column_type(st, i)) {
          case SQLITE_INTEGER:
            row[i] = QVariant(qlonglong(sqlite3_column_int64(st, i)));
            break;
          case SQLITE_FLOAT:
            row[i] = QVariant(sqlite3_column_double(st, i));
            break;
          case SQLITE_TEXT: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            QString value = QString::fromUtf8(p, sqlite3_column_bytes(st, i));
            if (s.anyProtected && s.protectedColumn[size_t(i)]) {
              try {
                value = DataProtection::unprotect(value);
              } catch (const AppError& e) {
                fail(e);
              }
            }
            row[i] = QVariant(std::move(value));
            break;
          }
          case SQLITE_BLOB: {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
            row[i] = QVariant(QByteArray(p, sqlite3_column_bytes(st, i)));
            break;
          }
          default:
            break;  // null
        }
      }
      continue;
    }
    raise(rc, sql);
  }
}

void Database::execute(const QString& sql, const QVariantList& values) {
  errorList().clear();
  Statement& s = prepare(sql);
  bind(s, values.constData(), values.size(), sql);
  run(s, nullptr, sql);
}

std::unique_ptr<Recordset> Database::openRecordset(const QString& sql, const QVariantList& values) {
  errorList().clear();
  Statement& s = prepare(sql);
  bind(s, values.constData(), values.size(), sql);
  auto rs = std::make_unique<Recordset>();
  run(s, rs.get(), sql);
  return rs;
}

qint64 Database::lastInsertId() const { return mDb ? sqlite3_last_insert_rowid(mDb) : 0; }

int Database::changes() const { return mDb ? sqlite3_changes(mDb) : 0; }

std::optional<Database::ChangeMark> Database::changeMark() {
  if (!mDb) return std::nullopt;
  ChangeMark mark;
  mark.own = sqlite3_total_changes64(mDb);
  // Another connection's commit is looked for at most once a second: the look takes the file's
  // read lock, and polls ask many times a second.
  if (!mOthersReadAt.isValid() || mOthersReadAt.elapsed() >= kOthersCheckMs) {
    try {
      sqlite3_stmt* st = prepare(QStringLiteral("pragma data_version")).st;
      const int rc = sqlite3_step(st);
      const qint64 version = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
      sqlite3_reset(st);
      if (rc != SQLITE_ROW) return std::nullopt;
      mOthersVersion = version;
      mOthersReadAt.start();
    } catch (const AppError&) {
      return std::nullopt;
    }
  }
  mark.others = mOthersVersion;
  return mark;
}

void Database::raise(int rc, const QString& sql) {
  if (mCache && mCache->protectionError) {
    AppError e = *mCache->protectionError;
    mCache->protectionError.reset();
    fail(e);
  }
  fail(mapError(mDb ? sqlite3_extended_errcode(mDb) : rc, mDb ? sqlite3_errmsg(mDb) : nullptr, sql, mPath, false));
}

const std::vector<AppError>& Database::lastErrors() { return errorList(); }

void Database::compact(const QString& fromPath, const QString& toPath) {
  errorList().clear();
  const QFileInfo from(fromPath);
  if (!from.exists() || from.isDir()) fail(missingFile(fromPath));
  if (QFileInfo::exists(toPath))
    fail(AppError(3204, QStringLiteral("Database '%1' already exists.").arg(toPath), kSource));

  sqlite3* db = nullptr;
  const QByteArray native = QFile::encodeName(fromPath);
  configureEngine();
  int rc = sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  auto closeAndFail = [&](int code, bool opening) {
    AppError e = mapError(code, db ? sqlite3_errmsg(db) : nullptr, QString(), fromPath, opening);
    sqlite3_close(db);
    fail(e);
  };
  if (rc != SQLITE_OK) closeAndFail(rc, true);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kCompactBusyTimeoutMs);

  // The file must be closed everywhere else: an exclusive lock is granted only when no other
  // connection holds the file, and it is kept until this connection closes.
  rc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) closeAndFail(rc, true);
  sqlite3_stmt* check = nullptr;
  rc = sqlite3_prepare_v2(db, "select count(*) from sqlite_master where type = 'table'", -1, &check, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(check);
  const sqlite3_int64 tables = rc == SQLITE_ROW ? sqlite3_column_int64(check, 0) : 0;
  sqlite3_finalize(check);
  if (rc != SQLITE_ROW) closeAndFail(rc, true);
  if (tables == 0) closeAndFail(SQLITE_NOTADB, true);
  rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) closeAndFail(rc, true);

  // The copy is written beside its target and takes the target's name only when it is whole.
  const QFileInfo to(toPath);
  const QString partial = to.absolutePath() + QStringLiteral("/.") + to.fileName() + QStringLiteral(".partial");
  QFile::remove(partial);
  sqlite3_stmt* vacuum = nullptr;
  rc = sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &vacuum, nullptr);
  const QByteArray target = QFile::encodeName(partial);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(vacuum, 1, target.constData(), int(target.size()), SQLITE_STATIC);
    rc = sqlite3_step(vacuum);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc != SQLITE_OK) {
    AppError e = mapError(sqlite3_extended_errcode(db), sqlite3_errmsg(db), QString(), fromPath, false);
    sqlite3_finalize(vacuum);
    sqlite3_close(db);
    QFile::remove(partial);
    fail(e);
  }
  sqlite3_finalize(vacuum);
  sqlite3_close(db);
  if (!QFile::rename(partial, toPath)) {
    QFile::remove(partial);
    fail(AppError(3204, QStringLiteral("The compacted copy cannot be written as '%1'.").arg(toPath), kSource));
  }
}

void Database::compactInPlace() {
  errorList().clear();
  if (!mDb) fail(AppError(3420, QStringLiteral("Object invalid or no longer set."), kSource));
  // Whatever happens below, the connection goes back to shared locking and its usual wait.
  struct Restore {
    sqlite3* db;
    ~Restore() {
      sqlite3_exec(db, "PRAGMA locking_mode=NORMAL", nullptr, nullptr, nullptr);
      // The exclusive lock is given back at the end of the next write transaction.
      if (sqlite3_get_autocommit(db) && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK)
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_busy_timeout(db, kBusyTimeoutMs);
    }
  } restore{mDb};
  sqlite3_busy_timeout(mDb, kCompactBusyTimeoutMs);
  auto step = [this](const char* sql, bool opening) {
    const int rc = sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return;
    const int code = sqlite3_extended_errcode(mDb);
    if (!sqlite3_get_autocommit(mDb)) sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
    fail(mapError(code, sqlite3_errmsg(mDb), QString(), mPath, opening || (code & 0xff) == SQLITE_BUSY));
  };
  // The exclusive lock is granted only when no other connection holds the file; once granted it is
  // kept until the locking mode is normal again, so nobody else reads or writes in between.
  step("PRAGMA locking_mode=EXCLUSIVE", true);
  if (sqlite3_exec(mDb, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    const int code = sqlite3_extended_errcode(mDb);
    const QString why = QString::fromUtf8(sqlite3_errmsg(mDb));
    if (!sqlite3_get_autocommit(mDb)) sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_exec(mDb, "PRAGMA locking_mode=NORMAL", nullptr, nullptr, nullptr);
    // The refused begin leaves the file's pending lock taken, and the engine gives that back only
    // when the log leaves an exclusive use that it never entered: until this connection closed, no
    // other program could begin to read the file. The log is in shared use still, so the file's
    // lock goes back to the shared one that every connection in that use holds.
    sqlite3_file* file = nullptr;
    if (sqlite3_get_autocommit(mDb) &&
        sqlite3_file_control(mDb, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file && file->pMethods)
      file->pMethods->xUnlock(file, SQLITE_LOCK_SHARED);
    fail(mapError(code, why.toUtf8().constData(), QString(), mPath, true));
  }
  step("COMMIT", true);
  step("VACUUM", false);
  int logFrames = 0, copied = 0;
  const int rc = sqlite3_wal_checkpoint_v2(mDb, "main", SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &copied);
  if (rc != SQLITE_OK)
    fail(mapError(sqlite3_extended_errcode(mDb), sqlite3_errmsg(mDb), QString(), mPath, false));
}

void Database::claimSoleUse(const QString& path) {
  // The files this process has claimed, by device and inode. Every descriptor opened here stays
  // open until the process ends, also one whose lock was refused: closing any descriptor of a file
  // would end every lock of the engine's kind that this process holds on it, the engine's own.
  static QSet<QPair<quint64, quint64>> held;
  auto keyOf = [](const struct stat& st) { return qMakePair(quint64(st.st_dev), quint64(st.st_ino)); };
  const QByteArray native = QFile::encodeName(QFileInfo(path).absoluteFilePath());
  struct stat st {};
  if (::stat(native.constData(), &st) == 0 && held.contains(keyOf(st))) return;
  int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    // A file this process may only read is never written by it: the writability check refuses it.
    if (::open(native.constData(), O_RDONLY | O_CLOEXEC) >= 0) return;
  }
  if (fd < 0)
    fail(AppError(3051,
                  QStringLiteral("The data base %1 cannot be used: it cannot be opened to lock it (%2).")
                      .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(strerror(errno))),
                  kSource));
  if (::fstat(fd, &st) == 0 && held.contains(keyOf(st))) return;
  // One byte past the engine's lock bytes (they start at 0x40000000 and span 512 bytes), taken as
  // a lock of the open file, not of the process, so that the engine's own locks never meet it.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0x40100000;
  lock.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    const int e = errno;
    if (e == EAGAIN || e == EACCES)
      fail(AppError(3045,
                    QStringLiteral("The data base %1 is in use by another copy of the program.")
                        .arg(QDir::toNativeSeparators(path)),
                    kSource));
    fail(AppError(3051,
                  QStringLiteral("The data base %1 cannot be locked for this copy of the program (%2).")
                      .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(strerror(e))),
                  kSource));
  }
  held.insert(keyOf(st));
}

void Database::checkWritable() {
  errorList().clear();
  if (!mDb) return;
  const QString shown = QDir::toNativeSeparators(mPath);
  if (sqlite3_db_readonly(mDb, "main") == 1)
    fail(AppError(3051,
                  QStringLiteral("The data base %1 cannot be written: the file or its folder is read-only.").arg(shown),
                  kSource));
  int rc = sqlite3_exec(mDb, "begin immediate", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(mDb, "update pref set auto_scan = auto_scan where 0", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    const QString why = QString::fromUtf8(sqlite3_errmsg(mDb));
    const int code = sqlite3_extended_errcode(mDb);
    if (!sqlite3_get_autocommit(mDb)) sqlite3_exec(mDb, "rollback", nullptr, nullptr, nullptr);
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
      fail(AppError(3260,
                    QStringLiteral("The data base %1 cannot be written: another program holds a lock on it (%2).")
                        .arg(shown, why),
                    kSource));
    fail(AppError(3051, QStringLiteral("The data base %1 cannot be written: %2.").arg(shown, why), kSource));
  }
  sqlite3_exec(mDb, "rollback", nullptr, nullptr, nullptr);
}

void Database::setLockWait(int milliseconds) {
  if (mDb) sqlite3_busy_timeout(mDb, milliseconds);
}

bool Database::inTransaction() const { return mDb && sqlite3_get_autocommit(mDb) == 0; }

namespace {
// Scoped transactions begun and not yet ended. While one is open a held run is not committed for a
// yield or a box: its commit would end the scoped transaction's savepoint under it.
int gOpenScopedTransactions = 0;
}  // namespace

int Transaction::openCount() { return gOpenScopedTransactions; }

Transaction::Transaction(Database& db) : mDb(db) {
  if (mDb.inTransaction()) {
    // One name for every level: scopes nest, and release and rollback act on the innermost
    // savepoint of that name (one statement text, so it is prepared once).
    mSavepoint = QStringLiteral("tx_sp");
    mDb.execute(QStringLiteral("savepoint ") + mSavepoint);
  } else {
    mDb.execute(QStringLiteral("begin immediate"));
  }
  ++gOpenScopedTransactions;
}

void Transaction::commit() {
  if (mDone) return;
  mDb.execute(mSavepoint.isEmpty() ? QStringLiteral("commit") : QStringLiteral("release ") + mSavepoint);
  mDone = true;
  --gOpenScopedTransactions;  // ended: a box after the commit, in the same scope, is outside it
}

Transaction::~Transaction() {
  if (mDone) return;
  --gOpenScopedTransactions;
  if (!mDb.isOpen()) return;
  try {
    if (mSavepoint.isEmpty()) {
      if (mDb.inTransaction()) mDb.execute(QStringLiteral("rollback"));
    } else {
      mDb.execute(QStringLiteral("rollback to ") + mSavepoint);
      mDb.execute(QStringLiteral("release ") + mSavepoint);
    }
  } catch (...) {
    // A failed rollback leaves the engine's own recovery; nothing more can be done here.
  }
}

// ---- HeldTransaction ----------------------------------------------------------------------

HeldTransaction::HeldTransaction(Database& db) : mDb(&db) {
  mSinceYield.start();
  begin();
  heldRuns().push_back(this);
}

HeldTransaction::~HeldTransaction() {
  auto& runs = heldRuns();
  runs.erase(std::remove(runs.begin(), runs.end(), this), runs.end());
  if (mHolding) commitNow(false);
}

void HeldTransaction::begin() {
  if (!mDb || !mDb->isOpen() || mDb->inTransaction()) return;  // joins the open one, holds nothing
  mDb->execute(QStringLiteral("begin immediate"));
  mHolding = true;
}

bool HeldTransaction::commitNow(bool holdOn) {
  if (!mHolding) return true;
  mHolding = false;
  if (!mDb || !mDb->isOpen()) return true;
  try {
    // The engine may have ended the transaction itself on a grave error of a statement.
    if (mDb->inTransaction()) mDb->execute(QStringLiteral("commit"));
  } catch (const AppError& e) {
    mFailure = e;
    // Never left open: the other windows' statements would join a transaction nobody commits.
    try {
      if (mDb->inTransaction()) mDb->execute(QStringLiteral("rollback"));
    } catch (...) {
    }
    return false;
  }
  if (holdOn) {
    try {
      begin();
    } catch (const AppError& e) {
      mFailure = e;  // the statements that follow commit on their own
      return false;
    }
  }
  return true;
}

void HeldTransaction::commit() {
  if (!commitNow(true) || mFailure) {
    const AppError e = *mFailure;
    mFailure.reset();
    throw e;
  }
}

void HeldTransaction::release() {
  commitNow(false);
  if (mFailure) {
    const AppError e = *mFailure;
    mFailure.reset();
    throw e;
  }
}

bool HeldTransaction::yieldDue() const { return !mSinceYield.isValid() || mSinceYield.elapsed() >= gYieldIntervalMs; }

HeldTransaction* HeldTransaction::on(const Database& db) {
  const auto& runs = heldRuns();
  for (auto it = runs.rbegin(); it != runs.rend(); ++it)
    if ((*it)->mDb == &db) return *it;
  return nullptr;
}

void HeldTransaction::setYieldInterval(int ms) { gYieldIntervalMs = qMax(0, ms); }
int HeldTransaction::yieldInterval() { return gYieldIntervalMs; }

HeldTransaction::Pause::Pause() {
  if (gOpenScopedTransactions > 0) return;
  for (HeldTransaction* h : heldRuns()) {
    if (!h->mHolding) continue;
    h->commitNow(false);
    mPaused.push_back(h);
  }
}

HeldTransaction::Pause::~Pause() {
  const auto& runs = heldRuns();
  for (HeldTransaction* h : mPaused) {
    // A run that ended during the pause is gone from the list.
    if (std::find(runs.begin(), runs.end(), h) == runs.end() || h->mHolding) continue;
    try {
      h->begin();
    } catch (const AppError& e) {
      h->mFailure = e;
    }
  }
}

}  // namespace platform
