#include "engine/frmScan.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <cmath>

#include "core/BasePath.h"
#include "core/CredentialAddress.h"
#include "engine/ProcessLaunch.h"
#include "core/Globals.h"
#include "core/Numbers.h"
#include "core/SchemeAddress.h"
#include "core/modCommon.h"
#include "platform/AppError.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "platform/InetControl.h"
#include "platform/ListView.h"
#include "platform/PaintPacer.h"

using platform::AppError;

namespace {

const QString kFalse = QStringLiteral("False");
const QString kDone = QStringLiteral("Done");
const QString kGetPage = QStringLiteral("kGetPage");
constexpr int kCollapsedHeight = 1600;
constexpr int kExpandedHeight = 5175;
constexpr int kWidth = 4800;
constexpr int kChunk = 1024;

AppError asAppError(const std::exception& e) {
  return AppError(platform::err::InvalidCall, QString::fromLocal8Bit(e.what()), QStringLiteral("frmScan"));
}

int cellNumber(const QString& text) { return numbers::cellNumber(text, QStringLiteral("frmScan")); }

}  // namespace

frmScan::frmScan() : ProcessWindow(QStringLiteral("frmScan"), 3000) {
  setWindowTitle(QStringLiteral("Site:"));

  frmScanning = new QGroupBox(QStringLiteral("Scan Information"), this);
  frmScanning->setObjectName(QStringLiteral("frmScanning"));
  frmScanning->setGeometry(4, 2, 308, 74);
  auto label = [](QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, 16);
    return l;
  };
  lblPagesToScan = label(frmScanning, "lblPagesToScan", QStringLiteral("To Scan:"), 6, 16, 110);
  lblPagesProcessed = label(frmScanning, "lblPagesProcessed", QStringLiteral("Processed:"), 120, 16, 110);
  lblPage = label(frmScanning, "lblPage", QStringLiteral("Page:"), 6, 34, 296);
  lblSiteId = label(frmScanning, "lblSiteId", QStringLiteral("Please Wait..."), 236, 16, 66);
  pbarSave = new QProgressBar(frmScanning);
  pbarSave->setObjectName(QStringLiteral("pbarSave"));
  pbarSave->setGeometry(6, 52, 200, 16);
  pbarSave->setTextVisible(false);
  btnDetails = new QPushButton(QStringLiteral("Show Details"), frmScanning);
  btnDetails->setObjectName(QStringLiteral("btnDetails"));
  btnDetails->setGeometry(212, 50, 90, 20);

  SSTab1 = new QTabWidget(this);
  SSTab1->setObjectName(QStringLiteral("SSTab1"));
  SSTab1->setGeometry(4, 80, 308, 230);
  lvwLinks = new platform::ListView;
  lvwLinks->setObjectName(QStringLiteral("lvwLinks"));
  lvwLinks->addColumn(QStringLiteral("Done"), 1411);
  lvwLinks->addColumn(QStringLiteral("ID"), 1270);
  lvwLinks->addColumn(QStringLiteral("URL"), 5159);
  SSTab1->addTab(lvwLinks, QStringLiteral(" Links"));
  auto* info = new QWidget;
  info->setObjectName(QStringLiteral("tabInfo"));
  txtInfoPageURL = new QPlainTextEdit(QStringLiteral("Page URL:\n"), info);
  txtInfoPageURL->setObjectName(QStringLiteral("txtInfoPageURL"));
  txtInfoPageURL->setGeometry(4, 4, 292, 60);
  frmErrorInfo = new QGroupBox(QStringLiteral("Last Error Logged"), info);
  frmErrorInfo->setObjectName(QStringLiteral("frmErrorInfo"));
  frmErrorInfo->setGeometry(4, 68, 292, 120);
  lblInfoErrorPage = label(frmErrorInfo, "lblInfoErrorPage", QStringLiteral("Page:"), 6, 18, 280);
  lblInfoErrorReason = label(frmErrorInfo, "lblInfoErrorReason", QStringLiteral("Code:"), 6, 42, 280);
  lblInfoErrorTime = label(frmErrorInfo, "lblInfoErrorTime", QStringLiteral("Time:"), 6, 66, 280);
  lblInfoErrorCount = label(frmErrorInfo, "lblInfoErrorCount", QStringLiteral("Total Errors:"), 6, 90, 280);
  SSTab1->addTab(info, QStringLiteral(" Info"));

  connect(btnDetails, &QPushButton::clicked, this, [this] { platform::guardEvent([this] { btnDetails_Click(); }); });
  connect(lvwLinks, &platform::ListView::columnClicked, this,
          [this](int col) { platform::guardEvent([this, col] { lvwLinks_ColumnClick(col); }); });
}

