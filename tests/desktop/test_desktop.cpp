// What a real desktop does to the program's windows, under an X server with a window manager
// (openbox, started for each test by DesktopMain): frames that come back the same, children that
// can be scrolled into view, Cascade, a status window painted before a long task, the start window
// on top, and the menu's shortcut keys from every window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <map>
#include <tuple>

#include "catalogues/frmFileTypeManager.h"
#include "catalogues/frmFilterManager.h"
#include "core/Globals.h"
#include "core/modCommon.h"
#include "engine/frmPicViewer.h"
#include "platform/App.h"
#include "platform/DataProtection.h"
#include "platform/Database.h"
#include "platform/SettingsStore.h"
#include "shell/Main.h"
#include "shell/compactDatabase.h"
#include "shell/frmDownloadManager.h"
#include "shell/frmPreferences.h"
#include "shell/frmSplash.h"
#include "shell/frmWorking.h"
#include "sites/frmNew.h"
#include "sites/frmWebSites.h"
#include "support/FaultVfs.h"
#include "support/Recorder.h"
#include "support/TestDb.h"
#include "support/TestWindows.h"

namespace {

using Frame = std::tuple<int, int, int, int>;  // top, left, height, width in twips

// The program started as Main starts it, in a folder of its own with a fresh data base.
struct DesktopTest : txtest::ProgramFolderFixture {
  void SetUp() override {
    ProgramFolderFixture::SetUp();
    txtest::makeFreshDb(dir.path());
  }

  // Starts the program and waits until the window manager has framed its main window.
  frmDownloadManager* start() {
    gAppClosing = false;
    EXPECT_TRUE(Main());
    frmDownloadManager* main = windows::mainWindowIfLoaded();
    if (!main) return nullptr;
    EXPECT_TRUE(settled(main));
    return main;
  }

  // True once the window is on the screen, framed by the window manager, and the events that
  // brought it there have run.
  static bool settled(QWidget* window) {
    const bool framed = QTest::qWaitFor(
        [window] {
          QWindow* handle = window->windowHandle();
          return handle && handle->isExposed() && !handle->frameMargins().isNull();
        },
        10000);
    QTest::qWait(200);  // what the window manager sends after it has framed the window
    return framed;
  }

  std::map<QString, Frame> storedFrames() const {
    std::map<QString, Frame> out;
    auto rs = gDb->openRecordset(QStringLiteral("select wname, wtop, wleft, wheight, wwidth from win_pos"));
    for (; !rs->eof(); rs->moveNext())
      out[rs->text(QStringLiteral("wname"))] = {rs->number(QStringLiteral("wtop")), rs->number(QStringLiteral("wleft")),
                                                rs->number(QStringLiteral("wheight")), rs->number(QStringLiteral("wwidth"))};
    return out;
  }
};

std::string describe(const std::map<QString, Frame>& frames) {
  std::string out;
  for (const auto& [name, f] : frames)
    out += name.toStdString() + " " + std::to_string(std::get<0>(f)) + "," + std::to_string(std::get<1>(f)) + " " +
           std::to_string(std::get<3>(f)) + "x" + std::to_string(std::get<2>(f)) + "; ";
  return out;
}

// The share of pixels in which two pictures of the same size agree.
double sameShare(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 0;
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  qint64 same = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) same += x.pixel(col, row) == y.pixel(col, row);
  return double(same) / (qint64(x.width()) * x.height());
}

// What the X server shows in the place of `part` of a window, and what the window paints there.
std::pair<QImage, QImage> onScreenAndPainted(QWidget* window, QWidget* part) {
  const QRect inWindow(part->mapTo(window, QPoint(0, 0)), part->size());
  const QPoint at = window->mapToGlobal(inWindow.topLeft());
  const QImage shown =
      QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), inWindow.width(), inWindow.height()).toImage();
  return {shown, window->grab(inWindow).toImage()};
}

