// The help window, the news message window, the Help menu's Open Help and the start-up's downloads
// from the update server.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "core/Globals.h"
#include "core/modCommon.h"
#include "platform/App.h"
#include "platform/ListView.h"
#include "platform/SettingsStore.h"
#include "platform/Shell.h"
#include "shell/Main.h"
#include "shell/frmDownloadManager.h"
#include "shell/frmHelp.h"
#include "shell/frmMessage.h"
#include "support/HttpServer.h"
#include "support/TestWindows.h"

using testsupport::waitFor;

namespace {

// Adds to the window fixture the means to fill the help table and to read and click the help
// window's lists as a user would.
struct HelpWindowTest : txtest::WindowFixture {
  void SetUp() override {
    WindowFixture::SetUp();
    platform::setEndProgramHook([](int) {});
  }
  // The hook stays until the base class has closed the windows, so a request to end the program
  // made meanwhile is still swallowed.
  void TearDown() override {
    WindowFixture::TearDown();
    platform::setEndProgramHook({});
  }
  // The values are bound, not pasted into the statement, so subjects and texts with quotes or
  // markup arrive unchanged. Note that the title is bound last, for the_topic, though it comes
  // before the text in the arguments.
  static void topic(int id, const QString& subject, const QString& title, const QString& text) {
    gDb->execute(QStringLiteral("insert into help_info (id, subject, the_text, hide, the_topic) values (?, ?, ?, ?, ?)"),
                 {id, subject, text, QStringLiteral("no"), title});
  }
  // The list view's rows count from 1, unlike the entries of a combo box, which count from 0.
  static QStringList rows(const platform::ListView* list) {
    QStringList out;
    for (int i = 1; i <= list->count(); ++i) out << list->text(i);
    return out;
  }
  static QStringList entries(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
  }
  // Sends a real mouse click to the row, counted from 1. It is scrolled into view first, because a
  // click at the place of a row outside the viewport would miss it.
  static void clickRow(platform::ListView* list, int row) {
    QTreeWidgetItem* item = list->topLevelItem(row - 1);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
  }
  // Several help windows can be loaded at once, so they are picked out of all the loaded forms;
  // the cast gives null for a form of another kind.
  QList<frmHelp*> helpWindows() const {
    QList<frmHelp*> out;
    for (platform::Form* f : platform::Form::loadedForms())
      if (auto* h = qobject_cast<frmHelp*>(f)) out << h;
    return out;
  }
};

}  // namespace

TEST_F(HelpWindowTest, OpenHelpListsSubjectsAndTopicsAndShowsTheChosenText) {
  // Three topics share a subject that differs only in letter case, which must give one entry in
  // the list. The fourth carries quotes and markup, to show that neither upsets the queries or the
  // display.
  topic(1, QStringLiteral("Scanning"), QStringLiteral("Stopping"), QStringLiteral("Press Stop."));
  topic(2, QStringLiteral("scanning"), QStringLiteral("Starting"), QStringLiteral("Press Start.\r\nWait."));
  topic(3, QStringLiteral("Scanning"), QStringLiteral("Limits"), QStringLiteral("Pages per pass."));
  topic(4, QStringLiteral("Al's \"Sites\""), QStringLiteral("<b>Adding</b>"), QStringLiteral("<i>New</i> site."));
  topic(5, QStringLiteral("Downloads"), QStringLiteral("Folders"), QStringLiteral("One per type."));

  frmDownloadManager& main = windows::mainWindow();
  main.showForm();
  QAction* open = main.menuItem(QStringLiteral("mnuHelpOpen"));
  ASSERT_TRUE(open && open->isEnabled());
  open->trigger();
  open->trigger();
  const QList<frmHelp*> opened = helpWindows();
  ASSERT_EQ(opened.size(), 2);  // each use opens another window
  frmHelp* help = opened.last();
  EXPECT_EQ(help->caption(), QStringLiteral("Help"));
  EXPECT_EQ(help->height(), 4455);
  EXPECT_EQ(help->SSTab1->tabText(0), QStringLiteral("Help"));
  EXPECT_EQ(help->SSTab1->tabText(1), QStringLiteral("Options"));

  // Subjects once each, in the data base's text order (letter case ignored).
  EXPECT_EQ(rows(help->lvwSubjects),
            (QStringList{QStringLiteral("Al's \"Sites\""), QStringLiteral("Downloads"), QStringLiteral("Scanning")}));
  EXPECT_EQ(help->cmboTopics->count(), 0);

  // A subject with three topics: listed by title, the first chosen, the text box empty.
  clickRow(help->lvwSubjects, 3);
  EXPECT_EQ(help->subject(), QStringLiteral("Scanning"));
  EXPECT_EQ(entries(help->cmboTopics),
            (QStringList{QStringLiteral("Limits"), QStringLiteral("Starting"), QStringLiteral("Stopping")}));
  EXPECT_EQ(help->cmboTopics->currentIndex(), 0);
  // Titles are sorted, not ids: Limits is 3, Starting is 2 and Stopping is 1, so the first entry
  // stands for topic 3.
  EXPECT_EQ(help->topicId(), 3);
  EXPECT_TRUE(help->txtHelp->toPlainText().isEmpty());
  // Choosing a topic shows its text, line by line.
  help->cmboTopics->setFocus();
  // Moves the choice from the first entry to the second, Starting, as a user's key would.
  QTest::keyClick(help->cmboTopics, Qt::Key_Down);
  EXPECT_EQ(help->topicId(), 2);
  EXPECT_EQ(help->txtHelp->toPlainText(), QStringLiteral("Press Start.\nWait."));

  // A subject with one topic (with quotes in its name): listed, nothing chosen for the user.
  clickRow(help->lvwSubjects, 1);
  EXPECT_EQ(entries(help->cmboTopics), QStringList{QStringLiteral("<b>Adding</b>")});
  // With nothing chosen, the Down key below has a move to make, from -1 to 0, and so brings up the
  // text. Were the only entry chosen already, Down would change nothing.
  EXPECT_EQ(help->cmboTopics->currentIndex(), -1);
  EXPECT_TRUE(help->txtHelp->toPlainText().isEmpty());
  QTest::keyClick(help->cmboTopics, Qt::Key_Down);
  EXPECT_EQ(help->txtHelp->toPlainText(), QStringLiteral("<i>New</i> site."));  // shown as it stands
  EXPECT_TRUE(dialogs->texts().empty());
}