frmScan::~frmScan() = default;

platform::InetControl* frmScan::Inet2(int index) const {
  return index >= 0 && size_t(index) < mInet2.size() ? mInet2[size_t(index)].data() : nullptr;
}

// ---- closing and errors ----

template <class F>
void frmScan::guarded(F&& body) {
  try {
    body();
  } catch (const AppError& e) {
    commonHandler(e);
  } catch (const std::exception& e) {
    commonHandler(asAppError(e));
  }
}

void frmScan::commonHandler(const AppError& e) {
  if (e.number() == platform::err::ListSubItem) closeSelf();
  const QString text = QString::number(e.number()) + QStringLiteral("\n") + e.description();
  if (text == mLastShownError) return;
  mLastShownError = text;
  platform::msgBox(text, platform::MsgButtons::OK);
}

QString frmScan::displayedURL() const {
  // The credentials this window put into the address, whatever characters they hold.
  const QString shown = mUseCredentials ? credentials::withoutCredentials(mURL, mUserName, mPassword) : mURL;
  return addressForDisplay(credentials::withoutSiteCredentials(shown, mSiteName));
}

void frmScan::pauseAfterFailure(int number, int index) {
  if (number == platform::err::ListSubItem) closeSelf();
  platform::InetControl* inet = Inet2(index);
  const QString info = inet ? inet->ResponseInfo() : QString();
  const int code = inet ? inet->ResponseCode() : 0;
  ++mErrorCount;
  mError = true;
  updateLabels(Labels::Error, info, code);
  logError();
  tmrOKToDownload->stop();
  tmrWaitForAWhile->start();
}

void frmScan::Form_Unload(bool& cancel) {
  (void)cancel;
  saveFrame();
}

// ---- load and settings ----

void frmScan::Form_Load() {
  guarded([&] {
    setFrame(top(), left(), kCollapsedHeight, kWidth);
    setCaption(QStringLiteral("Scan: ") + processCaptionName(mSiteName));
    mErrorCount = 0;
    mDetailsHidden = true;
  });
}

void frmScan::initWindow() {
  if (mClose) return closeSelf();
  guarded([&] {
    mMaxLines = 10000;
    if (mFormId == 20 || mFormId == 21) {
      mUseCredentials = true;
      getCredentials();
    }
    getSiteSettings();
    updateLabels(Labels::PagesToScan);
    lblSiteId->setText(QString::number(mSiteId));
    lblSiteId->hide();
    buildQueue();
    buildTagArray();
    int t = 0, l = 0, h = 0, w = 0;
    getWinPos(caption(), t, l, h, w);
    if (h != 0) {
      mDetailsHidden = (h == kExpandedHeight);
      setFrame(t, l, h, w);
      toggleDetails();
    }
    mParser = std::make_unique<clsLinkParser>();
    mParser->setSiteID(mSiteId);
    mParser->setDomainHops(mDomainHops);
    if (const auto failure = mParser->BuildFilters())
      platform::msgBox(QString::number(failure->number()) + QStringLiteral("\n") + failure->description(),
                       platform::MsgButtons::OK);
    mParser->InitializeDomainHopper();
    tmrOKToDownload->start();
  });
}

