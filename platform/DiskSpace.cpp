#include "platform/DiskSpace.h"

#include <QFile>

#include <sys/statvfs.h>

namespace platform {

namespace {
std::function<qint64(const QString&)>& hookSlot() {
  static std::function<qint64(const QString&)> hook;
  return hook;
}
}  // namespace

qint64 freeBytes(const QString& inFolder) {
  if (hookSlot()) return hookSlot()(inFolder);
  // Asked of the file system itself, so it works without a readable mount table (a container, a
  // changed root).
  struct statvfs st;
  if (::statvfs(QFile::encodeName(inFolder).constData(), &st) != 0) return -1;
  return qint64(st.f_bavail) * qint64(st.f_frsize);
}

void setFreeBytesHook(std::function<qint64(const QString&)> hook) { hookSlot() = std::move(hook); }

}  // namespace platform
