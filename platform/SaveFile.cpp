#include "platform/SaveFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>

namespace platform {

namespace {

QString systemError(int e) { return QString::fromLocal8Bit(strerror(e)); }

QByteArray native(const QString& path) { return QFile::encodeName(path); }

}  // namespace

SaveFile::SaveFile(const QString& target) : mTarget(target) {}

SaveFile::~SaveFile() { discard(); }

bool SaveFile::open() {
  discard();
  mError.clear();
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int tries = 0; tries < 100; ++tries) {
    QString name = mTarget + QLatin1Char('.');
    for (int i = 0; i < 6; ++i) name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(62)]);
    // Made new, as any new file of the user's (the permissions the umask leaves).
    const int fd = ::open(native(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      mError = systemError(errno);
      return false;
    }
    mTemp = name;
    if (!mFile.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
      mError = mFile.errorString();
      ::close(fd);
      discard();
      return false;
    }
    return true;
  }
  mError = QStringLiteral("no free name for a temporary file beside ") + mTarget;
  return false;
}

bool SaveFile::write(const QByteArray& bytes) {
  if (!mFile.isOpen()) {
    mError = QStringLiteral("the file is not open");
    return false;
  }
  if (mFile.write(bytes) == bytes.size()) return true;
  mError = mFile.errorString();
  return false;
}

SaveFile::Commit SaveFile::fail(const QString& why) {
  mError = why;
  discard();
  return Commit::Failed;
}

SaveFile::Commit SaveFile::commit(bool replaceExisting) {
  if (!mFile.isOpen()) return fail(QStringLiteral("the file is not open"));
  if (!mFile.flush()) return fail(mFile.errorString());
  struct stat old {};
  // A file that is replaced keeps its permissions.
  if (replaceExisting && ::stat(native(mTarget).constData(), &old) == 0 && S_ISREG(old.st_mode))
    ::fchmod(mFile.handle(), old.st_mode & 07777);
  if (::fsync(mFile.handle()) != 0) return fail(systemError(errno));
  mFile.close();
  const QByteArray from = native(mTemp);
  const QByteArray to = native(mTarget);
  if (replaceExisting) {
    if (::rename(from.constData(), to.constData()) != 0) return fail(systemError(errno));
    mTemp.clear();
    return Commit::Saved;
  }
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
    mTemp.clear();
    return Commit::Saved;
  }
  int e = errno;
  if (e == EINVAL || e == ENOSYS || e == EOPNOTSUPP) {
    // A file system that cannot rename without replacing: a second name for the file, which the
    // system refuses when the target exists, then the temporary name goes.
    if (::link(from.constData(), to.constData()) == 0) {
      ::unlink(from.constData());
      mTemp.clear();
      return Commit::Saved;
    }
    e = errno;
  }
  if (e == EEXIST) {
    discard();
    return Commit::TargetExists;
  }
  return fail(systemError(e));
}

void SaveFile::discard() {
  if (mFile.isOpen()) mFile.close();
  if (!mTemp.isEmpty()) {
    ::unlink(native(mTemp).constData());
    mTemp.clear();
  }
}

}  // namespace platform
