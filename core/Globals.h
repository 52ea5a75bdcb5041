#pragma once
// State that several windows share.

#include <QDateTime>
#include <QString>
#include <memory>

#include "platform/Database.h"

extern std::unique_ptr<platform::Database> gDb;  // the one open data base connection
extern QString gSql;                             // shared statement buffer

extern QString gDbPath;                // program folder + separator + "trawlix2000.mdb"
extern QString gDbFileName;            // separator + "trawlix2000.mdb"
extern QString gTempDbFileName;        // separator + "tx2000TempDB.mdb"
extern QString gDefaultDownloadFolder; // program folder + separator + "QVDownloads"

extern bool gAppClosing;
extern bool gUnloadOnPurpose;
extern QString gDropKind;

extern QString gPrefAutoScan;
extern qint16 gPrefQuitTime;
extern QString gPrefAutoUpdate;
extern QString gPrefHelpServer;
extern QString gPrefHideProcesses;
extern QString gPrefOverwriteExisting;

extern QDateTime gQuitTime;
extern bool gQuitTimeReached;  // the unattended run's quit time has come: work under way stops
extern bool gStartupSplash;
