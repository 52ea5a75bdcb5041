#include "support/TestWindows.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include "core/Globals.h"
#include "platform/Form.h"

namespace txtest {

QByteArray jpegBytes(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes;
}

void unloadAllWindows() {
  gUnloadOnPurpose = true;
  for (platform::Form* f : platform::Form::loadedForms()) f->unload();
  gUnloadOnPurpose = false;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace txtest
