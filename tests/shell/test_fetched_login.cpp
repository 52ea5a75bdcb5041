// A form definition that the update fetched, chosen in the site editor, logs in during a scan.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/Globals.h"
#include "engine/frmDownload.h"
#include "engine/frmScan.h"
#include "platform/App.h"
#include "platform/InetControl.h"
#include "platform/ListView.h"
#include "platform/SettingsStore.h"
#include "shell/UpdateChains.h"
#include "shell/frmDownloadManager.h"
#include "sites/frmNew.h"
#include "sites/frmWebSites.h"
#include "support/HttpServer.h"
#include "support/TestWindows.h"

using testsupport::waitFor;

namespace {

using txtest::windowsOf;

// Follows a log-in form definition from the update server to a finished download, with two local
// HTTP servers as the update server and the web site. The update stores the definition in the data
// base, the site editor offers it by name and takes the user's values, and the scan then submits
// the form and fetches a picture that is tied to the session cookie. The steps build on each
// other, so each is asserted before the next begins. The settings file, the hook and the
// preferences are global to the process, so they are set for the test and reset after it.
struct FetchedLogin : txtest::WindowFixture {
  testsupport::HttpServer club;     // the web site with the log-in form
  testsupport::HttpServer updates;  // the update server
  // Static, so the folder outlives each fixture: the settings path set at tear-down still points
  // to an existing folder after the test's own is gone.
  static QTemporaryDir& spareSettings() {
    static QTemporaryDir d;
    return d;
  }
  void SetUp() override {
    WindowFixture::SetUp();
    platform::setEndProgramHook([](int) {});
    platform::setSettingsFile(mDir.filePath(QStringLiteral("settings.ini")));
    club.start();
    updates.start();
    gDefaultDownloadFolder = mDir.filePath(QStringLiteral("QVDownloads"));
    gPrefHideProcesses = QStringLiteral("no");
    gPrefOverwriteExisting = QStringLiteral("no");
  }
  void TearDown() override {
    // The base fixture is torn down first, while the servers still run and the globals still hold
    // the values that the windows worked with.
    WindowFixture::TearDown();
    club.stop();
    updates.stop();
    platform::setSettingsFile(spareSettings().filePath(QStringLiteral("settings.ini")));
    platform::setEndProgramHook({});
    gDefaultDownloadFolder.clear();
    gPrefHideProcesses.clear();
    gPrefOverwriteExisting.clear();
  }
};

// The last line gets its CR LF too: "a" and "b" give "a", CR LF, "b", CR LF.
QByteArray crlf(const QStringList& lines) { return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(); }

}  // namespace

