// The download window's size check, body fetch and save, error labels and error record.
#include "test_download_fixture.h"

#include <QBuffer>
#include <QColor>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include "platform/ImageView.h"
#include "platform/InetControl.h"

namespace {

using dltest::DownloadFixture;

// Shared base of the save tests. A test stores links and server answers first, then opens a
// window; handle() ticks it until a link's outcome stands in the labels, and mark() gives the next
// tick, which settles that link's row and stored status. Labels are therefore read between the two
// calls, the status after mark().
class DownloadSaveTest : public DownloadFixture {
 protected:
  // Accepts null for the first round. The flag is up only while the old window unloads, so the new
  // one opens with it down. open() runs with its defaults here (site 1, unique names "no"), so a
  // test that needs generated names must set them on the returned window.
  frmDownload* closeAndReopen(frmDownload* w) {
    gUnloadOnPurpose = true;
    if (w) w->unload();
    gUnloadOnPurpose = false;
    return open();
  }
};

// Both limits are inclusive: with 10 KB and 1 MB, 10240 and 1048576 bytes are fetched while 10239
// and 1048577 are refused. A refusal is a normal outcome, not an error.
TEST_F(DownloadSaveTest, SizeCheckAgainstTheLimits) {
  struct Case {
    int lowerKb, upperMb, length;
    bool fetched;
    QString sizeLine, fileLabel;
  };
  // The size line is the length divided by 1024, rounded to two decimals with trailing zeros
  // dropped: 1536 gives 1.5, 2048 gives 2, and 1034 gives 1.0098, shown as 1.01.
  const Case cases[] = {
      {10, 1, 10 * 1024, true, "Size (In Kilobytes) : 10", "File: f.jpg"},
      {10, 1, 1048576, true, "Size (In Kilobytes) : 1024", "File: f.jpg"},
      {10, 1, 10 * 1024 - 1, false, "File Size:  10239 Below threshold of 10240", "File: f.jpg Too Small"},
      {0, 1, 1048577, false, "File Size:  1048577 Above threshold of 1048576", "File: f.jpg Too Big"},
      {1, 1, 1536, true, "Size (In Kilobytes) : 1.5", "File: f.jpg"},
      {1, 1, 2048, true, "Size (In Kilobytes) : 2", "File: f.jpg"},
      {1, 1, 1025, true, "Size (In Kilobytes) : 1", "File: f.jpg"},
      {1, 1, 1029, true, "Size (In Kilobytes) : 1", "File: f.jpg"},  // 1.0048828 rounds to 1
      {1, 1, 1034, true, "Size (In Kilobytes) : 1.01", "File: f.jpg"},
  };
  frmDownload* w = nullptr;
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ++id;
    setLimits(c.lowerKb, c.upperMb);
    // Every case saves under the same name, so a file left by the previous case would make a
    // refused one look saved.
    QFile::remove(mFolder + "/f.jpg");
    // The id in the path gives each case its own hit count, while the saved name stays f.jpg.
    const QString path = QString("/%1/f.jpg").arg(id);
    const QByteArray body = bytes(c.length);
    server.page(path, body, "image/jpeg");
    addLink(id, server.url(path));
    w = closeAndReopen(w);
    ASSERT_TRUE(handle(w, id));
    EXPECT_EQ(label(w, "lblInfoSize"), c.sizeLine);
    EXPECT_EQ(label(w, "lblFile"), c.fileLabel);
    // A fetched file costs two requests, one for the size and one for the body; a refused one ends
    // after the first.
    EXPECT_EQ(server.hits(path), c.fetched ? 2 : 1);
    mark(w);
    // The stored status is checked rather than the row, because with no other link waiting this
    // tick rebuilds the list. A refused link is done as well and is not tried again.
    EXPECT_EQ(status(id), "Done");
    if (c.fetched) EXPECT_TRUE(readFile(mFolder + "/f.jpg") == body);
    else EXPECT_FALSE(QFile::exists(mFolder + "/f.jpg"));
  }
  // The error count belongs to the last window only; the log and the dialogs cover all the cases.
  EXPECT_EQ(w->errorCount(), 0);
  EXPECT_TRUE(logText().isEmpty());
  EXPECT_TRUE(dialogs->messages.empty());
}

