/*
 * Downloads a site's queued files one at a time and saves them to disk. A timer tick closes the
 * previous link and takes the next waiting row; a HEAD request reports the size, and a size within
 * the limits leads to a Get of the same address, whose body is saved and previewed. The steps are
 * separate events joined by members: the request kind, the id of the link in work, and the exists
 * and error flags that the next tick turns into the row's final state. The timer stands still
 * while a request runs, so whatever ends a file must start it again.
 */
#include "engine/frmDownload.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "core/CredentialAddress.h"
#include "engine/ProcessLaunch.h"
#include "core/Globals.h"
#include "core/SafeName.h"
#include "core/SizeLimits.h"
#include "core/Numbers.h"
#include "engine/frmPicViewer.h"
#include "core/modCommon.h"
#include "platform/AppError.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "platform/ImageView.h"
#include "platform/InetControl.h"
#include "platform/ListView.h"
#include "platform/SaveFile.h"
#include "platform/PaintPacer.h"

using platform::AppError;
using platform::kTwipsPerPixel;

namespace {

// The most rows one queue holds; further files wait for the next cycle, which reads the table
// again.
constexpr int kBatchCap = 1000;
// The two heights also serve as a stored setting: initWindow compares the saved height with the
// expanded one exactly, so after a change of that number old saved frames open collapsed.
constexpr int kCollapsedHeight = 1600;
constexpr int kExpandedHeight = 5175;
constexpr int kWindowWidth = 4800;
// The size asked for in one read of the body, and also the headroom added to the progress range in
// saveFileBody.
constexpr int kChunk = 1024;
constexpr int kProgressPaintMs = 100;  // the progress bar's shortest interval between two values
constexpr qint64 kMaxLength = sizelimits::kMaxFileLength;

// The two kinds tell Inet2_StateChanged which request has completed, as both run through element 0
// of the control array.
const QString kGetHeader = QStringLiteral("kGetHeader");
const QString kGetFile = QStringLiteral("kGetFile");

// List columns.
constexpr int colId = 1;
constexpr int colUrl = 2;
constexpr int colUser = 3;
constexpr int colPassword = 4;
constexpr int colFileName = 5;
constexpr int colFileType = 6;

int px(int twips) { return qRound(double(twips) / kTwipsPerPixel); }

void place(QWidget* w, int left, int top, int width, int height) { w->setGeometry(px(left), px(top), px(width), px(height)); }

}  // namespace

// The dispatcher ticks every 200 ms. The controls are built here because Form_Load and initWindow
// already write to them.
frmDownload::frmDownload() : ProcessWindow(QStringLiteral("frmDownload"), 200) { buildControls(); }

frmDownload::~frmDownload() = default;