void frmScan::getCredentials() {
  const int userField = mFormId == 20 ? 17 : 20;
  const int passwordField = mFormId == 20 ? 18 : 19;
  auto read = [&](int field, QString& out) {
    auto rs = gDb->openRecordset(QStringLiteral("select field_value from site_field_xref where field_id = ? and site_id = ?"),
                                 {field, mSiteId});
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) out = rs->text(QStringLiteral("field_value"));
  };
  read(userField, mUserName);
  read(passwordField, mPassword);
}

void frmScan::getSiteSettings() {
  if (mClose) return closeSelf();
  const std::optional<platform::Database::ChangeMark> mark = gDb->changeMark();
  if (mark && mark == mSettingsMark) {
    mPagesToScan = mSettingsPagesToScan;  // nothing written since they were read
    return;
  }
  mSettingsMark.reset();
  guarded([&] {
    auto rs = gDb->openRecordset(QStringLiteral("select pages_to_scan, alternate_matchpath from site where id = ?"), {mSiteId});
    bool read = false;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
      mPagesToScan = numbers::toInt32(rs->number(QStringLiteral("pages_to_scan")), QStringLiteral("getSiteSettings"));
      mAlternateMatchPath = rs->text(QStringLiteral("alternate_matchpath"));
      read = true;
    }
    if (read) {
      mSettingsPagesToScan = mPagesToScan;
      mSettingsMark = mark;
    }
  });
}

void frmScan::buildTagArray() {
  if (mClose) return closeSelf();
  guarded([&] {
    auto count = gDb->openRecordset(QStringLiteral("select count(*) as outCount from valid_tag"));
    const int n = count->eof() ? 0 : int(count->number(QStringLiteral("outCount")));
    mTags.clear();
    mTagCount = n;
    auto rs = gDb->openRecordset(QStringLiteral("select tag from valid_tag"));
    for (rs->moveFirst(); !rs->eof() && mTags.size() <= n; rs->moveNext()) mTags.append(rs->text(QStringLiteral("Tag")));
  });
}

platform::ListView::NewRow frmScan::queueRow(const QString& id, const QString& url, const QString& tag) {
  // Shown as the captions show addresses; the tag keeps the address as stored.
  return {kFalse, {id, addressForDisplay(credentials::withoutSiteCredentials(url, mSiteName))}, tag};
}

void frmScan::buildQueue() {
  if (mClose) return closeSelf();
  guarded([&] {
    mLinesInList = 0;
    // The rows go into the list together, also those read before a failure.
    QList<platform::ListView::NewRow> rows;
    struct AddRows {
      platform::ListView* list;
      QList<platform::ListView::NewRow>& rows;
      ~AddRows() { list->addRows(rows); }
    } addRows{lvwLinks, rows};
    rows.append(queueRow(QStringLiteral("1"), scheme::withScheme(mSiteName), QString()));
    mPageAddress = mSiteName;
    mLinesInList = 1;
    // Only the waiting rows that the queue can take are read (the whole site may hold millions),
    // through the index of the pages still to be done; and not at all while nothing has been
    // written since a read that found none.
    const int room = qMax(0, qMin(mMaxLines, mPagesToScan) - mLinesInList);
    const std::optional<platform::Database::ChangeMark> mark = gDb->changeMark();
    const bool noneWaiting = mark && mark == mNoWaitingPagesMark && room > 0;
    mNoWaitingPagesMark.reset();
    std::unique_ptr<platform::Recordset> rs =
        noneWaiting ? std::make_unique<platform::Recordset>()
                    : gDb->openRecordset(QStringLiteral("select id, status, site_id, url, link_type  from link where "
                                                        "site_id = ? and link_type <> ? and link_type <> ? and "
                                                        "status = ? collate binary limit ?"),
                                         {mSiteId, QStringLiteral("File"), QStringLiteral("Email Address"), kFalse, room});
    if (rs->eof() && room > 0) mNoWaitingPagesMark = mark;
    for (rs->moveFirst(); !rs->eof() && mLinesInList < mMaxLines && mLinesInList < mPagesToScan; rs->moveNext()) {
      // Listed in the stored form, as the rows that page processing adds: the address is restored
      // once, when its row is taken (a second restore would alter one that holds a token's text).
      const QString url = rs->text(QStringLiteral("url"));
      if (rs->text(QStringLiteral("status")) == kFalse) {
        rows.append(queueRow(QString::number(rs->number(QStringLiteral("id"))), url, url));
        ++mLinesInList;
      }
      setCaption(QStringLiteral("Opening. Please wait...") + QString::number(mLinesInList));
    }
    lvwLinks->addRows(rows);
    rows.clear();
    setCaption(QStringLiteral("Scan: ") + processCaptionName(mSiteName));
    updateLabels(Labels::PagesToScan);
    platform::setBarRange(pbarSave, 0, qMax(0, mPagesToScan));
    platform::setBarValue(pbarSave, 0);
    mCount = lvwLinks->count();
  });
}