// Four runs that each close the program by its close box: every frame that a run stores (the main
// window, a child window) is what the next run reads and stores again, unchanged; a window of its
// own (the picture viewer) shows the outer frame that it sets.
TEST_F(DesktopTest, FramesComeBackTheSameOverThreeRestarts) {
  std::map<QString, Frame> first;
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    frmDownloadManager* main = start();
    ASSERT_NE(main, nullptr);
    main->menuItem(QStringLiteral("mnuToolsPictureViewer"))->trigger();
    ASSERT_TRUE(settled(&windows::picViewer()));
    // The default frame, on the screen as the outer frame of the window.
    EXPECT_EQ(windows::picViewer().frameGeometry(), QRect(0, 0, 320, 240));
    if (run == 0) EXPECT_EQ(main->frameGeometry(), QRect(0, 0, 413, 240));
    ASSERT_TRUE(main->unload(platform::UnloadMode::CloseBox));
    const std::map<QString, Frame> frames = storedFrames();
    endProgram();
    ASSERT_EQ(frames.count(QStringLiteral("Trawlix2000")), 1u) << describe(frames);
    ASSERT_EQ(frames.count(QStringLiteral("Web Sites")), 1u) << describe(frames);
    if (run == 0) {
      first = frames;
      EXPECT_EQ(frames.at(QStringLiteral("Trawlix2000")), Frame(0, 0, 3600, 6200));
      EXPECT_EQ(frames.at(QStringLiteral("Web Sites")), Frame(0, 0, 3600, 6500));
      // The next runs start from frames of the user's own.
      gDb = platform::Database::open(dir.filePath(QStringLiteral("trawlix2000.mdb")));
      gDb->execute(QStringLiteral("update win_pos set wtop = 1500, wleft = 3000, wheight = 9000, wwidth = 12000 "
                                  "where wname = 'Trawlix2000'"));
      gDb->execute(QStringLiteral("update win_pos set wtop = 600, wleft = 900 where wname = 'Web Sites'"));
      first = storedFrames();
      gDb.reset();
    } else {
      EXPECT_EQ(describe(frames), describe(first));
    }
  }
}

