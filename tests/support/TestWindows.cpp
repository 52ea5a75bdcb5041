#include "support/TestWindows.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include "core/Globals.h"
#include "core/modCommon.h"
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

void WindowFixture::SetUp() {
  DbFixture::SetUp();
  mdi = std::make_unique<QMdiArea>();
  mdi->resize(1400, 1000);
  mdi->show();
  platform::Form::setMdiArea(mdi.get());
  setProgramFolder(mDir.path());
  dialogs = std::make_unique<ScopedDialogRecorder>();
  gAppClosing = false;
  gUnloadOnPurpose = false;
  gQuitTimeReached = false;
}

void WindowFixture::TearDown() {
  unloadAllWindows();
  platform::Form::setMdiArea(nullptr);
  mdi.reset();
  dialogs.reset();
  setProgramFolder(QString());
  DbFixture::TearDown();
}

}  // namespace txtest
