/*
 * Shows the program's settings on five tabs, with buttons for database upkeep. Form_Load reads the
 * pref table into members and controls, measures the database and its disk, and then lets
 * refreshControls derive the status line and the enabled state. While mLoading is set, the slider
 * handlers and refreshControls do nothing, so filling the controls does not count as user input.
 * Changes to the check boxes and the slider stay in the window until btnClose_Click calls
 * savePrefs, which rewrites the table and announces the change; the cache, window position and
 * compaction buttons act at once.
 */
#include "shell/frmPreferences.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/Globals.h"
#include "core/Numbers.h"
#include "core/Registry.h"
#include "core/modCommon.h"
#include "platform/AppError.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/DiskSpace.h"
#include "platform/Events.h"
#include "shell/compactDatabase.h"

using platform::AppError;

namespace {

// Becomes null when the window is destroyed, which lets the two functions below tell a live window
// from a former one.
QPointer<frmPreferences> gPreferences;

constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

// Whole megabytes of a size in bytes, and its text with two decimals: one formula everywhere.
qint64 wholeMegabytes(qint64 bytes) { return qRound64(double(bytes) / kBytesPerMegabyte); }
// Formatted in the user's system locale. For 1,572,864 bytes this gives 1.50, with the locale's
// own decimal sign, while wholeMegabytes rounds the same size to 2.
QString megabytesText(qint64 bytes) { return QLocale::system().toString(double(bytes) / kBytesPerMegabyte, 'f', 2); }

// Word wrap keeps a long note from forcing its page wide, and the fixed plain text format stops
// the label from interpreting its text as markup.
QLabel* note(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// Counterpart of tick in loadPrefs: the table holds the words yes and no, and these exact
// spellings have to match on both sides.
QString flagOf(const QCheckBox* box) { return box->isChecked() ? QStringLiteral("yes") : QStringLiteral("no"); }

}  // namespace

namespace windows {
// A window that was unloaded but not yet destroyed counts as gone, so the caller gets a fresh one
// that reads the preferences again when it loads.
frmPreferences& preferences() {
  if (!gPreferences || gPreferences->isUnloaded()) gPreferences = new frmPreferences();
  return *gPreferences;
}
frmPreferences* preferencesIfLoaded() {
  return (gPreferences && !gPreferences->isUnloaded()) ? gPreferences.data() : nullptr;
}
}  // namespace windows

frmPreferences::frmPreferences() : platform::Form(QStringLiteral("frmPreferences")) {
  setWindowTitle(QStringLiteral(" Preferences"));
  QFont small = font();
  small.setPointSize(8);
  setFont(small);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(6, 6, 6, 6);
  SSTabPrefs = new QTabWidget(this);
  SSTabPrefs->setObjectName(QStringLiteral("SSTabPrefs"));
  outer->addWidget(SSTabPrefs, 1);
  btnClose = new QPushButton(QStringLiteral("&Close"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setToolTip(QStringLiteral("Closes the Preferences window"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  outer->addLayout(buttons);

  // The object name is set only when one is given; a group without a name keeps Qt's empty
  // default.
  auto group = [](const QString& title, QWidget* parent, const QString& name = QString()) {
    auto* g = new QGroupBox(title, parent);
    if (!name.isEmpty()) g->setObjectName(name);
    return g;
  };

  // AutoScan
  {
    auto* page = new QWidget;
    auto* pl = new QVBoxLayout(page);
    auto* fraAutoScan = group(QStringLiteral("AutoScan"), page);
    auto* al = new QVBoxLayout(fraAutoScan);
    auto* fraOn = group(QStringLiteral("Turn AutoScan On"), fraAutoScan);
    auto* ol = new QHBoxLayout(fraOn);
    chkAutoScan = new QCheckBox(QStringLiteral("AutoScan upon launch"), fraOn);
    chkAutoScan->setObjectName(QStringLiteral("chkAutoScan"));
    ol->addWidget(chkAutoScan);
    auto* info = note(QStringLiteral("With AutoScan on, Trawlix2000 begins scanning your web sites immediately after it is launched."),
                      fraOn);
    info->setObjectName(QStringLiteral("txtAutoScanInfo"));
    ol->addWidget(info, 1);
    al->addWidget(fraOn);
    frmGenTurnAutoScanningOff = group(QStringLiteral("When to Stop AutoScanning"), fraAutoScan,
                                      QStringLiteral("frmGenTurnAutoScanningOff"));
    auto* sl = new QGridLayout(frmGenTurnAutoScanningOff);
    lblGenLogOffAfterThisLong = new QLabel(QStringLiteral("Quit after this many hours"), frmGenTurnAutoScanningOff);
    lblGenLogOffAfterThisLong->setObjectName(QStringLiteral("lblGenLogOffAfterThisLong"));
    txtGenQuitAfterThisManyHours = new QLineEdit(frmGenTurnAutoScanningOff);
    txtGenQuitAfterThisManyHours->setObjectName(QStringLiteral("txtGenQuitAfterThisManyHours"));
    txtGenQuitAfterThisManyHours->setMaximumWidth(50);
    sldrQuitAfterThisManyHours = new QSlider(Qt::Horizontal, frmGenTurnAutoScanningOff);
    sldrQuitAfterThisManyHours->setObjectName(QStringLiteral("sldrQuitAfterThisManyHours"));
    // The range also limits what loadPrefs can show: a stored 30 puts the slider at 24, and a
    // stored 0 puts it at 1.
    sldrQuitAfterThisManyHours->setRange(1, 24);
    sldrQuitAfterThisManyHours->setSingleStep(1);
    sldrQuitAfterThisManyHours->setPageStep(5);
    sldrQuitAfterThisManyHours->setTickPosition(QSlider::TicksBelow);
    sldrQuitAfterThisManyHours->setTickInterval(1);
    sl->addWidget(lblGenLogOffAfterThisLong, 0, 0);
    sl->addWidget(txtGenQuitAfterThisManyHours, 0, 1);
    sl->addWidget(sldrQuitAfterThisManyHours, 1, 0, 1, 2);
    al->addWidget(frmGenTurnAutoScanningOff);
    pl->addWidget(fraAutoScan);
    SSTabPrefs->addTab(page, QStringLiteral("AutoScan"));
  }
  // Database
  {
    auto* page = new QWidget;
    auto* pl = new QVBoxLayout(page);
    auto* fraMaint = group(QStringLiteral("Database Maintenance"), page);
    auto* ml = new QGridLayout(fraMaint);
    cmdCompactDatabase = new QPushButton(QStringLiteral("Compact Database"), fraMaint);
    cmdCompactDatabase->setObjectName(QStringLiteral("cmdCompactDatabase"));
    txtDBSize = new QLineEdit(fraMaint);
    txtDBSize->setObjectName(QStringLiteral("txtDBSize"));
    txtDBSize->setReadOnly(true);
    txtDBFreeSpace = new QLineEdit(fraMaint);
    txtDBFreeSpace->setObjectName(QStringLiteral("txtDBFreeSpace"));
    txtDBFreeSpace->setReadOnly(true);
    ml->addWidget(cmdCompactDatabase, 0, 0, 2, 1);
    ml->addWidget(new QLabel(QStringLiteral("Database Size (MB)"), fraMaint), 0, 1);
    ml->addWidget(txtDBSize, 0, 2);
    ml->addWidget(new QLabel(QStringLiteral("Free Space (MB)"), fraMaint), 1, 1);
    ml->addWidget(txtDBFreeSpace, 1, 2);
    pl->addWidget(fraMaint);
    auto* fraInfo = group(QStringLiteral("Database Information"), page);
    auto* il = new QGridLayout(fraInfo);
    txtDBName = new QLineEdit(fraInfo);
    txtDBName->setObjectName(QStringLiteral("txtDBName"));
    txtDBName->setReadOnly(true);
    txtDBStatus = new QLineEdit(fraInfo);
    txtDBStatus->setObjectName(QStringLiteral("txtDBStatus"));
    txtDBStatus->setReadOnly(true);
    il->addWidget(txtDBName, 0, 0);
    il->addWidget(txtDBStatus, 1, 0);
    auto* fraCache = group(QStringLiteral("Link Cache"), fraInfo);
    auto* cl = new QHBoxLayout(fraCache);
    cmdClearCache = new QPushButton(QStringLiteral("Clear Cache"), fraCache);
    cmdClearCache->setObjectName(QStringLiteral("cmdClearCache"));
    cmdClearCache->setToolTip(QStringLiteral("Click this to delete all links from the database"));
    cl->addWidget(cmdClearCache);
    cl->addWidget(note(QStringLiteral("Remove all the links Trawlix2000 has found here. The links of one web site are removed in "
                                      "its site editor."),
                       fraCache),
                  1);
    il->addWidget(fraCache, 2, 0);
    pl->addWidget(fraInfo);
    SSTabPrefs->addTab(page, QStringLiteral("Database"));
  }
  // AutoHide
  {
    auto* page = new QWidget;
    auto* pl = new QVBoxLayout(page);
    auto* fra = group(QStringLiteral("AutoHide Setting"), page);
    auto* fl = new QVBoxLayout(fra);
    // Needs no click handler, because refreshControls does not depend on it; savePrefs reads its
    // state directly.
    chkAutoHideProcesses = new QCheckBox(QStringLiteral("Automatically hide process windows"), fra);
    chkAutoHideProcesses->setObjectName(QStringLiteral("chkAutoHideProcesses"));
    chkAutoHideProcesses->setToolTip(QStringLiteral("Check this option to automatically have process windows hide themselves."));
    fl->addWidget(chkAutoHideProcesses);
    fl->addWidget(note(QStringLiteral("Each web site you start opens two process windows: one scans, one downloads."), fra));
    fl->addWidget(note(QStringLiteral("With several sites running they can clutter your screen."), fra));
    fl->addWidget(note(QStringLiteral("Hidden process windows can be shown again from the Process Manager with its \"Expand\" button."),
                       fra));
    fl->addStretch(1);
    pl->addWidget(fra);
    SSTabPrefs->addTab(page, QStringLiteral("AutoHide"));
  }
  // AutoUpdate
  {
    auto* page = new QWidget;
    auto* pl = new QVBoxLayout(page);
    auto* fra = group(QStringLiteral("AutoUpdate Setting"), page);
    auto* fl = new QVBoxLayout(fra);
    chkAutoUpdate = new QCheckBox(QStringLiteral("Automatically update my Form Definition database"), fra);
    chkAutoUpdate->setObjectName(QStringLiteral("chkAutoUpdate"));
    fl->addWidget(chkAutoUpdate);
    fl->addWidget(note(QStringLiteral("Many web sites ask you to log in before they show their pictures."), fra));
    fl->addWidget(note(QStringLiteral("Trawlix2000 keeps a \"Form Definition\" database of how to log in to them."), fra));
    fl->addWidget(note(QStringLiteral("AutoUpdate fetches new form definitions from our servers when Trawlix2000 starts."), fra));
    fl->addWidget(note(QStringLiteral("Your computer may have to be set up to connect to the Internet (dial a modem) by itself."), fra));
    fl->addStretch(1);
    pl->addWidget(fra);
    SSTabPrefs->addTab(page, QStringLiteral("AutoUpdate"));
  }
  // General
  {
    auto* page = new QWidget;
    auto* pl = new QVBoxLayout(page);
    auto* fraWin = group(QStringLiteral("Window Positions"), page);
    auto* wl = new QHBoxLayout(fraWin);
    cmdClearWinPos = new QPushButton(QStringLiteral("Clear Window Positions"), fraWin);
    cmdClearWinPos->setObjectName(QStringLiteral("cmdClearWinPos"));
    wl->addWidget(cmdClearWinPos);
    wl->addWidget(note(QStringLiteral("Trawlix remembers where you put most windows. Click this button to clear this information."),
                       fraWin),
                  1);
    pl->addWidget(fraWin);
    auto* fraHelp = group(QStringLiteral("Help Server - When We Know It, You'll Know It "), page);
    auto* hl = new QHBoxLayout(fraHelp);
    chkHelpServer = new QCheckBox(QStringLiteral("Check the Help Server"), fraHelp);
    chkHelpServer->setObjectName(QStringLiteral("chkHelpServer"));
    hl->addWidget(chkHelpServer);
    hl->addWidget(note(QStringLiteral("The help server updates your help with new information."), fraHelp), 1);
    pl->addWidget(fraHelp);
    auto* fraOver = group(QStringLiteral("Overwrite Option"), page);
    auto* vl = new QHBoxLayout(fraOver);
    chkOverwrite = new QCheckBox(QStringLiteral("Overwrite existing files"), fraOver);
    chkOverwrite->setObjectName(QStringLiteral("chkOverwrite"));
    vl->addWidget(chkOverwrite);
    vl->addWidget(note(QStringLiteral("A file whose name already exists on your disk is skipped unless this option is on."), fraOver),
                  1);
    pl->addWidget(fraOver);
    SSTabPrefs->addTab(page, QStringLiteral("General"));
  }

  // Ties a signal to a member procedure. The lambda takes no arguments, so the checked state or
  // slider value that a signal carries is dropped and the procedure reads the control instead. The
  // connections come after the controls are built, since setRange above moves the slider from 0 to
  // 1 and would already have sent valueChanged, which sliderMoved could take for a user's choice.
  auto on = [this](auto* sender, auto signal, void (frmPreferences::*procedure)()) {
    connect(sender, signal, this, [this, procedure] { platform::guardEvent([this, procedure] { (this->*procedure)(); }); });
  };
  on(btnClose, &QPushButton::clicked, &frmPreferences::btnClose_Click);
  // The check boxes use clicked because setChecked does not send it, so the ticks set by loadPrefs
  // do not run these procedures.
  on(chkAutoScan, &QCheckBox::clicked, &frmPreferences::chkAutoScan_Click);
  on(chkAutoUpdate, &QCheckBox::clicked, &frmPreferences::chkAutoUpdate_Click);
  on(chkHelpServer, &QCheckBox::clicked, &frmPreferences::chkHelpServer_Click);
  on(chkOverwrite, &QCheckBox::clicked, &frmPreferences::chkOverwrite_Click);
  on(cmdClearCache, &QPushButton::clicked, &frmPreferences::cmdClearCache_Click);
  on(cmdClearWinPos, &QPushButton::clicked, &frmPreferences::cmdClearWinPos_Click);
  on(cmdCompactDatabase, &QPushButton::clicked, &frmPreferences::cmdCompactDatabase_Click);
  // valueChanged is sent for setValue in code too, which is why sliderMoved has to test mLoading.
  // One drag step can run both slider procedures; that does no harm, as each copies the slider's
  // current value.
  on(sldrQuitAfterThisManyHours, &QSlider::valueChanged, &frmPreferences::sldrQuitAfterThisManyHours_Change);
  on(sldrQuitAfterThisManyHours, &QSlider::sliderMoved, &frmPreferences::sldrQuitAfterThisManyHours_Scroll);
}

void frmPreferences::Form_Load() {
  // Fixed dialog border: no resizing, no minimize or maximize.
  const QSize design(6615 / platform::kTwipsPerPixel, 3990 / platform::kTwipsPerPixel);
  // Takes the larger of the design size and the layout's own wish, separately for width and
  // height, so larger fonts do not cut off controls. A design of 441 by 266 with a hint of 460 by
  // 250 would give 460 by 266.
  setFixedSize(design.expandedTo(sizeHint()));
  // The frame is a subwindow only when the form sits in the multiple-document area. Otherwise the
  // fixed size set above is all that is applied.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(frameWidget()); sub && sub != static_cast<QWidget*>(this)) {
    sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint);
    sub->setOption(QMdiSubWindow::RubberBandResize, false);
    // The frame is fitted to the fixed form after its flags have changed, and only then frozen at
    // that size; freezing first would keep the old measurements.
    sub->adjustSize();
    sub->setFixedSize(sub->size());
  }
  // The order matters: refreshControls needs the check box states from loadPrefs and the two sizes
  // from showDBInfo, and it returns at once unless loadPrefs has cleared mLoading.
  loadPrefs();
  showDBInfo();
  refreshControls();
}

void frmPreferences::loadPrefs() {
  // Stays set until the controls are filled, because setting the slider below sends valueChanged
  // and would otherwise mark the quit time as touched.
  mLoading = true;
  try {
    auto rs = gDb->openRecordset(QStringLiteral(
        "select auto_scan, quit_time, max_connections, hide_processes, auto_update, help_server, overwrite_existing from pref"));
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {  // the last row wins
      mStoredQuitTime = rs->field(QStringLiteral("quit_time"));
      mAutoScan = rs->text(QStringLiteral("auto_scan"));
      mAutoUpdate = rs->text(QStringLiteral("auto_update"));
      mMaxConnections = rs->field(QStringLiteral("max_connections"));
      mHideProcesses = rs->text(QStringLiteral("hide_processes"));
      mHelpServer = rs->text(QStringLiteral("help_server"));
      mOverwriteExisting = rs->text(QStringLiteral("overwrite_existing"));
      // A null quit time leaves mQuitHours as it was; the null itself stays in mStoredQuitTime and
      // is dealt with after the slider is set.
      if (!mStoredQuitTime.isNull()) mQuitHours = numbers::toInt32(mStoredQuitTime.toLongLong(), QStringLiteral("loadPrefs"));
    }
  } catch (const AppError& e) {
    if (e.number() == platform::err::ListSubItem) {
      mAutoScan = QStringLiteral("no");
      mAutoUpdate = QStringLiteral("no");
      mQuitHours = 2;
    }
  }
  // Only the exact text yes ticks a box. An empty or different value shows as unticked and is
  // written back as no by savePrefs.
  auto tick = [](QCheckBox* box, const QString& flag) { box->setChecked(flag == QLatin1String("yes")); };
  tick(chkOverwrite, mOverwriteExisting);
  tick(chkAutoScan, mAutoScan);
  tick(chkAutoHideProcesses, mHideProcesses);
  tick(chkAutoUpdate, mAutoUpdate);
  tick(chkHelpServer, mHelpServer);
  // The slider shows the stored hours as near as its range allows; the stored value itself is
  // kept until the user moves the slider.
  sldrQuitAfterThisManyHours->setValue(mQuitHours);
  // Without a stored time the slider's value is taken over, so the member, the text box and the
  // slider agree within 1 to 24. With a stored 30 they differ on purpose: the slider stands at 24
  // while the member and the text keep 30.
  if (mStoredQuitTime.isNull()) mQuitHours = sldrQuitAfterThisManyHours->value();
  txtGenQuitAfterThisManyHours->setText(QString::number(mQuitHours));
  mLoading = false;
}

// Gives two results: the returned text for display and mFreeSpaceMB for the comparison in
// refreshControls. If the size can't be read, the user is told, the text is empty and the member
// is 0, which makes refreshControls report too little space.
QString frmPreferences::getFreeSpace(const QString& inPath) {
  const qint64 bytes = platform::freeBytes(inPath);
  if (bytes < 0) {
    platform::msgBox(QStringLiteral("getFreeSpace \r\n\r\n") + QString::number(platform::err::PathNotFound) +
                     QStringLiteral(" - Path not found"));
    mFreeSpaceMB = 0;
    return QString();
  }
  mFreeSpaceMB = wholeMegabytes(bytes);
  return QLocale::system().toString(mFreeSpaceMB);
}

void frmPreferences::showDBInfo() {
  // The free space of the file system that holds the data base.
  txtDBFreeSpace->setText(getFreeSpace(QFileInfo(gDbPath).absolutePath()));
  // The open database names its own file; the configured path stands in when no database is open.
  txtDBName->setText(gDb ? gDb->path() : gDbPath);
  const qint64 bytes = QFileInfo(gDbPath).size();
  txtDBSize->setText(megabytesText(bytes));
  // Kept in the same rounded megabytes as mFreeSpaceMB, because refreshControls compares the two
  // directly.
  mDbSizeMB = wholeMegabytes(bytes);
}

void frmPreferences::refreshControls() {
  if (mLoading) return;
  // The free space must be more than twice the database size, in whole megabytes: for a database
  // of 100, 200 free is not enough and 201 is. The result changes only the status text, not the
  // compact button. Each call rewrites that text, so a message such as the one about the cleared
  // cache lasts until the next refresh.
  txtDBStatus->setText(mFreeSpaceMB > 2 * mDbSizeMB ? QStringLiteral("Ready")
                                                     : QStringLiteral("Not enough disk space available to perform maintenance."));
  // Disabling the group and its controls leaves the hours as they are, so turning AutoScan on
  // again brings back the same value.
  const bool on = chkAutoScan->isChecked();
  frmGenTurnAutoScanningOff->setEnabled(on);
  sldrQuitAfterThisManyHours->setEnabled(on);
  lblGenLogOffAfterThisLong->setEnabled(on);
  txtGenQuitAfterThisManyHours->setEnabled(on);
}

void frmPreferences::chkAutoScan_Click() { refreshControls(); }
void frmPreferences::chkAutoUpdate_Click() { refreshControls(); }
void frmPreferences::chkHelpServer_Click() { refreshControls(); }
void frmPreferences::chkOverwrite_Click() { refreshControls(); }

// Copies the slider into mQuitHours and the text box. mQuitTouched tells savePrefs that the user
// chose this value, so that it wins over the stored one; without the flag a stored time outside
// the slider's range could not be told from a choice.
void frmPreferences::sliderMoved() {
  if (mLoading) return;  // the load's own setting of the slider is no choice of the user's
  mQuitHours = sldrQuitAfterThisManyHours->value();
  mQuitTouched = true;
  txtGenQuitAfterThisManyHours->setText(QString::number(mQuitHours));
}

void frmPreferences::sldrQuitAfterThisManyHours_Change() { sliderMoved(); }
void frmPreferences::sldrQuitAfterThisManyHours_Scroll() { sliderMoved(); }

void frmPreferences::cmdClearCache_Click() {
  // Takes effect at once and for all sites; closing the window does not bring the links back.
  gDb->execute(QStringLiteral("delete from link"));
  txtDBStatus->setText(QStringLiteral("Link Cache has been cleared."));
  cmdClearCache->setText(QStringLiteral("Cleared"));
  // The button stays disabled for the life of this window; a newly created one starts with it
  // enabled.
  cmdClearCache->setEnabled(false);
}

void frmPreferences::cmdClearWinPos_Click() {
  // Removes the stored positions of all windows at once, apart from the transaction in savePrefs.
  gDb->execute(QStringLiteral("delete from win_pos"));
  cmdClearWinPos->setText(QStringLiteral("Cleared"));
  cmdClearWinPos->setEnabled(false);
}

void frmPreferences::cmdCompactDatabase_Click() {
  // The window may be gone by the time compactDatabase returns, so self is tested before any
  // member is touched. A result of false also ends here and leaves the display and the button
  // unchanged, so the user can try again.
  QPointer<frmPreferences> self(this);
  const bool done = compactDatabase(programFolder() + gDbFileName, programFolder() + gTempDbFileName, QStringLiteral("no prompt"));
  if (!self || !done) return;
  const qint64 bytes = QFileInfo(gDbPath).size();
  // After a compaction the size is shown in units of 1,024,000 bytes, every digit of it.
  txtDBSize->setText(numbers::exactQuotientText(bytes, 1024000, QLocale::system().decimalPoint()));
  // The member stays in units of 1,048,576 bytes whatever the text box shows, so the space test
  // keeps comparing like with like. For 102,400,000 bytes the quotient shown is 100, while
  // mDbSizeMB becomes 98.
  mDbSizeMB = wholeMegabytes(bytes);
  txtDBStatus->setText(QStringLiteral("Database compacted"));
  cmdCompactDatabase->setEnabled(false);
  cmdCompactDatabase->setText(QStringLiteral("Compacted"));
}

// Saving comes first because savePrefs reads the controls. If it throws, unload is not reached and
// the window stays open with the user's choices.
void frmPreferences::btnClose_Click() {
  savePrefs();
  unload();
}

void frmPreferences::savePrefs() {
  const QString helpServer = flagOf(chkHelpServer), autoScan = flagOf(chkAutoScan), hideProcesses = flagOf(chkAutoHideProcesses),
                autoUpdate = flagOf(chkAutoUpdate), overwrite = flagOf(chkOverwrite);
  {
    // The delete and the insert belong to one transaction, and commit is reached only after both
    // have succeeded, so the table is not left without its row when the insert fails.
    platform::Transaction t(*gDb);
    // The connection limit belongs to the web site list, and a quit time the user did not touch
    // stays: both are written back as the row holds them now.
    QVariant quitTime = mQuitTouched || mStoredQuitTime.isNull() ? QVariant(mQuitHours) : mStoredQuitTime;
    // The value from load time serves only if the table has no row now; otherwise the loop below
    // replaces it.
    QVariant maxConnections = mMaxConnections;
    auto rs = gDb->openRecordset(QStringLiteral("select quit_time, max_connections from pref"));
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
      // A moved slider wins over the table. If 5 was loaded and the row now holds 8, an untouched
      // slider saves 8, while one moved to 3 saves 3. A null in the row does not replace the value
      // chosen above.
      if (!mQuitTouched && !rs->field(QStringLiteral("quit_time")).isNull()) quitTime = rs->field(QStringLiteral("quit_time"));
      maxConnections = rs->field(QStringLiteral("max_connections"));
    }
    // Clears the whole table, so that exactly one row is left after the insert even if there were
    // several.
    gDb->execute(QStringLiteral("delete from pref"));
    gDb->execute(QStringLiteral("insert into pref (auto_scan, quit_time, max_connections, hide_processes, auto_update, help_server, "
                                "overwrite_existing) values (?, ?, ?, ?, ?, ?, ?)"),
                 {autoScan, quitTime, maxConnections, hideProcesses, autoUpdate, helpServer, overwrite});
    t.commit();
  }
  // The globals are set after the commit, so they do not run ahead of the table, and before the
  // notice, so that a receiver called directly by the signal already finds the new values.
  gPrefHideProcesses = hideProcesses;
  gPrefOverwriteExisting = overwrite;
  emit registry::notices().preferencesChanged();
}
