#include "core/Globals.h"

std::unique_ptr<platform::Database> gDb;
QString gSql;

QString gDbPath;
QString gDbFileName;
QString gTempDbFileName;
QString gDefaultDownloadFolder;

bool gAppClosing = false;
bool gUnloadOnPurpose = false;
bool gQuitTimeReached = false;
QString gDropKind;

QString gPrefAutoScan;
qint16 gPrefQuitTime = 0;
QString gPrefAutoUpdate;
QString gPrefHelpServer;
QString gPrefHideProcesses;
QString gPrefOverwriteExisting;

QDateTime gQuitTime;
bool gStartupSplash = false;
