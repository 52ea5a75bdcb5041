// The download window's life, queue and dispatch: frame and details, batches, the existence test,
// per-type folders, sorting, closing.
#include "test_download_fixture.h"

#include <QAbstractItemModel>
#include <QGroupBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QSet>
#include <functional>

namespace {

using dltest::DownloadFixture;

class DownloadWindowTest : public DownloadFixture {};

TEST_F(DownloadWindowTest, FrameAndDetailsToggle) {
  frmDownload* w = open();
  EXPECT_EQ(w->caption(), "Download: 127.0.0.1");
  EXPECT_EQ(w->width(), 4800);
  EXPECT_EQ(w->height(), 1600);
  auto* details = w->findChild<QPushButton*>("btnDetails");
  EXPECT_EQ(details->text(), "Show Details");
  details->click();
  EXPECT_EQ(w->height(), 5175);
  EXPECT_EQ(details->text(), "Hide Details");
  details->click();
  EXPECT_EQ(w->height(), 1600);
  EXPECT_EQ(details->text(), "Show Details");
  EXPECT_TRUE(timer(w)->isActive());
  EXPECT_EQ(timer(w)->interval(), 200);

  // A saved frame: expanded only when it was saved expanded; position and width kept.
  struct Case {
    int height;
    int expectHeight;
    const char* button;
  };
  for (const Case c : {Case{5175, 5175, "Hide Details"}, Case{3000, 1600, "Show Details"}}) {
    saveWinPos("Download: saved", 600, 900, c.height, 6000);
    frmDownload* s = open(1, "saved");
    EXPECT_EQ(s->height(), c.expectHeight);
    EXPECT_EQ(s->width(), 6000);
    EXPECT_EQ(s->top(), 600);
    EXPECT_EQ(s->left(), 900);
    EXPECT_EQ(s->findChild<QPushButton*>("btnDetails")->text(), c.button);
    gUnloadOnPurpose = true;
    s->unload();
    gUnloadOnPurpose = false;
  }
}

// The frame "Download Information" holds its labels and bar, and the details button inside its
// border below its caption, clear of the labels; the window shows the whole frame.
TEST_F(DownloadWindowTest, DetailsButtonSitsInsideTheFrame) {
  frmDownload* w = open();
  auto* box = w->findChild<QGroupBox*>("frmDownloading");
  QStyleOptionGroupBox opt;
  opt.initFrom(box);
  opt.text = box->title();
  opt.lineWidth = 1;
  opt.textAlignment = box->alignment();
  opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  auto part = [&](QStyle::SubControl which) {
    return box->style()->subControlRect(QStyle::CC_GroupBox, &opt, which, box);
  };
  const QRect button = box->findChild<QPushButton*>("btnDetails")->geometry();
  EXPECT_TRUE(part(QStyle::SC_GroupBoxContents).contains(button))
      << button.x() << "," << button.y() << " " << button.width() << "x" << button.height();
  EXPECT_FALSE(button.intersects(part(QStyle::SC_GroupBoxLabel)));
  for (const char* name : {"lblFilesInQueue", "lblFilesProcessed", "lblFile", "pbarSave"}) {
    SCOPED_TRACE(name);
    const QRect r = box->findChild<QWidget*>(name)->geometry();
    EXPECT_TRUE(part(QStyle::SC_GroupBoxFrame).adjusted(1, 1, -1, -1).contains(r));
    EXPECT_FALSE(button.intersects(r));
  }
  EXPECT_TRUE(w->rect().contains(box->geometry()));
}

TEST_F(DownloadWindowTest, IdleSiteRebuildsOnEveryTick) {
  addLink(1, server.url("/a.jpg"), "jpg", 1, "Done");
  addLink(2, server.url("/other.jpg"), "jpg", 7);  // another site's waiting file
  frmDownload* w = open();
  w->tmrOKToDownload_Timer();
  w->tmrOKToDownload_Timer();
  EXPECT_EQ(list(w)->count(), 0);
  EXPECT_EQ(label(w, "lblFilesInQueue"), "Queue: 100");
  EXPECT_EQ(label(w, "lblFilesProcessed"), "Processed: 0");
  EXPECT_EQ(w->caption(), "Download: 127.0.0.1");

  // A link stored meanwhile is taken at the next tick.
  server.page("/b.jpg", "tiny");
  addLink(3, server.url("/b.jpg"));
  w->tmrOKToDownload_Timer();  // the rebuild queues it
  EXPECT_EQ(rowState(w, 3), "False");
  w->tmrOKToDownload_Timer();  // and the next pass takes it
  EXPECT_EQ(rowState(w, 3), "Working");
  EXPECT_TRUE(handle(w, 3));
  EXPECT_EQ(server.hits("/b.jpg"), 2);  // headers, then the body
  EXPECT_EQ(server.hits("/a.jpg") + server.hits("/other.jpg"), 0);
  EXPECT_TRUE(dialogs->messages.empty());
}

// Once a cycle has found no file, the ticks after it run no statement and leave the list alone
// until something is written: a row or setting changed by the program or by another connection
// to the file is read at the next tick.
TEST_F(DownloadWindowTest, TicksThatFindNothingReadNothingUntilAWrite) {
  frmDownload* w = open();
  w->tmrOKToDownload_Timer();  // the cycle that finds nothing
  int resets = 0, removals = 0;
  QObject counting;  // the connections end with the counters, before the window goes
  QObject::connect(list(w)->model(), &QAbstractItemModel::modelReset, &counting, [&] { ++resets; });
  QObject::connect(list(w)->model(), &QAbstractItemModel::rowsRemoved, &counting, [&] { ++removals; });
  const qint64 before = gDb->statementsRun();
  for (int i = 0; i < 5; ++i) w->tmrOKToDownload_Timer();
  EXPECT_EQ(gDb->statementsRun(), before);
  EXPECT_EQ(resets + removals, 0);
  EXPECT_EQ(label(w, "lblFilesInQueue"), "Queue: 100");
  EXPECT_EQ(label(w, "lblFilesProcessed"), "Processed: 0");
  EXPECT_EQ(label(w, "lblFile"), "File: ");
  EXPECT_TRUE(timer(w)->isActive());

  struct Write {
    const char* what;
    std::function<void()> write;
    QString queueLabel;
    int waitingLink;
  } writes[] = {
      {"a setting changed by the program", [&] { gDb->execute("update site set pages_to_scan = 7 where id = 1"); },
       "Queue: 7", 0},
      {"a setting changed by another connection",
       [&] { txtest::runSql(mDbPath, "update site set pages_to_scan = 9 where id = 1"); }, "Queue: 9", 0},
      {"a file stored by another connection",
       [&] {
         txtest::runSql(mDbPath, "insert into link (id, site_id, url, link_type, username, password, status, file_type) "
                                 "values (5, 1, '" + server.url("/c.jpg") + "', 'File', '', '', 'False', 'jpg')");
       },
       "Queue: 9", 5},
  };
  for (const Write& c : writes) {
    SCOPED_TRACE(c.what);
    c.write();
    // The program's own writes are seen at the next tick, another connection's within a second.
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
          w->tmrOKToDownload_Timer();
          return label(w, "lblFilesInQueue") == c.queueLabel && (!c.waitingLink || rowState(w, c.waitingLink) != "");
        },
        3000));
    EXPECT_EQ(label(w, "lblFilesInQueue"), c.queueLabel);
    if (c.waitingLink) EXPECT_EQ(rowState(w, c.waitingLink), "False");
    else EXPECT_EQ(list(w)->count(), 0);
  }
  EXPECT_TRUE(dialogs->messages.empty());
}

