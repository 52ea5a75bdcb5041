// The window registry: finding windows by caption, closing a window that refuses its close box,
// and the program-wide notices.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSignalSpy>

#include "core/Globals.h"
#include "core/Registry.h"
#include "core/modCommon.h"
#include "platform/Form.h"
#include "support/Recorder.h"

namespace {

// A window that, like a process window, lets itself be unloaded only on purpose.
class Guarded : public platform::Form {
 public:
  explicit Guarded(const QString& caption) : platform::Form(QStringLiteral("Guarded")) { setCaption(caption); }
  bool flagDuringUnload = false;

 protected:
  void Form_QueryUnload(bool& cancel, platform::UnloadMode) override {
    flagDuringUnload = gUnloadOnPurpose;
    cancel = !gUnloadOnPurpose;
  }
};

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

TEST(Registry, FindsByExactCaptionAndUnloadsOnPurposeOnly) {
  QPointer<Guarded> a = new Guarded(QStringLiteral("Scan: host/"));
  QPointer<Guarded> b = new Guarded(QStringLiteral("Scan: host/x"));
  QPointer<Guarded> c = new Guarded(QStringLiteral("Scan: host/"));
  EXPECT_EQ(registry::findByCaption(QStringLiteral("Scan: host/")), a.data());
  EXPECT_EQ(registry::findAllByCaption(QStringLiteral("Scan: host/")), (QList<platform::Form*>{a, c}));
  EXPECT_EQ(registry::findByCaption(QStringLiteral("scan: host/")), nullptr);  // exact, letter case too
  EXPECT_EQ(registry::findByCaption(QStringLiteral("Scan: host")), nullptr);

  EXPECT_FALSE(a->unload());  // its close box: refused
  EXPECT_TRUE(registry::unloadOnPurpose(a));
  EXPECT_TRUE(a->flagDuringUnload);
  EXPECT_FALSE(gUnloadOnPurpose);  // cleared again afterwards
  EXPECT_EQ(registry::findByCaption(QStringLiteral("Scan: host/")), c.data());
  EXPECT_FALSE(registry::loadedWindows().contains(a.data()));
  EXPECT_TRUE(registry::unloadOnPurpose(nullptr));

  for (Guarded* g : {b.data(), c.data()}) registry::unloadOnPurpose(g);
  flushDeletes();
  EXPECT_TRUE(!a && !b && !c);
}

TEST(Registry, AnErrorBoxAsksForTheStatusStripsToHide) {
  txtest::ScopedDialogRecorder dialogs;
  QSignalSpy hide(&registry::notices(), &registry::Notices::hideStatusStrips);
  QSignalSpy menu(&registry::notices(), &registry::Notices::menuItemEnabled);
  reportError(5, QStringLiteral("Invalid procedure call or argument"), QStringLiteral("test"), QString());
  EXPECT_EQ(hide.count(), 1);
  EXPECT_EQ(dialogs.messages.size(), 1u);
  registry::enableMenuItem(QStringLiteral("mnuEditCut"), false);
  ASSERT_EQ(menu.count(), 1);
  EXPECT_EQ(menu.at(0).at(0).toString(), "mnuEditCut");
  EXPECT_FALSE(menu.at(0).at(1).toBool());
}