// An unknown length is refused without an error, whereas a length or a limit that does not fit a
// signed 32-bit number is recorded as one. In each case the body is never asked for.
TEST_F(DownloadSaveTest, LengthsAndLimitsBeyond32BitsAreRefused) {
  dltest::RawServer raw;
  // Without Content-Length the body simply ends when the connection closes, so its size cannot be
  // known in advance.
  raw.respond("/none.jpg", "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\n\r\nbody without length");
  raw.respond("/huge.jpg", "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 3000000000\r\n"
                           "Connection: close\r\n\r\n");
  server.page("/ok.jpg", bytes(2000));
  setLimits(0, 1);

  addLink(1, raw.url("/none.jpg"));
  addLink(2, raw.url("/huge.jpg"));
  // Keeps a row waiting, so that the rows of links 1 and 2 stay listed and can be read after they
  // are marked.
  hold();
  frmDownload* w = open();
  ASSERT_TRUE(handle(w, 1));
  EXPECT_EQ(label(w, "lblInfoSize"), "File Size:   Zero Conetnt-Length - File Size Unknown");
  EXPECT_EQ(raw.hits("/none.jpg"), 1);
  // Driving on to link 2 also gives the tick that marks link 1, which is why no mark() stands
  // between them.
  ASSERT_TRUE(handle(w, 2));
  EXPECT_EQ(rowState(w, 1), "Done");
  EXPECT_EQ(status(1), "Done");
  mark(w);
  EXPECT_EQ(rowState(w, 2), "Error");
  // The row tells how the link ended; the stored status only says that it is finished, so a failed
  // link is "Done" too.
  EXPECT_EQ(status(2), "Done");
  EXPECT_EQ(raw.hits("/huge.jpg"), 1);
  EXPECT_EQ(w->errorCount(), 1);
  EXPECT_TRUE(label(w, "lblInfoErrorReason").startsWith("Code: 6  -  Reason: Content-Length 3000000000"));
  EXPECT_TRUE(label(w, "lblInfoErrorReason").contains("2147483647"));

  // 2048 MB and 2097152 KB are one byte count too many for 32 bits.
  struct Limit {
    // 2048 * 1048576 and 2097152 * 1024 both give 2147483648, one more than 2147483647. In the
    // second case both limits are too large and the upper one is named; in the third 2047 MB still
    // fits, so the lower one is named.
    int lowerKb, upperMb;
    const char* says;
  };
  // Links 1 and 2 are used up above; the loop stores 3, 4 and 5.
  int id = 2;
  for (const Limit l : {Limit{0, 2048, "upper limit of 2048 MB"}, Limit{2097152, 4000, "upper limit of 4000 MB"},
                        Limit{2097152, 2047, "lower limit of 2097152 KB"}}) {
    setLimits(l.lowerKb, l.upperMb);
    addLink(++id, server.url("/ok.jpg"));
    w = closeAndReopen(w);
    ASSERT_TRUE(handle(w, id));
    EXPECT_TRUE(label(w, "lblInfoErrorReason").contains(l.says)) << label(w, "lblInfoErrorReason").toStdString();
    mark(w);
  }
  EXPECT_EQ(server.hits("/ok.jpg"), 3);  // headers only
  EXPECT_TRUE(folderFiles(mFolder).isEmpty());
  EXPECT_TRUE(dialogs->messages.empty());
}

// Both links are saved in one window without a hold link, so the checks come before any tick that
// would mark link 3.
TEST_F(DownloadSaveTest, BodiesAreSavedExactlyAndReplaceOnlyWhenComplete) {
  // A last chunk of one byte; a slow body; a longer file of the same name replaced.
  const QByteArray odd = bytes(2049);
  server.page("/odd.jpg", odd);
  const QByteArray slow = bytes(3000, 'k');
  server.slow("/slow.jpg", {slow.left(1000), slow.mid(1000, 1000), slow.mid(2000)}, 150, "image/jpeg");
  // Writing over the old bytes without shortening the file would leave 47951 of them behind the
  // 2049 new ones, and the comparison below would fail.
  writeFile(mFolder + "/odd.jpg", bytes(50000, 'z'));  // longer than the new body
  addLink(2, server.url("/odd.jpg"));
  addLink(3, server.url("/slow.jpg"));
  frmDownload* w = open();
  // Waiting for link 3 is enough, as link 2 is handled on the way. The byte labels then belong to
  // the slow body.
  ASSERT_TRUE(handle(w, 3));
  EXPECT_TRUE(readFile(mFolder + "/odd.jpg") == odd);
  EXPECT_TRUE(readFile(mFolder + "/slow.jpg") == slow);
  EXPECT_EQ(label(w, "lblInfoBytesReceived"), "Received: 3000");
  EXPECT_EQ(label(w, "lblInfoBytesLeft"), "Left: 0");
  EXPECT_EQ(folderFiles(mFolder).size(), 2);  // no temporary file stays behind
  EXPECT_EQ(w->errorCount(), 0);
}