// The dispatcher goes on from the row it took last, and takes the rows in the order that a walk
// from the first row finds them: also when the list is sorted between two files, and when files
// already in the folder are passed over on the way.
TEST_F(DownloadWindowTest, FilesAreTakenInListOrderAcrossSortsAndSkips) {
  gPrefOverwriteExisting = "no";
  const QList<int> existing = {3, 6};
  for (int id = 1; id <= 8; ++id) {
    const QString name = QString("/f%1.jpg").arg((id * 5) % 8);  // the addresses sort in another order
    server.page(name + QString::number(id), "tiny");
    addLink(id, server.url(name + QString::number(id)));
    if (existing.contains(id)) writeFile(mFolder + name + QString::number(id), "old");
  }
  frmDownload* w = open();
  platform::ListView* lv = list(w);
  QList<int> taken;
  for (int n = 0; n < 6; ++n) {
    SCOPED_TRACE(n);
    if (n == 2 || n == 4) w->lvwLinks_ColumnClick(2);  // by address, ascending, then descending
    // What a walk from the first row finds: existing files on the way are passed over.
    int expected = 0;
    QList<int> passed;
    for (int i = 1; i <= lv->count() && expected == 0; ++i) {
      if (lv->text(i) != "False") continue;
      const int id = lv->subItem(i, 1).toInt();
      if (existing.contains(id)) passed << id;
      else expected = id;
    }
    ASSERT_NE(expected, 0);
    ASSERT_TRUE(handle(w, expected));
    for (int id : passed) EXPECT_EQ(rowState(w, id), "Exists") << id;
    taken << expected;
  }
  mark(w);
  for (int id = 1; id <= 8; ++id) EXPECT_EQ(status(id), "Done") << id;
  EXPECT_EQ(taken.size(), 6);
  EXPECT_EQ(QSet<int>(taken.begin(), taken.end()).size(), 6);
  EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(DownloadWindowTest, BatchesHoldPagesToScanRows) {
  gDb->execute("update site set pages_to_scan = 2 where id = 1");
  gPrefOverwriteExisting = "no";
  for (int id = 1; id <= 5; ++id) {
    addLink(id, server.url(QString("/f%1.jpg").arg(id)));
    writeFile(mFolder + QString("/f%1.jpg").arg(id), "old");
  }
  frmDownload* w = open();
  EXPECT_EQ(list(w)->count(), 2);
  EXPECT_EQ(w->mCount, 2);
  // Existing files are skipped at once, the batch is used up and the next one built.
  w->tmrOKToDownload_Timer();
  EXPECT_EQ(status(1), "Done");
  EXPECT_EQ(status(2), "Done");
  EXPECT_EQ(status(3), "False");
  EXPECT_EQ(list(w)->count(), 2);
  EXPECT_EQ(rowState(w, 3), "False");
  EXPECT_EQ(rowState(w, 4), "False");
  w->tmrOKToDownload_Timer();
  w->tmrOKToDownload_Timer();
  for (int id = 1; id <= 5; ++id) EXPECT_EQ(status(id), "Done") << id;
  EXPECT_EQ(server.hits("/f1.jpg") + server.hits("/f5.jpg"), 0);
  EXPECT_EQ(readFile(mFolder + "/f5.jpg"), "old");
}

TEST_F(DownloadWindowTest, ExistingFileSkippedOnlyWhenOverwriteIsOff) {
  for (const char* overwrite : {"no", "yes"}) {
    SCOPED_TRACE(overwrite);
    gPrefOverwriteExisting = overwrite;
    gDb->execute("delete from link");
    server.page("/e.jpg", "new content");
    server.page("/n.jpg", "next file");
    writeFile(mFolder + "/e.jpg", "the old and longer content");
    addLink(1, server.url("/e.jpg"));
    addLink(2, server.url("/n.jpg"));
    const int hitsBefore = server.hits("/e.jpg");
    frmDownload* w = open();
    w->tmrOKToDownload_Timer();
    if (QString(overwrite) == "no") {
      // Skipped without a request; the next row is taken in the same pass.
      EXPECT_EQ(rowState(w, 1), "Exists");
      EXPECT_EQ(status(1), "Done");
      EXPECT_EQ(rowState(w, 2), "Working");
      EXPECT_TRUE(handle(w, 2));
      EXPECT_EQ(server.hits("/e.jpg"), hitsBefore);
      EXPECT_EQ(readFile(mFolder + "/e.jpg"), "the old and longer content");
    } else {
      EXPECT_EQ(rowState(w, 1), "Working");
      EXPECT_TRUE(handle(w, 1));
      EXPECT_EQ(readFile(mFolder + "/e.jpg"), "new content");
    }
    gUnloadOnPurpose = true;
    w->unload();
    gUnloadOnPurpose = false;
  }
}

TEST_F(DownloadWindowTest, AddressesAreRequestedAndNamedAsFound) {
  // Stored forms as the link parser writes them: a quote as its token, a token's own text escaped;
  // and a row stored before the escape existed, whose token reads back as its character.
  server.page("/it's.jpg", "quote");
  server.page("/pic&CR1.jpg", "token text");
  server.page("/old\r.jpg", "old row");
  addLink(1, server.url("/it&TX1Qs.jpg"));
  addLink(2, server.url("/pic|&CR1.jpg"));
  addLink(3, server.url("/old&CR.jpg"));
  frmDownload* w = open();
  ASSERT_TRUE(handle(w, 1));
  ASSERT_TRUE(handle(w, 2));
  ASSERT_TRUE(handle(w, 3));
  EXPECT_EQ(server.hits("/it's.jpg"), 2);  // size check and body
  ASSERT_TRUE(server.lastRequest("/pic&CR1.jpg").has_value());
  EXPECT_EQ(server.lastRequest("/pic&CR1.jpg")->target, "/pic&CR1.jpg");
  EXPECT_EQ(readFile(mFolder + "/pic&CR1.jpg"), "token text");
  EXPECT_EQ(readFile(mFolder + "/it&TX1Qs.jpg"), "quote");  // named from the stored form, as always
  EXPECT_EQ(readFile(mFolder + "/old&CR.jpg"), "old row");
  EXPECT_EQ(w->errorCount(), 0);
}

TEST_F(DownloadWindowTest, FolderOfTheFileTypeElseTheSiteFolder) {
  const QString jpgFolder = mDir.filePath("jpgs");  // created by the save
  gDb->execute("insert into site_paths (site_id, filetype_id, path) values (1, 1, ?)", {jpgFolder});
  gDb->execute("insert into site_paths (site_id, filetype_id, path) values (2, 3, ?)", {mDir.filePath("other")});
  server.page("/p/a.JPG", "first");
  server.page("/p/b.gif", "second");
  addLink(1, server.url("/p/a.JPG"), "JPG");  // the type name compares without regard to case
  addLink(2, server.url("/p/b.gif"), "gif");
  frmDownload* w = open();
  EXPECT_TRUE(handle(w, 1));
  EXPECT_TRUE(handle(w, 2));
  EXPECT_EQ(readFile(jpgFolder + "/a.JPG"), "first");
  EXPECT_EQ(readFile(mFolder + "/b.gif"), "second");
  EXPECT_FALSE(QFileInfo::exists(mDir.filePath("other")));
}

TEST_F(DownloadWindowTest, HeaderClicksAlternateTheOrderAsText) {
  addLink(9, server.url("/9.jpg"));
  addLink(10, server.url("/10.jpg"));
  addLink(100, server.url("/100.jpg"));
  frmDownload* w = open();
  platform::ListView* l = list(w);
  auto ids = [&] {
    QStringList out;
    for (int i = 1; i <= l->count(); ++i) out << l->subItem(i, 1);
    return out.join(',');
  };
  w->lvwLinks_ColumnClick(1);
  EXPECT_EQ(ids(), "10,100,9");
  w->lvwLinks_ColumnClick(5);  // another column: the toggle is the window's
  EXPECT_EQ(ids(), "9,100,10");
  w->lvwLinks_ColumnClick(1);
  EXPECT_EQ(ids(), "10,100,9");
}

TEST_F(DownloadWindowTest, CloseBoxHidesAndStopUnloadsWithItsFrame) {
  frmDownload* w = open();
  QPointer<frmDownload> p(w);
  EXPECT_FALSE(w->unload(platform::UnloadMode::CloseBox));
  EXPECT_FALSE(w->isShown());
  EXPECT_TRUE(timer(w)->isActive());  // it keeps downloading hidden
  w->showForm();

  w->setFrame(150, 300, 1600, 5400);
  gUnloadOnPurpose = true;
  EXPECT_TRUE(w->unload());
  gUnloadOnPurpose = false;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(p.isNull());
  EXPECT_EQ(txtest::rawValue(mDbPath, "select wwidth from win_pos where wname = 'Download: 127.0.0.1'").toInt(), 5400);
}

}  // namespace
