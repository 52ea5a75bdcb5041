#pragma once
// The download window of one running site. It polls the link table for the site's links of type
// "File" that are not "Done", takes them one at a time, asks for each file's headers, checks the
// Content-Length against the site's limits, fetches the body and writes it into the folder of the
// file's type (or the site's download folder), shows the picture in its preview and in the picture
// viewer, and marks the link "Done" whatever the outcome.
//
// Opening (the site launcher): new frmDownload; setCaption("Download: " + name) (this loads it);
// mSiteId, mSiteName, mUniqueNames, mBaseName, mOverwrite; showForm(); initWindow().
// Closing: the close box only hides it while the program runs; an unload under gUnloadOnPurpose or
// gAppClosing sets mClose, stops the timers and lets it go. A file being written when it goes is
// discarded: the body is written to a temporary file beside the target and only a complete body
// replaces the target.
//
// The dispatch timer tmrOKToDownload runs every 200 ms; tests call tmrOKToDownload_Timer().

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "engine/ProcessWindow.h"
#include "core/clsPath.h"
#include "platform/Database.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QFrame;

namespace platform {
class AppError;
class ImageView;
class InetControl;
class ListView;
class SaveFile;
}  // namespace platform

class frmDownload : public ProcessWindow {
  Q_OBJECT
 public:
  frmDownload();
  ~frmDownload() override;

  // Set by the launcher before initWindow.
  int mSiteId = 0;
  QString mSiteName;
  QString mUniqueNames;
  QString mBaseName;
  QString mOverwrite;
  // Written by the window itself.
  int mCount = 0;        // queue rows still waiting
  int mProcessed = 0;    // rows taken since the queue was built
  int mLinesInList = 0;  // rows the last build put into the list

  void initWindow();
  void buildQueue();
  // "skip" when the file is in its folder and existing files are not overwritten, else "".
  void checkIfFileExists(QString& outMessage);

  // Event procedures.
  void btnDetails_Click();
  void tmrOKToDownload_Timer() override;
  void Inet2_StateChanged(int index, int state) override;

  // Failures since the window was loaded.
  int errorCount() const { return mErrorCount; }
  // The element of the transfer control array (0 makes the requests).
  platform::InetControl* Inet2(int index) const;

 protected:
  void Form_Load() override;
  void Form_Unload(bool& cancel) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void getSiteSettings();
  void fetchNextFile();
  void getSaveFolder();
  // The address to request for the link under way: mURL in its own scheme, with the log-in that the
  // scan stored on the link (the site's own host only) as Basic credentials, in the order of the
  // site's address log-in ("password:user" for "Address Login (password:user)").
  QString requestAddress() const;
  static QString getFileNameFromURL(const QString& inURL);
  void markLinkDone();
  void toggleDetails();
  enum class Labels { FilesInQueue, Error };
  void updateLabels(Labels inKind, const QString& inReason = QString(), const QString& inCode = QString());
  void checkFileSize();
  void requestFileBody();
  void saveFileBody();
  void sizePreview();
  void logError();

  // Shared handler of the window's procedures: closes the window on the list's index error, then
  // shows the error. With quietIfRepeated, the same error as the one shown last is not shown again
  // (a data base that keeps failing on every poll).
  void commonHandler(const platform::AppError& e, bool quietIfRepeated = false);
  // A request or a save that failed: counted, shown on the Info tab and logged; the next tick marks
  // the link "Error".
  void recordFailure(const QString& reason, const QString& code);
  void discardPartialFile();
  void setProgressRange(qint64 maximum);

  // Controls.
  QGroupBox* frmDownloading = nullptr;
  QLabel* lblFilesInQueue = nullptr;
  QLabel* lblFilesProcessed = nullptr;
  QLabel* lblFile = nullptr;
  QProgressBar* pbarSave = nullptr;
  QPushButton* btnDetails = nullptr;
  QTabWidget* SSTab1 = nullptr;
  QFrame* RightFrame = nullptr;
  platform::ImageView* Gear1 = nullptr;
  QGroupBox* frmErrorInfo = nullptr;
  QLabel* lblInfoErrorFile = nullptr;
  QLabel* lblInfoErrorReason = nullptr;
  QLabel* lblInfoErrorTime = nullptr;
  QLabel* lblInfoErrorCount = nullptr;
  QLineEdit* txtInfoSavePath = nullptr;
  QLabel* lblInfoBytesReceived = nullptr;
  QLabel* lblInfoBytesLeft = nullptr;
  QLabel* lblInfoSize = nullptr;

  // State.
  bool mDetailsHidden = true;
  bool mInDispatch = false;
  // The data base's change mark when the last new cycle read the site and found no file waiting;
  // while the mark stays the same, a new cycle would read the same and is not begun.
  std::optional<platform::Database::ChangeMark> mEmptyCycleMark;
  bool mReadFailed = false;  // the site's settings or its queue could not be read
  int mFilesLeft = 0;
  qint64 mUpperLimit = 0;  // megabytes
  qint64 mLowerLimit = 0;  // kilobytes
  QString mDownloadPath;
  QString mSavePath;
  QString mFileName;
  QString mLinkFileType;
  QString mURL;
  QString mRequestURL;  // mURL as requested for the file under way (requestAddress), log-in included
  int mLinkId = 0;
  int mLastLinkId = 0;
  bool mFileExists = false;
  bool mError = false;
  int mErrorCount = 0;
  QString mRequestKind;
  int mContentLength = 0;
  qint64 mBytesReceived = 0;
  qint64 mBytesLeft = 0;
  QString mFullPath;
  bool mFileOpen = false;
  std::unique_ptr<platform::SaveFile> mSaveFile;
  std::unique_ptr<clsPath> mPath;
  QString mLastShownError;
};