// At the first start's frame the site editor and the preferences window are larger than the main
// window's area: the area shows scroll bars, and scrolling brings each of their buttons into view.
TEST_F(DesktopTest, ChildLargerThanTheAreaIsScrolledIntoView) {
  frmDownloadManager* main = start();
  ASSERT_NE(main, nullptr);
  QMdiArea* area = main->mdi();
  auto* editor = new frmNew;
  editor->mTypeofAccess = AccessMode::New;
  editor->showForm();
  windows::preferences().showForm();
  const std::vector<std::pair<platform::Form*, QStringList>> cases = {
      {editor, {QStringLiteral("cmdOK"), QStringLiteral("cmdCancel"), QStringLiteral("cmdApply")}},
      {&windows::preferences(), {QStringLiteral("btnClose")}},
  };
  for (const auto& [form, names] : cases) {
    for (const QString& name : names) {
      SCOPED_TRACE(name.toStdString());
      form->showForm();
      QTest::qWait(50);
      const Frame frameBefore{form->top(), form->left(), form->height(), form->width()};
      auto* button = form->findChild<QPushButton*>(name);
      ASSERT_NE(button, nullptr);
      ASSERT_TRUE(button->isVisible());
      // The user drags the scroll bars until the button shows.
      for (auto [bar, horizontal] : {std::pair{area->horizontalScrollBar(), true}, {area->verticalScrollBar(), false}}) {
        const QRect r(button->mapTo(area->viewport(), QPoint(0, 0)), button->size());
        const QRect view = area->viewport()->rect();
        const int past = horizontal ? r.right() - view.right() : r.bottom() - view.bottom();
        const int before = horizontal ? -r.left() : -r.top();
        if (past > 0) {
          EXPECT_TRUE(bar->isVisible());
          bar->setValue(bar->value() + past + 2);
        } else if (before > 0) {
          EXPECT_TRUE(bar->isVisible());
          bar->setValue(bar->value() - before - 2);
        }
      }
      QTest::qWait(50);
      const QRect r(button->mapTo(area->viewport(), QPoint(0, 0)), button->size());
      EXPECT_TRUE(area->viewport()->rect().contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x"
                                                        << r.height();
      // Scrolling moves the view, not the window: its frame reads the same.
      EXPECT_EQ(Frame(form->top(), form->left(), form->height(), form->width()), frameBefore)
          << area->horizontalScrollBar()->value() << "," << area->verticalScrollBar()->value();
      // Nothing covers it: a click at its middle reaches it.
      const QPoint middle = button->mapToGlobal(button->rect().center());
      EXPECT_EQ(QApplication::widgetAt(middle), button);
    }
  }
}

// Windows > Cascade lays the child windows over each other, each keeping its size.
TEST_F(DesktopTest, CascadeKeepsEachWindowsSize) {
  frmDownloadManager* main = start();
  ASSERT_NE(main, nullptr);
  main->setFrame(0, 0, 12000, 18000);
  ASSERT_TRUE(QTest::qWaitFor([main] { return main->frameGeometry().height() == 800; }, 5000));
  if (frmSplash* splash = windows::splashIfLoaded()) splash->unload();
  windows::fileTypeManager().showForm();
  windows::filterManager().showForm();
  QTest::qWait(50);
  std::map<QString, QSize> before;
  for (QMdiSubWindow* sub : main->mdi()->subWindowList())
    if (sub->isVisible()) before[sub->windowTitle()] = sub->size();
  ASSERT_EQ(before.size(), 3u);
  main->menuItem(QStringLiteral("mnuWindowsCascade"))->trigger();
  QTest::qWait(50);
  std::set<int> lefts;
  for (QMdiSubWindow* sub : main->mdi()->subWindowList()) {
    if (!sub->isVisible()) continue;
    SCOPED_TRACE(sub->windowTitle().toStdString());
    EXPECT_EQ(sub->size(), before[sub->windowTitle()]);
    lefts.insert(sub->x());
  }
  EXPECT_EQ(lefts.size(), 3u);  // overlapping, each one step further
}

// The compaction's status window is on the screen, painted with its message, when the data base
// engine starts its blocking work.
TEST_F(DesktopTest, StatusWindowIsPaintedBeforeTheCompactionBlocks) {
  frmDownloadManager* main = start();
  ASSERT_NE(main, nullptr);
  const QString path = dir.filePath(QStringLiteral("trawlix2000.mdb"));
  txtest::FaultVfs vfs;
  gDb.reset();
  txtest::fillLinks(path, 1, 20000);
  gDb = platform::Database::open(path);
  gDb->execute(QStringLiteral("delete from link where id % 2 = 0"));
  bool looked = false;
  double labelShare = 0, windowShare = 0;
  QString caption;
  vfs.onOperation = [&](txtest::FaultVfs::File, txtest::FaultVfs::Op) {
    frmWorking* w = windows::workingIfLoaded();
    if (looked || !w || !w->isVisible()) return;
    looked = true;
    caption = w->lblWorking->text();
    labelShare = std::apply(sameShare, onScreenAndPainted(w, w->lblWorking));
    windowShare = std::apply(sameShare, onScreenAndPainted(w, w));
  };
  EXPECT_TRUE(compactDatabase(path, dir.filePath(QStringLiteral("tx2000TempDB.mdb")), QStringLiteral("no prompt")));
  vfs.onOperation = nullptr;
  ASSERT_TRUE(looked);
  EXPECT_EQ(caption, QStringLiteral("Compacting Trawlix2000 database. Please wait..."));
  EXPECT_GT(labelShare, 0.99);
  EXPECT_GT(windowShare, 0.99);
}

// After start-up the start window shows in front of the web site list.
TEST_F(DesktopTest, StartWindowIsOnTopAfterStartUp) {
  frmDownloadManager* main = start();
  ASSERT_NE(main, nullptr);
  frmSplash* splash = windows::splashIfLoaded();
  ASSERT_NE(splash, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([splash] { return splash->isVisible(); }, 2000));
  QTest::qWait(300);
  ASSERT_NE(windows::splashIfLoaded(), nullptr) << "the start window closed before it could be seen";
  QStringList order;
  for (QMdiSubWindow* sub : main->mdi()->subWindowList(QMdiArea::StackingOrder)) order << sub->windowTitle();
  EXPECT_EQ(main->mdi()->subWindowList(QMdiArea::StackingOrder).last(), splash->frameWidget())
      << "from the back: " << order.join(QStringLiteral(", ")).toStdString();
  // Where the two overlap, the screen shows the start window.
  QWidget* list = windows::webSites().frameWidget();
  const QRect overlap = QRect(splash->mapToGlobal(QPoint(0, 0)), splash->size())
                            .intersected(QRect(list->mapToGlobal(QPoint(0, 0)), list->size()))
                            .intersected(QRect(main->mdi()->viewport()->mapToGlobal(QPoint(0, 0)),
                                               main->mdi()->viewport()->size()));
  ASSERT_FALSE(overlap.isEmpty());
  const QPoint middle = overlap.center();
  QWidget* shown = QApplication::widgetAt(middle);
  EXPECT_TRUE(shown == splash || splash->isAncestorOf(shown)) << (shown ? shown->metaObject()->className() : "none");
  const QImage pixel = QGuiApplication::primaryScreen()->grabWindow(0, middle.x(), middle.y(), 1, 1).toImage();
  const QImage painted = splash->grab(QRect(splash->mapFromGlobal(middle), QSize(1, 1))).toImage();
  EXPECT_EQ(pixel.pixel(0, 0), painted.pixel(0, 0));
}

// Ctrl+E (File > Exit) typed on the keyboard ends the program from a text box of a child window
// and from a window of its own.
TEST_F(DesktopTest, CtrlEEndsTheProgramFromEveryWindow) {
  frmDownloadManager* main = start();
  ASSERT_NE(main, nullptr);
  if (frmSplash* splash = windows::splashIfLoaded()) splash->unload();
  auto* editor = new frmNew;
  editor->mTypeofAccess = AccessMode::New;
  editor->showForm();
  QLineEdit* box = editor->txtURL;
  ASSERT_NE(box, nullptr);
  const std::vector<std::pair<const char*, std::function<QWidget*()>>> cases = {
      {"a text box of the site editor",
       [&]() -> QWidget* {
         main->activateWindow();
         editor->showForm();
         box->setFocus();
         return box;
       }},
      {"the picture viewer",
       [&]() -> QWidget* {
         windows::picViewer().showForm();
         return &windows::picViewer();
       }},
  };
  for (const auto& [what, focus] : cases) {
    SCOPED_TRACE(what);
    ended = 0;
    QWidget* target = focus();
    ASSERT_TRUE(QTest::qWaitFor(
        [target] { return target->isActiveWindow() && (QApplication::focusWidget() == target || target->isWindow()); },
        5000));
    QTest::qWait(100);
    auto type = [](const char* keys) {
      return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(keys)});
    };
    if (target == box) {
      // The keyboard reaches the box: a letter typed goes into it.
      ASSERT_EQ(type("x"), 0);
      EXPECT_TRUE(QTest::qWaitFor([box] { return box->text().endsWith(QLatin1Char('x')); }, 3000));
    }
    ASSERT_EQ(type("ctrl+e"), 0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return ended > 0; }, 3000));
    EXPECT_EQ(ended, 1);
  }
}

}  // namespace

