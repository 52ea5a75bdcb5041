// The unattended run of the real program: started offscreen on a data base with one site marked for
// automatic scanning and a quit time of 0 hours, it scans a small site on 127.0.0.1, saves the
// site's pictures into the site's folder and ends by itself at the quit timer's first tick.
//
// The quit timer ticks every 60000 ms and nothing makes its first tick come sooner, so this test
// waits about a minute for the program to end.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <iostream>

#include "support/HttpServer.h"
#include "support/TestDb.h"
#include "support/TestWindows.h"
#include "support/TestProgram.h"

namespace {

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(UnattendedRun, ScansSavesThePicturesAndEndsAtTheFirstQuitTick) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QFile::copy(QStringLiteral(TX_BINARY_DIR "/trawlix2000"), dir.filePath(QStringLiteral("trawlix2000"))));
  const QString db = txtest::makeFreshDb(dir.path());
  const QString folder = dir.filePath(QStringLiteral("site"));  // made by the first save

  testsupport::HttpServer server;
  server.start();
  const QString b = server.base();
  const QByteArray red = txtest::jpegBytes(40, 30, qRgb(200, 0, 0));
  const QByteArray blue = txtest::jpegBytes(20, 50, qRgb(0, 0, 200));
  const QByteArray green = txtest::jpegBytes(10, 10, qRgb(0, 200, 0));
  server.page(QStringLiteral("/"),
              "<html><a href=\"page1.htm\">one</a> <img src=\"red.jpg\"> <a href=\"pics/\">pictures</a>"
              "<a href=\"archive.zip\">zip</a></html>");
  server.page(QStringLiteral("/page1.htm"), "<img src=\"/red.jpg\"><img src=\"/pics/blue.jpg\">");
  server.page(QStringLiteral("/pics/"), "<img src=\"blue.jpg\"><a href=\"green.jpg\">green</a>");
  server.page(QStringLiteral("/red.jpg"), red, QStringLiteral("image/jpeg"));
  server.page(QStringLiteral("/pics/blue.jpg"), blue, QStringLiteral("image/jpeg"));
  server.page(QStringLiteral("/pics/green.jpg"), green, QStringLiteral("image/jpeg"));
  server.page(QStringLiteral("/archive.zip"), "PK", QStringLiteral("application/zip"));

  txtest::runSql(db, QStringLiteral("update pref set auto_scan = 'yes', quit_time = 0, max_connections = 3, "
                                    "hide_processes = 'no', overwrite_existing = 'no';"));
  txtest::rawValue(db, QStringLiteral("insert into site (id, name, upper_limit, lower_limit, pages_to_scan, "
                                      "files_to_download, download_path, auto_scan, domain, alternate_matchpath, "
                                      "hops, unique_names, base_name) values (1, ?, 1, 0, 50, 1000, ?, 'yes', ?, "
                                      "'no', 0, 'no', 'NewFile')"),
                   {b, folder, b});
  txtest::runSql(db, QStringLiteral("insert into site_filetype_xref (site_id, file_type_id) values (1, 1);"));  // jpg
  txtest::runSql(db, QStringLiteral("update valid_sid set next_value = 2 where sid_name = 'site_id';"));

  QProcess program;
  ASSERT_TRUE(txtest::prepareProgram(program, dir.path()));
  program.start(txtest::programIn(dir.path()), {});
  ASSERT_TRUE(program.waitForStarted(10000));
  const bool ended = program.waitForFinished(90000);
  if (!ended) {
    program.kill();
    program.waitForFinished(5000);
  }
  const QString err = QString::fromLocal8Bit(program.readAllStandardError());
  ASSERT_TRUE(ended) << "the program did not end by itself\n" << err.toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
  server.stop();

  // Every link once, with its type and state: the pages scanned, the pictures fetched; the zip
  // file is not one of the site's types and the start page is not stored.
  struct Link {
    QString url, type, status, fileType;
  };
  const QList<Link> expected = {
      {b + "/page1.htm", "Document", "Done", ""},   {b + "/red.jpg", "File", "Done", "jpg"},
      {b + "/pics/", "Directory", "Done", ""},      {b + "/pics/blue.jpg", "File", "Done", "jpg"},
      {b + "/pics/green.jpg", "File", "Done", "jpg"},
  };
  EXPECT_EQ(txtest::rawValue(db, QStringLiteral("select count(*) from link")).toInt(), expected.size())
      << txtest::rawValue(db, QStringLiteral("select group_concat(url || ' ' || link_type || ' ' || status, ', ') "
                                             "from link"))
             .toString()
             .toStdString();
  for (const Link& l : expected) {
    SCOPED_TRACE(l.url.toStdString());
    EXPECT_EQ(txtest::rawValue(db, QStringLiteral("select count(*) from link where url = ? and site_id = 1 and "
                                                  "link_type = ? and status = ? and ifnull(file_type, '') = ?"),
                               {l.url, l.type, l.status, l.fileType})
                  .toInt(),
              1);
  }

  // The pictures in the site's folder, each once and whole; nothing else there.
  const QStringList saved = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  EXPECT_EQ(saved, QStringList({"blue.jpg", "green.jpg", "red.jpg"}));
  EXPECT_EQ(readFile(QDir(folder).filePath("red.jpg")), red);
  EXPECT_EQ(readFile(QDir(folder).filePath("blue.jpg")), blue);
  EXPECT_EQ(readFile(QDir(folder).filePath("green.jpg")), green);
  EXPECT_EQ(server.hits(QStringLiteral("/archive.zip")), 0);

  // The quit timer's end is not the main window's closing: the log has its opening entry, no
  // closing entry and no error record.
  const QString log = QString::fromUtf8(readFile(dir.filePath(QStringLiteral("TX2Errors.txt"))));
  EXPECT_EQ(log.count(QStringLiteral("Log opened ")), 1) << log.toStdString();
  EXPECT_EQ(log.count(QStringLiteral("Log closed ")), 0) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("Code: "))) << log.toStdString();
}