void frmDownload::buildControls() {
  // The frame as the scan window's: the counters under its caption, the file below them, and the
  // progress bar with the details button beside it along the bottom, all inside its border (the
  // caption of a frame here sits above the border, not across it).
  frmDownloading = new QGroupBox(QStringLiteral("Download Information"), this);
  frmDownloading->setObjectName(QStringLiteral("frmDownloading"));
  frmDownloading->setGeometry(4, 2, 308, 74);
  lblFilesInQueue = new QLabel(QStringLiteral("Queue: "), frmDownloading);
  lblFilesInQueue->setObjectName(QStringLiteral("lblFilesInQueue"));
  lblFilesInQueue->setGeometry(6, 16, 110, 16);
  lblFilesProcessed = new QLabel(QStringLiteral("Processed:"), frmDownloading);
  lblFilesProcessed->setObjectName(QStringLiteral("lblFilesProcessed"));
  lblFilesProcessed->setGeometry(120, 16, 110, 16);
  lblFile = new QLabel(QStringLiteral("File:"), frmDownloading);
  lblFile->setObjectName(QStringLiteral("lblFile"));
  lblFile->setGeometry(6, 34, 296, 16);
  pbarSave = new QProgressBar(frmDownloading);
  pbarSave->setObjectName(QStringLiteral("pbarSave"));
  pbarSave->setTextVisible(false);
  // The maximum is 1 and not 0, because a QProgressBar whose range is 0 to 0 shows a busy
  // indicator instead of a value.
  pbarSave->setRange(0, 1);
  pbarSave->setValue(0);
  pbarSave->setGeometry(6, 52, 200, 16);
  btnDetails = new QPushButton(QStringLiteral("Show Details"), frmDownloading);
  btnDetails->setObjectName(QStringLiteral("btnDetails"));
  btnDetails->setGeometry(212, 50, 90, 20);
  connect(btnDetails, &QPushButton::clicked, this, [this] { platform::guardEvent([this] { btnDetails_Click(); }); });

  SSTab1 = new QTabWidget(this);
  SSTab1->setObjectName(QStringLiteral("SSTab1"));
  place(SSTab1, 30, 1305, 4620, 3480);

  auto* linksTab = new QWidget;
  auto* linksLayout = new QVBoxLayout(linksTab);
  linksLayout->setContentsMargins(2, 2, 2, 2);
  lvwLinks = new platform::ListView(linksTab);
  lvwLinks->setObjectName(QStringLiteral("lvwLinks"));
  // This first column is the row's own text, its state. The six columns after it are sub-items 1
  // to 6, the numbers that colId to colFileType stand for, so the order here, those constants and
  // the rows made in buildQueue must change together.
  lvwLinks->addColumn(QStringLiteral("Done"), 1411);
  lvwLinks->addColumn(QStringLiteral("ID"), 1270);
  lvwLinks->addColumn(QStringLiteral("URL"), 5159);
  lvwLinks->addColumn(QStringLiteral("Username"), 2540);
  lvwLinks->addColumn(QStringLiteral("Password"), 2540);
  lvwLinks->addColumn(QStringLiteral("File Name"), 2540);
  lvwLinks->addColumn(QStringLiteral("File Type"), 2540);
  linksLayout->addWidget(lvwLinks);
  connect(lvwLinks, &platform::ListView::columnClicked, this,
          [this](int col) { platform::guardEvent([this, col] { lvwLinks_ColumnClick(col); }); });
  SSTab1->addTab(linksTab, QStringLiteral(" Links"));

  auto* previewTab = new QWidget;
  auto* previewLayout = new QVBoxLayout(previewTab);
  previewLayout->setContentsMargins(2, 2, 2, 2);
  RightFrame = new QFrame(previewTab);
  RightFrame->setObjectName(QStringLiteral("RightFrame"));
  previewLayout->addWidget(RightFrame);
  Gear1 = new platform::ImageView(RightFrame);
  Gear1->setObjectName(QStringLiteral("Gear1"));
  // The picture box gets its size only when its tab is first laid out, and again whenever the
  // window changes size: the preview follows it each time.
  RightFrame->installEventFilter(this);
  SSTab1->addTab(previewTab, QStringLiteral(" Preview"));

  auto* infoTab = new QWidget;
  frmErrorInfo = new QGroupBox(QStringLiteral("Last Error Logged"), infoTab);
  frmErrorInfo->setObjectName(QStringLiteral("frmErrorInfo"));
  place(frmErrorInfo, 60, 60, 4400, 1500);
  auto label = [](const QString& name, const QString& text, QWidget* parent, int left, int top, int width) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    place(l, left, top, width, 255);
    return l;
  };
  lblInfoErrorFile = label(QStringLiteral("lblInfoErrorFile"), QStringLiteral("File:"), frmErrorInfo, 90, 240, 4200);
  lblInfoErrorReason = label(QStringLiteral("lblInfoErrorReason"), QStringLiteral("Code:"), frmErrorInfo, 90, 540, 4200);
  lblInfoErrorTime = label(QStringLiteral("lblInfoErrorTime"), QStringLiteral("Time:"), frmErrorInfo, 90, 840, 4200);
  lblInfoErrorCount =
      label(QStringLiteral("lblInfoErrorCount"), QStringLiteral("Total Errors:"), frmErrorInfo, 90, 1140, 4200);
  txtInfoSavePath = new QLineEdit(QStringLiteral("Saving to:"), infoTab);
  txtInfoSavePath->setObjectName(QStringLiteral("txtInfoSavePath"));
  txtInfoSavePath->setReadOnly(true);
  place(txtInfoSavePath, 60, 1620, 4400, 315);
  lblInfoBytesReceived = label(QStringLiteral("lblInfoBytesReceived"), QStringLiteral("Received: "), infoTab, 60, 2000, 2100);
  lblInfoBytesLeft = label(QStringLiteral("lblInfoBytesLeft"), QStringLiteral("Left:"), infoTab, 2300, 2000, 2100);
  lblInfoSize = label(QStringLiteral("lblInfoSize"), QStringLiteral("Size (In Kilobytes) : "), infoTab, 60, 2300, 4400);
  SSTab1->addTab(infoTab, QStringLiteral(" Info"));
}

// Throws error 340 for an index outside the array and also for an element whose control has been
// destroyed, since the array holds QPointers that turn null. Callers can therefore use the result
// without a null test.
platform::InetControl* frmDownload::Inet2(int index) const {
  if (index < 0 || size_t(index) >= mInet2.size() || !mInet2[size_t(index)])
    throw AppError(340, QStringLiteral("Control array element ") + QString::number(index) +
                            QStringLiteral(" doesn't exist"),
                   QStringLiteral("Inet2"));
  return mInet2[size_t(index)];
}

// ---- handlers ----

void frmDownload::commonHandler(const AppError& e, bool quietIfRepeated) {
  // A sub-item error of the list ends the window: the close is requested before the message is
  // shown.
  if (e.number() == platform::err::ListSubItem) closeSelf();
  const QString text = QString::number(e.number()) + QStringLiteral("\r\n") + e.description();
  // The settings and the queue are read again cycle after cycle, so a lasting failure would bring
  // up the same box each time. Callers that pass true stay silent while number and text are those
  // last shown; a queue read that succeeds clears the memory, and the error can then show anew.
  if (quietIfRepeated && text == mLastShownError) return;
  mLastShownError = text;
  platform::msgBox(text, platform::MsgButtons::OK);
}

// ---- life ----

void frmDownload::Form_Load() {
  try {
    // Just the size is set here; the position stays as it is until initWindow finds a stored
    // frame.
    setFrame(top(), left(), kCollapsedHeight, kWindowWidth);
    setCaption(QStringLiteral("Download: ") + processCaptionName(mSiteName));
    mErrorCount = 0;
    mDetailsHidden = true;
  } catch (const AppError& e) {
    commonHandler(e);
  }
}

