/*
 * Puts a thin layer between SQLite and its real file system. SQLite calls the wrapper, which asks
 * the live FaultVfs about opens, writes, truncates and syncs; a non-zero answer goes back to
 * SQLite in place of the real call, and all else is passed on. The wrapper and the pointers to the
 * real system and the live object are shared by the whole process, so one FaultVfs at a time is
 * the rule. SQLite picks the file system when a connection opens, so the object must exist before
 * the connection.
 */
#include "support/FaultVfs.h"

#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace txtest {

namespace {

FaultVfs* gActive = nullptr;
sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gVfs;

// SQLite knows just the base part and hands back a pointer to it, so base must stay the first
// member for the casts to hold.
struct WrappedFile {
  sqlite3_file base;
  FaultVfs::File kind;
  sqlite3_file* real;  // follows this struct in the same allocation
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<WrappedFile*>(f)->real; }
int checkOp(sqlite3_file* f, FaultVfs::Op op) {
  return gActive ? gActive->check(reinterpret_cast<WrappedFile*>(f)->kind, op) : SQLITE_OK;
}

int xClose(sqlite3_file* f) { return realOf(f)->pMethods->xClose(realOf(f)); }
int xRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) { return realOf(f)->pMethods->xRead(realOf(f), buf, n, off); }
// The check comes before the real call, so a failed write leaves the file as it was, with no part
// of the data written. Truncate and sync work the same way.
int xWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
  if (int rc = checkOp(f, FaultVfs::Op::Write)) return rc;
  return realOf(f)->pMethods->xWrite(realOf(f), buf, n, off);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
  if (int rc = checkOp(f, FaultVfs::Op::Truncate)) return rc;
  return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int xSync(sqlite3_file* f, int flags) {
  if (int rc = checkOp(f, FaultVfs::Op::Sync)) return rc;
  return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int xLock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xLock(realOf(f), l); }
int xUnlock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); }
int xCheckReservedLock(sqlite3_file* f, int* out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); }
int xFileControl(sqlite3_file* f, int op, void* arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); }
int xSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int xShmMap(sqlite3_file* f, int pg, int sz, int extend, void volatile** pp) {
  return realOf(f)->pMethods->xShmMap(realOf(f), pg, sz, extend, pp);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) { return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags); }
void xShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int xShmUnmap(sqlite3_file* f, int del) { return realOf(f)->pMethods->xShmUnmap(realOf(f), del); }
int xFetch(sqlite3_file* f, sqlite3_int64 off, int amt, void** pp) { return realOf(f)->pMethods->xFetch(realOf(f), off, amt, pp); }
int xUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return realOf(f)->pMethods->xUnfetch(realOf(f), off, p); }

// The leading 3 is the interface version: it lets SQLite call the shared memory and fetch methods,
// so the real file's methods must have them too. The entries are matched by position.
const sqlite3_io_methods kMethods = {3,         xClose,       xRead,        xWrite,       xTruncate,   xSync,
                                     xFileSize, xLock,        xUnlock,      xCheckReservedLock, xFileControl, xSectorSize,
                                     xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch,
                                     xUnfetch};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  auto* w = reinterpret_cast<WrappedFile*>(f);
  w->real = reinterpret_cast<sqlite3_file*>(w + 1);
  // SQLite closes a file after a failed open if its methods are set. Null here means that an open
  // refused by a rule is not closed, as the real file was never opened.
  w->base.pMethods = nullptr;
  // Whatever is neither the main file nor the write-ahead log counts as Temp, a rollback journal
  // included.
  w->kind = (flags & SQLITE_OPEN_MAIN_DB) ? FaultVfs::File::Database
            : (flags & SQLITE_OPEN_WAL)   ? FaultVfs::File::Log
                                          : FaultVfs::File::Temp;
  if (gActive) {
    if (int rc = gActive->check(w->kind, FaultVfs::Op::Open)) return rc;
  }
  const int rc = gReal->xOpen(gReal, name, w->real, flags, outFlags);
  // Tests the methods and not rc: a real open may fail and still need its close, which then has to
  // come through this wrapper.
  if (w->real->pMethods) w->base.pMethods = &kMethods;
  return rc;
}

// The real system gets its own pointer, not the wrapper's, because its functions may read data
// kept in that struct.
int xDelete(sqlite3_vfs*, const char* name, int syncDir) { return gReal->xDelete(gReal, name, syncDir); }
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return gReal->xAccess(gReal, name, flags, out); }
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return gReal->xFullPathname(gReal, name, n, out); }
void* xDlOpen(sqlite3_vfs*, const char* name) { return gReal->xDlOpen(gReal, name); }
void xDlError(sqlite3_vfs*, int n, char* msg) { gReal->xDlError(gReal, n, msg); }
void (*xDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return gReal->xDlSym(gReal, h, sym); }
void xDlClose(sqlite3_vfs*, void* h) { gReal->xDlClose(gReal, h); }
int xRandomness(sqlite3_vfs*, int n, char* out) { return gReal->xRandomness(gReal, n, out); }
int xSleep(sqlite3_vfs*, int us) { return gReal->xSleep(gReal, us); }
int xCurrentTime(sqlite3_vfs*, double* t) { return gReal->xCurrentTime(gReal, t); }
int xGetLastError(sqlite3_vfs*, int n, char* msg) { return gReal->xGetLastError(gReal, n, msg); }
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return gReal->xCurrentTimeInt64(gReal, t); }

}  // namespace

FaultVfs::FaultVfs() {
  // Done once per process. Looking up the default again while the wrapper holds that place would
  // make it its own real system, and calls would recurse without end.
  if (!gReal) {
    gReal = sqlite3_vfs_find(nullptr);
    std::memset(&gVfs, 0, sizeof gVfs);
    gVfs.iVersion = 2;
    // SQLite allocates this many bytes per file: the wrapper's struct, then room for the real one,
    // which xOpen places at w + 1.
    gVfs.szOsFile = int(sizeof(WrappedFile)) + gReal->szOsFile;
    gVfs.mxPathname = gReal->mxPathname;
    gVfs.zName = "tx_fault";
    gVfs.xOpen = xOpen;
    gVfs.xDelete = xDelete;
    gVfs.xAccess = xAccess;
    gVfs.xFullPathname = xFullPathname;
    gVfs.xDlOpen = xDlOpen;
    gVfs.xDlError = xDlError;
    gVfs.xDlSym = xDlSym;
    gVfs.xDlClose = xDlClose;
    gVfs.xRandomness = xRandomness;
    gVfs.xSleep = xSleep;
    gVfs.xCurrentTime = xCurrentTime;
    gVfs.xGetLastError = xGetLastError;
    gVfs.xCurrentTimeInt64 = xCurrentTimeInt64;
  }
  gActive = this;
  sqlite3_vfs_register(&gVfs, 1);
}

FaultVfs::~FaultVfs() {
  gActive = nullptr;
  // Files opened through it keep working (they count nothing more); it is no longer the default.
  sqlite3_vfs_register(gReal, 1);
}

// Counts first, then calls the hook, then takes the first matching rule in the order added. With
// nth = 2 the first operation passes and the second and later ones fail. As n is read before the
// hook, a hook that resets the counts does not change how this operation is judged.
int FaultVfs::check(File file, Op op) {
  const int n = ++mCounts[int(file)][int(op)];
  if (onOperation) onOperation(file, op);
  for (const Rule& r : mRules) {
    if (r.file != file || r.op != op || n < r.nth) continue;
    if (r.resultCode == 0) ::kill(::getpid(), SIGKILL);
    return r.resultCode;
  }
  return SQLITE_OK;
}

}  // namespace txtest