// A file that the server answers with an error status is a failed request: nothing is saved, one
// error record, the link done and its row "Error"; a file that is there is fetched with one HEAD
// for its size and one GET for its body. The network layer has nothing to complain about.
TEST_F(DownloadSaveTest, AnErrorAnswerIsAFailedRequestAndSavesNothing) {
  static QStringList messages;
  messages.clear();
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    messages << m;
  });
  server.page("/gone.jpg", "<html>No such file here</html>", "text/html", 404);
  const QByteArray picture = bytes(3000);
  server.page("/there.jpg", picture);
  addLink(1, server.url("/gone.jpg"));
  addLink(2, server.url("/there.jpg"));
  hold();
  frmDownload* w = open();
  ASSERT_TRUE(handle(w, 1));
  EXPECT_EQ(w->errorCount(), 1);
  EXPECT_EQ(label(w, "lblInfoErrorCount"), "Errors: 1");
  EXPECT_EQ(label(w, "lblInfoErrorReason"), "Code: 404  -  Reason: Not Found");
  EXPECT_EQ(label(w, "lblInfoErrorFile"), "File: gone.jpg");
  ASSERT_TRUE(handle(w, 2));
  EXPECT_EQ(rowState(w, 1), "Error");
  EXPECT_EQ(status(1), "Done");
  mark(w);
  EXPECT_EQ(rowState(w, 2), "Done");
  EXPECT_FALSE(QFile::exists(mFolder + "/gone.jpg"));
  EXPECT_TRUE(readFile(mFolder + "/there.jpg") == picture);
  EXPECT_EQ(folderFiles(mFolder).size(), 1);
  EXPECT_EQ(w->errorCount(), 1);
  const QString log = logText();
  EXPECT_EQ(log.count("Code: "), 1) << log.toStdString();
  EXPECT_TRUE(log.contains(" 1 \r\n" + server.url("/gone.jpg") + "\r\nFile: gone.jpg\r\nCode: 404  -  Reason: Not Found\r\nTime: "))
      << log.toStdString();

  QStringList requests;
  for (const testsupport::HttpServer::Logged& r : server.requestLog())
    if (!r.target.startsWith("/hold")) requests << QString::fromLatin1(r.method + " " + r.target);
  // A HEAD answered with an error is asked again as a GET stopped at its headers before the file fails.
  EXPECT_EQ(requests, QStringList({"HEAD /gone.jpg", "GET /gone.jpg", "HEAD /there.jpg", "GET /there.jpg"}));
  qInstallMessageHandler(previous);
  for (const QString& m : messages) EXPECT_FALSE(m.contains("called once")) << m.toStdString();
}

// While a body streams in, the progress bar takes a new value (and is painted) at a bounded rate,
// not once for every chunk; it still runs up to its end, and the file is whole.
TEST_F(DownloadSaveTest, ProgressBarMovesAtABoundedRateWhileTheBodyStreams) {
  QList<QByteArray> pieces;
  for (int i = 0; i < 8; ++i) pieces << bytes(100 * 1024, char('a' + i));
  QByteArray body;
  for (const QByteArray& p : pieces) body += p;
  server.slow("/big.jpg", pieces, 100, "image/jpeg");
  setLimits(0, 2);
  addLink(1, server.url("/big.jpg"));
  frmDownload* w = open();
  auto* bar = w->findChild<QProgressBar*>("pbarSave");
  // The highest value has to be caught as it passes, because the bar is back at 0 by the time the
  // handling has ended.
  int changes = 0, highest = 0;
  QElapsedTimer streaming;
  // The clock starts with the first change of the bar, not with the request, so waiting for the
  // server does not raise the number of changes allowed.
  QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
    if (!streaming.isValid()) streaming.start();
    ++changes;
    highest = qMax(highest, v);
  });
  ASSERT_TRUE(handle(w, 1));
  // Stays 0 when the bar never moved. A stream of 800 ms, for example, allows 3 + 8 = 11 changes.
  const qint64 elapsed = streaming.isValid() ? streaming.elapsed() : 0;
  EXPECT_TRUE(readFile(mFolder + "/big.jpg") == body);
  EXPECT_EQ(highest, bar->maximum());
  // One value per 100 ms at most, the first one 100 ms after the start, besides the full bar and
  // its reset (800 chunks came).
  EXPECT_LE(changes, 3 + int(elapsed / 100)) << elapsed << " ms";
  // Reaching the full value and the reset to 0 are two changes even when nothing was shown in
  // between.
  EXPECT_GE(changes, 2);
  EXPECT_EQ(bar->value(), 0);
}

