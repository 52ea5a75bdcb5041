#pragma once
// Helpers for tests that open the program's windows.

#include <QByteArray>
#include <QMdiArea>
#include <QRgb>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class QAction;
class QToolBar;

#include "core/Registry.h"
#include "platform/Form.h"
#include "support/Recorder.h"
#include "support/TestDb.h"

namespace txtest {

// The bytes of a JPEG picture of one colour.
QByteArray jpegBytes(int width, int height, QRgb colour);

// The tooltip that a toolbar button shows when the mouse rests on it ("" for none).
QString shownToolTip(QToolBar* bar, QAction* button);

// Unloads every loaded window as the program's own code does (gUnloadOnPurpose set), then lets
// their deletions run.
void unloadAllWindows();

// A fresh data base (DbFixture) plus what the windows need: an MDI area that child windows open
// in, the dialogs recorded, the program folder (error log) in the temporary folder and the shared
// flags cleared. Every window still loaded is unloaded on purpose afterwards.
struct WindowFixture : DbFixture {
  std::unique_ptr<QMdiArea> mdi;
  std::unique_ptr<ScopedDialogRecorder> dialogs;

  void SetUp() override;
  void TearDown() override;
};

// The program started as Main starts it, in a temporary folder of its own: the data base, the
// key, the settings and the error log there, the boxes recorded and the program's end counted.
// endProgram() removes what is left of a run (windows, main window, connection), as the fixture's
// end does; a test may start the program again after it.
struct ProgramFolderFixture : ::testing::Test {
  QTemporaryDir dir;
  ScopedDialogRecorder boxes;
  int ended = 0;

  void SetUp() override;
  void TearDown() override;
  void endProgram();
};

// The loaded windows of class T, in load order.
template <class T>
QList<T*> windowsOf() {
  QList<T*> out;
  for (platform::Form* f : registry::loadedWindows())
    if (auto* t = qobject_cast<T*>(f)) out << t;
  return out;
}
// The window of class T loaded last, or nullptr.
template <class T>
T* newestWindow() {
  const QList<T*> all = windowsOf<T>();
  return all.isEmpty() ? nullptr : all.last();
}

}  // namespace txtest
