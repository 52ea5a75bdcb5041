#include "platform/DiskSpace.h"

#include <QStorageInfo>

namespace platform {

namespace {
std::function<qint64(const QString&)>& hookSlot() {
  static std::function<qint64(const QString&)> hook;
  return hook;
}
}  // namespace

qint64 freeBytes(const QString& inFolder) {
  if (hookSlot()) return hookSlot()(inFolder);
  const QStorageInfo info(inFolder);
  if (!info.isValid() || !info.isReady()) return -1;
  return info.bytesAvailable();
}

void setFreeBytesHook(std::function<qint64(const QString&)> hook) { hookSlot() = std::move(hook); }

}  // namespace platform
