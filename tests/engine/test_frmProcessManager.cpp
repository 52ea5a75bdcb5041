// The process manager: the list of open process windows, Expand, Delete, sorting, the frame, and
// working with the web site list's launcher.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include "core/Globals.h"
#include "shell/frmDownloadManager.h"
#include "core/modCommon.h"
#include "engine/frmDownload.h"
#include "engine/frmProcessManager.h"
#include "engine/frmScan.h"
#include "platform/ListView.h"
#include "sites/frmWebSites.h"
#include "support/HttpServer.h"
#include "support/Recorder.h"
#include "support/TestDb.h"
#include "support/TestSites.h"
#include "support/TestWindows.h"

namespace {

struct ProcessManagerTest : txtest::WindowFixture {
  void TearDown() override {
    WindowFixture::TearDown();
    gPrefHideProcesses.clear();
  }

  // A window of the program known only by its caption.
  static QPointer<platform::Form> window(const QString& caption, bool hidden = false) {
    auto* f = new platform::Form(QStringLiteral("stub"));
    f->setCaption(caption);
    if (hidden) f->hideForm();
    return f;
  }
  static frmProcessManager& manager() {
    frmProcessManager& m = windows::processManager();
    m.showForm();
    return m;
  }
  static QStringList rows() {
    QStringList out;
    platform::ListView& l = *windows::processManager().lvwProcesses;
    for (int i = 1; i <= l.count(); ++i) out << l.text(i);
    return out;
  }
  static void clickRow(const QString& caption) {
    platform::ListView& l = *windows::processManager().lvwProcesses;
    int r = 0;
    for (int i = 1; i <= l.count() && r == 0; ++i)
      if (l.text(i) == caption) r = i;
    ASSERT_NE(r, 0) << caption.toStdString();
    l.setSelected(r, true);
    windows::processManager().lvwProcesses_Click();
  }
  static void press(QAction* button) { windows::processManager().Toolbar1_ButtonClick(button); }
  static int loaded(const QString& caption) {
    int n = 0;
    for (platform::Form* f : platform::Form::loadedForms()) n += f->caption() == caption;
    return n;
  }
};

TEST_F(ProcessManagerTest, ListsTheProcessWindowsSortedHiddenOnesToo) {
  window("Scan: b");
  window("Download: a", true);
  window("Web Sites");
  window("Scan: a", true);
  window("scan: lower case");  // not a process window: the caption is compared exactly
  window("Download: b");
  frmProcessManager& m = manager();
  EXPECT_EQ(m.caption(), "Process Manager");
  EXPECT_EQ(m.btnExpand->text(), "    Expand    ");
  EXPECT_EQ(m.btnDelete->text(), "Delete");
  EXPECT_EQ(m.lvwProcesses->columnCaption(0), "Process and Site Name");
  for (QAction* b : {m.btnExpand, m.btnDelete}) EXPECT_EQ(txtest::shownToolTip(m.Toolbar1, b), "") << "no tooltip";
  EXPECT_EQ(rows(), QStringList({"Download: a", "Download: b", "Scan: a", "Scan: b"}));
  EXPECT_EQ(m.top(), 0);
  EXPECT_EQ(m.left(), 0);
  EXPECT_EQ(m.width(), 3050);
  EXPECT_EQ(m.height(), 3600);

  // Header clicks: ascending first, then descending, then ascending again.
  const QStringList ascending = rows();
  QStringList descending = ascending;
  std::reverse(descending.begin(), descending.end());
  for (const QStringList& expected : {ascending, descending, ascending}) {
    m.lvwProcesses_ColumnClick(0);
    EXPECT_EQ(rows(), expected);
  }

  // A window opened later is listed at the next activation, in the current order.
  window("Scan: c");
  m.buildWorkingLists(ListAction::WebSiteAdded);  // a mode the process manager does not know: nothing
  EXPECT_EQ(rows().size(), 4);
  m.Form_Activate();
  EXPECT_EQ(rows(), QStringList({"Download: a", "Download: b", "Scan: a", "Scan: b", "Scan: c"}));

  // Its frame is kept under its caption.
  m.setFrame(300, 450, 4500, 3600);
  ASSERT_TRUE(m.unload());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(windows::processManagerIfLoaded(), nullptr);
  frmProcessManager& again = manager();
  EXPECT_EQ(again.top(), 300);
  EXPECT_EQ(again.left(), 450);
  EXPECT_EQ(again.height(), 4500);
  EXPECT_EQ(again.width(), 3600);
}

TEST_F(ProcessManagerTest, ExpandShowsEveryWindowOfTheCaptionDeleteClosesTheFirst) {
  QPointer<platform::Form> first = window("Scan: a", true);
  QPointer<platform::Form> second = window("Scan: a", true);
  QPointer<platform::Form> other = window("Download: a", true);
  frmProcessManager& m = manager();

  // Nothing clicked yet: nothing shown or closed.
  press(m.btnExpand);
  press(m.btnDelete);
  EXPECT_FALSE(first->isShown());
  EXPECT_EQ(platform::Form::loadedForms().size(), 4);

  clickRow("Scan: a");
  EXPECT_EQ(m.selectedCaption(), "Scan: a");
  press(m.btnExpand);
  EXPECT_TRUE(first->isShown());
  EXPECT_TRUE(second->isShown());
  EXPECT_FALSE(other->isShown());

  press(m.btnDelete);
  EXPECT_TRUE(first->isUnloaded());
  EXPECT_FALSE(second->isUnloaded());
  EXPECT_FALSE(gUnloadOnPurpose);
  EXPECT_EQ(rows(), QStringList({"Download: a", "Scan: a"}));
  press(m.btnDelete);  // the refill selected nothing: nothing is closed
  EXPECT_FALSE(second->isUnloaded());
  clickRow("Scan: a");
  press(m.btnDelete);
  EXPECT_TRUE(second->isUnloaded());
  EXPECT_EQ(rows(), QStringList({"Download: a"}));
  press(m.btnDelete);  // no window of that caption: the list is still refreshed
  EXPECT_FALSE(other->isUnloaded());
  EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(ProcessManagerTest, CommandsActOnTheHighlightedRowOnly) {
  QPointer<platform::Form> a = window("Scan: a", true);
  QPointer<platform::Form> b = window("Scan: b", true);
  frmProcessManager& m = manager();
  platform::ListView& list = *m.lvwProcesses;
  EXPECT_TRUE(list.selectedRows().isEmpty()) << "a fresh list highlights nothing";

  // A row clicked before the user left the window is not highlighted on return: no command acts on it.
  clickRow("Scan: b");
  m.Form_Activate();
  EXPECT_TRUE(list.selectedRows().isEmpty());
  m.btnDelete->trigger();
  m.btnExpand->trigger();
  EXPECT_FALSE(a->isUnloaded());
  EXPECT_FALSE(b->isUnloaded());
  EXPECT_FALSE(a->isShown());
  EXPECT_FALSE(b->isShown());

  // Rows reached by the keyboard are what the commands act on.
  const auto down = [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &press);
  };
  down();
  m.btnExpand->trigger();
  EXPECT_TRUE(a->isShown());
  EXPECT_FALSE(b->isShown());
  down();
  EXPECT_EQ(m.selectedCaption(), "Scan: b");
  m.btnDelete->trigger();
  EXPECT_TRUE(b->isUnloaded());
  EXPECT_FALSE(a->isUnloaded());
  EXPECT_EQ(rows(), QStringList({"Scan: a"}));
}

TEST_F(ProcessManagerTest, WorksWithTheLaunchersWindows) {
  testsupport::HttpServer server;
  server.start();
  for (int id : {1, 2})
    txtest::TestSite(id)
        .name(server.base() + QStringLiteral("/%1/").arg(id == 1 ? "a" : "b"))
        .upperLimit(1)
        .lowerLimit(0)
        .pagesToScan(10)
        .downloadPath(mDir.path())
        .autoScan(QStringLiteral("no"))
        .domain(server.base())
        .alternateMatchPath(QStringLiteral("no"))
        .hops(0)
        .uniqueNames(QStringLiteral("no"))
        .baseName(QStringLiteral("NewFile"))
        .store();
  gDb->execute(QStringLiteral("update pref set max_connections = 2"));
  gPrefHideProcesses = QStringLiteral("yes");
  const QString a = server.base() + "/a/", b = server.base() + "/b/";

  manager();
  QPointer<frmWebSites> sites = new frmWebSites;
  sites->showForm();
  platform::ListView& list = *sites->lvwSites;
  list.setSelected(1, true);
  list.setSelected(2, true);
  sites->Toolbar1_ButtonClick(sites->button(5));
  ASSERT_EQ(sites->mNumberOfConnections, 2);
  // The launcher refreshed the open manager; the hidden windows are listed.
  EXPECT_EQ(rows(), QStringList({"Download: " + a, "Download: " + b, "Scan: " + a, "Scan: " + b}));

  // Expand the hidden download window of a.
  manager();  // the user comes back to the manager, then clicks a row
  clickRow("Download: " + a);
  manager().Toolbar1_ButtonClick(manager().btnExpand);
  frmDownload* download = nullptr;
  for (platform::Form* f : platform::Form::loadedForms())
    if (f->caption() == "Download: " + a) download = qobject_cast<frmDownload*>(f);
  ASSERT_NE(download, nullptr);
  EXPECT_TRUE(download->isShown());
  EXPECT_EQ(static_cast<QWidget*>(mdi->activeSubWindow()), download->frameWidget());

  // Delete the scan window of a: its download window goes on; the site list still counts a.
  manager();  // the user comes back to the manager, then clicks a row
  clickRow("Scan: " + a);
  manager().Toolbar1_ButtonClick(manager().btnDelete);
  EXPECT_EQ(loaded("Scan: " + a), 0);
  EXPECT_EQ(loaded("Download: " + a), 1);
  EXPECT_TRUE(download->findChild<QTimer*>(QStringLiteral("tmrOKToDownload"))->isActive());
  EXPECT_EQ(rows(), QStringList({"Download: " + a, "Download: " + b, "Scan: " + b}));
  EXPECT_EQ(list.subItem(1, 3), "on");
  EXPECT_EQ(sites->mNumberOfConnections, 2);

  // Stop in the site list closes what is left of the pair and gives the place back.
  list.setSelected(2, false);
  sites->Toolbar1_ButtonClick(sites->button(6));
  EXPECT_EQ(loaded("Download: " + a), 0);
  EXPECT_EQ(sites->mNumberOfConnections, 1);
  EXPECT_EQ(rows(), QStringList({"Download: " + b, "Scan: " + b}));
  server.stop();
}

TEST_F(ProcessManagerTest, MainWindowMenuOpensTheSharedInstance) {
  frmDownloadManager& main = windows::mainWindow();
  main.showForm();
  QAction* item = main.menuItem(QStringLiteral("mnuToolsProcessManager"));
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isEnabled());
  item->trigger();
  frmProcessManager* m = windows::processManagerIfLoaded();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->isShown());
  item->trigger();
  EXPECT_EQ(windows::processManagerIfLoaded(), m);  // one instance
  m->unload();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete &main;
  platform::Form::setMdiArea(mdi.get());
}

}  // namespace