// ---- the tick and the dispatcher ----

void frmScan::tmrOKToDownload_Timer() {
  if (mClose) return closeSelf();
  // The quit time has come: the program is ending. A page cut short stays as taken, unmarked, so
  // that the next run scans it whole.
  if (gQuitTimeReached) {
    tmrOKToDownload->stop();
    return;
  }
  // The dispatcher yields between rows; a tick that comes meanwhile leaves the walk alone.
  if (mInDispatch) return;
  // A log-in request holds the transfer control until its response has been processed.
  if (mLoginPending) return;
  if (mLastLinkId != 0) {
    markLinkDone();
    mLastLinkId = 0;
  }
  fetchNextPage();
}

void frmScan::fetchNextPage() {
  if (mClose) return closeSelf();
  QPointer<frmScan> self(this);
  mInDispatch = true;
  try {
    int found = 0;
    if (mCount > 0) {
      // The rows above the one taken last have all been taken.
      const quint64 mark = lvwLinks->orderMark();
      for (int i = walkStart(); i <= lvwLinks->count(); ++i) {
        if (mClose) {
          mInDispatch = false;
          return closeSelf();
        }
        if (lvwLinks->text(i) == kFalse) {
          found = i;
          walkTook(i, mark);
          break;
        }
        platform::yieldEvents();
        if (!self) return;
      }
    }
    if (found == 0) {
      // The queue is used up: a new cycle from the table with fresh settings.
      lvwLinks->clear();
      getSiteSettings();
      buildQueue();
      mProcessed = 0;
      updateLabels(Labels::PagesToScan);
      lblPage->setText(QStringLiteral("Page: "));
      tmrOKToDownload->start();
    } else {
      takeRow(found);
    }
    mInDispatch = false;
  } catch (const AppError& e) {
    if (!self) return;
    mInDispatch = false;
    pauseAfterFailure(e.number());
  } catch (const std::exception& e) {
    if (!self) return;
    mInDispatch = false;
    pauseAfterFailure(asAppError(e).number());
  }
}

