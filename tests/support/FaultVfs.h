#pragma once
// A fault hook under the data base engine: while a FaultVfs lives it is the engine's default file
// system (wrapping the real one), counts what each kind of file sees, and at a chosen operation
// makes it fail with an engine result code or ends the process at once (SIGKILL), as a crash or a
// power cut would.

#include <functional>
#include <vector>

namespace txtest {

class FaultVfs {
 public:
  enum class File { Database, Log, Temp };      // the main file, its -wal log, the engine's temporary files
  enum class Op { Open, Write, Truncate, Sync };
  struct Rule {
    File file;
    Op op;
    int nth;         // the nth such operation (1 = the first) and every one after it
    int resultCode;  // the engine's result code to fail with; 0 = kill the process instead
  };

  FaultVfs();
  ~FaultVfs();
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  // Rules apply from now on, counting operations from now on.
  void add(const Rule& rule) {
    resetCounts();
    mRules.push_back(rule);
  }
  void clearRules() { mRules.clear(); }
  void resetCounts() { for (auto& row : mCounts) for (int& n : row) n = 0; }
  int count(File file, Op op) const { return mCounts[int(file)][int(op)]; }

  // Called at every operation counted, before its rule applies: a look at the program while the
  // engine works.
  std::function<void(File, Op)> onOperation;

  // Used by the wrapped files.
  int check(File file, Op op);

 private:
  std::vector<Rule> mRules;
  int mCounts[3][4] = {};
};

}  // namespace txtest
