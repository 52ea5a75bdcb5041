// Start-up and the schema upgrade of an older data base file.
#include <QDir>
#include <QTimer>

#include "core/Globals.h"
#include "core/Windows.h"
#include "core/frmDownloadManager.h"
#include "core/modCommon.h"
#include "platform/AppError.h"
#include "sites/frmWebSites.h"

using platform::AppError;

bool Main() {
  try {
    const QString sep = QDir::separator();
    gDbPath = besideProgram(QStringLiteral("trawlix2000.mdb"));
    gDbFileName = sep + QStringLiteral("trawlix2000.mdb");
    gTempDbFileName = sep + QStringLiteral("tx2000TempDB.mdb");
    gDb = platform::Database::open(gDbPath);
    gAppClosing = false;
    gDefaultDownloadFolder = besideProgram(QStringLiteral("QVDownloads"));
    appendToErrorLog({QStringLiteral("Log opened ") + QString(56, QLatin1Char('=')), generalDateTime()});
    getPrefs();
    upgradeDatabase();
    windows::mainWindow().showForm();
    windows::webSites().showForm();
    if (gPrefAutoScan == QLatin1String("yes")) {
      // The unattended run: ends at the quit timer's first tick after the quit time.
      gQuitTime = QDateTime::currentDateTime().addSecs(qint64(gPrefQuitTime) * 3600);
      windows::webSites().tmrQuit->start();
      windows::webSites().autoScan();
    }
    return true;
  } catch (const AppError& e) {
    reportError(e.number(), e.description(), e.source(), QString());
  } catch (const std::exception& e) {
    reportError(platform::err::InvalidCall, QString::fromLocal8Bit(e.what()), QStringLiteral("Main"), QString());
  }
  return false;
}

void upgradeDatabase() {
  try {
    auto rs = gDb->openRecordset(QStringLiteral("select unique_names from site"));
    (void)rs->recordCount();
    return;
  } catch (const AppError& e) {
    if (e.number() != platform::err::UnknownColumn && e.number() != 3065) return;
  }
  // The six steps run as one transaction: a failure part-way leaves the file as it was, so the
  // next start upgrades it again instead of finding a half-upgraded file it takes for current.
  gDb->execute(QStringLiteral("begin"));
  try {
    gDb->execute(QStringLiteral("alter table [site] add column [unique_names] text(3)"));
    gDb->execute(QStringLiteral("alter table [site] add column [base_name] text(200)"));
    gDb->execute(QStringLiteral("insert into valid_sid (sid_name, next_value) values (?, ?)"),
                 {QStringLiteral("filename_id"), 1});
    gDb->execute(QStringLiteral("update site set unique_names = ?"), {QStringLiteral("no")});
    gDb->execute(QStringLiteral("update site set base_name = ?"), {QStringLiteral("NewFile")});
    gDb->execute(QStringLiteral("update site set alternate_matchpath = ? where alternate_matchpath <> ?"),
                 {QStringLiteral("no"), QStringLiteral("yes")});
    gDb->execute(QStringLiteral("commit"));
  } catch (...) {
    try {
      gDb->execute(QStringLiteral("rollback"));
    } catch (...) {
    }
    throw;
  }
}