void frmScan::takeRow(int row) {
  tmrOKToDownload->stop();
  const QString idText = lvwLinks->subItem(row, 1);
  // The start row stands for no link row; a stored link may carry the id 1 as well, so the start
  // row is the one with id 1 and no tag.
  const bool startRow = idText == QLatin1String("1") && lvwLinks->tag(row).isEmpty();
  // The list shows the address without a log-in; the row's tag holds it as stored.
  const QString urlText = startRow ? scheme::withScheme(mSiteName) : lvwLinks->tag(row);
  QString restored = urlText;
  if (!startRow) fixQuotes(QString::fromLatin1(kRestoreQuotes), restored);  // the start row is no stored form
  const QString visible = addressForDisplay(credentials::withoutSiteCredentials(restored, mSiteName));
  const QString shown = visible.size() > 40 ? visible.left(18) + QStringLiteral("...") + visible.right(18) : visible;
  lblPage->setText(QStringLiteral("Page: ") + shown);
  // The box lays its text out again whenever it is set: the same address (the start page of every
  // cycle) is left as it is.
  const QString pageText = QStringLiteral("Page URL: ") + addressForDisplay(credentials::withoutSiteCredentials(urlText, mSiteName));
  if (txtInfoPageURL->toPlainText() != pageText) txtInfoPageURL->setPlainText(pageText);

  mURL = restored;
  // Credentials typed into the site's address stay whole whatever characters they hold.
  if (startRow) mURL = credentials::siteRequestAddress(restored);
  // The log-in of the built-in forms goes only to the site's own host.
  const bool credentialsHere = mUseCredentials && credentials::onSiteHost(startRow ? mSiteName : restored, mSiteDomain);
  mLinkId = cellNumber(idText);

  lvwLinks->setSelected(row, true);
  lvwLinks->ensureRowVisible(row);
  lvwLinks->setText(row, QStringLiteral("Working"));  // may move the row when sorted by state

  --mPagesToScan;
  ++mProcessed;
  updateLabels(Labels::PagesToScan);
  // The page's address without credentials is where its links resolve from.
  mPageAddress = startRow ? mSiteName : restored;
  if (credentialsHere) addCredentialsToURL();
  mRequestKind = kGetPage;
  --mCount;
  mLastLinkId = mLinkId;
  mLastWasStartRow = startRow;
  platform::setBarValue(pbarSave, qMin(mProcessed, pbarSave->maximum()));
  mRequested = mURL;
  Inet2(0)->Execute(mURL, QStringLiteral("GET"));
}

void frmScan::addCredentialsToURL() {
  // The page's own address with the form's log-in in front of its host, in the form's order, and
  // the page's own scheme.
  mURL = credentials::formRequestAddress(mPageAddress, mFormId, mUserName, mPassword);
}

int frmScan::findTakenRow() const {
  const QString id = QString::number(mLastLinkId);
  const int first = lvwLinks->findSubItem(1, id);
  if (first == 0 || mLastLinkId != 1) return first;
  // Id 1 may be the start row or a stored link: tell them apart by the tag.
  for (int i = 1; i <= lvwLinks->count(); ++i)
    if (lvwLinks->subItem(i, 1) == id && lvwLinks->tag(i).isEmpty() == mLastWasStartRow) return i;
  return 0;
}

void frmScan::markLinkDone() {
  if (mClose) return closeSelf();
  guarded([&] {
    const int row = findTakenRow();
    if (row == 0) return;
    if (mError) {
      lvwLinks->setText(row, QStringLiteral("Error"));
      mError = false;
    } else {
      lvwLinks->setText(row, kDone);
    }
    if (!mLastWasStartRow)
      gDb->execute(QStringLiteral("update link set status = ? where id = ?"), {kDone, mLastLinkId});
  });
}

// ---- labels, details, sorting ----

void frmScan::updateLabels(Labels kind, const QString& info, int code) {
  if (mClose) return closeSelf();
  guarded([&] {
    if (kind == Labels::PagesToScan) {
      lblPagesToScan->setText(QStringLiteral("To Scan: ") + QString::number(mPagesToScan));
      lblPagesProcessed->setText(QStringLiteral("Processed: ") + QString::number(mProcessed));
    } else if (kind == Labels::Error) {
      lblInfoErrorPage->setText(displayedURL());
      lblInfoErrorReason->setText(QStringLiteral("Code: ") + QString::number(code) + QStringLiteral("  -  Reason: ") + info);
      lblInfoErrorTime->setText(QStringLiteral("Time: ") + generalDateTime());
      lblInfoErrorCount->setText(QStringLiteral("Errors: ") + QString::number(mErrorCount));
    }
  });
}