TEST_F(HelpWindowTest, WithoutTopicsTheListsStayEmptyAndAClickIsReported) {
  frmDownloadManager& main = windows::mainWindow();
  main.showForm();
  main.mnuHelpOpen_Click();
  frmHelp* help = helpWindows().value(0);
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->lvwSubjects->count(), 0);
  // There is no row to click, so the handler is called directly, as if the empty list had been
  // clicked.
  help->lvwSubjects_Click();
  EXPECT_EQ(help->cmboTopics->count(), 0);
  EXPECT_TRUE(help->txtHelp->toPlainText().isEmpty());
  ASSERT_EQ(dialogs->texts().size(), 1u);
  // Only the beginning is compared: the heading and the number 91.
  EXPECT_TRUE(dialogs->texts()[0].startsWith(QStringLiteral("An error has occured\r\n91\r\n")));
}

// Each case gives the message window a link and clicks Go. The hook stands in for the browser and
// notes the addresses passed on.
TEST_F(HelpWindowTest, GoOpensOnlyWebAddressesAndCloseClosesTheMessage) {
  QStringList opened;
  platform::setOpenAddressHook([&](const QString& a) {
    opened << a;
    return true;
  });
  struct Case {
    const char* link;
    bool opens;
  };
  for (const Case& c : {Case{"http://news.example.com/6", true}, Case{"https://news.example.com/7", true},
                        Case{"javascript:alert(1)", false}, Case{"file:///etc/passwd", false},
                        Case{"news.example.com", false}}) {
    SCOPED_TRACE(c.link);
    opened.clear();
    dialogs->clear();
    frmMessage& m = windows::messageWindow();
    m.setMessage(QStringLiteral("<b>News</b>\r\nSecond line\r\n"));
    m.setURL(QString::fromLatin1(c.link));
    m.showForm();
    EXPECT_EQ(m.caption(), QStringLiteral("Message"));
    // The markup shows as plain characters, and each CR LF pair becomes one line break in the text
    // box.
    EXPECT_EQ(m.tbMsg->toPlainText(), QStringLiteral("<b>News</b>\nSecond line\n"));
    m.cbGo->click();
    EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
    if (c.opens) EXPECT_EQ(opened.value(0), QString::fromLatin1(c.link));
    EXPECT_EQ(dialogs->texts(), c.opens ? std::vector<QString>{}
                                        : std::vector<QString>{QStringLiteral("Sorry, couldn't find your browser.")});
    m.cmdClose->click();
    EXPECT_EQ(windows::messageWindowIfLoaded(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The hook refers to the local list opened, so it has to go before the test returns.
  platform::setOpenAddressHook({});
}

namespace {

// Main() in a folder of its own, with the preference row and the update server as a case says.
struct StartupDownloads : ::testing::Test {
  QTemporaryDir dir;
  txtest::ScopedDialogRecorder boxes;
  testsupport::HttpServer server;
  // Being static, this folder lasts until the program ends. TearDown points the settings file here
  // because dir is deleted with the fixture, and settings used afterwards would otherwise lie in a
  // folder that is gone.
  static QTemporaryDir& spareSettings() {
    static QTemporaryDir d;
    return d;
  }
  void SetUp() override {
    setProgramFolder(dir.path());
    platform::setSettingsFile(dir.filePath(QStringLiteral("settings.ini")));
    platform::setEndProgramHook([](int) {});
    txtest::makeFreshDb(dir.path());
    server.start();
    // Each of the three pages holds just the end mark, so a download that runs makes its first
    // request and finds nothing further to fetch.
    for (const QString& p : {QStringLiteral("/trawlix2000/formupdates/overview.txt"),
                             QStringLiteral("/trawlix2000/help/helpoverview.txt"), QStringLiteral("/trawlix2000/message.txt")})
      server.page(p, "---END---\r\n", QStringLiteral("text/plain"));
  }
  void TearDown() override {
    // The windows are gone before the server stops and gDb is reset, so nothing they still do at
    // closing finds either missing.
    txtest::unloadAllWindows();
    if (frmDownloadManager* main = windows::mainWindowIfLoaded()) delete main;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    server.stop();
    platform::setEndProgramHook({});
    platform::setSettingsFile(spareSettings().filePath(QStringLiteral("settings.ini")));
    gDb.reset();
    gAppClosing = false;
    setProgramFolder(QString());
  }
};

}  // namespace

// Runs Main() once per case against the same folder and server, and counts the requests for the
// three pages.
TEST_F(StartupDownloads, EachDownloadRunsOnlyWhenSwitchedOnAndAServerIsSet) {
  struct Case {
    const char* autoUpdate;
    const char* helpServer;
    bool serverSet;
    int forms, help, message;  // requests expected
  };
  // The message is fetched when either switch is on, and once when both are. Like the boxes in the
  // preferences window, the switches take just the exact "yes", so "Yes" counts as off. Without a
  // server address nothing is asked for.
  const std::vector<Case> cases = {
      {"yes", "no", true, 1, 0, 1}, {"no", "yes", true, 0, 1, 1}, {"yes", "yes", true, 1, 1, 1},
      {"no", "no", true, 0, 0, 0},  {"Yes", "no", true, 0, 0, 0}, {"yes", "yes", false, 0, 0, 0},
  };
  // The server's counts run on from case to case, so the expected numbers are running sums: after
  // the first three cases 2 for the forms, 2 for the help and 3 for the message.
  int forms = 0, help = 0, message = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.autoUpdate) + "/" + c.helpServer + (c.serverSet ? " with server" : " without server"));
    // Written by the file's path and before Main(), because gDb has been reset at the end of the
    // round before.
    txtest::runSql(dir.filePath(QStringLiteral("trawlix2000.mdb")),
                   QStringLiteral("update pref set auto_update = '%1', help_server = '%2'").arg(c.autoUpdate, c.helpServer));
    platform::saveSetting(QStringLiteral("Trawlix2000"), QStringLiteral("Links"), QStringLiteral("UpdateServer"),
                          c.serverSet ? QStringLiteral("http://") + server.base() + QStringLiteral("/") : QString());
    ASSERT_TRUE(Main());
    forms += c.forms;
    help += c.help;
    message += c.message;
    // Besides the counts, both status strips must be hidden again, so the wait does not end while
    // a strip still shows a download.
    EXPECT_TRUE(waitFor([&] {
      return server.hits(QStringLiteral("/trawlix2000/formupdates/overview.txt")) == forms &&
             server.hits(QStringLiteral("/trawlix2000/help/helpoverview.txt")) == help &&
             server.hits(QStringLiteral("/trawlix2000/message.txt")) == message &&
             windows::mainWindow().pictUpdates->isHidden() && windows::mainWindow().pictHelpUpdates->isHidden();
    }));
    // The condition cannot come true, so this lets events run for the full 200 ms, in which a
    // surplus request would reach the server.
    waitFor([] { return false; }, 200);  // no further request follows
    EXPECT_EQ(server.hits(QStringLiteral("/trawlix2000/message.txt")), message);
    // Takes the program down in the same order as TearDown, so that the next Main() starts without
    // windows or an open data base.
    txtest::unloadAllWindows();
    delete windows::mainWindowIfLoaded();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    gDb.reset();
  }
  EXPECT_TRUE(boxes.texts().empty());
}