// The server announces 20000 bytes and drops the connection after 5000, so the failure comes in
// the middle of the body, when part of it has already arrived.
TEST_F(DownloadSaveTest, DroppedConnectionIsLoggedWithoutCredentialsAndKeepsTheOldFile) {
  server.cutOff("/cut.jpg", bytes(5000), 20000, "image/jpeg");
  writeFile(mFolder + "/cut.jpg", "precious old file");
  writeFile(errorLogPath(), "earlier entry\r\n");
  addLink(41, "walter:s3cret@" + server.url("/cut.jpg"));
  hold();
  frmDownload* w = open();
  // The password must be hidden from the moment the link is listed, before any request is made.
  EXPECT_FALSE(list(w)->subItem(1, 2).contains("s3cret"));
  ASSERT_TRUE(handle(w, 41));
  EXPECT_EQ(w->errorCount(), 1);
  EXPECT_EQ(label(w, "lblInfoErrorCount"), "Errors: 1");
  EXPECT_EQ(label(w, "lblInfoErrorFile"), "File: cut.jpg");
  auto* inet = w->Inet2(0);
  // The expected text is built from the control's own code and message, as these depend on the
  // network layer; the test itself only asks that the code is not 0.
  const QString reason = "Code: " + QString::number(inet->ResponseCode()) + "  -  Reason: " + inet->ResponseInfo();
  EXPECT_EQ(label(w, "lblInfoErrorReason"), reason);
  EXPECT_NE(inet->ResponseCode(), 0);
  mark(w);
  EXPECT_EQ(rowState(w, 41), "Error");
  EXPECT_EQ(status(41), "Done");

  const QStringList lines = logText().split("\r\n");
  // The earlier entry, five lines of the record and the empty piece after the last CR LF make
  // seven. The check must stop the test here, because the lines below are read by index.
  ASSERT_GE(lines.size(), 7);
  EXPECT_EQ(lines[0], "earlier entry");  // appended at the end
  EXPECT_EQ(lines[1], " 41 ");
  // The logged address is the stored one without its user name and password.
  EXPECT_EQ(lines[2], server.url("/cut.jpg"));
  EXPECT_EQ(lines[3], "File: cut.jpg");
  EXPECT_EQ(lines[4], reason);
  EXPECT_EQ(lines[5], label(w, "lblInfoErrorTime"));
  EXPECT_TRUE(lines[5].startsWith("Time: "));
  EXPECT_EQ(lines[6], "");
  EXPECT_FALSE(logText().contains("s3cret"));
  // Covers every label of the window, not just those of the error display.
  for (QLabel* l : w->findChildren<QLabel*>()) EXPECT_FALSE(l->text().contains("s3cret"));
  // The old file survives because a partial body never takes its place, and the single file in the
  // folder shows that the partial one was removed.
  EXPECT_EQ(readFile(mFolder + "/cut.jpg"), "precious old file");
  EXPECT_EQ(folderFiles(mFolder).size(), 1);
  EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(DownloadSaveTest, StopDuringTheSaveLeavesNoTraceAndTheLinkWaiting) {
  // Large enough for the stop to fall between the first received bytes and the end of the save.
  server.page("/stop.jpg", bytes(600 * 1024));
  writeFile(mFolder + "/stop.jpg", "kept");
  addLink(1, server.url("/stop.jpg"));
  frmDownload* w = open();
  QPointer<frmDownload> p(w);
  // The launcher's Stop arrives while chunks are being written.
  QTimer stopper;
  // An interval of 0 fires on each pass of the event loop, so the stop can get in between two
  // chunks.
  stopper.setInterval(0);
  QObject::connect(&stopper, &QTimer::timeout, [&] {
    // Waits until the label shows a count above zero; an empty count or 0 means that no part of
    // the body has come yet.
    if (!p || label(p, "lblInfoBytesReceived") == "Received: 0" || label(p, "lblInfoBytesReceived") == "Received: ")
      return;
    // Stopped first, so that the window is unloaded once only.
    stopper.stop();
    gUnloadOnPurpose = true;
    p->unload();
    gUnloadOnPurpose = false;
  });
  stopper.start();
  // The pointer is tested for null first, since the window may already be deleted when the
  // condition is asked.
  ASSERT_TRUE(drive(w, [&] { return p.isNull() || p->isUnloaded(); }));
  // A deleteLater() takes effect only when its event is delivered; this delivers it now, so the
  // null check below is meaningful.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(p.isNull());
  // "False" is the waiting state, so the link is still there for the next window.
  EXPECT_EQ(status(1), "False");
  EXPECT_EQ(readFile(mFolder + "/stop.jpg"), "kept");
  EXPECT_EQ(folderFiles(mFolder), QStringList{"stop.jpg"});
  EXPECT_TRUE(logText().isEmpty());
}

TEST_F(DownloadSaveTest, UniqueNamesShareOneCounterAcrossSites) {
  // The first site takes 7, the second takes 8 and the counter is left at 9. The number goes
  // between the site's base name and the file's extension.
  gDb->execute("update valid_sid set next_value = 7 where sid_name = 'filename_id'");
  addSite(2, "second", 0, 1, 100, mFolder, "yes", "Other");
  server.page("/u/a.jpg", "one");
  server.page("/u/b.png", "two");
  addLink(1, server.url("/u/a.jpg"));
  addLink(2, server.url("/u/b.png"), "png", 2);
  frmDownload* first = open(1, "127.0.0.1", "yes", "NewFile");
  ASSERT_TRUE(handle(first, 1));
  frmDownload* second = open(2, "second", "yes", "Other");
  ASSERT_TRUE(handle(second, 2));
  EXPECT_EQ(readFile(mFolder + "/NewFile7.jpg"), "one");
  EXPECT_EQ(readFile(mFolder + "/Other8.png"), "two");
  EXPECT_EQ(txtest::rawValue(mDbPath, "select next_value from valid_sid where sid_name = 'filename_id'").toInt(), 9);
}

// A folder that already holds generated names (from another data base or an earlier install):
// with overwriting off they are skipped, byte for byte untouched; with it on the counter's name wins.
TEST_F(DownloadSaveTest, GeneratedNamesNeverReplaceAnExistingFileUnlessOverwriting) {
  // Must be set before open(), which copies it into the launch data of the window.
  gPrefOverwriteExisting = "no";
  const QByteArray earlier = bytes(300, 'e');
  writeFile(mFolder + "/NewFile1.png", earlier);
  writeFile(mFolder + "/NewFile2.png", "second");
  // Names 1 and 2 are taken, so the picture becomes NewFile3.png and the counter moves on to 4.
  gDb->execute("update valid_sid set next_value = 1 where sid_name = 'filename_id'");
  server.page("/p.png", "new picture");
  server.page("/q.png", "replacing");
  server.page("/r.png", "no room");
  addLink(1, server.url("/p.png"), "png");
  frmDownload* w = open(1, "127.0.0.1", "yes", "NewFile");
  ASSERT_TRUE(handle(w, 1));
  EXPECT_EQ(w->errorCount(), 0) << label(w, "lblInfoErrorReason").toStdString();
  EXPECT_EQ(readFile(mFolder + "/NewFile1.png"), earlier);
  EXPECT_EQ(readFile(mFolder + "/NewFile2.png"), "second");
  EXPECT_EQ(readFile(mFolder + "/NewFile3.png"), "new picture");
  EXPECT_EQ(txtest::rawValue(mDbPath, "select next_value from valid_sid where sid_name = 'filename_id'").toInt(), 4);
  // Stores link 1 as done, so that the window opened next does not find it waiting.
  mark(w);

  // Every name the bounded search may try is taken: a save failure, and no file is touched.
  for (int n = 4; n < 4 + 1000; ++n) writeFile(mFolder + QStringLiteral("/NewFile%1.png").arg(n), "");
  addLink(2, server.url("/r.png"), "png");
  w = closeAndReopen(w);
  // The reopened window starts with unique names "no"; this switches them on before its link is
  // handled.
  w->mUniqueNames = "yes";
  ASSERT_TRUE(handle(w, 2));
  EXPECT_EQ(w->errorCount(), 1);
  EXPECT_TRUE(label(w, "lblInfoErrorReason").contains("File already exists")) << label(w, "lblInfoErrorReason").toStdString();
  EXPECT_TRUE(logText().contains(" 2 \r\n"));
  // Three pictures from the first part and the 1000 empty files numbered 4 to 1003: nothing was
  // added or removed.
  EXPECT_EQ(folderFiles(mFolder).size(), 3 + 1000);
  EXPECT_EQ(readFile(mFolder + "/NewFile1.png"), earlier);
  mark(w);

  // Overwriting on: the counter's name is used as it comes.
  gPrefOverwriteExisting = "yes";
  // Points the counter at a name that exists, so the save has to replace that file instead of
  // moving on to a free number.
  gDb->execute("update valid_sid set next_value = 1 where sid_name = 'filename_id'");
  addLink(3, server.url("/q.png"), "png");
  w = closeAndReopen(w);
  w->mUniqueNames = "yes";
  ASSERT_TRUE(handle(w, 3));
  EXPECT_EQ(readFile(mFolder + "/NewFile1.png"), "replacing");
}

// With overwriting off, a file that appears in the folder after the link was taken (another site
// saving the same name into the same folder) is not replaced when the body is saved: the file is
// skipped as one found at dispatch, "Exists", with no error; overwriting on replaces it.
TEST_F(DownloadSaveTest, AFileThatAppearsDuringTheFetchIsNeverReplacedUnlessOverwriting) {
  const QByteArray body = bytes(3000, 'n');
  server.slow("/photo1.jpg", {body.left(1000), body.mid(1000, 1000), body.mid(2000)}, 150, "image/jpeg");
  struct Case {
    const char* overwrite;
    bool replaced;
  } cases[] = {{"no", false}, {"yes", true}};
  const QString name = "photo1.jpg";
  frmDownload* w = nullptr;
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("overwrite ") + c.overwrite);
    gPrefOverwriteExisting = c.overwrite;
    for (const QString& f : folderFiles(mFolder)) QFile::remove(mFolder + "/" + f);
    addLink(++id, server.url("/photo1.jpg"));
    hold(900 + id);  // keeps the row listed after it is marked
    if (w) {
      gUnloadOnPurpose = true;
      w->unload();
      gUnloadOnPurpose = false;
    }
    w = open();
    // Taken while the folder holds no such file; the other site's file arrives during the body.
    ASSERT_TRUE(drive(w, [&] { return rowState(w, id) == "Working" && label(w, "lblInfoSize") == "Size (In Kilobytes) : 2.93"; }));
    const QString target = mFolder + "/" + name;
    ASSERT_FALSE(QFileInfo::exists(target));
    writeFile(target, "the faster site's picture");
    ASSERT_TRUE(handle(w, id));
    EXPECT_EQ(w->errorCount(), 0) << label(w, "lblInfoErrorReason").toStdString();
    EXPECT_EQ(readFile(target), c.replaced ? body : QByteArray("the faster site's picture"));
    EXPECT_EQ(folderFiles(mFolder), QStringList{name});  // no temporary file stays behind
    if (!c.replaced) EXPECT_EQ(label(w, "lblFile").toStdString(), "File: photo1.jpg Exists");
    mark(w);
    EXPECT_EQ(rowState(w, id), c.replaced ? "Done" : "Exists");
    EXPECT_EQ(status(id), "Done");
    gDb->execute("update link set status = 'Done'");
  }
  EXPECT_FALSE(logText().contains(" 1 \r\n"));  // no error record
}