// The order matters. The settings supply the file limit that bounds the queue, and buildQueue
// changes the caption while it works and then puts it back, so the stored frame, whose key is the
// caption, can be looked up only afterwards.
void frmDownload::initWindow() {
  if (mClose) return closeSelf();
  try {
    getSiteSettings();
    updateLabels(Labels::FilesInQueue);
    buildQueue();
    if (mClose) return closeSelf();
    int top = 0, left = 0, height = 0, width = 0;
    getWinPos(caption(), top, left, height, width);
    // A height of 0 counts as no stored frame, and the size from Form_Load stays.
    if (height != 0) {
      // The flag is set to the opposite of the wanted state because toggleDetails then flips it. A
      // stored 5175 gives true, and the toggle expands the window and sets false; a stored 1600,
      // or any other height, gives false, and the toggle collapses it to 1600.
      mDetailsHidden = height == kExpandedHeight;
      setFrame(top, left, height, width);
      toggleDetails();
    }
    tmrOKToDownload->start();
  } catch (const AppError& e) {
    commonHandler(e);
  }
}

// The transfers are cancelled first, so that the partial file is dropped after its source has been
// stopped. The frame goes last and is stored under the caption.
void frmDownload::Form_Unload(bool&) {
  for (auto& inet : mInet2)
    if (inet) inet->Cancel();
  if (mFileOpen) discardPartialFile();
  saveFrame();
}

void frmDownload::discardPartialFile() {
  if (mSaveFile) {
    mSaveFile->discard();
    mSaveFile.reset();  // a file of the target's name stays as it was
  }
  mFileOpen = false;
}

// ---- settings and queue ----

void frmDownload::getSiteSettings() {
  // Runs again at the start of a new queue, so changed limits, folder or file count take effect
  // without reopening the window.
  if (mClose) return closeSelf();
  try {
    auto rs = gDb->openRecordset(
        QStringLiteral("select upper_limit, lower_limit, download_path, pages_to_scan from site where id = ?"),
        {mSiteId});
    // Without a row for the site the earlier values stay in force.
    if (rs->eof()) return;
    mUpperLimit = rs->number(QStringLiteral("upper_limit"));
    mLowerLimit = rs->number(QStringLiteral("lower_limit"));
    mDownloadPath = rs->text(QStringLiteral("download_path"));
    mSavePath = mDownloadPath;
    // The column is read as 64 bits and held to the range of int: 5000000000 becomes 2147483647
    // instead of wrapping round.
    mFilesLeft = int(std::clamp<qint64>(rs->number(QStringLiteral("pages_to_scan")), std::numeric_limits<int>::min(),
                                    std::numeric_limits<int>::max()));
  } catch (const AppError& e) {
    // Lets fetchNextFile tell a queue that is empty from one that could not be read.
    mReadFailed = true;
    commonHandler(e, true);
  }
}

// "host/a/b.zip" gives "b.zip". An address without a slash is returned whole, because -1 + 1
// starts at 0, and one ending in a slash gives an empty name. A query after the name stays part of
// it.
QString frmDownload::getFileNameFromURL(const QString& inURL) {
  return inURL.mid(inURL.lastIndexOf(QLatin1Char('/')) + 1);
}

// Appends the site's unfinished file links to the list as waiting rows and sets mCount to the
// number of rows. It doesn't empty the list; fetchNextFile does that before it calls here.
void frmDownload::buildQueue() {
  if (mClose) return closeSelf();
  try {
    mLinesInList = 0;
    // With 250 files allowed the select returns at most 250 rows, with 5000 at most 1000. A
    // negative allowance becomes 0, so nothing is read.
    const int cap = qMax(0, qMin(kBatchCap, mFilesLeft));
    // The index of the files not done yet answers this directly: the site's handled files are
    // never read.
    auto rs = gDb->openRecordset(
        QStringLiteral("select id, status, site_id, link_type, url, username, password, file_type from link "
                       "where site_id = ? and link_type = ? and status <> ? limit ?"),
        {mSiteId, QStringLiteral("File"), QStringLiteral("Done"), cap});
    // The rows go into the list together, also those read before a failure.
    QList<platform::ListView::NewRow> rows;
    // Adds the collected rows when an exception leaves the block. It is declared after rows and so
    // destroyed before them, and it has run by the time the catch block counts the list.
    struct AddRows {
      platform::ListView* list;
      QList<platform::ListView::NewRow>& rows;
      ~AddRows() { list->addRows(rows); }
    } addRows{lvwLinks, rows};
    // A row enters with the text "False", which the dispatcher reads as waiting. The password
    // column receives a fixed run of asterisks or nothing; requestAddress later reads the log-in
    // from the link table by the row's id.
    for (; !rs->eof() && mLinesInList < kBatchCap && mLinesInList < mFilesLeft; rs->moveNext()) {
      const QString url = rs->text(QStringLiteral("url"));
      // The tag is the address as stored, credentials included, for the request; the file name
      // as the address holds it, without the "|" that keeps a token's own text apart.
      rows.append({QStringLiteral("False"),
                   {QString::number(rs->number(QStringLiteral("id"))), addressForDisplay(credentials::withoutSiteCredentials(url, mSiteName)),
                    rs->text(QStringLiteral("username")),
                    rs->text(QStringLiteral("password")).isEmpty() ? QString() : QStringLiteral("********"),
                    getFileNameFromURL(url).replace(QLatin1String("|&"), QLatin1String("&")),
                    rs->text(QStringLiteral("file_type"))},
                   url});
      ++mLinesInList;
      setCaption(QStringLiteral("Opening. Please wait...") + QString::number(mLinesInList));
    }
    lvwLinks->addRows(rows);
    // Emptied so that the destructor of addRows doesn't add the same rows a second time.
    rows.clear();
    // The normal caption must come back on success and on failure alike, since it is also the key
    // for the window's frame.
    setCaption(QStringLiteral("Download: ") + processCaptionName(mSiteName));
    updateLabels(Labels::FilesInQueue);
    setProgressRange(mFilesLeft);
    platform::setBarValue(pbarSave, 0);
    mCount = lvwLinks->count();
    mLastShownError.clear();
  } catch (const AppError& e) {
    mReadFailed = true;
    setCaption(QStringLiteral("Download: ") + processCaptionName(mSiteName));
    mCount = lvwLinks->count();
    commonHandler(e, true);
  }
}

