// The start window at start-up and the About box from the Help menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "core/Globals.h"
#include "core/modCommon.h"
#include "platform/App.h"
#include "platform/DataProtection.h"
#include "platform/SettingsStore.h"
#include "shell/Main.h"
#include "shell/frmDownloadManager.h"
#include "shell/frmSplash.h"
#include "support/HttpServer.h"
#include "support/Recorder.h"
#include "support/TestDb.h"
#include "support/TestWindows.h"

namespace {

// Runs the real Main() in a temporary folder, so each test begins with the main window loaded and
// the start window already up. Message boxes go to the recorder.
struct SplashTest : ::testing::Test {
  QTemporaryDir dir;
  txtest::ScopedDialogRecorder boxes;

  void SetUp() override {
    setProgramFolder(dir.path());
    platform::DataProtection::setKeyFile(dir.filePath(QStringLiteral("datakey")));
    platform::setSettingsFile(dir.filePath(QStringLiteral("settings.ini")));
    // A request to end the program must not end the test process.
    platform::setEndProgramHook([](int) {});
    // The key file, the settings file and the data base have to be in place before Main() starts.
    txtest::makeFreshDb(dir.path());
    ASSERT_TRUE(Main());
  }
  void TearDown() override {
    // The windows go first, then their pending deletions, and gDb last, so that a closing window
    // still finds the data base. The globals outlive the test and are put back for the next one.
    txtest::unloadAllWindows();
    if (frmDownloadManager* main = windows::mainWindowIfLoaded()) delete main;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::setEndProgramHook({});
    platform::setSettingsFile(QString());
    gDb.reset();
    gAppClosing = false;
    gStartupSplash = false;
    setProgramFolder(QString());
  }
  static frmDownloadManager& main() { return *windows::mainWindowIfLoaded(); }
  // Takes the user's way through the menu. The main window must be loaded, since main() does not
  // check for null.
  static void about() { main().menuItem(QStringLiteral("mnuAbout"))->trigger(); }
};

TEST_F(SplashTest, StartWindowShowsWithoutCloseAndGoesByItself) {
  // The window goes by itself during the wait below; a QPointer turns null if it is deleted, where
  // a plain pointer would dangle.
  QPointer<frmSplash> start = windows::splashIfLoaded();
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->caption(), QStringLiteral("Welcome"));
  EXPECT_TRUE(start->isShown());
  EXPECT_TRUE(start->frameWidget()->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(start->cmdClose->isHidden());
  EXPECT_FALSE(gStartupSplash);
  EXPECT_EQ(start->height(), 3690);
  EXPECT_EQ(start->width(), 4920);
  EXPECT_EQ(start->top(), main().height() / 3);
  EXPECT_EQ(start->left(), main().width() / 3);
  EXPECT_EQ(start->Timer1->interval(), 3000);
  EXPECT_EQ(start->timerCredits->interval(), 40);
  EXPECT_TRUE(start->timerCredits->isActive());
  ASSERT_TRUE(start->Timer1->isActive());
  // Timer1 needs 3000 ms; the double time leaves room for a slow machine.
  EXPECT_TRUE(testsupport::waitFor([&] { return !start || start->isUnloaded(); }, 6000));
  EXPECT_EQ(windows::splashIfLoaded(), nullptr);
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(SplashTest, AboutShowsVersionAndCloseAndStaysUntilClosed) {
  windows::splashIfLoaded()->Timer1_Timer();  // the start window's time is up
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(windows::splashIfLoaded(), nullptr);
  main().setFrame(0, 0, 3600, 6000);

  about();
  frmSplash* box = windows::splashIfLoaded();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isShown());
  EXPECT_FALSE(box->cmdClose->isHidden());
  EXPECT_FALSE(box->Timer1->isActive());
  EXPECT_EQ(box->lblVersion->text(), QStringLiteral("Trawlix2000 Version: " TX_VERSION));
  EXPECT_EQ(box->lblBuild->text(), QStringLiteral("Compiled March, 2002"));
  EXPECT_EQ(box->left(), 2000);
  EXPECT_EQ(box->top(), 1200);
  box->cmdClose->click();
  EXPECT_EQ(windows::splashIfLoaded(), nullptr);
}

TEST_F(SplashTest, AboutWhileTheStartWindowShowsGivesItsCloseButton) {
  frmSplash* start = windows::splashIfLoaded();
  ASSERT_NE(start, nullptr);
  about();
  // About takes over the window that is already up instead of loading a second one, and stops its
  // timer so that it stays until closed.
  EXPECT_EQ(windows::splashIfLoaded(), start);
  EXPECT_FALSE(start->cmdClose->isHidden());
  EXPECT_FALSE(start->Timer1->isActive());
  start->cmdClose->click();
  EXPECT_EQ(windows::splashIfLoaded(), nullptr);
}

TEST_F(SplashTest, CreditsScrollUpAndStartAgainBelowTheirBox) {
  frmSplash* w = windows::splashIfLoaded();
  w->timerCredits->stop();  // ticks are driven here
  ASSERT_EQ(w->creditsTop(), 1000);
  struct Step {
    int ticks;  // since the previous step
    int top;
  };
  // 1000 - 276 x 20 = -4520 is the first top below -4500; the next tick starts again at 1000 - 20.
  const Step steps[] = {{1, 980}, {1, 960}, {274, -4520}, {1, 980}, {275, -4520}};
  for (const Step& s : steps) {
    for (int i = 0; i < s.ticks; ++i) w->timerCredits_Timer();
    EXPECT_EQ(w->creditsTop(), s.top);
    // The label's position is the credits' top divided by 15 and rounded: 980 gives 65 and -4520
    // gives -301.
    EXPECT_EQ(w->lblCredits->y(), qRound(s.top / 15.0));
  }
}

}  // namespace