namespace {

// At the first start's frame the preferences window is larger than the main window's area: Tab typed
// on the keyboard until its Close button has the focus scrolls the area until Close shows.
TEST_F(DesktopTest, TabScrollsTheAreaToTheControlWithTheFocus) {
  frmDownloadManager* main = start();
  ASSERT_NE(main, nullptr);
  if (frmSplash* splash = windows::splashIfLoaded()) splash->unload();
  QMdiArea* area = main->mdi();
  frmPreferences& prefs = windows::preferences();
  prefs.showForm();
  auto* close = prefs.findChild<QPushButton*>(QStringLiteral("btnClose"));
  ASSERT_NE(close, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return prefs.isActiveWindow() && prefs.isAncestorOf(QApplication::focusWidget()); },
                              5000));
  auto shown = [&] {
    return area->viewport()->rect().contains(QRect(close->mapTo(area->viewport(), QPoint(0, 0)), close->size()));
  };
  ASSERT_FALSE(shown()) << "the area shows Close before any Tab";
  for (int i = 0; i < 12 && !close->hasFocus(); ++i) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Tab")}), 0);
    QTest::qWaitFor([&] { return close->hasFocus(); }, 300);
  }
  ASSERT_TRUE(close->hasFocus());
  EXPECT_TRUE(QTest::qWaitFor(shown, 3000));
  // What shows there is the button itself.
  EXPECT_EQ(QApplication::widgetAt(close->mapToGlobal(close->rect().center())), close);
}

}  // namespace
