// Start-up and the schema upgrade of an older data base file.
#include <QDir>
#include <QTimer>

#include "core/Globals.h"
#include "shell/frmDownloadManager.h"
#include "core/modCommon.h"
#include "shell/Main.h"
#include "platform/AppError.h"
#include "shell/frmSplash.h"
#include "sites/frmWebSites.h"

using platform::AppError;

namespace {
// A start-up that could not show its windows (their load has shown why) ends as the others do.
bool failedStart() { return false; }
}  // namespace

bool Main() {
  try {
    const QString sep = QDir::separator();
    gDbPath = besideProgram(QStringLiteral("trawlix2000.mdb"));
    gDbFileName = sep + QStringLiteral("trawlix2000.mdb");
    gTempDbFileName = sep + QStringLiteral("tx2000TempDB.mdb");
    gDb = platform::Database::open(gDbPath);
    // One copy of the program per data base, and one that it can write.
    platform::Database::claimSoleUse(gDbPath);
    gDb->checkWritable();
    gAppClosing = false;
    gDefaultDownloadFolder = besideProgram(QStringLiteral("QVDownloads"));
    appendToErrorLog({QStringLiteral("Log opened ") + QString(56, QLatin1Char('=')), generalDateTime()});
    getPrefs();
    upgradeDatabase();
    windows::mainWindow().showForm();
    if (!windows::mainWindow().isShown()) return failedStart();
    if (gPrefAutoUpdate == QLatin1String("yes")) windows::mainWindow().getFormUpdates();
    if (gPrefHelpServer == QLatin1String("yes")) windows::mainWindow().getHelp();
    // The news message is asked for once, only by a user who lets the program ask the server.
    if (gPrefAutoUpdate == QLatin1String("yes") || gPrefHelpServer == QLatin1String("yes"))
      windows::mainWindow().getMessage();
    windows::webSites().showForm();
    if (!windows::webSites().isShown()) return failedStart();
    gStartupSplash = true;
    windows::splash().showForm();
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
  return failedStart();
}

