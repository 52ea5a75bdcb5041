// Refusal boxes while a site is scanned and downloaded: whatever an editor, a save or an import
// refuses, the boxes it shows never hold the other windows' work. While the box is up the running
// site goes on and commits page by page and file by file into the file itself (another connection
// sees it, so a kill then loses nothing); after the box every link, status and counter it wrote
// is still there, and no counter hands out a value twice.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>
#include <set>

#include "catalogues/frmNewFilter.h"
#include "catalogues/frmNewForm.h"
#include "core/Globals.h"
#include "core/modCommon.h"
#include "engine/frmDownload.h"
#include "engine/frmScan.h"
#include "platform/Database.h"
#include "platform/App.h"
#include "platform/Dialogs.h"
#include "platform/InetControl.h"
#include "platform/SettingsStore.h"
#include "shell/UpdateChains.h"
#include "shell/frmDownloadManager.h"
#include "sites/frmNew.h"
#include "sites/frmWebSites.h"
#include "support/HttpServer.h"
#include "support/TestSites.h"
#include "support/TestWindows.h"

using testsupport::waitFor;

namespace {

constexpr int kPages = 40;

// What the data base file itself holds (read through a connection of its own).
struct FileState {
  std::set<qint64> linkIds;
  qint64 done = 0;
  qint64 nextLinkId = 0;
  qint64 nextFileNameId = 0;
};

struct RefusalsWhileRunning : txtest::WindowFixture {
  testsupport::HttpServer server;
  QTimer driver;
  QString folder;

  void SetUp() override {
    WindowFixture::SetUp();
    platform::setEndProgramHook([](int) {});
    gPrefHideProcesses = QStringLiteral("no");
    gPrefOverwriteExisting = QStringLiteral("no");
    server.start();
    // A chain of pages, each with two pictures of its own. Each page leads to the next two, so
    // that one transfer that fails (a connection the server closed) does not end the scan there.
    for (int i = 1; i <= kPages; ++i) {
      const QByteArray n = QByteArray::number(i);
      server.page(QStringLiteral("/p%1/").arg(i), "<a href=\"/p" + QByteArray::number(i + 1) + "/\">next</a><a href=\"/p" +
                                                       QByteArray::number(i + 2) + "/\">after</a><img src=\"/p" + n +
                                                       "/a.jpg\"><img src=\"/p" + n + "/b.jpg\">");
      for (const char* pic : {"a", "b"})
        server.page(QStringLiteral("/p%1/%2.jpg").arg(i).arg(QLatin1String(pic)),
                    txtest::jpegBytes(4 + i, 4, qRgb(3 * i, 0, 0)), QStringLiteral("image/jpeg"));
    }
    folder = mDir.filePath(QStringLiteral("dl"));
    txtest::TestSite(1)
        .name(server.base() + QStringLiteral("/p1/"))
        .upperLimit(1)
        .lowerLimit(0)
        .pagesToScan(kPages)
        .filesToDownload(1000)
        .downloadPath(folder)
        .autoScan(QStringLiteral("no"))
        .domain(server.base())
        .alternateMatchPath(QStringLiteral("no"))
        .hops(0)
        .uniqueNames(QStringLiteral("yes"))  // every saved file takes a filename_id
        .baseName(QStringLiteral("Pic"))
        .fileTypes({1})
        .store();
    // Every running window's tick runs whenever its timer would have fired, also under a box and
    // inside another window's yield; a tick that lets events run is not entered again from inside
    // itself.
    driver.setInterval(1);
    QObject::connect(&driver, &QTimer::timeout, [] {
      static QSet<QObject*> inTick;
      const auto tick = [](QObject* window, const std::function<void()>& run) {
        if (inTick.contains(window)) return;
        inTick.insert(window);
        run();
        inTick.remove(window);
      };
      for (frmScan* s : txtest::windowsOf<frmScan>()) {
        if (!s->tmrOKToDownload->isActive()) continue;
        s->tmrOKToDownload->stop();
        tick(s, [s] { s->tmrOKToDownload_Timer(); });
      }
      for (frmDownload* d : txtest::windowsOf<frmDownload>())
        if (d->findChild<QTimer*>(QStringLiteral("tmrOKToDownload"))->isActive())
          tick(d, [d] { d->tmrOKToDownload_Timer(); });
    });
  }
  void TearDown() override {
    driver.stop();
    WindowFixture::TearDown();
    server.stop();
    platform::setEndProgramHook({});
    gPrefHideProcesses.clear();
    gPrefOverwriteExisting.clear();
  }

  FileState fileState() const {
    FileState s;
    // The ids as one text: a record set of the other connection is not at hand here.
    const QString ids = txtest::rawValue(mDbPath, QStringLiteral("select group_concat(id) from link")).toString();
    for (const QString& id : ids.split(QLatin1Char(','), Qt::SkipEmptyParts)) s.linkIds.insert(id.toLongLong());
    s.done = txtest::rawValue(mDbPath, QStringLiteral("select count(*) from link where link_type = 'File' and status = 'Done'"))
                 .toLongLong();
    s.nextLinkId = txtest::rawValue(mDbPath, QStringLiteral("select next_value from valid_sid where sid_name = 'link_id'"))
                       .toLongLong();
    s.nextFileNameId =
        txtest::rawValue(mDbPath, QStringLiteral("select next_value from valid_sid where sid_name = 'filename_id'"))
            .toLongLong();
    return s;
  }

