#pragma once
// The free space of the file system that holds a folder.

#include <QString>
#include <functional>

namespace platform {

// The bytes free for this program on the file system of inFolder; -1 when it cannot be found out.
qint64 freeBytes(const QString& inFolder);
// Tests answer the query themselves (an empty function gives it back to the file system).
void setFreeBytesHook(std::function<qint64(const QString&)> hook);

}  // namespace platform