// The maximum is kept between 1 and the largest int, so an empty queue still gives a valid range
// and a 64-bit sum can't overflow the bar.
void frmDownload::setProgressRange(qint64 maximum) {
  platform::setBarRange(pbarSave, 0, int(std::clamp<qint64>(maximum, 1, std::numeric_limits<int>::max())));
}

// ---- dispatch ----

void frmDownload::tmrOKToDownload_Timer() {
  if (mClose) return closeSelf();
  if (mInDispatch) return;  // a pass is yielding: it goes on by itself
  // An id here means a file was taken and has since ended, well or badly. Its result is recorded
  // now, before the next file overwrites the members that describe it; 0 means nothing is
  // outstanding.
  if (mLastLinkId != 0) {
    markLinkDone();
    mLastLinkId = 0;
  }
  fetchNextFile();
}

// Takes the next waiting row and sends its HEAD request, then returns; Inet2_StateChanged carries
// on from there. Rows whose file already exists are finished on the spot and the walk continues.
// When no row is left, the queue is rebuilt from the table.
void frmDownload::fetchNextFile() {
  if (mClose) return closeSelf();
  if (mInDispatch) return;
  // The yields below run other events, which may close and destroy the window, so self is tested
  // after them before any member is touched.
  QPointer<frmDownload> self(this);
  mInDispatch = true;
  // Clears the flag on every way out, exceptions included, unless the window has been destroyed in
  // the meantime. Left set, the flag would make every later tick return at once.
  struct Reset {
    QPointer<frmDownload>& self;
    ~Reset() {
      if (self) self->mInDispatch = false;
    }
  } reset{self};
  try {
    while (mCount > 0) {
      const int rows = lvwLinks->count();
      bool waiting = false;
      // The rows above the one taken last have all been taken.
      const quint64 mark = lvwLinks->orderMark();
      // The count is taken again for the test because a yield inside the loop may have shortened
      // the list.
      for (int i = walkStart(); i <= rows && i <= lvwLinks->count(); ++i) {
        if (mClose) return closeSelf();
        if (lvwLinks->text(i) == QLatin1String("False")) {
          waiting = true;
          // The mark was read before the walk. If a yield let the user sort the list meanwhile,
          // the stored mark is out of date and the next walk begins at the first row.
          walkTook(i, mark);
          // No tick may come while this file is in work, as it would mark the link done and take
          // another.
          tmrOKToDownload->stop();
          lblFile->setText(QStringLiteral("File: ") + lvwLinks->subItem(i, colFileName));
          // The row's data is copied into members because the later events work without the row,
          // which a sort can move.
          mFileName = lvwLinks->subItem(i, colFileName);
          mLinkFileType = lvwLinks->subItem(i, colFileType);
          mURL = lvwLinks->tag(i);
          mLinkId = lvwLinks->subItem(i, colId).toInt();
          getSaveFolder();
          if (mClose) return closeSelf();
          // The table holds addresses with tokens in place of quotes; the request needs the real
          // characters.
          fixQuotes(QLatin1String(kRestoreQuotes), mURL);
          txtInfoSavePath->setText(QStringLiteral("Saving to: ") + mSavePath);
          // Set before anything is sent, so that the next tick closes this link whether the
          // request succeeds, fails or can't be started.
          mLastLinkId = mLinkId;
          // The row may have moved (a sorted list) since it was read: find it by its id again.
          int row = lvwLinks->findSubItem(colId, QString::number(mLinkId));
          if (row == 0) row = i;
          lvwLinks->setCurrentRow(row);
          lvwLinks->setSelected(row, true);
          lvwLinks->ensureRowVisible(row);
          lvwLinks->setText(row, QStringLiteral("Working"));
          // A file counts as processed from the moment it is taken, whatever becomes of it.
          --mFilesLeft;
          ++mProcessed;
          updateLabels(Labels::FilesInQueue);
          QString message;
          checkIfFileExists(message);
          if (message.isEmpty()) {
            // Must be set before Execute, because the state change that follows chooses its
            // handler by it.
            mRequestKind = kGetHeader;
            --mCount;
            // Headers only: the body is requested once the size has passed the check, from the
            // same address.
            mRequestURL = requestAddress();
            Inet2(0)->Execute(mRequestURL, QStringLiteral("HEAD"));
            return;
          }
          lblFile->setText(QStringLiteral("File: ") + mFileName + QStringLiteral(" Exists"));
          const int at = lvwLinks->findSubItem(colId, QString::number(mLinkId));
          if (at != 0) lvwLinks->setText(at, QStringLiteral("Exists"));
          // The link is closed here because the walk goes on without a tick. Clearing the id
          // afterwards keeps the next tick from marking it again.
          markLinkDone();
          mLastLinkId = 0;
          --mCount;
          platform::yieldEvents();
          if (!self || mClose) return;
          continue;
        }
        platform::yieldEvents();
        if (!self) return;
        if (mClose) return closeSelf();
      }
      // Every row has been handled although the count says otherwise: the queue is used up.
      if (!waiting) mCount = 0;
    }
    // Nothing written since the last cycle found no file: this one would find none either, and
    // the window already shows what it would show.
    if (mEmptyCycleMark && lvwLinks->count() == 0 && gDb->changeMark() == mEmptyCycleMark) {
      mLastShownError.clear();
      tmrOKToDownload->start();
      return;
    }
    mEmptyCycleMark.reset();
    lvwLinks->clear();
    // The mark is taken before the tables are read. A link written during the read then makes the
    // mark out of date, and the next cycle reads again instead of missing it.
    const std::optional<platform::Database::ChangeMark> mark = gDb->changeMark();
    mReadFailed = false;
    getSiteSettings();
    buildQueue();
    if (mClose) return closeSelf();
    // Remembered only after a read that succeeded and found nothing; a failed read must be tried
    // again.
    if (!mReadFailed && lvwLinks->count() == 0) mEmptyCycleMark = mark;
    mProcessed = 0;
    updateLabels(Labels::FilesInQueue);
    lblFile->setText(QStringLiteral("File: "));
    tmrOKToDownload->start();
  } catch (const AppError& e) {
    if (!self) return;
    if (e.number() == platform::err::ListSubItem) closeSelf();
    if (mClose) return;
    QString reason = e.description();
    QString code = QString::number(e.number());
    // An answer from the transfer control says more than the exception, so its code and text
    // replace the exception's when it has either.
    if (!mInet2.empty() && mInet2[0] && (mInet2[0]->ResponseCode() != 0 || !mInet2[0]->ResponseInfo().isEmpty())) {
      reason = mInet2[0]->ResponseInfo();
      code = QString::number(mInet2[0]->ResponseCode());
    }
    ++mErrorCount;
    mError = true;
    updateLabels(Labels::Error, reason, code);
    logError();
    tmrOKToDownload->stop();
    // The pause timer runs instead of the dispatcher after an error here, so a fault that persists
    // isn't met again at every tick.
    tmrWaitForAWhile->start();
  }
}

