#pragma once
// The data base engine: one connection to one file, statements with bound values, record sets.
// Every value reaches the engine as a bound parameter ("?" in the statement text); no value is
// ever part of the statement text. Errors are raised as platform::AppError with the engine's
// numbers (3061 for an unknown column, 3356 for a file in use, ...).

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <vector>

#include "platform/AppError.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// The rows of one select, read at once. Fields are found by column name, ignoring letter case.
class Recordset {
 public:
  int recordCount() const { return int(mRows.size()); }
  bool eof() const { return mPos >= mRows.size(); }
  void moveFirst() { mPos = 0; }
  void moveNext() { if (mPos < mRows.size()) ++mPos; }

  // The field of the current row; raises 3265 for an unknown name and 3021 without a current row.
  QVariant field(const QString& name) const;
  // Convenience readers: a null reads as an empty text or 0.
  QString text(const QString& name) const;
  qint64 number(const QString& name) const;

  const QStringList& columnNames() const { return mColumns; }

 private:
  friend class Database;
  QStringList mColumns;
  std::vector<int> mProtected;  // indexes of columns that hold protected values
  std::vector<std::vector<QVariant>> mRows;
  size_t mPos = 0;
};

class Database {
 public:
  // Opens an existing data base file (shared, read and write). A missing file or one that is not
  // a data base raises an AppError; no file is created.
  static std::unique_ptr<Database> open(const QString& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one insert, update, delete or alter statement with its values bound in order.
  void execute(const QString& sql, const QVariantList& values = {});
  // Opens a record set on one select statement with its values bound in order.
  std::unique_ptr<Recordset> openRecordset(const QString& sql, const QVariantList& values = {});
  // The id the engine gave the last inserted row.
  qint64 lastInsertId() const;
  // Rows changed by the last statement.
  int changes() const;

  void close();
  bool isOpen() const { return mDb != nullptr; }
  const QString& path() const { return mPath; }

  // Writes a compacted copy of a closed data base file into another file (which must not exist).
  static void compact(const QString& fromPath, const QString& toPath);
  // The errors the engine reported for its last operation, newest last (number and description).
  static const std::vector<AppError>& lastErrors();

 private:
  Database() = default;
  sqlite3_stmt* prepare(const QString& sql);
  void bind(sqlite3_stmt* st, const QVariantList& values, const QString& sql);
  [[noreturn]] void raise(int rc, const QString& sql) const;

  sqlite3* mDb = nullptr;
  QString mPath;
  struct Cache;
  std::unique_ptr<Cache> mCache;
};

}  // namespace platform
