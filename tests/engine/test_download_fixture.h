#pragma once
// A download window of one site against the local test server: site row, links, a folder, ticks.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <map>

#include "core/Globals.h"
#include "engine/frmPicViewer.h"
#include "core/modCommon.h"
#include "engine/frmDownload.h"
#include "platform/ListView.h"
#include "support/HttpServer.h"
#include "support/Recorder.h"
#include "support/TestDb.h"
#include "support/TestWindows.h"
#include "support/TestSites.h"
#include "engine/ProcessLaunch.h"

namespace dltest {

// Answers each request with canned bytes (status line and headers as given) and closes: for
// responses the regular server cannot give, such as one without Content-Length.
class RawServer {
 public:
  RawServer() {
    mServer.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&mServer, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = mServer.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          mBuffers[s] += s->readAll();
          const QByteArray& in = mBuffers[s];
          if (!in.contains("\r\n\r\n")) return;
          const QByteArray path = in.split(' ').value(1);
          ++mHits[path];
          s->write(mResponses[path]);
          s->disconnectFromHost();
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
          mBuffers.erase(s);
          s->deleteLater();
        });
      }
    });
  }
  void respond(const QByteArray& path, const QByteArray& raw) { mResponses[path] = raw; }
  QString url(const QString& path) const { return QStringLiteral("127.0.0.1:%1").arg(mServer.serverPort()) + path; }
  int hits(const QByteArray& path) { return mHits[path]; }

 private:
  QTcpServer mServer;
  std::map<QByteArray, QByteArray> mResponses;
  std::map<QByteArray, int> mHits;
  std::map<QTcpSocket*, QByteArray> mBuffers;
};

class DownloadFixture : public txtest::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    gPrefOverwriteExisting = "yes";
    mFolder = mDir.filePath("downloads");
    ASSERT_TRUE(QDir().mkpath(mFolder));
    server.start();
    addSite(1, "127.0.0.1", 0, 1, 100, mFolder);
  }
  void TearDown() override {
    WindowFixture::TearDown();
    server.stop();
  }

  void addSite(int id, const QString& name, int lowerKb, int upperMb, int pagesToScan, const QString& folder,
               const QString& unique = "no", const QString& baseName = "NewFile") {
    txtest::TestSite(id)
        .name(name)
        .lowerLimit(lowerKb)
        .upperLimit(upperMb)
        .pagesToScan(pagesToScan)
        .downloadPath(folder)
        .uniqueNames(unique)
        .baseName(baseName)
        .store();
  }
  void setLimits(int lowerKb, int upperMb, int site = 1) {
    gDb->execute("update site set lower_limit = ?, upper_limit = ? where id = ?", {lowerKb, upperMb, site});
  }
  // A waiting file link; url is the stored address (no scheme).
  void addLink(int id, const QString& url, const QString& type = "jpg", int site = 1, const QString& status = "False") {
    gDb->execute("insert into link (id, site_id, url, link_type, username, password, status, file_type) "
                 "values (?, ?, ?, 'File', '', '', ?, ?)",
                 {id, site, url, status, type});
  }
  QString status(int linkId) {
    return txtest::rawValue(mDbPath, "select status from link where id = ?", {linkId}).toString();
  }

  frmDownload* open(int site = 1, const QString& name = "127.0.0.1", const QString& unique = "no",
                    const QString& baseName = "NewFile") {
    SiteLaunch launch;
    launch.siteId = site;
    launch.name = name;
    launch.uniqueNames = unique;
    launch.baseName = baseName;
    launch.overwrite = gPrefOverwriteExisting;
    return openDownloadWindow(launch);
  }

  static platform::ListView* list(frmDownload* w) { return w->findChild<platform::ListView*>("lvwLinks"); }
  static QString label(frmDownload* w, const char* name) { return w->findChild<QLabel*>(name)->text(); }
  static QTimer* timer(frmDownload* w) { return w->findChild<QTimer*>("tmrOKToDownload"); }
  // The list state of a link's row, "" when it is not listed.
  static QString rowState(frmDownload* w, int linkId) {
    const int row = list(w)->findSubItem(1, QString::number(linkId));
    return row == 0 ? QString() : list(w)->text(row);
  }
  // Ticks the window whenever its dispatch timer runs (as the timer would) until cond holds.
  static bool drive(frmDownload* w, const std::function<bool()>& cond, int ms = 20000) {
    QPointer<frmDownload> p(w);
    return testsupport::waitFor(
        [&] {
          if (cond()) return true;
          if (p && timer(p)->isActive()) p->tmrOKToDownload_Timer();
          return cond();
        },
        ms);
  }
  // Drives until the handling of the link has ended (its row "Working", the dispatch timer running
  // again): the labels show its outcome and the next tick marks it.
  bool handle(frmDownload* w, int linkId, int ms = 20000) {
    return drive(w, [&] { return rowState(w, linkId) == "Working" && timer(w)->isActive(); }, ms);
  }
  // The next tick marks the link taken last; with no other row waiting it then rebuilds the list.
  void mark(frmDownload* w) { w->tmrOKToDownload_Timer(); }
  // A last waiting link whose request never ends keeps the list from being rebuilt, so that the
  // rows before it show how they ended.
  void hold(int id = 999) {
    server.hang("/hold.jpg");
    addLink(id, server.url("/hold.jpg"));
  }
  QString logText() {
    QFile f(errorLogPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  QStringList folderFiles(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
  }
  static QByteArray bytes(int n, char seed = 'a') {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = char(seed + i % 23);
    return b;
  }
  static QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  static void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  }

  testsupport::HttpServer server;
  QString mFolder;
};

}  // namespace dltest