// Builds the address for both requests of a file. It is returned unchanged when the link's row is
// gone or holds neither user name nor password; otherwise the log-in is worked in according to the
// site's form, with 0 standing for no form.
QString frmDownload::requestAddress() const {
  auto rs = gDb->openRecordset(QStringLiteral("select username, password from link where id = ?"), {mLinkId});
  if (rs->eof()) return mURL;
  const QString user = rs->text(QStringLiteral("username"));
  const QString password = rs->text(QStringLiteral("password"));
  if (user.isEmpty() && password.isEmpty()) return mURL;
  // The address keeps its own scheme (none means http); the address log-in "password:user" puts
  // the password first.
  auto form = gDb->openRecordset(QStringLiteral("select form_id from site_form_xref where site_id = ?"), {mSiteId});
  const int formId = form->eof() ? 0 : int(form->number(QStringLiteral("form_id")));
  return credentials::formRequestAddress(mURL, formId, user, password);
}

void frmDownload::getSaveFolder() {
  if (mClose) return closeSelf();
  // Set before the query, so that a failure, no row or an empty path leaves the site's general
  // folder in use.
  mSavePath = mDownloadPath;
  try {
    auto rs = gDb->openRecordset(
        QStringLiteral("select site_paths.path from site_paths, valid_filetypes where site_paths.site_id = ? and "
                       "site_paths.filetype_id = valid_filetypes.id and valid_filetypes.name = ?"),
        {mSiteId, mLinkFileType});
    QString path;
    // If several rows match, the last one read decides.
    for (; !rs->eof(); rs->moveNext()) path = rs->text(QStringLiteral("path"));
    if (!path.isEmpty()) mSavePath = path;
  } catch (const AppError& e) {
    commonHandler(e);
  }
}

// A non-empty message means the file is to be skipped. The preference must be exactly "no" for
// that; any other value counts as overwriting. A folder of the same name isn't taken for the file.
void frmDownload::checkIfFileExists(QString& outMessage) {
  outMessage.clear();
  // A name that would leave the folder is not looked for: the save refuses it with its reason.
  if (!safename::unsafeNameReason(mFileName).isEmpty()) return;
  const QFileInfo info(mSavePath + QDir::separator() + mFileName);
  if (gPrefOverwriteExisting == QLatin1String("no") && info.exists() && !info.isDir()) {
    outMessage = QStringLiteral("skip");
    mFileExists = true;
  }
}