// A kill during a scan: the program is killed while it stores the links of its pages, each page
// with thousands of links. The file stays whole, every page marked done has all its links stored,
// and only the page in hand may have fewer: that one is still waiting, so it is fetched again.
TEST(UnattendedRun, KillDuringAScanLosesAtMostThePageInHand) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QFile::copy(QStringLiteral(TX_BINARY_DIR "/trawlix2000"), dir.filePath(QStringLiteral("trawlix2000"))));
  const QString db = txtest::makeFreshDb(dir.path());
  constexpr int kPages = 20, kLinks = 20000;
  testsupport::HttpServer server;
  server.start();
  const QString b = server.base();
  QByteArray start;
  for (int k = 1; k <= kPages; ++k) start += "<a href=\"page" + QByteArray::number(k) + ".htm\">p</a>\n";
  server.page(QStringLiteral("/"), start);
  for (int k = 1; k <= kPages; ++k) {
    QByteArray page;
    for (int j = 0; j < kLinks; ++j)
      page += "<a href=\"/k" + QByteArray::number(k) + "/i" + QByteArray::number(j) + ".htm\">i</a>\n";
    server.page(QStringLiteral("/page%1.htm").arg(k), page);
  }
  txtest::runSql(db, QStringLiteral("update pref set auto_scan = 'yes', quit_time = 0, max_connections = 3, "
                                    "hide_processes = 'no', overwrite_existing = 'no';"));
  txtest::rawValue(db, QStringLiteral("insert into site (id, name, upper_limit, lower_limit, pages_to_scan, "
                                      "files_to_download, download_path, auto_scan, domain, alternate_matchpath, "
                                      "hops, unique_names, base_name) values (1, ?, 1, 0, 50, 0, ?, 'yes', ?, "
                                      "'no', 0, 'no', 'NewFile')"),
                   {b, dir.filePath(QStringLiteral("site")), b});
  txtest::runSql(db, QStringLiteral("update valid_sid set next_value = 2 where sid_name = 'site_id';"));

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("TRAWLIX_UNATTENDED"), QStringLiteral("1"));
  env.insert(QStringLiteral("HOME"), dir.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(dir.path());
  program.start(dir.filePath(QStringLiteral("trawlix2000")), {});
  ASSERT_TRUE(program.waitForStarted(10000));
  // Two pages are done by the time the third one is requested; the kill comes as soon as the first
  // of its links are committed, while the rest of them are being stored.
  const bool third = testsupport::waitFor([&] { return server.hits(QStringLiteral("/page3.htm")) > 0; }, 40000);
  testsupport::waitFor(
      [&] {
        return txtest::rawValue(db, QStringLiteral("select count(*) from link where url like ?"), {b + "/k3/%"}).toInt() > 0;
      },
      10000);
  program.kill();  // SIGKILL
  program.waitForFinished(10000);
  ASSERT_TRUE(third) << QString::fromLocal8Bit(program.readAllStandardError()).toStdString();

  EXPECT_EQ(txtest::rawValue(db, QStringLiteral("pragma integrity_check")).toString(), "ok");
  EXPECT_EQ(txtest::rawValue(db, QStringLiteral("select count(*) from link where url like ?"), {b + "/page%"}).toInt(),
            kPages);
  int done = 0, short_ = 0;
  for (int k = 1; k <= kPages; ++k) {
    SCOPED_TRACE(k);
    const int stored =
        txtest::rawValue(db, QStringLiteral("select count(*) from link where url like ?"), {b + QStringLiteral("/k%1/%").arg(k)})
            .toInt();
    const QString status = txtest::rawValue(db, QStringLiteral("select status from link where url = ?"),
                                            {b + QStringLiteral("/page%1.htm").arg(k)})
                               .toString();
    if (status == QLatin1String("Done")) {
      ++done;
      EXPECT_EQ(stored, kLinks);
    } else if (stored > 0) {
      // The page in hand (or a page stored whole and not yet marked): still waiting.
      if (stored < kLinks) ++short_;
      EXPECT_EQ(status, "False");
      std::cout << "[ page in hand ] page" << k << ": " << stored << " of " << kLinks << " links stored\n";
    }
  }
  EXPECT_GE(done, 2);
  EXPECT_LE(short_, 1);

  // Started again, the program fetches the page in hand once more and stores the rest of its links.
  const int hits = server.hits(QStringLiteral("/page3.htm"));
  program.start(dir.filePath(QStringLiteral("trawlix2000")), {});
  ASSERT_TRUE(program.waitForStarted(10000));
  const bool again = testsupport::waitFor(
      [&] {
        return txtest::rawValue(db, QStringLiteral("select count(*) from link where url like ?"), {b + "/k3/%"}).toInt() ==
               kLinks;
      },
      40000);
  program.kill();
  program.waitForFinished(10000);
  server.stop();
  EXPECT_TRUE(again);
  EXPECT_EQ(server.hits(QStringLiteral("/page3.htm")), hits + 1);
  EXPECT_EQ(txtest::rawValue(db, QStringLiteral("pragma integrity_check")).toString(), "ok");
}

}  // namespace
