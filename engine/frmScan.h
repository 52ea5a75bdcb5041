#pragma once
// The scan window of one running web site. The web site list creates one per started site: it sets
// the caption "Scan: " followed by the site's name (which loads the window), then mSiteId,
// mSiteName, mSiteDomain, mFormId and mDomainHops, shows the window and calls initWindow.
//
// The window keeps a queue of pages in lvwLinks. Every 3000 ms (tmrOKToDownload) the tick marks the
// page taken last and takes the next waiting row, requesting it on Inet2(0). The completed response
// is read in chunks of 1024 characters and handed to page processing, which walks the page once
// for every search string of the tag catalogue, stores every new link through the link parser and
// queues the newly stored pages. A used-up queue is rebuilt from the link table: the scan runs in
// cycles until the site is stopped. Failed requests are counted, shown on the " Info" tab and
// appended to the error log without any user name or password.
//
// Closing: the close box only hides the window while the program runs. An unload that
// gUnloadOnPurpose or gAppClosing allows sets mClose, stops the timers and lets the window go; any
// procedure that runs afterwards (a late state change, a loop resuming after a yield) sees mClose
// and does nothing more.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "engine/clsLinkParser.h"
#include "engine/clsPageScanner.h"
#include "engine/ProcessWindow.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QPlainTextEdit;
class QTimer;

#include "platform/Database.h"
#include "platform/ListView.h"

namespace platform {
class AppError;
class InetControl;
}  // namespace platform

class frmScan : public ProcessWindow {
  Q_OBJECT
 public:
  frmScan();
  ~frmScan() override;

  // Public variables.
  int mCount = 0;           // queue rows still waiting
  int mProcessed = 0;       // pages taken in this cycle
  int mLinesInList = 0;     // rows put into the queue in this cycle
  int mSiteId = 0;
  QString mSiteName;        // the start address without "http://" ("https://" kept)
  QString mSiteDomain;      // the site's host
  QString mUserName;        // log-in of the built-in forms 20 and 21
  QString mPassword;
  int mPagesToScan = 0;     // pages still to take in this cycle
  QString mAlternateMatchPath;
  int mFormId = 0;
  int mDomainHops = 0;
  QString mBasePath;        // base path of the page being processed

  // Public procedures.
  void initWindow();
  void buildTagArray();
  void buildQueue();

  // Event procedures.
  void Form_Load() override;
  void Form_Unload(bool& cancel) override;
  void btnDetails_Click();
  void tmrOKToDownload_Timer() override;
  void Inet2_StateChanged(int index, int state) override;

  // Controls.
  QGroupBox* frmScanning = nullptr;
  QLabel* lblPagesToScan = nullptr;
  QLabel* lblPagesProcessed = nullptr;
  QLabel* lblPage = nullptr;
  QLabel* lblSiteId = nullptr;
  QProgressBar* pbarSave = nullptr;
  QPushButton* btnDetails = nullptr;
  QTabWidget* SSTab1 = nullptr;
  QPlainTextEdit* txtInfoPageURL = nullptr;
  QGroupBox* frmErrorInfo = nullptr;
  QLabel* lblInfoErrorPage = nullptr;
  QLabel* lblInfoErrorReason = nullptr;
  QLabel* lblInfoErrorTime = nullptr;
  QLabel* lblInfoErrorCount = nullptr;
  // Element `index` of the transfer control array (nullptr when it is not loaded).
  platform::InetControl* Inet2(int index) const;

  // Read-only views of the window's own state, for the process manager and tests.
  int errorCount() const { return mErrorCount; }
  const QStringList& tags() const { return mTags; }
  const QString& pageAddress() const { return mPageAddress; }
  bool loginPending() const { return mLoginPending; }
  bool detailsHidden() const { return mDetailsHidden; }

 private:
  // What the last reads of the site found, with the data base's change mark at the time: while the
  // mark stays the same, the same statements would read the same, and they are not run again.
  std::optional<platform::Database::ChangeMark> mSettingsMark;  // the site's settings were read
  int mSettingsPagesToScan = 0;
  std::optional<platform::Database::ChangeMark> mNoWaitingPagesMark;  // no stored page was waiting
  void getCredentials();
  void getSiteSettings();
  void fetchNextPage();
  void takeRow(int row);
  void addCredentialsToURL();
  void markLinkDone();
  void toggleDetails();
  enum class Labels { PagesToScan, Error };
  void updateLabels(Labels kind, const QString& info = QString(), int code = 0);
  void processPage();
  void computeBasePath();
  void logError();
  // mURL as labels and the error log show it: without user name and password.
  QString displayedURL() const;

  // A waiting queue row, for adding many at once.
  platform::ListView::NewRow queueRow(const QString& id, const QString& url, const QString& tag);
  // The row of the page taken last, or 0.
  int findTakenRow() const;
  // Log-in form submission: the form definition's fields, the site's values for the fields the
  // user supplies, and the request that sends them for the page's form.
  struct FormFieldRecord {
    QString FieldLabel;
    QString LogicalNumber;
    QString FieldSearchString;
    QString SuppliedByUser;
    QString Prompt;
    QString FieldName;
    QString FieldValue;
    int FieldId = 0;
  };
  void buildFieldArray();
  void getSiteFieldValues();
  void submitLoginForm();

  // The shared handler of the window's procedures: close request on the list's index error, then
  // the error number and description in a message box. The same failure again (a data base that
  // fails on every page) shows no further box until a page has been processed without one.
  void commonHandler(const platform::AppError& e);
  // The failure path of the dispatcher and of the state-change event: counted, shown, recorded,
  // and the scan pauses for a while.
  void pauseAfterFailure(int number, int index = 0);
  // Runs body; an AppError or other failure goes to the common handler.
  template <class F>
  void guarded(F&& body);

  int mMaxLines = 0;
  bool mDetailsHidden = false;
  bool mUseCredentials = false;
  QStringList mTags;
  int mTagCount = 0;
  QString mURL;
  QString mPageAddress;
  QString mRequested;  // the address the request under way was made with (credentials included)
  int mLinkId = 0;
  int mLastLinkId = 0;
  QString mLastShownError;  // the text of the last box commonHandler showed, until a page succeeds
  bool mLastWasStartRow = false;  // the page taken last was the start row
  QString mRequestKind;
  bool mError = false;
  int mErrorCount = 0;
  QString mPageText;
  std::unique_ptr<clsPageScanner> mScanner;
  std::unique_ptr<clsLinkParser> mParser;
  bool mInDispatch = false;  // the dispatcher is walking the queue (it yields between rows)
  QList<FormFieldRecord> mFields;  // entries 1 to mFieldCount in logical order
  int mFieldCount = 0;
  bool mLoginPending = false;   // a log-in request runs: the tick waits for its response
  bool mLoginAnswered = false;  // the page being processed is the response to a log-in
};
