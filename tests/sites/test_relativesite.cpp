// A site whose start address names its page ("host/index.html") and whose pages link their
// pictures relatively, from the top folder and from folder pages: started from the web site list,
// it saves every picture of the chosen types that a recursive download of the same site finds
// (wget -r -A jpg,png,gif gives exactly the names below).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimer>

#include <map>
#include <set>

#include "core/Globals.h"
#include "engine/frmDownload.h"
#include "engine/frmScan.h"
#include "platform/InetControl.h"
#include "platform/ListView.h"
#include "sites/frmWebSites.h"
#include "support/HttpServer.h"
#include "support/Recorder.h"
#include "support/TestDb.h"
#include "support/TestSites.h"
#include "support/TestWindows.h"

using testsupport::waitFor;

namespace {

struct RelativeSiteTest : txtest::WindowFixture {
  testsupport::HttpServer server;

  void SetUp() override {
    WindowFixture::SetUp();
    server.start();
    gPrefHideProcesses = QStringLiteral("no");
    gPrefOverwriteExisting = QStringLiteral("no");
  }
  // The windows go first, while the server still answers. Both preferences are globals that
  // outlive the fixture, so they are emptied, or a later test in the same program would start with
  // "no".
  void TearDown() override {
    WindowFixture::TearDown();
    server.stop();
    gPrefHideProcesses.clear();
    gPrefOverwriteExisting.clear();
  }
};

// The six pages are reached from the start page alone, and each holds a picture no other page
// links, so a missed page leaves a name missing. Links resolve against their page's folder:
// "../pics/p2.jpg" in /gallery/ is /pics/p2.jpg, and "more/m1.png" in /folder/more.htm is
// /folder/more/m1.png.
TEST_F(RelativeSiteTest, AStartAddressNamingItsPageSavesEveryPictureItsPagesLink) {
  // path -> body; pictures are the paths of a picture type.
  const std::map<QString, QByteArray> pages = {
      {"/index.html",
       "<html><img src=\"top.jpg\"><img src=\"pics/p1.jpg\"><img src=\"./dot.png\"><img src=\"skip.tif\">"
       "<a href=\"gallery/\">gallery</a><a href=\"about.html\">about</a><a href=\"folder/page.htm\">f</a></html>"},
      {"/about.html", "<img src=\"about.gif\"><a href=\"index.html\">home</a>"},
      {"/gallery/", "<img src=\"g1.jpg\"><img src=\"../pics/p2.jpg\"><a href=\"sub/\">sub</a>"},
      {"/gallery/sub/", "<img src=\"s1.jpg\"><img src=\"/abs.jpg\"><a href=\"../../index.html\">home</a>"},
      {"/folder/page.htm", "<img src=\"f1.jpg\"><img src=\"../up.jpg\"><a href=\"more.htm\">more</a>"},
      {"/folder/more.htm", "<img src=\"more/m1.png\">"},
  };
  // Keyed by the part after the last slash, as the downloads land in one folder:
  // "/folder/more/m1.png" becomes "m1.png". A new picture needs a last part not used yet, or it
  // replaces an entry here and one of the two goes unchecked.
  std::map<QString, QByteArray> pictures;  // saved name -> body
  // Varies the pictures, so that one saved under another's name fails the byte comparison at the
  // end. Over the eleven paths the red value runs from 20 to 220; a thirteenth would be 260, above
  // the 255 a colour channel holds.
  int shade = 1;
  for (const char* path : {"/top.jpg", "/pics/p1.jpg", "/dot.png", "/about.gif", "/gallery/g1.jpg", "/pics/p2.jpg",
                           "/gallery/sub/s1.jpg", "/abs.jpg", "/folder/f1.jpg", "/up.jpg", "/folder/more/m1.png"}) {
    const QString p = QString::fromLatin1(path);
    const QByteArray body = txtest::jpegBytes(8 + shade, 8, qRgb(20 * shade, 0, 0));
    ++shade;
    server.page(p, body, QStringLiteral("image/jpeg"));
    pictures[p.mid(p.lastIndexOf(QLatin1Char('/')) + 1)] = body;
  }
  server.page(QStringLiteral("/skip.tif"), "II*", QStringLiteral("image/tiff"));
  for (const auto& [path, body] : pages) server.page(path, body);

  const QString folder = mDir.filePath(QStringLiteral("dl"));
  txtest::TestSite(1)
      .name(server.base() + QStringLiteral("/index.html"))
      .domain(server.base())
      .upperLimit(1)
      .lowerLimit(0)
      .pagesToScan(50)
      .downloadPath(folder)
      .autoScan(QStringLiteral("no"))
      .alternateMatchPath(QStringLiteral("no"))
      .hops(0)
      .uniqueNames(QStringLiteral("no"))
      .baseName(QStringLiteral("Base"))
      .fileTypes({1, 3, 4})  // jpg, gif, png
      .store();

  auto* list = new frmWebSites;
  list->showForm();
  list->lvwSites->setSelected(1, true);
  list->Toolbar1_ButtonClick(list->button(5));  // Start
  ASSERT_EQ(txtest::windowsOf<frmScan>().size(), 1);
  for (frmScan* s : txtest::windowsOf<frmScan>()) s->Inet2(0)->setRequestTimeout(5);

  // Hidden and system files are listed too, so a leftover of that kind makes the set differ. A
  // folder not created yet gives an empty set.
  auto savedNames = [&] {
    std::set<QString> out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) out.insert(name);
    return out;
  };
  std::set<QString> expected;
  for (const auto& [name, body] : pictures) expected.insert(name);
  auto pagesDone = [&] {
    for (const auto& [path, body] : pages)
      if (server.hits(path) == 0) return false;
    return true;
  };
  // The condition does work as well as look: on each call it runs the handlers of pending timers,
  // in place of waiting out their intervals, then tests for the end. The folder is read only after
  // all six pages have been requested.
  const bool done = waitFor(
      [&] {
        for (frmScan* s : txtest::windowsOf<frmScan>()) {
          // An inactive timer means its handler is not due. Stopping an active one before the call
          // keeps the same wait from firing it again.
          if (!s->tmrOKToDownload->isActive()) continue;
          s->tmrOKToDownload->stop();
          s->tmrOKToDownload_Timer();
        }
        for (frmDownload* d : txtest::windowsOf<frmDownload>())
          if (d->findChild<QTimer*>(QStringLiteral("tmrOKToDownload"))->isActive()) d->tmrOKToDownload_Timer();
        return pagesDone() && savedNames() == expected;
      },
      60000);
  EXPECT_TRUE(done) << txtest::rawValue(mDbPath, QStringLiteral("select group_concat(url || ' ' || link_type || ' ' || "
                                                                "status, '\n') from link"))
                           .toString()
                           .toStdString();
  EXPECT_EQ(savedNames(), expected);
  for (const auto& [name, body] : pictures) {
    QFile f(QDir(folder).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    EXPECT_EQ(f.readAll(), body) << name.toStdString();
  }
  // Nothing was asked for under the start page's own name, and no picture link went astray.
  for (const QString& path : {QStringLiteral("/index.html/top.jpg"), QStringLiteral("/gallery/pics/p2.jpg"),
                              QStringLiteral("/folder/up.jpg")})
    EXPECT_EQ(server.hits(path), 0) << path.toStdString();
  EXPECT_EQ(server.hits(QStringLiteral("/skip.tif")), 0);
  // The scan window must still be open here, as front() needs a list that is not empty.
  EXPECT_EQ(txtest::windowsOf<frmScan>().front()->errorCount(), 0);
  EXPECT_TRUE(dialogs->messages.empty());
  list->closeAllWebSites();
}

}  // namespace