void frmDownload::markLinkDone() {
  if (mClose) return closeSelf();
  try {
    const int row = lvwLinks->findSubItem(colId, QString::number(mLastLinkId));
    if (row == 0) return;
    QString state = QStringLiteral("Done");
    // Both flags apply to one file and are cleared as they are read, so that the next file doesn't
    // inherit them. An error is tested last and so wins over "Exists".
    if (mFileExists) {
      mFileExists = false;
      state = QStringLiteral("Exists");
    }
    if (mError) {
      mError = false;
      state = QStringLiteral("Error");
    }
    lvwLinks->setText(row, state);
    // The table gets "Done" for failed and skipped files too, while the list shows the actual
    // outcome. The queue's select leaves out "Done", so such a file isn't taken again.
    gDb->execute(QStringLiteral("update link set status = ? where id = ?"), {QStringLiteral("Done"), mLastLinkId});
  } catch (const AppError& e) {
    commonHandler(e);
  }
}

void frmDownload::btnDetails_Click() { toggleDetails(); }

// mDetailsHidden holds the state before the call; the height and the button's text are set for the
// opposite state, and then the flag is turned over.
void frmDownload::toggleDetails() {
  if (mClose) return closeSelf();
  try {
    if (mDetailsHidden) {
      setHeight(kExpandedHeight);
      btnDetails->setText(QStringLiteral("Hide Details"));
    } else {
      setHeight(kCollapsedHeight);
      btnDetails->setText(QStringLiteral("Show Details"));
    }
    mDetailsHidden = !mDetailsHidden;
  } catch (const AppError& e) {
    commonHandler(e);
  }
}

void frmDownload::updateLabels(Labels inKind, const QString& inReason, const QString& inCode) {
  if (mClose) return closeSelf();
  try {
    if (inKind == Labels::FilesInQueue) {
      lblFilesInQueue->setText(QStringLiteral("Queue: ") + QString::number(mFilesLeft));
      lblFilesProcessed->setText(QStringLiteral("Processed: ") + QString::number(mProcessed));
    } else if (inKind == Labels::Error) {
      // The error's file is copied from lblFile, so a caller that wants " Too Big" or a similar
      // note in the log must write it there first.
      lblInfoErrorFile->setText(lblFile->text());
      lblInfoErrorReason->setText(QStringLiteral("Code: ") + inCode + QStringLiteral("  -  Reason: ") + inReason);
      lblInfoErrorTime->setText(QStringLiteral("Time: ") + generalDateTime());
      lblInfoErrorCount->setText(QStringLiteral("Errors: ") + QString::number(mErrorCount));
    }
  } catch (const AppError& e) {
    commonHandler(e);
  }
}

// Takes file, reason and time from the labels, so updateLabels must have run for this error
// before.
void frmDownload::logError() {
  if (mClose) return closeSelf();
  try {
    appendToErrorLog({QStringLiteral(" ") + QString::number(mLinkId) + QStringLiteral(" "), addressForDisplay(credentials::withoutSiteCredentials(mURL, mSiteName)),
                      lblInfoErrorFile->text(), lblInfoErrorReason->text(), lblInfoErrorTime->text(), QString()});
  } catch (const std::exception&) {
    // The log could not be written; the window goes on.
  }
}

// The count goes up first because the label shows it, and the labels are filled before logError
// reads them. The error flag stays set until markLinkDone gives the row its "Error". Starting the
// timer again is left to the caller.
void frmDownload::recordFailure(const QString& reason, const QString& code) {
  ++mErrorCount;
  updateLabels(Labels::Error, reason, code);
  logError();
  mError = true;
}

// ---- size check, fetch and save ----

void frmDownload::Inet2_StateChanged(int index, int state) {
  if (mClose) return;
  // The failed file isn't retried here: the restarted timer closes it as an error and goes on to
  // the next one.
  if (state == platform::InetControl::icError) {
    pbarSave->setValue(0);
    platform::InetControl* inet = Inet2(index);
    recordFailure(inet->ResponseInfo(), QString::number(inet->ResponseCode()));
    if (mClose) return;
    tmrOKToDownload->start();
    platform::yieldEvents();
    return;
  }
  if (state == platform::InetControl::icResponseCompleted) {
    if (mRequestKind == kGetFile) saveFileBody();
    else if (mRequestKind == kGetHeader) checkFileSize();
    else platform::yieldEvents();
    return;
  }
  platform::yieldEvents();
}

// Decides from the HEAD answer whether the body is requested. In range, requestFileBody takes
// over; on the other paths the timer is started and the next tick closes the link.
void frmDownload::checkFileSize() {
  const QString text = Inet2(0)->GetHeader(QStringLiteral("Content-Length"));
  const qint64 length = numbers::leadingNumber64(text);
  // Tested on the 64-bit value, before the length is narrowed to int below.
  if (sizelimits::beyondFileLength(length)) {
    lblInfoSize->setText(QStringLiteral("File Size:  ") + text + QStringLiteral(" Above threshold of ") +
                         QString::number(kMaxLength));
    lblFile->setText(QStringLiteral("File: ") + mFileName + QStringLiteral(" Too Big"));
    recordFailure(QStringLiteral("Content-Length ") + text.trimmed() +
                      QStringLiteral(" is larger than the largest file size of 2147483647 bytes"),
                  QString::number(platform::err::Overflow));
    if (!mClose) tmrOKToDownload->start();
    return;
  }
  mContentLength = int(length);
  qint64 lower = 0;
  qint64 upper = 0;
  if (mContentLength != 0) {
    lblInfoSize->setText(QStringLiteral("Size (In Kilobytes) : ") + sizelimits::kilobytes(mContentLength));
    const sizelimits::ByteLimits limits = sizelimits::byteLimits(mLowerLimit, mUpperLimit);
    lower = limits.lower;
    upper = limits.upper;
    // Limits that can't be turned into bytes come back with a refusal text, which is recorded as
    // this file's error.
    if (!limits.refusal.isEmpty()) {
      recordFailure(limits.refusal, QString::number(platform::err::Overflow));
      if (!mClose) tmrOKToDownload->start();
      return;
    }
    if (sizelimits::compare(mContentLength, limits) == sizelimits::Verdict::InRange) {
      requestFileBody();
      return;
    }
  } else {
    lblInfoSize->setText(QStringLiteral("File Size:  ") + text + QStringLiteral(" Zero Conetnt-Length - File Size Unknown"));
  }
  // A file outside the limits isn't a failure: no error is counted or logged, the labels give the
  // reason, and its row ends as "Done".
  if (mContentLength < lower) {
    lblInfoSize->setText(QStringLiteral("File Size:  ") + text + QStringLiteral(" Below threshold of ") +
                         QString::number(lower));
    lblFile->setText(QStringLiteral("File: ") + mFileName + QStringLiteral(" Too Small"));
  }
  if (mContentLength > upper) {
    lblInfoSize->setText(QStringLiteral("File Size:  ") + text + QStringLiteral(" Above threshold of ") +
                         QString::number(upper));
    lblFile->setText(QStringLiteral("File: ") + mFileName + QStringLiteral(" Too Big"));
  }
  tmrOKToDownload->start();
}