void frmScan::toggleDetails() {
  if (mClose) return closeSelf();
  guarded([&] {
    if (mDetailsHidden) {
      setHeight(kExpandedHeight);
      btnDetails->setText(QStringLiteral("Hide Details"));
    } else {
      setHeight(kCollapsedHeight);
      btnDetails->setText(QStringLiteral("Show Details"));
    }
    mDetailsHidden = !mDetailsHidden;
  });
}

void frmScan::btnDetails_Click() { toggleDetails(); }

// ---- the response ----

void frmScan::Inet2_StateChanged(int index, int state) {
  if (mClose) return closeSelf();
  QPointer<frmScan> self(this);
  platform::InetControl* inet = Inet2(index);
  if (!inet) return;
  try {
    if (state >= 1 && state <= 10) {
      platform::yieldEvents();
    } else if (state == platform::InetControl::icResponseCompleted) {
      if (mRequestKind == kGetPage) {
        mPageText.clear();
        QString chunk = inet->GetChunkText(kChunk);
        while (!chunk.isEmpty()) {
          mPageText += chunk;
          chunk = inet->GetChunkText(kChunk);
          platform::yieldEvents();
          if (!self) return;
          if (mClose) return closeSelf();
          if (gQuitTimeReached) return;
        }
        tmrOKToDownload->stop();
        mLoginAnswered = mLoginPending;
        mLoginPending = false;
        // A page reached through redirects is scanned as the page at the address that answered.
        mPageAddress = scheme::pageAddressAt(mRequested, inet->FinalAddress(), mPageAddress);
        processPage();
        if (!self) return;
        mLoginAnswered = false;
        if (mClose) return closeSelf();
        if (gQuitTimeReached) return;  // no tick again: the page may be cut short
        tmrOKToDownload->start();
      } else {
        platform::yieldEvents();
      }
    } else if (state == platform::InetControl::icError) {
      QString info = inet->ResponseInfo();
      // A failed log-in shows and records its target alone, never the values it carried.
      if (mLoginPending && (info.contains(QLatin1Char('?')) || info.contains(QLatin1Char('='))))
        info = QStringLiteral("The log-in request failed");
      mLoginPending = false;
      const int code = inet->ResponseCode();
      ++mErrorCount;
      updateLabels(Labels::Error, info, code);
      logError();
      mError = true;
      tmrOKToDownload->start();
      platform::yieldEvents();
    } else {
      platform::yieldEvents();
    }
  } catch (const std::exception& e) {
    if (!self || gAppClosing) return;
    const AppError* app = dynamic_cast<const AppError*>(&e);
    pauseAfterFailure(app ? app->number() : 0, index);
  }
}