// Each case makes the fetch succeed and the save fail for a reason of its own: no usable name, a
// name that leads out of the folder or cannot be used, or a folder that does not exist.
TEST_F(DownloadSaveTest, SaveFailuresAreRecordedAndTouchNoOtherFile) {
  struct Case {
    QString url;        // stored address
    QString baseName;   // unique names when set
    QString siteFolder;
    QString reasonPart;
  };
  server.page("/files/", "a folder listing");
  server.page("/", "the top folder");  // "files/.." is asked for as "/"
  server.page("/x.jpg", "body");
  const QString outside = mDir.filePath("escape");
  const Case cases[] = {
      {server.url("/files/"), "", mFolder, "no file name"},
      {server.url("/files/.."), "", mFolder, "would leave the save folder"},
      {server.url("/x.jpg"), "../escape", mFolder, "path separator"},
      {server.url("/x.jpg"), QStringLiteral("nu") + QChar(0) + QStringLiteral("l"), mFolder, "holds a NUL character"},
      {server.url("/x.jpg"), "", mDir.filePath("no/such/folder"), "Path not found"},
  };
  frmDownload* w = nullptr;
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reasonPart.toStdString());
    ++id;
    // open() passes no folder along, so it has to be changed in the site row before the window
    // opens.
    gDb->execute("update site set download_path = ? where id = 1", {c.siteFolder});
    addLink(id, c.url);
    // Unloaded by hand, because closeAndReopen() cannot pass on the base name and the unique
    // setting of the case.
    gUnloadOnPurpose = true;
    if (w) w->unload();
    gUnloadOnPurpose = false;
    w = open(1, "127.0.0.1", c.baseName.isEmpty() ? "no" : "yes", c.baseName);
    ASSERT_TRUE(handle(w, id));
    // The count starts anew with each window, so it is 1 in every case.
    EXPECT_EQ(w->errorCount(), 1);
    EXPECT_TRUE(label(w, "lblInfoErrorReason").contains(c.reasonPart)) << label(w, "lblInfoErrorReason").toStdString();
    EXPECT_TRUE(logText().contains(" " + QString::number(id) + " \r\n"));
    mark(w);
  }
  EXPECT_TRUE(folderFiles(mFolder).isEmpty());
  // The save folder lies directly in this one, so "../escape" would land here. The filter matches
  // part of a name and so also finds it with a number and an extension added.
  EXPECT_EQ(folderFiles(mDir.path()).filter("escape").size(), 0);
  // A missing save folder is reported, not created.
  EXPECT_FALSE(QFileInfo::exists(mDir.filePath("no")));

  // The counter for a generated name cannot be read: recorded; an existing file is not touched.
  gDb->execute("update site set download_path = ? where id = 1", {mFolder});
  // Without its row the counter has no next value. The save must then fail and not fall back to
  // the name in the address, which is why x.jpg is put there beforehand.
  gDb->execute("delete from valid_sid where sid_name = 'filename_id'");
  writeFile(mFolder + "/x.jpg", "existing");
  addLink(++id, server.url("/x.jpg"));
  gUnloadOnPurpose = true;
  w->unload();
  gUnloadOnPurpose = false;
  w = open(1, "127.0.0.1", "yes", "NewFile");
  ASSERT_TRUE(handle(w, id));
  EXPECT_TRUE(logText().contains(" " + QString::number(id) + " \r\n"));
  EXPECT_EQ(folderFiles(mFolder), QStringList{"x.jpg"});
  EXPECT_EQ(readFile(mFolder + "/x.jpg"), "existing");
}