void frmDownload::requestFileBody() {
  // Changed before Execute, so that the next completion leads to saveFileBody and not to a second
  // size check.
  mRequestKind = kGetFile;
  try {
    // The size check's answer may not be the truth: the body itself is held to the upper limit.
    Inet2(0)->setMaxBodySize(sizelimits::byteLimits(mLowerLimit, mUpperLimit).upper);
    Inet2(0)->Execute(mRequestURL, QStringLiteral("Get"));
  } catch (const AppError& e) {
    // The body request could not start: a failed request, so that dispatching goes on.
    recordFailure(e.description(), QString::number(e.number()));
    if (!mClose) tmrOKToDownload->start();
  }
}

// Settles the name, then the folder, then writes the body to a temporary file and commits it. A
// problem on the way is thrown and handled in the one catch block, which records it, drops the
// partial file and restarts the timer.
void frmDownload::saveFileBody() {
  QPointer<frmDownload> self(this);
  try {
    // Tells Form_Unload that a save is under way, from here until the file is finished or has
    // failed.
    mFileOpen = true;
    // For a body of 2500 bytes the range ends at 3524. Progress grows by 1024 a chunk: 1024, 2048,
    // 3072; the last is beyond 2500, so the bar jumps to its end instead of stopping short.
    setProgressRange(qint64(mContentLength) + kChunk);
    platform::setBarValue(pbarSave, 0);
    qint64 progress = 0;
    mBytesReceived = 0;
    mBytesLeft = mContentLength;
    lblInfoBytesReceived->setText(QStringLiteral("Received: ") + QString::number(mBytesReceived));
    lblInfoBytesLeft->setText(QStringLiteral("Left: ") + QString::number(mBytesLeft));

    if (mUniqueNames == QLatin1String("yes")) {
      // A generated name never replaces a file already in the folder (one of another data base
      // or an earlier install) unless overwriting is on: the counter moves on until a name is free.
      constexpr int kNone = std::numeric_limits<int>::min();
      constexpr int kMaxTries = 1000;
      const bool overwrite = gPrefOverwriteExisting != QLatin1String("no");
      bool free = false;
      for (int tries = 0; tries < kMaxTries && !free; ++tries) {
        // getNextId reports through its argument; a value still equal to kNone shows that no
        // number was handed out.
        int id = kNone;
        getNextId(QStringLiteral("filename_id"), id);
        if (id == kNone)
          throw AppError(3021, QStringLiteral("No number for a new file name could be taken from the counter filename_id"),
                         QStringLiteral("frmDownload"));
        mFileName = safename::generatedName(mBaseName, id, mLinkFileType);
        // An unsafe name ends the search as well: another number wouldn't cure it, and the test
        // after the loop then raises the proper reason.
        free = overwrite || !safename::unsafeNameReason(mFileName).isEmpty() ||
               !QFileInfo::exists(mSavePath + QDir::separator() + mFileName);
      }
      if (!free)
        throw AppError(58, QStringLiteral("File already exists: no free generated name in %1 tries, the last %2")
                               .arg(kMaxTries)
                               .arg(mFileName),
                       QStringLiteral("frmDownload"));
    }
    // Covers generated names and names cut from an address alike, and must come before the name is
    // joined to the folder.
    const QString unsafe = safename::unsafeNameReason(mFileName);
    if (!unsafe.isEmpty())
      throw AppError(52, QStringLiteral("Bad file name: ") + unsafe, QStringLiteral("frmDownload"));
    mFullPath = mSavePath + QDir::separator() + mFileName;

    if (!mPath) mPath = std::make_unique<clsPath>();
    mPath->setPath(mSavePath);
    mPath->checkPath();
    // The window may be closing by now; no file has been opened yet, so there is nothing to undo.
    if (!self || mClose) return;

    // The body goes into a temporary file beside the target, which becomes the target once complete.
    mSaveFile = std::make_unique<platform::SaveFile>(mFullPath);
    if (!mSaveFile->open())
      throw AppError(75, QStringLiteral("Path/File access error: ") + mSaveFile->errorString() +
                             QStringLiteral(": ") + mFullPath,
                     QStringLiteral("frmDownload"));

    platform::InetControl* inet = Inet2(0);
    // The bar has just been set to 0: its next value comes one interval later at the soonest.
    QElapsedTimer painted;
    painted.start();
    QByteArray chunk = inet->GetChunkBytes(kChunk);
    // An empty chunk marks the end of the body.
    while (!chunk.isEmpty() && !mClose) {
      if (!mSaveFile->write(chunk))
        throw AppError(57, QStringLiteral("Device I/O error: ") + mSaveFile->errorString(), QStringLiteral("frmDownload"));
      chunk = inet->GetChunkBytes(kChunk);
      progress += kChunk;
      if (mClose) return;  // the window is going; its unload discards the partial file
      // The bar is painted at a bounded rate, not for every chunk.
      if (painted.elapsed() >= kProgressPaintMs) {
        platform::setBarValue(pbarSave, progress > mContentLength ? pbarSave->maximum()
                                                                  : int(qMin<qint64>(progress, pbarSave->maximum())));
        painted.start();
      }
      mBytesReceived += chunk.size();
      mBytesLeft -= chunk.size();
      lblInfoBytesReceived->setText(QStringLiteral("Received: ") + QString::number(mBytesReceived));
      lblInfoBytesLeft->setText(QStringLiteral("Left: ") + QString::number(mBytesLeft));
      // Lets the window repaint and react between chunks. A close request can arrive here, which
      // is why the loop tests mClose and self is checked right after.
      platform::yieldEvents();
      if (!self) return;
    }
    if (mClose) return;

    platform::setBarValue(pbarSave, pbarSave->maximum());
    platform::setBarValue(pbarSave, 0);
    lblInfoBytesReceived->setText(QStringLiteral("Received: ") + QString::number(mContentLength));
    lblInfoBytesLeft->setText(QStringLiteral("Left: 0"));
    // With overwriting off, a file of this name that came meanwhile (another site saving into the
    // same folder) is never replaced: the file is skipped as one found when it was taken.
    const platform::SaveFile::Commit saved = mSaveFile->commit(gPrefOverwriteExisting != QLatin1String("no"));
    if (saved == platform::SaveFile::Commit::Failed)
      throw AppError(75, QStringLiteral("Path/File access error: ") + mSaveFile->errorString() +
                             QStringLiteral(": ") + mFullPath,
                     QStringLiteral("frmDownload"));
    mSaveFile.reset();
    if (saved == platform::SaveFile::Commit::TargetExists) {
      lblFile->setText(QStringLiteral("File: ") + mFileName + QStringLiteral(" Exists"));
      // The next tick then shows the row as "Exists", just as for a file found before the request.
      mFileExists = true;
      mFileOpen = false;
      tmrOKToDownload->start();
      return;
    }
  } catch (const std::exception& ex) {
    if (!self) return;
    // The labels and the timer are left alone while the window is closing.
    if (gAppClosing || mClose) return;  // the unload discards the partial file
    const auto* app = dynamic_cast<const AppError*>(&ex);
    const QString reason = app ? app->description() : QString::fromLocal8Bit(ex.what());
    // An exception that isn't an AppError carries no number, so it is logged under 57, the number
    // used for a failed write.
    const int number = app ? app->number() : 57;
    recordFailure(reason, QString::number(number));
    if (!self) return;
    if (mSaveFile) {
      mSaveFile->discard();
      mSaveFile.reset();
    }
    mError = true;
    mFileOpen = false;
    if (!mClose) tmrOKToDownload->start();
    return;
  }

  // A saved file that is no picture stays saved; the preview and the viewer then show nothing.
  Gear1->load(mFullPath);
  sizePreview();
  frmPicViewer& viewer = windows::picViewer();
  // The picture is decoded once, for both views.
  const bool picture = viewer.Gear1()->showPictureOf(*Gear1);
  // The viewer gets an empty path when the file couldn't be shown as a picture, so it doesn't keep
  // the path of the previous one.
  viewer.setPicturePath(picture ? mFullPath : QString());
  viewer.sizePicture();

  // The file is complete, so a later unload has nothing to discard. The timer starts last, after
  // the preview is up to date.
  mFileOpen = false;
  tmrOKToDownload->start();
}

bool frmDownload::eventFilter(QObject* watched, QEvent* event) {
  // The event is still passed on to the base class, so the frame handles its own resize as usual.
  if (watched == RightFrame && event->type() == QEvent::Resize) sizePreview();
  return ProcessWindow::eventFilter(watched, event);
}

void frmDownload::sizePreview() {
  Gear1->setGeometry(0, 0, RightFrame->width(), RightFrame->height());
  const int pictureHeight = Gear1->pictureHeight() * kTwipsPerPixel;
  const int pictureWidth = Gear1->pictureWidth() * kTwipsPerPixel;
  const int controlHeight = Gear1->height() * kTwipsPerPixel;
  const int controlWidth = Gear1->width() * kTwipsPerPixel;
  // A picture larger than the box in either direction gets zoom 0, the others 100. In a box of 300
  // by 200 pixels, a picture of 400 by 100 gets 0 for its width alone, and one of 250 by 150 gets
  // 100.
  Gear1->setZoom(pictureHeight > controlHeight || pictureWidth > controlWidth ? 0 : 100);
}
