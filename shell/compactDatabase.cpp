#include "shell/compactDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <memory>

#include "core/Globals.h"
#include "platform/AppError.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "shell/frmDownloadManager.h"
#include "shell/frmWorking.h"

using platform::AppError;

namespace {

bool sameFile(const QString& a, const QString& b) {
  const QFileInfo fa(a), fb(b);
  if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
  return fa.absoluteFilePath() == fb.absoluteFilePath();
}

// The status window shows the text on the screen before the blocking work that follows.
void setStatus(const QString& text) {
  frmWorking& w = windows::working();
  w.lblWorking->setText(text);
  w.showPainted();
  w.lblWorking->repaint();
  platform::yieldEvents();
}

void closeStatus() {
  if (frmWorking* w = windows::workingIfLoaded()) {
    w->hideForm();
    w->unload();
  }
}

}  // namespace

bool compactDatabase(const QString& inDbPath, const QString& inWorkPath, const QString& inPromptMode) {
  (void)inPromptMode;  // it is never called to ask first
  static bool running = false;
  if (running) return false;  // a second request while the first one works
  running = true;
  struct Done {
    ~Done() { running = false; }
  } done;

  bool opened = false;
  try {
    // The connection to compact: the shared one when it is open on this file, else one of its own.
    std::unique_ptr<platform::Database> own;
    platform::Database* db = nullptr;
    if (gDb && gDb->isOpen() && sameFile(gDb->path(), inDbPath)) {
      db = gDb.get();
    } else {
      own = platform::Database::open(inDbPath);
      db = own.get();
    }
    opened = true;
    // A work file left by an earlier run is needed no more once the data base itself opens.
    if (QFileInfo::exists(inWorkPath)) QFile::remove(inWorkPath);
    setStatus(QStringLiteral("Waiting..."));
    setStatus(QStringLiteral("Compacting Trawlix2000 database. Please wait..."));
    db->compactInPlace();
  } catch (const AppError& e) {
    if (frmWorking* w = windows::workingIfLoaded()) w->lblWorking->setText(QStringLiteral("Error."));
    if (e.number() == platform::err::DatabaseInUse) {
      platform::msgBox(QStringLiteral("The database is in use by another application.\r\nCompact operation could not be completed."));
    } else {
      std::vector<AppError> errors = platform::Database::lastErrors();
      if (errors.empty()) errors.push_back(e);
      for (const AppError& each : errors)
        platform::msgBox(QStringLiteral("Compact unsuccessful\rError number: ") + QString::number(each.number()) +
                         QLatin1Char('\r') + each.description());
    }
    if (!opened && QFileInfo::exists(inWorkPath))
      platform::msgBox(QStringLiteral("The data base %1 cannot be opened. The work file %2 may hold its data: it has been kept.")
                           .arg(inDbPath, inWorkPath));
    closeStatus();
    if (frmDownloadManager* main = windows::mainWindowIfLoaded()) main->activateWindow();
    return false;
  }
  closeStatus();
  return true;
}