  // Every tick timer of the site's windows. A window stops its own while a request of its is
  // out and starts it again once the answer has been handled.
  static QList<QTimer*> siteTimers() {
    QList<QTimer*> timers;
    for (frmScan* s : txtest::windowsOf<frmScan>()) timers << s->tmrOKToDownload;
    for (frmDownload* d : txtest::windowsOf<frmDownload>()) timers << d->findChild<QTimer*>(QStringLiteral("tmrOKToDownload"));
    return timers;
  }

  // Holds the site between two pages and files, and lets it go on. A box that an event brings
  // (a transfer's answer) may otherwise come inside a tick of the site's own windows, which then
  // wait under it until it closes. Only the timers stopped here are started again: one that a
  // window stopped itself belongs to a request still out, and a tick then would start a second
  // request over the first.
  void holdSite() {
    driver.stop();
    waitFor(
        [] {
          const QList<QTimer*> timers = siteTimers();
          return std::all_of(timers.begin(), timers.end(), [](QTimer* t) { return t->isActive(); });
        },
        30000);
    heldTimers.clear();
    for (QTimer* t : siteTimers())
      if (t->isActive()) {
        t->stop();
        heldTimers << QPointer<QTimer>(t);
      }
    held = true;
  }
  void goOn() {
    if (!held) return;
    held = false;
    for (const QPointer<QTimer>& t : heldTimers)
      if (t) t->start();
    heldTimers.clear();
    driver.start();
  }
  bool held = false;
  QList<QPointer<QTimer>> heldTimers;

  // Starts the site through the web site list and lets it get going.
  void startSite() {
    frmWebSites& sites = windows::webSites();
    sites.showForm();
    platform::ListView& l = *sites.lvwSites;
    for (int i = 1; i <= l.count(); ++i) l.setSelected(i, l.subItem(i, 1) == QLatin1String("1"));
    for (int p = 1; p <= 8; ++p)
      if (sites.button(p) && sites.button(p)->text() == QLatin1String("Start")) sites.Toolbar1_ButtonClick(sites.button(p));
    ASSERT_EQ(txtest::windowsOf<frmScan>().size(), 1);
    driver.start();
    ASSERT_TRUE(waitFor([&] { return fileState().done >= 2; }, 30000));
  }
};

struct Refusal {
  const char* name;
  // Brings the program to the point where the user's action is refused, then takes the action.
  std::function<void(RefusalsWhileRunning&)> act;
  const char* boxStartsWith;
};

}  // namespace