// A PNG file of one colour.
QByteArray pngOf(int width, int height, Qt::GlobalColor colour) {
  QImage img(width, height, QImage::Format_RGB32);
  img.fill(colour);
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return png;
}

TEST_F(DownloadSaveTest, PicturesArePreviewedAndOtherFilesStaySavedQuietly) {
  const QByteArray png = pngOf(40, 30, Qt::red);
  server.page("/pic.png", png, "image/png");
  server.page("/fake.jpg", "this is no picture at all", "image/jpeg");
  addLink(1, server.url("/pic.png"), "png");
  addLink(2, server.url("/fake.jpg"));
  frmDownload* w = open();
  auto* preview = w->findChild<platform::ImageView*>("Gear1");
  ASSERT_TRUE(handle(w, 1));
  EXPECT_TRUE(preview->hasPicture());
  ASSERT_NE(windows::picViewerIfLoaded(), nullptr);
  EXPECT_FALSE(windows::picViewerIfLoaded()->isShown());  // created, not shown
  EXPECT_EQ(windows::picViewer().Gear1()->fileName(), mFolder + "/pic.png");
  // Decoded once: both views show the one image.
  EXPECT_EQ(windows::picViewer().Gear1()->picture().cacheKey(), preview->picture().cacheKey());
  EXPECT_EQ(windows::picViewer().Gear1()->picture().pixel(5, 5), QColor(Qt::red).rgb());
  ASSERT_TRUE(handle(w, 2));
  EXPECT_EQ(readFile(mFolder + "/fake.jpg"), "this is no picture at all");
  EXPECT_FALSE(preview->hasPicture());
  EXPECT_FALSE(windows::picViewer().Gear1()->hasPicture());
  windows::picViewer().cmdDelete_Click();  // nothing shown: the saved file stays
  EXPECT_TRUE(QFile::exists(mFolder + "/fake.jpg"));
  EXPECT_TRUE(QFile::exists(mFolder + "/pic.png"));
  EXPECT_TRUE(dialogs->messages.empty());
  EXPECT_EQ(w->errorCount(), 0);
}