TEST_F(FetchedLogin, ADefinitionFromTheUpdateChosenInTheSiteEditorLogsInDuringTheScan) {
  const QByteArray session = "fetched-login";
  // The hidden value Z9 stands only in this page, not in the definition, so the program has to
  // read it from here to send it.
  const QByteArray formPage =
      "<html><body><form action=\"/club/login\" method=\"get\">"
      "<input type=\"hidden\" name=\"sid\" value=\"Z9\">"
      "<input name=\"user\" value=\"\"><input type=\"password\" name=\"pass\" value=\"\"></form></body></html>";
  club.page(QStringLiteral("/club/"), formPage);
  club.loginForm(QStringLiteral("/club/login"), QStringLiteral("user"), QStringLiteral("jane"), QStringLiteral("pass"),
                 QStringLiteral("s3cret"), "session", session, "<a href=\"/club/members.htm\">in</a>", formPage);
  club.cookiePage(QStringLiteral("/club/members.htm"), "session", session, "<img src=\"/club/secret.jpg\">");
  club.cookiePage(QStringLiteral("/club/secret.jpg"), "session", session, txtest::jpegBytes(12, 9, qRgb(1, 2, 200)));

  // The definition as the update server publishes it: the form's marker and target, a hidden
  // field, and the two values the user supplies.
  const QString target = club.base() + QStringLiteral("/club/login");
  updates.page(QStringLiteral("/trawlix2000/formupdates/overview.txt"),
               crlf({QStringLiteral("Club Login,2001-05-01,") + updates.httpUrl(QStringLiteral("/defs/club.txt")),
                     QStringLiteral("---END---")}));
  // One form block, then four numbered field blocks. The first pairs the form's marker with the
  // full log-in address; the others pair a marker such as name="sid" value= with the parameter to
  // send, here sid. Only the two blocks with "yes" carry a prompt for the user.
  updates.page(QStringLiteral("/defs/club.txt"),
               crlf({"---START FORM---", "Club Login", "Members only", "Authentication", "---END FORM---",
                     "---START FIELD---", "", "1", "<form action=\"/club/login\"", "no", "NO PROMPT", "", target,
                     "---END FIELD---",
                     "---START FIELD---", "", "2", "name=\"sid\" value=", "no", "NO PROMPT", "sid", "---END FIELD---",
                     "---START FIELD---", "User Name", "3", "name=\"user\" value=", "yes", "User Name", "user",
                     "---END FIELD---",
                     "---START FIELD---", "Password", "4", "name=\"pass\" value=", "yes", "Password", "pass",
                     "---END FIELD---"}));
  platform::saveSetting(QStringLiteral("Trawlix2000"), QStringLiteral("Links"), QStringLiteral("UpdateServer"),
                        QStringLiteral("http://") + updates.base());

  frmDownloadManager& main = windows::mainWindow();
  main.showForm();
  bool ended = false;
  // Connected before the update starts, so that an end signalled during the call itself is not
  // missed.
  QObject::connect(main.updates(), &UpdateChains::formUpdatesEnded, [&] { ended = true; });
  main.getFormUpdates();
  ASSERT_TRUE(waitFor([&] { return ended; }));
  // One row for each of the four field blocks, the two without a prompt included.
  ASSERT_EQ(txtest::rawValue(mDbPath, QStringLiteral("select count(*) from field_info where form_id = "
                                                     "(select id from form where name = 'Club Login')"))
                .toInt(),
            4);
  ASSERT_TRUE(dialogs->messages.empty()) << dialogs->messages.front().text.toStdString();

  // The user picks it in the site editor and types the values.
  frmWebSites& sites = windows::webSites();
  sites.showForm();
  sites.button(1)->trigger();
  // value(0) gives null for an empty list, so a missing editor fails at the assertion below.
  frmNew* e = windowsOf<frmNew>().value(0);
  ASSERT_NE(e, nullptr);
  const QString folder = mDir.filePath(QStringLiteral("club"));
  e->txtURL->setText(QStringLiteral("http://") + club.base() + QStringLiteral("/club/"));
  e->txtDefaultPath->setText(folder);
  e->txtHops->setText(QStringLiteral("1"));
  e->txtLowerLimit->setText(QStringLiteral("0"));
  const int index = e->cmboAuthenticationService->findText(QStringLiteral("Club Login"));
  ASSERT_GE(index, 0);
  e->cmboAuthenticationService->setCurrentIndex(index);
  // Setting the index from code does not emit activated, which Qt sends only for a user's choice,
  // so the test emits it to stand for the pick.
  emit e->cmboAuthenticationService->activated(index);
  // The editor's boxes cover just the fields with a prompt: box 0 is field 3, the user name, and
  // box 1 is field 4, the password.
  QTest::keyClicks(e->txtFieldName[0], "jane");
  QTest::keyClicks(e->txtFieldName[1], "s3cret");
  e->cmdOK->click();
  ASSERT_TRUE(dialogs->messages.empty()) << dialogs->messages.front().text.toStdString();

  // The scan logs in and reaches the pages behind the form.
  platform::ListView& list = *sites.lvwSites;
  // Rows count from 1, so the last one is count() itself.
  for (int i = 1; i <= list.count(); ++i) list.setSelected(i, true);
  sites.button(5)->trigger();
  ASSERT_FALSE(windowsOf<frmScan>().isEmpty());
  frmScan* scan = windowsOf<frmScan>().first();
  scan->Inet2(0)->setRequestTimeout(10);
  const QString saved = QDir(folder).filePath(QStringLiteral("secret.jpg"));
  // Each poll calls the handlers of the active timers directly instead of waiting for their
  // intervals. The download windows are looked up anew every time, since they can open and close
  // while the scan runs.
  ASSERT_TRUE(waitFor(
      [&] {
        if (scan->tmrOKToDownload->isActive()) scan->tmrOKToDownload_Timer();
        for (frmDownload* d : windowsOf<frmDownload>())
          if (d->findChild<QTimer*>(QStringLiteral("tmrOKToDownload"))->isActive()) d->tmrOKToDownload_Timer();
        return QFile::exists(saved);
      },
      30000));
  // The form's method is get, so the values show in the address: sid from the page, then user and
  // pass as typed, in the order of fields 2 to 4, with an ampersand after each pair.
  EXPECT_EQ(club.lastRequest(QStringLiteral("/club/login"))->target, "/club/login?sid=Z9&user=jane&pass=s3cret&");
}
