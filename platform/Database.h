#pragma once
// The data base engine: one connection to one file, statements with bound values, record sets.
// Every value reaches the engine as a bound parameter ("?" in the statement text); no value is
// ever part of the statement text. Prepared statements are kept per statement text and reused.
//
// The columns that can hold a user's log-in, link.password, link.username and
// site_field_xref.field_value, are protected inside this layer: every value written into them is
// stored in protected form (DataProtection), and a record set gives them back in clear. A stored
// value that is not in protected form (a row of an older file) reads unchanged.
// Writes are caught by temporary triggers of the connection (nothing of them is stored in the file),
// so an insert or update that names such a column is protected whoever builds it; a record set
// unprotects the columns whose origin is one of them.
//
// Errors are raised as platform::AppError, source "DAO.Database", with these numbers:
//   3024  the file does not exist (open, compact)
//   3049  the file is not a data base (also an empty file), or is damaged
//   3051  the file exists but cannot be opened (permissions)
//   3061  an unknown column ("Too few parameters. Expected 1."), or fewer values than "?"s; a word
//         in double quotes is a name, never a text, so it is an unknown column too
//   3078  an unknown table
//   3075  a syntax error (3134 in an insert, 3144 in an update)
//   3129  an empty statement
//   3142  text after the end of the statement (one statement per call)
//   3380  "alter table ... add column" of a column that exists
//   3464  a value that is not a whole number for a number column ("Data type mismatch ...")
//   3022  a duplicate id
//   3260  the file is locked by another connection while a statement runs (after a 5 s wait)
//   3356  the file is in use by another application (open, compact)
//   3204  the target of a compaction exists already
//   3027  the file is read-only
//   3026  the disk is full
//   3043  a disk or input/output failure
//   3420  the connection is closed
//   5     more values than "?"s
//   3265  (Recordset) no field of that name; 3021 no current row; 13 a text read as a number
//   10000 + the engine's primary result code for anything else
// The engine's own message follows the description in parentheses where it adds something; it
// never holds a bound value.
// A failure of the data protection inside a statement raises that error unchanged.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QElapsedTimer>
#include <memory>
#include <optional>
#include <vector>

#include "platform/AppError.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// The rows of one select, read at once. Fields are found by column name, ignoring letter case.
class Recordset {
 public:
  int recordCount() const { return int(mRowCount); }
  bool eof() const { return mPos >= mRowCount; }
  void moveFirst() { mPos = 0; }
  void moveNext() { if (mPos < mRowCount) ++mPos; }

  // The field of the current row; raises 3265 for an unknown name and 3021 without a current row.
  // A whole number reads as qlonglong, a text as QString, a missing value as a null QVariant.
  QVariant field(const QString& name) const;
  // Convenience readers: a null reads as an empty text or 0; a text that is no number raises 13.
  QString text(const QString& name) const;
  qint64 number(const QString& name) const;

  const QStringList& columnNames() const { return mColumns; }

 private:
  friend class Database;
  int columnIndex(const QString& name) const;
  QStringList mColumns;
  std::vector<QVariant> mFields;  // row after row, one field per column
  size_t mRowCount = 0;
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
  // (Transaction statements such as "begin" and "commit" run too.)
  void execute(const QString& sql, const QVariantList& values = {});
  // Opens a record set on one select statement with its values bound in order.
  std::unique_ptr<Recordset> openRecordset(const QString& sql, const QVariantList& values = {});
  // The id the engine gave the last inserted row.
  qint64 lastInsertId() const;
  // Rows changed by the last statement.
  int changes() const;
  // A mark that moves whenever a row of the file may have changed: a row written through this
  // connection (also one rolled back afterwards), or a commit of another connection on the same
  // file (seen within a second). While two marks are equal, no query's answer can have changed
  // between them. None when the engine cannot tell.
  struct ChangeMark {
    qint64 own = 0;
    qint64 others = 0;
    bool operator==(const ChangeMark&) const = default;
  };
  std::optional<ChangeMark> changeMark();
  // Statements run through execute and openRecordset since the connection opened.
  qint64 statementsRun() const { return mStatementsRun; }

  void close();
  // How long a statement waits for a lock that another connection holds before it fails as busy.
  void setLockWait(int milliseconds);
  bool isOpen() const { return mDb != nullptr; }
  // True while a transaction is open on this connection.
  bool inTransaction() const;
  const QString& path() const { return mPath; }

  // Claims the data base file at `path` for this process alone, until the process ends: an OS lock
  // on the file itself (one byte that the engine never locks), so every way to the file (a
  // symbolic or a hard link from another folder) meets the same lock, and the system releases it
  // however the process ends, so a killed copy never leaves it stuck. Claiming a file this process
  // holds already succeeds. Raises AppError 3045 when another copy of the program holds it, 3051
  // when the file cannot be opened or locked. A file that this process may only read is not
  // locked: it cannot be written, and checkWritable says so.
  static void claimSoleUse(const QString& path);
  // Raises a clear AppError when this open data base cannot be written: a read-only file or
  // folder (3051), or a lock that another program holds on it (3260).
  void checkWritable();