// A picture saved while the window is collapsed (its preview tab never laid out) fills the whole
// picture box once the box has its size, and again whenever the box changes size; the zoom follows
// the box (fitted while the box is smaller than the picture, full size once it is larger).
TEST_F(DownloadSaveTest, PreviewFillsThePictureBoxWhateverItsSize) {
  const QByteArray png = pngOf(200, 120, Qt::blue);
  server.page("/pic.png", png, "image/png");
  addLink(1, server.url("/pic.png"), "png");
  mdi->resize(900, 700);
  mdi->show();
  frmDownload* w = open();
  auto* preview = w->findChild<platform::ImageView*>("Gear1");
  auto* box = w->findChild<QFrame*>("RightFrame");
  ASSERT_TRUE(handle(w, 1));
  ASSERT_TRUE(preview->hasPicture());
  auto fills = [&] { return preview->geometry() == box->rect(); };
  w->findChild<QPushButton*>("btnDetails")->click();  // expanded
  w->findChild<QTabWidget*>("SSTab1")->setCurrentIndex(1);
  ASSERT_TRUE(testsupport::waitFor([&] { return box->isVisible() && box->width() > 250 && fills(); }, 3000))
      << preview->width() << "x" << preview->height() << " in " << box->width() << "x" << box->height();
  EXPECT_EQ(preview->zoom(), 100);
  // A narrower window: the box shrinks below the picture's width and the picture is fitted into it.
  w->findChild<QTabWidget*>("SSTab1")->resize(150, 200);
  ASSERT_TRUE(testsupport::waitFor([&] { return box->width() < 200 && fills(); }, 3000));
  EXPECT_EQ(preview->zoom(), 0);
}

