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

}  // namespace