  // Writes a compacted copy of a closed data base file into another file (which must not exist).
  // A source that another connection holds open raises 3356 and leaves both files as they were;
  // no partial copy is left behind on failure.
  static void compact(const QString& fromPath, const QString& toPath);
  // Rewrites this open file in compact form on this connection, which stays open and usable
  // whatever happens. Another connection that holds the file (another program) raises 3356 before
  // anything is changed. The rewrite is one transaction of the engine and the log is then written
  // back and emptied: the file holds either all of the old data or all of the compacted data,
  // whatever fails (full disk, a copy that cannot be written) or ends the program in between.
  void compactInPlace();
  // The errors the engine reported for its last operation, newest last (number and description).
  static const std::vector<AppError>& lastErrors();

 private:
  Database() = default;
  friend class HeldTransaction;
  struct Statement;
  Statement& prepare(const QString& sql);
  void bind(Statement& st, const QVariant* values, qsizetype count, const QString& sql);
  void run(Statement& st, Recordset* rs, const QString& sql);
  void installProtection();
  [[noreturn]] void raise(int rc, const QString& sql);

  sqlite3* mDb = nullptr;
  qint64 mStatementsRun = 0;
  static constexpr int kOthersCheckMs = 1000;
  QElapsedTimer mOthersReadAt;  // when another connection's commits were last looked for
  qint64 mOthersVersion = 0;
  QString mPath;
  struct Cache;
  std::unique_ptr<Cache> mCache;
};

// A write of several statements that belong together: all or nothing. The constructor begins a
// transaction (or, inside one already open, a savepoint that joins it); commit() makes the work
// permanent; leaving the scope without commit() rolls back exactly this transaction's work (the
// error that caused it passes on unchanged).
//
// While one is open, every statement of every window joins it, and its rollback takes their work
// with it: no other code may run until it has ended. So no box is shown and no event is let run
// inside one (platform/EventGate.h checks this); a refusal is decided before it begins or shown
// after it has ended.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();
  // Scoped transactions begun and not yet committed or rolled back, on every connection.
  static int openCount();

 private:
  Database& mDb;
  QString mSavepoint;  // empty for the outermost transaction
  bool mDone = false;
};

// A long run of single statements whose commits are grouped, such as the links of one page: each
// statement stays what it is, but instead of committing on its own it goes into a transaction that
// this object holds open and commits together with the others. Nothing is ever rolled back: the
// destructor commits what was stored (also while an error passes through), so the work done before
// a failure stays, and a kill loses only what was not committed yet.
//
// A held transaction is never open while other code may run for long: every yield and every box
// (platform/EventGate.h) commits all held transactions first and begins them again afterwards
// (Pause), so another window's statements during a yield or a box commit on their own and nothing
// of theirs can be lost with this run. platform::yieldHeldRun() is the yield point of a run: it
// lets events run at a bounded rate (at most once per interval, yieldDue()).
//
// Where a transaction is open already on the connection (a Transaction, or another held run that
// this one is nested in), this one holds nothing: its statements join the open one and its commits
// do nothing. Closing the data base commits a held transaction first.
class HeldTransaction {
 public:
  explicit HeldTransaction(Database& db);
  ~HeldTransaction();
  HeldTransaction(const HeldTransaction&) = delete;
  HeldTransaction& operator=(const HeldTransaction&) = delete;

  // Commits what is held so far and holds on. Raises the commit's error (the held work is then
  // rolled back by the engine; the object holds nothing from then on).
  void commit();
  // Commits and holds no more; the statements after it commit on their own. Raises like commit(),
  // and also the error of a commit made during a yield or a box since the last call.
  void release();
  bool holding() const { return mHolding; }
  // Whether the yield interval has passed since this run last let events run; markYielded()
  // starts the interval again.
  bool yieldDue() const;
  void markYielded() { mSinceYield.start(); }

  // The innermost held run on db, or nullptr.
  static HeldTransaction* on(const Database& db);
  // The yield interval of every held run, in milliseconds (50 unless set; 0 yields every time).
  static void setYieldInterval(int ms);
  static int yieldInterval();

  // Commits every held transaction on construction and begins each again on destruction: what a
  // yield or a box wraps around the code it lets run.
  class Pause {
   public:
    Pause();
    ~Pause();
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

   private:
    std::vector<HeldTransaction*> mPaused;
  };

 private:
  friend class Database;
  bool commitNow(bool holdOn);  // false (with mFailure set) when the commit failed
  void begin();

  Database* mDb;
  bool mHolding = false;
  std::optional<AppError> mFailure;
  QElapsedTimer mSinceYield;
};

}  // namespace platform