// Peak resident memory of the process in kB.
long peakKb() {
  // Reads the VmHWM line of the Linux process status, such as "VmHWM:  51200 kB", which gives
  // 51200. Returns 0 when the file or the line is absent.
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return 0;
}

TEST_F(DownloadSaveTest, HundredsOfMegabytesStreamToDisk) {
  constexpr qint64 size = 300LL * 1024 * 1024;
  server.generated("/big.mpg", size);
  setLimits(0, 400);
  addLink(1, server.url("/big.mpg"), "mpg");
  frmDownload* w = open();
  // The peak never sinks, so the difference taken later counts only growth beyond what the process
  // had already reached.
  const long before = peakKb();
  // Allows four minutes instead of the usual twenty seconds for this size.
  ASSERT_TRUE(handle(w, 1, 240000));
  QFile f(mFolder + "/big.mpg");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.size(), size);
  // Samples the first byte, one at a third of the file and the last. The expected value is
  // computed from the offset, so the test holds no copy of the body that would spoil the memory
  // check.
  for (qint64 at : {qint64(0), size / 3, size - 1}) {
    f.seek(at);
    EXPECT_EQ(f.read(1).at(0), testsupport::HttpServer::generatedByte(at)) << at;
  }
  EXPECT_TRUE(w->Inet2(0)->BodyOnDisk());
#ifndef __SANITIZE_ADDRESS__  // the sanitizer keeps freed chunks in quarantine
  EXPECT_LT(peakKb() - before, 100 * 1024);  // far below the file's size
#else
  (void)before;
#endif
}

// The size check cannot catch either body, so both must be stopped while they are being received.
TEST_F(DownloadSaveTest, ABodyPastTheUpperLimitOrUndecodableIsNotKept) {
  // The size check is told 1000 bytes, the body is 50 MB; the other body is a damaged gzip body.
  server.lyingSize("/liar.jpg", 1000, 50LL * 1024 * 1024, "image/jpeg");
  // Well under the limit of 1 MB, so only the damage can make this link fail.
  const QByteArray picture = bytes(300000, 'p');
  server.gzipped("/broken.jpg", picture, true, "image/jpeg");
  setLimits(0, 1);
  addLink(1, server.url("/liar.jpg"));
  addLink(2, server.url("/broken.jpg"));
  hold();
  frmDownload* w = open();
  ASSERT_TRUE(handle(w, 1));
  EXPECT_EQ(w->Inet2(0)->ResponseCode(), 901);
  EXPECT_TRUE(label(w, "lblInfoErrorReason").contains("larger than the limit of 1048576 bytes"))
      << label(w, "lblInfoErrorReason").toStdString();
  // The transfer is broken off once the limit is passed; the margin up to 16 MB leaves room for
  // data already on its way.
  EXPECT_LT(server.bytesServed("/liar.jpg"), 16LL * 1024 * 1024);
  mark(w);
  EXPECT_EQ(rowState(w, 1), "Error");
  ASSERT_TRUE(handle(w, 2));
  EXPECT_EQ(w->errorCount(), 2);
  // A damaged body must be reported as such at once, not left waiting until a time limit ends it.
  EXPECT_FALSE(label(w, "lblInfoErrorReason").contains("timed out", Qt::CaseInsensitive));
  mark(w);
  EXPECT_EQ(rowState(w, 2), "Error");
  EXPECT_TRUE(folderFiles(mFolder).isEmpty());  // nothing of either body is kept
  EXPECT_TRUE(logText().contains("larger than the limit"));
}

}  // namespace