TEST_F(RefusalsWhileRunning, ARefusalBoxNeverTakesTheRunningSitesWorkWithIt) {
  const Refusal refusals[] = {
      {"filter editor, OK on a filter deleted meanwhile",
       [](RefusalsWhileRunning&) {
         gDb->execute(QStringLiteral("insert into filter (id, name, description, global) values (5, 'f', '', 'no')"));
         auto* e = new frmNewFilter;
         e->mTypeofAccess = AccessMode::Edit;
         e->mFilterId = 5;
         e->setCaption(QStringLiteral("Edit: f"));
         e->showForm();
         gDb->execute(QStringLiteral("delete from filter where id = 5"));
         e->cmdOK->click();
       },
       "This filter no longer exists."},
      {"form editor, OK on a form deleted meanwhile",
       [](RefusalsWhileRunning&) {
         gDb->execute(QStringLiteral("insert into form (id, name, description, form_type) values (40, 'g', '', "
                                     "'Authentication')"));
         auto* e = new frmNewForm;
         e->mTypeofAccess = AccessMode::Edit;
         e->mFormId = 40;
         e->setCaption(QStringLiteral("Edit: g"));
         e->showForm();
         gDb->execute(QStringLiteral("delete from form where id = 40"));
         e->cmdOK->click();
       },
       "This form no longer exists."},
      {"form-definition import whose counter gives no id",
       [](RefusalsWhileRunning& f) {
         const QString kOverview = QStringLiteral("/trawlix2000/formupdates/overview.txt");
         f.server.page(kOverview, ("W,1," + f.server.httpUrl(QStringLiteral("/w.txt")) + "\r\n---END---\r\n").toUtf8());
         f.server.page(QStringLiteral("/w.txt"), "---START FORM---\r\nW form\r\nAbout W\r\nAuthentication\r\n---END FORM---\r\n"
                                                 "---START FIELD---\r\nw\r\n1\r\nname=\"w\r\nyes\r\nW\r\nw\r\n"
                                                 "---END FIELD---\r\n");
         platform::saveSetting(QStringLiteral("Trawlix2000"), QStringLiteral("Links"), QStringLiteral("UpdateServer"),
                               QStringLiteral("http://") + f.server.base());
         gDb->execute(QStringLiteral("delete from valid_sid where sid_name = 'field_info_id'"));
         frmDownloadManager& main = windows::mainWindow();
         bool ended = false;
         QObject::connect(main.updates(), &UpdateChains::formUpdatesEnded, [&] { ended = true; });
         f.holdSite();  // until the box
         main.getFormUpdates();
         ASSERT_TRUE(waitFor([&] { return ended; }, 60000));
         // The form row read before the counter failed stays; its field has no id and is not stored.
         EXPECT_EQ(txtest::rawValue(f.mDbPath, QStringLiteral("select count(*) from form where name = 'W form'")).toInt(), 1);
         EXPECT_EQ(txtest::rawValue(f.mDbPath, QStringLiteral("select count(*) from field_info where name = 'w'")).toInt(), 0);
       },
       "An error has occured"},
      {"site editor, Apply on a site deleted meanwhile",
       [](RefusalsWhileRunning& f) {
         txtest::TestSite(2).name(QStringLiteral("gone.example/")).domain(QStringLiteral("gone.example")).fileTypes({1}).store();
         frmWebSites& sites = windows::webSites();
         sites.buildWorkingLists(ListAction::Init, 0);
         platform::ListView& l = *sites.lvwSites;
         const int row = l.findSubItem(1, QStringLiteral("2"));
         ASSERT_NE(row, 0);
         QTest::mouseClick(l.viewport(), Qt::LeftButton, {}, l.visualItemRect(l.topLevelItem(row - 1)).center());
         sites.button(2)->trigger();  // Edit
         frmNew* e = txtest::newestWindow<frmNew>();
         ASSERT_NE(e, nullptr);
         gDb->execute(QStringLiteral("delete from site where id = 2"));
         e->cmdApply->click();
         (void)f;
       },
       "This web site is no longer in the data base"},
  };

  startSite();
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    dialogs->clear();
    FileState atBox, duringBox;
    int boxes = 0;
    dialogs->answerMessage = [&](const platform::MessageRecord&) {
      // The user reads the box for a while; the site goes on meanwhile, and its pages and files
      // reach the file as they are done.
      ++boxes;
      goOn();
      atBox = fileState();
      waitFor(
          [&] {
            duringBox = fileState();
            return duringBox.done >= atBox.done + 2 && duringBox.linkIds.size() >= atBox.linkIds.size() + 2;
          },
          30000);
      return platform::MsgResult::OK;
    };
    r.act(*this);
    goOn();
    dialogs->answerMessage = nullptr;
    ASSERT_GE(boxes, 1);
    ASSERT_FALSE(dialogs->texts().empty());
    EXPECT_TRUE(dialogs->texts().front().startsWith(QLatin1String(r.boxStartsWith))) << dialogs->texts().front().toStdString();
    EXPECT_GE(duringBox.done, atBox.done + 2) << "the site's files did not reach the file while the box was up";
    EXPECT_GE(duringBox.linkIds.size(), atBox.linkIds.size() + 2) << "the site's links did not reach the file";

    // Everything written during the box is still there, and the counters never went back.
    const FileState after = fileState();
    for (qint64 id : duringBox.linkIds) EXPECT_TRUE(after.linkIds.count(id)) << "link " << id << " was rolled back";
    EXPECT_GE(after.done, duringBox.done);
    EXPECT_GE(after.nextLinkId, duringBox.nextLinkId);
    EXPECT_GE(after.nextFileNameId, duringBox.nextFileNameId);
    EXPECT_GT(after.nextLinkId, *after.linkIds.rbegin());
  }

  // Every saved file has a name of its own: no counter handed out a value twice. A file is marked
  // done by the tick after its save, so the site is let run until nothing is in hand: every link
  // it found is done. A file whose transfer failed is done without being saved; its failure is
  // in the error log.
  const auto saved = [&] { return QDir(folder).entryList(QDir::Files); };
  const auto inHand = [&] {
    return txtest::rawValue(mDbPath, QStringLiteral("select count(*) from link where status is null or status <> 'Done'")).toLongLong();
  };
  EXPECT_TRUE(waitFor([&] { return fileState().done > 0 && inHand() == 0; }, 60000)) << inHand() << " links in hand";
  driver.stop();
  int failedFiles = 0;
  int transferFailures = 0;  // beside the pages after the last one, which are not there
  QFile log(errorLogPath());
  if (log.open(QIODevice::ReadOnly))
    for (const QByteArray& line : log.readAll().split('\n')) {
      if (line.startsWith("File: ")) ++failedFiles;
      if (line.startsWith("Code: ") && !line.startsWith("Code: 404 ")) ++transferFailures;
    }
  const QStringList names = saved();
  const qint64 done = fileState().done;
  EXPECT_EQ(qint64(names.size() + failedFiles), done) << failedFiles << " failed";
  EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
  if (transferFailures == 0) EXPECT_EQ(done, 2 * kPages) << "the site did not reach its end";
}