void frmScan::processPage() {
  if (mClose) return closeSelf();
  QPointer<frmScan> self(this);
  if (!mScanner) mScanner = std::make_unique<clsPageScanner>();
  if (!mParser) {
    mParser = std::make_unique<clsLinkParser>();
    mParser->setSiteID(mSiteId);
    mParser->setDomainHops(mDomainHops);
  }
  computeBasePath();
  if (!self) return;
  if (mClose) return closeSelf();
  guarded([&] {
    // The page's links are committed together: when the page is done, when the window stops,
    // before any yield or box, and before an error is shown (what was stored stays).
    platform::HeldTransaction held(*gDb);
    // The new queue rows go into the list together at the end (also when an error ends the page);
    // their tags are looked up beside the list meanwhile.
    QList<platform::ListView::NewRow> newRows;
    QSet<QString> newTags;
    struct AddRows {
      QPointer<frmScan> window;
      QList<platform::ListView::NewRow>& rows;
      ~AddRows() {
        if (window) window->lvwLinks->addRows(rows);
      }
    } addRows{self, newRows};
    clsPageScanner& scanner = *mScanner;
    clsLinkParser& parser = *mParser;
    for (int i = 0; i < mTagCount && i < mTags.size(); ++i) {
      scanner.setSearchString(mTags.at(i));
      PageText rest = mPageText;
      while (scanner.LinkFound()) {
        if (mClose) return closeSelf();
        // A long page lets the quit timer and Stop in now and then (at the held run's bounded
        // rate, committing first), whatever its links are.
        if (platform::yieldHeldRun(held)) {
          if (!self) return;
          if (mClose) return closeSelf();
        }
        if (gQuitTimeReached) return;
        scanner.setHtml(rest);
        scanner.setBasePath(mBasePath);
        scanner.getLink();
        if (scanner.LinkFound() && !scanner.Link().isEmpty()) {
          parser.setBasePath(mBasePath);
          parser.setDomain(mSiteDomain);
          parser.setLink(scanner.Link());
          parser.setUserName(mUserName);
          parser.setPassword(mPassword);
          parser.setSiteID(mSiteId);
          parser.ProcessLink();
          if (lvwLinks->findTag(parser.URL()) == 0 && !newTags.contains(parser.URL())) {
            parser.AddLinkToDatabase();
            if (!self) return;
            if (parser.Flag() && parser.LinkType() != QLatin1String("File") && mLinesInList < mMaxLines &&
                mLinesInList < mPagesToScan) {
              newRows.append(queueRow(QString::number(parser.LinkID()), parser.URL(), parser.URL()));
              newTags.insert(parser.URL());
              ++mLinesInList;
              ++mCount;
            }
          }
        }
        rest = scanner.html();
      }
    }
    held.release();
    mLastShownError.clear();  // a page processed without failure: the next failure is shown again
    // A site with a log-in form definition answers the page's form; a log-in response is never
    // answered with another log-in.
    if (mFormId != 0 && !mLoginAnswered) {
      scanner.setHtml(mPageText);
      scanner.getForm();
      if (!scanner.Form().isEmpty()) {
        buildFieldArray();
        getSiteFieldValues();
        submitLoginForm();
      }
    }
  });
}

void frmScan::buildFieldArray() {
  if (mClose) return closeSelf();
  mFieldCount = 0;
  guarded([&] {
    auto count = gDb->openRecordset(QStringLiteral("select count(*) as outCount from field_info where form_id = ?"),
                                    {mFormId});
    const qint64 n = count->eof() ? 0 : count->number(QStringLiteral("outCount"));
    QList<FormFieldRecord> fields;
    if (n != 0) {
      auto rs = gDb->openRecordset(QStringLiteral("select field_name, field_value, logical_number, name, prompt, "
                                                  "search_string, supplied_by_user, id from field_info where form_id = ? "
                                                  "order by logical_number"),
                                   {mFormId});
      for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        FormFieldRecord f;
        f.FieldName = rs->text(QStringLiteral("field_name"));
        f.FieldValue = rs->text(QStringLiteral("field_value"));
        f.LogicalNumber = rs->text(QStringLiteral("logical_number"));
        f.FieldLabel = rs->text(QStringLiteral("Name"));
        f.Prompt = rs->text(QStringLiteral("Prompt"));
        f.FieldSearchString = rs->text(QStringLiteral("search_string"));
        f.SuppliedByUser = rs->text(QStringLiteral("supplied_by_user"));
        f.FieldId = numbers::toInt32(rs->number(QStringLiteral("Id")), QStringLiteral("buildFieldArray"));
        fields.append(f);
      }
    }
    // Only a list read whole is used: a failure part-way leaves no fields, so nothing is sent.
    mFields = fields;
    mFieldCount = int(fields.size());
  });
}

void frmScan::getSiteFieldValues() {
  // The first entry holds the address the form is sent to: it always comes from the definition.
  for (int i = 1; i < mFieldCount; ++i) {
    FormFieldRecord& f = mFields[i];
    if (f.SuppliedByUser != QLatin1String("yes")) continue;
    auto rs = gDb->openRecordset(QStringLiteral("select field_value from site_field_xref where site_id = ? and field_id=?"),
                                 {mSiteId, f.FieldId});
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) f.FieldValue = rs->text(QStringLiteral("field_value"));
  }
}

namespace {
QString encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }
}  // namespace

