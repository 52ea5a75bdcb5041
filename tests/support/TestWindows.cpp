/*
 * Gives window tests a controlled set of globals: a temporary program folder, a data base, an MDI
 * area for the forms and a dialog recorder. The second fixture sets up just the folder, key file,
 * settings file and a hook that counts program ends. Teardown unloads the forms before it takes
 * away what they may use, so its order matters.
 */
#include "support/TestWindows.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QToolBar>
#include <QToolTip>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include "core/Globals.h"
#include "core/modCommon.h"
#include "platform/App.h"
#include "platform/DataProtection.h"
#include "platform/Database.h"
#include "platform/Form.h"
#include "platform/SettingsStore.h"
#include "shell/frmDownloadManager.h"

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
  // Deferred deletes normally wait for an event loop; delivering them here destroys those objects
  // before the caller goes on.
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
  // Windows go first, while the MDI area, the recorder and gDb still exist, since unloading may
  // need them.
  unloadAllWindows();
  platform::Form::setMdiArea(nullptr);
  mdi.reset();
  dialogs.reset();
  setProgramFolder(QString());
  DbFixture::TearDown();
}

void ProgramFolderFixture::SetUp() {
  setProgramFolder(dir.path());
  platform::DataProtection::setKeyFile(dir.filePath(QStringLiteral("datakey")));
  platform::setSettingsFile(dir.filePath(QStringLiteral("settings.ini")));
  platform::setEndProgramHook([this](int) { ++ended; });
}

void ProgramFolderFixture::endProgram() {
  unloadAllWindows();
  // The main window can still be there after the unloading, so it is deleted directly. A test may
  // call endProgram itself and TearDown runs it again, so this must also work when no main window
  // is left.
  if (frmDownloadManager* main = windows::mainWindowIfLoaded()) delete main;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  gDb.reset();
  gAppClosing = false;
}

void ProgramFolderFixture::TearDown() {
  endProgram();
  platform::setEndProgramHook({});
  platform::setSettingsFile(QString());
  platform::DataProtection::setKeyFile(QString());
  setProgramFolder(QString());
}

QString shownToolTip(QToolBar* bar, QAction* button) {
  // A tooltip goes away a moment after it is hidden: wait for that, so that the one read below is new.
  QToolTip::hideText();
  QElapsedTimer clock;
  clock.start();
  while (QToolTip::isVisible() && clock.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  QWidget* widget = bar->widgetForAction(button);
  if (!widget) return QStringLiteral("<no button>");
  const QPoint at = widget->rect().center();
  // Sending the help event straight to the middle of the button asks for the tip without waiting
  // for a mouse to hover.
  QHelpEvent event(QEvent::ToolTip, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &event);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

}  // namespace txtest
