#pragma once
// A file saved whole or not at all: the bytes go into a temporary file beside the target, which
// becomes the target only once it is complete and on the disk. The commit replaces a file of the
// target's name, or, when asked, never does: a file of that name that exists at the moment of the
// commit (one that another program or window saved meanwhile) stays as it is, in one step of the
// file system, with no moment between a test and the rename.

#include <QFile>
#include <QString>

namespace platform {

class SaveFile {
 public:
  explicit SaveFile(const QString& target);
  ~SaveFile();  // a temporary file that was not committed is removed
  SaveFile(const SaveFile&) = delete;
  SaveFile& operator=(const SaveFile&) = delete;

  // Makes the temporary file in the target's folder; false with errorString() when it cannot.
  bool open();
  bool write(const QByteArray& bytes);

  enum class Commit { Saved, TargetExists, Failed };
  // Saved: the target now holds the bytes written. TargetExists (only when replaceExisting is
  // false): a file of the target's name is there; it is left as it was and the bytes are dropped.
  // Failed: see errorString(); the target is as it was. The temporary file is gone in every case.
  Commit commit(bool replaceExisting);
  // Drops the bytes written: the temporary file is removed, the target is untouched.
  void discard();

  QString errorString() const { return mError; }

 private:
  Commit fail(const QString& why);

  QString mTarget;
  QString mTemp;
  QFile mFile;
  QString mError;
};

}  // namespace platform