void frmScan::submitLoginForm() {
  if (mFieldCount < 1) return;
  // The page's first form block, searched lower-cased letter by letter as the scanner gives it;
  // the values are taken from the page's own letters at the same places.
  QString lowered = mPageText;
  for (QChar& c : lowered) c = c.toLower();
  const qsizetype start = lowered.indexOf(QLatin1String("<form"));
  if (start < 0) return;
  const qsizetype close = lowered.indexOf(QLatin1String("</form>"), start);
  if (close < 0) return;
  QString form = lowered.mid(start, close + 7 - start);
  QString original = mPageText.mid(start, close + 7 - start);
  if (!form.contains(mFields.at(0).FieldSearchString)) return;

  const QString target = mFields.at(0).FieldValue;
  QString query;
  for (int i = 1; i < mFieldCount; ++i) {
    const FormFieldRecord& f = mFields.at(i);
    const qsizetype p = form.indexOf(f.FieldSearchString);
    if (p < 0) return;  // nothing at all is sent
    const qsizetype s = p + f.FieldSearchString.size() + 1;
    const qsizetype quote = s <= form.size() ? form.indexOf(QLatin1Char('"'), s) : -1;
    if (quote < 0)
      throw AppError(platform::err::InvalidCall, QStringLiteral("Invalid procedure call or argument"),
                     QStringLiteral("submitLoginForm"));
    const QString pageValue = original.mid(s, quote - s);
    form = form.mid(quote + 1);
    original = original.mid(quote + 1);
    const QString& value = f.SuppliedByUser == QLatin1String("yes") ? f.FieldValue : pageValue;
    query += encoded(f.FieldName) + QLatin1Char('=') + encoded(value) + QLatin1Char('&');
  }

  // The values go only to the site itself (its domain or the host of its start address), also
  // from a page of another host that the scan has hopped to.
  const QString host = credentials::hostOf(target);
  if (host.isEmpty() || (host != credentials::hostOf(mSiteName) && host != credentials::hostOf(mSiteDomain))) {
    try {
      appendToErrorLog({QLatin1Char(' ') + QString::number(mLinkId) + QLatin1Char(' '), addressForDisplay(target),
                        QStringLiteral("Code: 0  -  Reason: The log-in form was not sent: its address is not on this "
                                       "site's host"),
                        QStringLiteral("Time: ") + generalDateTime(), QString()});
    } catch (...) {
      // The record is lost; the scan goes on.
    }
    return;
  }
  // A failure of this request shows and records the target alone.
  mURL = target;
  mRequested = target + QLatin1Char('?') + query;
  Inet2(0)->Execute(mRequested, QStringLiteral("GET"));
  mLoginPending = true;
}

void frmScan::computeBasePath() {
  if (mClose) return closeSelf();
  if (!mScanner) mScanner = std::make_unique<clsPageScanner>();
  guarded([&] {
    clsPageScanner& scanner = *mScanner;
    scanner.setSearchString(QStringLiteral("<base href="));
    PageText rest = mPageText;
    mBasePath.clear();
    while (scanner.LinkFound()) {
      if (mClose) return closeSelf();
      scanner.setHtml(rest);
      scanner.getLink();
      if (scanner.LinkFound() && !scanner.Link().isEmpty()) mBasePath = scanner.Link();
      rest = scanner.html();
    }
    if (mPageAddress.isEmpty()) mPageAddress = mSiteDomain;
    mBasePath = basepath::basePathOf(mBasePath, mPageAddress, mSiteDomain, mAlternateMatchPath == QLatin1String("yes"));
  });
}

void frmScan::logError() {
  if (mClose) return closeSelf();
  try {
    appendToErrorLog({QLatin1Char(' ') + QString::number(mLinkId) + QLatin1Char(' '), displayedURL(),
                      lblInfoErrorReason->text(), lblInfoErrorTime->text(), QString()});
  } catch (...) {
    // The record is lost; the scan goes on.
  }
}
