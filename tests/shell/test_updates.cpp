// The main window's downloads from the update server, served by the loopback test server: the
// form-definition update, the help update and the news message, well-formed and hostile.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTemporaryDir>

#include "core/Globals.h"
#include "platform/App.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/InetControl.h"
#include "platform/SettingsStore.h"
#include "shell/UpdateChains.h"
#include "shell/frmDownloadManager.h"
#include "shell/frmMessage.h"
#include "support/HttpServer.h"
#include "support/TestWindows.h"

using testsupport::HttpServer;
using testsupport::waitFor;

namespace {

// Program name under which the fixture reads and writes settings. The program looks up its update
// address and last message id under the same name, so a different spelling here would leave the
// test server unused.
const QString kApp = QStringLiteral("Trawlix2000");
const QString kFormOverview = QStringLiteral("/trawlix2000/formupdates/overview.txt");
const QString kHelpOverview = QStringLiteral("/trawlix2000/help/helpoverview.txt");
const QString kMessage = QStringLiteral("/trawlix2000/message.txt");

// Ends every line with CR LF, the last one too, so a trailing empty string in the list adds an
// empty line: {"a", ""} becomes "a", CR LF, CR LF. The faulty file V is built that way.
QByteArray crlf(const QStringList& lines) { return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(); }

// Gives only the head block of a form. Its fields follow as separate blocks, so a file is put
// together by adding lists, and one file can hold several forms: form + field + field + form +
// field.
QStringList form(const QString& name) {
  return {QStringLiteral("---START FORM---"), name, QStringLiteral("About ") + name, QStringLiteral("Authentication"),
          QStringLiteral("---END FORM---")};
}
// A field block; an empty value leaves the value line out.
QStringList field(const QString& name, const QString& number, const QString& prompt, const QString& value = {}) {
  // The block has eight lines without a value and nine with one, so a reader can tell the two
  // apart only by where the end marker stands.
  QStringList l{QStringLiteral("---START FIELD---"), name, number, QStringLiteral("name=\"") + name,
                QStringLiteral("yes"), prompt, name};
  if (!value.isEmpty()) l << value;
  return l << QStringLiteral("---END FIELD---");
}

// Joins the test server to a real main window. SetUp saves the server's address as the update
// server, and the chains' end signals become flags that the run helpers wait on. A test first puts
// its pages on the server, then starts a download, then looks at the database, the boxes and the
// server's hit counts. The four aliases below only give the tests their group names; all of them
// share this set-up.
struct UpdateFixture : txtest::WindowFixture {
  HttpServer server;
  frmDownloadManager* main = nullptr;
  UpdateChains* chains = nullptr;
  // Set by the chains' signals and never cleared by them. A flag left over from an earlier run
  // would end the next wait at once, so it has to be reset for each run.
  bool formEnded = false, helpEnded = false, messageDone = false;
  // Made at the first call and kept until the process ends, so the settings path set in TearDown
  // does not lead into the directory of the test that has just finished.
  static QTemporaryDir& spareSettings() {
    static QTemporaryDir dir;
    return dir;
  }

  void SetUp() override {
    WindowFixture::SetUp();
    platform::setEndProgramHook([](int) {});
    // The order counts: saving a setting writes to the file that is current, so the test's own
    // file is chosen first. Then the server is started, and only after that is its address read
    // and stored.
    platform::setSettingsFile(mDir.filePath(QStringLiteral("settings.ini")));
    server.start();
    setServer(QStringLiteral("http://") + server.base());
    main = &windows::mainWindow();
    main->showForm();
    chains = main->updates();
    // Keeps the cases with a silent server short: the request gives up long before the run
    // helpers' own limit of 20000 is reached.
    for (platform::InetControl* c : {chains->Inet2, chains->Inet3, chains->Inet4, chains->Inet5, chains->Inet6})
      c->setRequestTimeout(2);
    // Connected before a test can start a download, so an early end is not missed. The flags tell
    // only that a chain has ended, not whether it stored anything; a failed transfer sets them as
    // well.
    QObject::connect(chains, &UpdateChains::formUpdatesEnded, [this] { formEnded = true; });
    QObject::connect(chains, &UpdateChains::helpEnded, [this] { helpEnded = true; });
    QObject::connect(chains, &UpdateChains::messageHandled, [this] { messageDone = true; });
  }
  // The settings file is changed only after the base class has closed down, so anything saved
  // during that step still goes to this test's file and not to the spare one.
  void TearDown() override {
    server.stop();
    WindowFixture::TearDown();
    platform::setSettingsFile(spareSettings().filePath(QStringLiteral("settings.ini")));
    platform::setEndProgramHook({});
  }

  // Static, so that the refused-connection case can redirect the program without holding a
  // fixture. Tests also call it while the window is open, which works because the address is
  // looked up when a download starts.
  static void setServer(const QString& base) {
    platform::saveSetting(kApp, QStringLiteral("Links"), QStringLiteral("UpdateServer"), base);
  }
  // The fallback "none" keeps a missing entry apart from any id the tests expect.
  static QString lastMessageId() {
    return platform::getSetting(kApp, QStringLiteral("TheSection"), QStringLiteral("LastMessageID"), QStringLiteral("none"));
  }
  static void setLastMessageId(const QString& id) {
    platform::saveSetting(kApp, QStringLiteral("TheSection"), QStringLiteral("LastMessageID"), id);
  }
  QString url(const QString& path) const { return server.httpUrl(path); }
  // A result that is no number, or no result at all, turns into 0. An expected 0 therefore proves
  // something only when the query itself is right.
  qint64 count(const QString& sql) const { return txtest::rawValue(mDbPath, sql).toLongLong(); }
  // Takes the first column of each row in the order of the query and gives an empty list when
  // there are no rows. Where the sequence matters the query needs its own "order by".
  QStringList column(const QString& sql) const {
    QStringList out;
    auto rs = gDb->openRecordset(sql);
    for (; !rs->eof(); rs->moveNext()) out << rs->text(rs->columnNames().first());
    return out;
  }

  // The flag is cleared before the start, since clearing it afterwards could wipe out an end
  // already signalled. False means that the wait ran out, so callers assert on the result before
  // they look at any data.
  bool runForms() {
    formEnded = false;
    main->getFormUpdates();
    return waitFor([&] { return formEnded; }, 20000);
  }
  bool runHelp() {
    helpEnded = false;
    main->getHelp();
    return waitFor([&] { return helpEnded; }, 20000);
  }
  // The signal also comes when there is nothing to show, so true says that the message was dealt
  // with, not that a window opened.
  bool runMessage() {
    messageDone = false;
    main->getMessage();
    return waitFor([&] { return messageDone; }, 20000);
  }
};

using FormUpdates = UpdateFixture;
using HelpUpdates = UpdateFixture;
using NewsMessages = UpdateFixture;
using UpdateServer = UpdateFixture;

}  // namespace

TEST_F(FormUpdates, NewDefinitionsAreFetchedLastFirstAndStoredWithTheirFields) {
  // Holds both kinds of quote: pasted into an SQL text as it stands, it would end a string literal
  // early. The release date is looked up below with the name as a bound value, which finds the row
  // only if the name was stored unchanged.
  const QString quoted = QStringLiteral("Site \"A\" 's");
  // An overview line is name, release date and address, parted by commas, and the end marker
  // closes the list.
  server.page(kFormOverview, crlf({quoted + QStringLiteral(",2001-05-01,") + url(QStringLiteral("/defs/a.txt")),
                                   QStringLiteral("B,2001-06-01,") + url(QStringLiteral("/defs/b.txt")),
                                   QStringLiteral("C,2001-07-01,") + url(QStringLiteral("/defs/c.txt")),
                                   QStringLiteral("---END---")}),
              QStringLiteral("text/plain"));
  // The prompt "NO PROMPT" stands for no prompt and is expected below as an empty text. The block
  // has no value line either, so the stored value has to be empty as well.
  server.page(QStringLiteral("/defs/a.txt"), crlf(form(QStringLiteral("A form")) + field("user", "1", "NO PROMPT")));
  server.page(QStringLiteral("/defs/b.txt"),
              crlf(form(QStringLiteral("B1")) + field("u", "1", "User") + field("p", "2", "Password", "x") +
                   form(QStringLiteral("B2")) + field("q", "1", "Query")));
  server.page(QStringLiteral("/defs/c.txt"), crlf(form(QStringLiteral("C form")) + field("c", "3", "C")));

  // Started directly and not through runForms, because the picture and the first label text have
  // to be checked before the event loop handles a reply.
  main->getFormUpdates();
  EXPECT_TRUE(main->pictUpdates->isVisibleTo(main));
  EXPECT_EQ(main->lblUpdates->text(), QStringLiteral("Checking for new Form Definitions"));
  // The picture alone would not do as a sign of the end, so the hit on a.txt is awaited too: it is
  // first in the overview and therefore the last file fetched.
  ASSERT_TRUE(waitFor([&] { return main->pictUpdates->isHidden() && server.hits(QStringLiteral("/defs/a.txt")) == 1; }));
  ASSERT_TRUE(waitFor([&] { return count("select count(*) from form_def_update where retrieved = 'yes'") == 3; }));
  EXPECT_TRUE(dialogs->texts().empty());

  // Fetched from the end of the list: C first, then B's two forms, then A; ids from the counter.
  EXPECT_EQ(column(QStringLiteral("select name from form where id >= 25 order by id")),
            (QStringList{QStringLiteral("C form"), QStringLiteral("B1"), QStringLiteral("B2"), QStringLiteral("A form")}));
  // Four forms took the ids 25 to 28, so the counter stands at 29. A number used twice or skipped
  // would show here.
  EXPECT_EQ(count("select next_value from valid_sid where sid_name = 'form_id'"), 29);
  EXPECT_EQ(count("select count(*) from field_info f join form m on m.id = f.form_id where m.name = 'B1'"), 2);
  auto a = gDb->openRecordset(QStringLiteral(
      "select f.logical_number, f.prompt, f.field_value, f.field_name from field_info f join form m on m.id = "
      "f.form_id where m.name = 'A form'"));
  // Asserted, because the checks below read the current row and need one to be there.
  ASSERT_EQ(a->recordCount(), 1);
  EXPECT_EQ(a->number(QStringLiteral("logical_number")), 1);
  EXPECT_EQ(a->field(QStringLiteral("prompt")).toString(), QString());
  EXPECT_EQ(a->field(QStringLiteral("field_value")).toString(), QString());
  EXPECT_EQ(txtest::rawValue(mDbPath, QStringLiteral("select release_date from form_def_update where name = ?"), {quoted}),
            QStringLiteral("2001-05-01"));

  // Next start: the names are known; a row an earlier run left at "no" is fetched although the
  // overview no longer lists it.
  gDb->execute(QStringLiteral("insert into form_def_update (name, release_date, retrieved, url) values (?, ?, ?, ?)"),
               {QStringLiteral("Old"), QStringLiteral("2000"), QStringLiteral("no"), url(QStringLiteral("/defs/old.txt"))});
  server.page(QStringLiteral("/defs/old.txt"), crlf(form(QStringLiteral("Old form")) + field("o", "1", "O")));
  ASSERT_TRUE(runForms());
  // Hits add up over both runs, so 1 means that the second check did not ask for the file again.
  EXPECT_EQ(server.hits(QStringLiteral("/defs/a.txt")), 1);
  EXPECT_EQ(server.hits(QStringLiteral("/defs/c.txt")), 1);
  EXPECT_EQ(server.hits(QStringLiteral("/defs/old.txt")), 1);
  // Three names from the overview and the one added by hand: reading the same overview twice must
  // not add the names again.
  EXPECT_EQ(count("select count(*) from form_def_update"), 4);
  EXPECT_EQ(count("select count(*) from form where name = 'Old form'"), 1);
  EXPECT_TRUE(main->pictUpdates->isHidden());
}

TEST_F(FormUpdates, AFaultyFileKeepsEveryRowCutBeforeTheFaultAndTheChainGoesOn) {
  // No box while the rows of a file are being stored.
  int boxesInTransaction = 0;
  // Runs for each box at the moment it is shown, the only time at which an open transaction can be
  // noticed. The boxes' texts are still collected for the checks further down.
  dialogs->answerMessage = [&](const platform::MessageRecord&) {
    if (gDb && gDb->inTransaction()) ++boxesInTransaction;
    return platform::MsgResult::OK;
  };
  server.page(kFormOverview, crlf({QStringLiteral("V,1,") + url(QStringLiteral("/v.txt")),
                                   QStringLiteral("X,1,") + url(QStringLiteral("/x.txt")),
                                   QStringLiteral("Y,1,") + url(QStringLiteral("/y.txt")),
                                   QStringLiteral("Z,1,") + url(QStringLiteral("/z.txt")), QStringLiteral("---END---")}));
  // V: two forms and one more empty line after the last field block.
  server.page(QStringLiteral("/v.txt"), crlf(form(QStringLiteral("V one")) + field("v1", "1", "V") +
                                             form(QStringLiteral("V last")) + field("v2", "1", "V") +
                                             field("v3", "2", "V") + QStringList{QString()}));
  // X: a good form, then one whose second field has a logical number the data base refuses.
  server.page(QStringLiteral("/x.txt"), crlf(form(QStringLiteral("X good")) + field("a", "1", "A") +
                                             form(QStringLiteral("X bad")) + field("b", "1", "B") + field("c", "two", "C") +
                                             form(QStringLiteral("X after")) + field("x", "1", "X")));
  // Y: a good form, then one whose field has no end marker.
  QStringList cut = field("e", "1", "E");
  // Drops the end marker, so the file stops in the middle of field "e".
  cut.removeLast();
  server.page(QStringLiteral("/y.txt"), crlf(form(QStringLiteral("Y good")) + field("d", "1", "D") +
                                             form(QStringLiteral("Y bad")) + cut));
  server.page(QStringLiteral("/z.txt"), crlf(form(QStringLiteral("Z good")) + field("z", "1", "Z")));

  ASSERT_TRUE(runForms());
  // Fetched last first; each file's rows up to its fault.
  EXPECT_EQ(column(QStringLiteral("select name from form where id >= 25 order by id")),
            (QStringList{QStringLiteral("Z good"), QStringLiteral("Y good"), QStringLiteral("Y bad"), QStringLiteral("X good"),
                         QStringLiteral("X bad"), QStringLiteral("V one"), QStringLiteral("V last")}));
  // Shows that each field hangs on the form it followed in its file. "X bad" keeps "b", the field
  // before the refused one, while "Y bad" has a form row but no field.
  EXPECT_EQ(column(QStringLiteral("select f.name || '>' || o.name from field_info f join form o on o.id = f.form_id "
                                  "where f.id >= 21 order by f.id")),
            (QStringList{QStringLiteral("z>Z good"), QStringLiteral("d>Y good"), QStringLiteral("a>X good"),
                         QStringLiteral("b>X bad"), QStringLiteral("v1>V one"), QStringLiteral("v2>V last"),
                         QStringLiteral("v3>V last")}));
  // "c" has the refused number, "e" lacks its end marker, and "x" belongs to a form behind the
  // fault in X, which is no longer read.
  EXPECT_EQ(count("select count(*) from field_info where name in ('c', 'e', 'x')"), 0);
  // A faulty file counts as retrieved too. It arrived in full, so asking for it again would only
  // bring the same fault and the same box.
  EXPECT_EQ(count("select count(*) from form_def_update where retrieved = 'yes'"), 4);
  // One box for each faulty file (V's empty line, X's refused number, Y's missing marker).
  ASSERT_EQ(dialogs->texts().size(), 3u);
  for (const QString& t : dialogs->texts()) EXPECT_TRUE(t.startsWith(QStringLiteral("An error has occured\r\n"))) << t.toStdString();
  EXPECT_EQ(boxesInTransaction, 0);

  // A counter that gives no id ends the import there: the form row stored before it stays.
  dialogs->clear();
  // Without this row no id can be drawn for a field, while form ids are still to be had. The
  // import therefore fails after the form row and before its first field.
  txtest::runSql(mDbPath, QStringLiteral("delete from valid_sid where sid_name = 'field_info_id'"));
  const qint64 formCounter = count("select next_value from valid_sid where sid_name = 'form_id'");
  const qint64 fields = count("select count(*) from field_info");
  // The four earlier files are marked as retrieved, so W is the only file fetched in this run and
  // the single box below must come from it.
  server.page(kFormOverview, crlf({QStringLiteral("W,1,") + url(QStringLiteral("/w.txt")), QStringLiteral("---END---")}));
  server.page(QStringLiteral("/w.txt"), crlf(form(QStringLiteral("W form")) + field("w", "1", "W") +
                                             form(QStringLiteral("W second")) + field("w2", "1", "W")));
  ASSERT_TRUE(runForms());
  EXPECT_EQ(count("select count(*) from form where name = 'W form'"), 1);
  EXPECT_EQ(count("select count(*) from form where name = 'W second'"), 0);
  EXPECT_EQ(count("select count(*) from field_info"), fields);
  // One id was drawn, for "W form". The second form was not begun, or the counter would have moved
  // by two.
  EXPECT_EQ(count("select next_value from valid_sid where sid_name = 'form_id'"), formCounter + 1);
  EXPECT_EQ(dialogs->texts().size(), 1u);
  EXPECT_EQ(boxesInTransaction, 0);
  EXPECT_EQ(count("select count(*) from form_def_update where name = 'W' and retrieved = 'yes'"), 1);
}

TEST_F(FormUpdates, AFailedFetchOfAFileEndsTheChainAndTheFileIsAskedForAgainNextTime) {
  server.page(kFormOverview, crlf({QStringLiteral("Late,1,") + url(QStringLiteral("/late.txt")), QStringLiteral("---END---")}));
  // The overview is answered but the file is not, so the request ends by its timeout.
  server.hang(QStringLiteral("/late.txt"));
  ASSERT_TRUE(runForms());
  EXPECT_TRUE(main->pictUpdates->isHidden());
  // The "no" is what brings the file back: a row with that mark is fetched at the next check, as
  // the row "Old" shows in the first test.
  EXPECT_EQ(count("select count(*) from form_def_update where name = 'Late' and retrieved = 'no'"), 1);
  EXPECT_TRUE(dialogs->texts().empty());
}

TEST_F(FormUpdates, AnOverviewLineWithoutTwoCommasIsReportedAndTheRowsBeforeItAreFetched) {
  // Reading stops at the broken line. P stands before it, so it is stored and fetched; Q stands
  // behind it and is neither recorded nor asked for, although its own line is well-formed.
  server.page(kFormOverview, crlf({QStringLiteral("P,1,") + url(QStringLiteral("/p.txt")), QStringLiteral("broken line"),
                                   QStringLiteral("Q,1,") + url(QStringLiteral("/q.txt")), QStringLiteral("---END---")}));
  server.page(QStringLiteral("/p.txt"), crlf(form(QStringLiteral("P form")) + field("p", "1", "P")));
  ASSERT_TRUE(runForms());
  EXPECT_EQ(column(QStringLiteral("select name from form_def_update")), QStringList{QStringLiteral("P")});
  EXPECT_EQ(count("select count(*) from form where name = 'P form'"), 1);
  EXPECT_EQ(server.hits(QStringLiteral("/q.txt")), 0);
  EXPECT_EQ(dialogs->texts().size(), 1u);
}

TEST_F(HelpUpdates, MissingTopicsAreFetchedInOverviewOrderAndStored) {
  txtest::runSql(mDbPath, QStringLiteral("insert into help_info (id, subject, the_text, hide, the_topic) values "
                                         "(42, 'Known', 'old', 'no', 'Known topic')"));
  // LF line ends in the overview; ids of one, two and three digits.
  server.page(kHelpOverview, QStringLiteral("7, %1--\n42, %2-- known\n123, %3--x\n8, %4--\n---END---\n")
                                 .arg(url(QStringLiteral("/t7.txt")), url(QStringLiteral("/t42.txt")),
                                      url(QStringLiteral("/t123.txt")), url(QStringLiteral("/t8.txt")))
                                 .toUtf8());
  // A topic file has the id, the subject and the title on a line each, and all that follows is the
  // text, kept with its line ends.
  server.page(QStringLiteral("/t7.txt"), "7\r\nScanning\r\nStarting a scan\r\nPress Start.\r\nThen wait.\r\n");
  // Ends after the title, which is allowed: the topic is stored with an empty text.
  server.page(QStringLiteral("/t123.txt"), "123\nScanning\nEmpty topic\n");
  server.page(QStringLiteral("/t8.txt"), "9\r\nSites\r\nA <b>site</b>\r\nText\r\n");  // the file's own id counts

  // Started directly, so that the first label text can be seen before any reply replaces it.
  main->getHelp();
  EXPECT_EQ(main->lblHelpUpdates->text(), QStringLiteral("Checking the Help Server"));
  helpEnded = false;
  ASSERT_TRUE(waitFor([&] { return helpEnded; }, 20000));
  EXPECT_TRUE(main->pictHelpUpdates->isHidden());
  EXPECT_TRUE(dialogs->texts().empty());
  // Id 42 is in the table already, so its file is not asked for, whatever follows the dashes in
  // the overview.
  EXPECT_EQ(server.hits(QStringLiteral("/t42.txt")), 0);
  EXPECT_EQ(column(QStringLiteral("select id from help_info order by id")),
            (QStringList{"7", "9", "42", "123"}));
  EXPECT_EQ(txtest::rawValue(mDbPath, QStringLiteral("select the_text from help_info where id = 7")),
            QStringLiteral("Press Start.\r\nThen wait.\r\n"));
  EXPECT_EQ(txtest::rawValue(mDbPath, QStringLiteral("select the_text from help_info where id = 123")), QString());
  EXPECT_EQ(count("select count(*) from help_info where hide = 'no'"), 4);
  // The label keeps the last topic stored, here the one from t8.txt, the last line of the
  // overview. Its tags have to appear as typed.
  EXPECT_EQ(main->lblHelpUpdates->text(), QStringLiteral("Adding help for Sites: A <b>site</b>"));
  // Topic titles come from the server. With automatic text detection the label would take the tags
  // for formatting instead of showing them.
  EXPECT_EQ(main->lblHelpUpdates->textFormat(), Qt::PlainText);

  // The overview's id 8 is never stored, so that topic is asked for again at the next start.
  ASSERT_TRUE(runHelp());
  EXPECT_EQ(server.hits(QStringLiteral("/t8.txt")), 2);
  EXPECT_EQ(server.hits(QStringLiteral("/t7.txt")), 1);
  EXPECT_EQ(dialogs->texts().size(), 1u);  // the second copy of id 9 is refused as a duplicate
}

TEST_F(HelpUpdates, UnreadableTopicFilesAndBadIdsAreReportedAndTheNextTopicIsFetched) {
  txtest::runSql(mDbPath, QStringLiteral("insert into help_info (id, subject, the_text, hide, the_topic) values "
                                         "(50, 'S', 'old', 'no', 'T')"));
  QString overview;
  // Ids 1 to 6 are unknown to the table, so all six files are asked for. Only the sixth can be
  // stored; being last, it shows that the five before it did not stop the chain.
  for (int i = 1; i <= 6; ++i) overview += QStringLiteral("%1, %2--\r\n").arg(i).arg(url(QStringLiteral("/u%1.txt").arg(i)));
  overview += QStringLiteral("abc, %1--\r\n").arg(url(QStringLiteral("/abc.txt")));
  overview += QStringLiteral("9, %1 no dashes\r\n---END---\r\n").arg(url(QStringLiteral("/u9.txt")));
  server.page(kHelpOverview, overview.toUtf8());
  server.page(QStringLiteral("/u1.txt"), "");
  // Sent with a success status, so it is read as a topic and fails on its first line, which is no
  // id. The same page with status 404 takes another path, shown in the next test.
  server.page(QStringLiteral("/u2.txt"), "<html><body><h1>Not Found</h1></body></html>", QStringLiteral("text/html"));
  server.page(QStringLiteral("/u3.txt"), "x3\r\nS\r\nT\r\ntext\r\n");
  server.page(QStringLiteral("/u4.txt"), "4\r\nS\r\n");
  // The overview calls this topic 5, but the file says 50, an id already in the table. The row
  // that is there must keep its text.
  server.page(QStringLiteral("/u5.txt"), "50\r\nS\r\nT\r\nduplicate\r\n");
  server.page(QStringLiteral("/u6.txt"), "6\r\nS\r\nSix\r\ntext\r\n");

  ASSERT_TRUE(runHelp());
  EXPECT_EQ(column(QStringLiteral("select id from help_info order by id")), (QStringList{"6", "50"}));
  EXPECT_EQ(txtest::rawValue(mDbPath, QStringLiteral("select the_text from help_info where id = 50")), QStringLiteral("old"));
  // An id that is no number rules the line out before any request is made.
  EXPECT_EQ(server.hits(QStringLiteral("/abc.txt")), 0);
  EXPECT_EQ(server.hits(QStringLiteral("/u9.txt")), 0);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(server.hits(QStringLiteral("/u%1.txt").arg(i)), 1) << i;
  // The overview's line without "--", the id "abc", and the five topic files that cannot be stored.
  EXPECT_EQ(dialogs->texts().size(), 7u);
  EXPECT_TRUE(main->pictHelpUpdates->isHidden());
}

// A topic file the server answers with an error status is a failed request: the chain ends
// without a message, nothing is marked, and the file is asked for again at the next check.
TEST_F(HelpUpdates, AMissingTopicFileEndsTheChainAndIsAskedForAgain) {
  server.page(kHelpOverview, QStringLiteral("1, %1--\r\n2, %2--\r\n---END---\r\n")
                                 .arg(url(QStringLiteral("/m1.txt")), url(QStringLiteral("/m2.txt")))
                                 .toUtf8());
  server.page(QStringLiteral("/m1.txt"), "<html><body><h1>Not Found</h1></body></html>", QStringLiteral("text/html"), 404);
  // Well-formed, yet not stored in the first run: m1.txt comes first, and its failure ends the
  // chain before this file's turn.
  server.page(QStringLiteral("/m2.txt"), "2\r\nS\r\nTwo\r\ntext\r\n");
  ASSERT_TRUE(runHelp());
  EXPECT_TRUE(column(QStringLiteral("select id from help_info")).isEmpty());
  EXPECT_EQ(server.hits(QStringLiteral("/m1.txt")), 1);
  EXPECT_TRUE(dialogs->texts().empty());
  EXPECT_TRUE(main->pictHelpUpdates->isHidden());

  server.page(QStringLiteral("/m1.txt"), "1\r\nS\r\nOne\r\ntext\r\n");
  ASSERT_TRUE(runHelp());
  EXPECT_EQ(column(QStringLiteral("select id from help_info order by id")), (QStringList{"1", "2"}));
  // One failed request and one good one. The failure left no row behind, so the topic still
  // counted as missing at the second check.
  EXPECT_EQ(server.hits(QStringLiteral("/m1.txt")), 2);
}

namespace {
// Answers no update text should be: each served at a path, with what the chains make of it.
struct Hostile {
  // More than a label: the second hostile test builds the file's path from it and knows the
  // refused case by this very text, so the two places have to be changed together.
  const char* what;
  // Sets up the answer at the given path. The refused case ignores the path and changes the saved
  // server address instead.
  std::function<void(const QString& path)> serve;
  size_t overviewBoxes;  // error messages when both overviews and the message get it
  size_t fileBoxes;      // error messages when a definition file and a topic file get it
  // Decides the expected mark of a definition file: "yes" after a complete response, however
  // useless its content, and "no" after a failed one.
  bool completes;        // the transfer ends with a complete response
};

// The functions outlive this call, so they hold their own copies of the texts. The server is held
// by reference and has to last as long as the list, which is the case while the fixture runs.
std::vector<Hostile> hostileAnswers(UpdateFixture& f, const QByteArray& line, const QString& closedBase) {
  HttpServer& server = f.server;
  QByteArray tenMb;
  tenMb.reserve(10 * 1024 * 1024 + 64);
  while (tenMb.size() < 10 * 1024 * 1024) tenMb += line;
  // With the end marker in place, the length is the only thing wrong with this text.
  tenMb += "---END---\r\n";
  return {
      {"empty", [&server](const QString& p) { server.page(p, QByteArray(), QStringLiteral("text/plain")); }, 0, 1, true},
      {"end marker missing", [&server, line](const QString& p) { server.page(p, line + "6\n" + line); }, 0, 2, true},
      {"line ends missing", [&server](const QString& p) { server.page(p, "Name,2001,http://h/x.txt---END---"); }, 0, 2,
       true},
      {"HTML page",
       [&server](const QString& p) {
         server.page(p, "<html>\n<head><title>Moved</title></head>\n<body><h1>Gone elsewhere</h1></body>\n</html>\n",
                     QStringLiteral("text/html"));
       },
       0, 2, true},
      {"binary data", [&server](const QString& p) { server.generated(p, 300000); }, 0, 2, true},
      // Too long to be read: both overviews and both files report it; the message is no message.
      // (Sent as it is: the test server would spend long compressing a text body of this size.)
      {"10 MB of text",
       [&server, tenMb](const QString& p) { server.page(p, tenMb, QStringLiteral("application/octet-stream")); }, 2,
       2, true},
      // An error status is a failed request, as a dropped connection is: nothing read, nothing shown.
      // (Failed requests come last: a file not retrieved is asked for again by the next case.)
      {"HTML error page",
       [&server](const QString& p) {
         server.page(p, "<html>\n<head><title>404 Not Found</title></head>\n<body><h1>Not Found</h1></body>\n</html>\n",
                     QStringLiteral("text/html"), 404);
       },
       0, 0, false},
      // 2 MB that decode to 2 GB: stopped at the body limit while decoding, a failed request.
      {"gzip bomb",
       [&server](const QString& p) {
         // Built at the first use and then kept, because both hostile tests go through this case.
         static const QByteArray bomb = HttpServer::gzipOfZeros(2048);
         server.page(p, bomb, QStringLiteral("application/octet-stream"), 200, {{"Content-Encoding", "gzip"}});
       },
       0, 0, false},
      {"never answers", [&server](const QString& p) { server.hang(p); }, 0, 0, false},
      {"cut off",
       [&server, line](const QString& p) { server.cutOff(p, line + "---END", 5000, QStringLiteral("text/plain")); }, 0,
       0, false},
      {"connection refused", [closedBase](const QString&) { UpdateFixture::setServer(closedBase); }, 0, 0, false},
  };
}

// The address of a loopback port on which nothing listens.
QString closedServerBase() {
  // Port 0 lets the system pick a free port. The number has to be read before the close, since a
  // server that no longer listens reports port 0.
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return QStringLiteral("http://127.0.0.1:1");
  const quint16 port = probe.serverPort();
  probe.close();
  return QStringLiteral("http://127.0.0.1:%1").arg(port);
}
}  // namespace

TEST_F(UpdateServer, HostileAnswersStoreNothingShowNothingAndEveryDownloadEnds) {
  // A stored id lets a newer message through to the screen; with none stored, even a good one
  // would only be recorded and the check for a window would prove nothing.
  setLastMessageId(QStringLiteral("5"));
  // A well-formed line for a file of this server. If a chain trusted a line from an incomplete
  // overview, the request would show up as a hit on /never.txt.
  const QByteArray line = (QStringLiteral("Name,2001,") + url(QStringLiteral("/never.txt")) + QStringLiteral("\r\n")).toUtf8();
  for (const Hostile& c : hostileAnswers(*this, line, closedServerBase())) {
    SCOPED_TRACE(c.what);
    // Restored at the start of each pass, because a case may point the setting somewhere else.
    setServer(QStringLiteral("http://") + server.base());
    for (const QString& p : {kFormOverview, kHelpOverview, kMessage}) c.serve(p);
    dialogs->clear();
    formEnded = helpEnded = messageDone = false;
    // All three run side by side, so a chain that waited for another or cleared its state would be
    // noticed. The wait needs all three flags, since they end in no fixed order.
    main->getFormUpdates();
    main->getHelp();
    main->getMessage();
    ASSERT_TRUE(waitFor([&] { return formEnded && helpEnded && messageDone; }, 20000));
    EXPECT_EQ(count("select count(*) from form_def_update"), 0);
    EXPECT_EQ(count("select count(*) from help_info"), 0);
    EXPECT_EQ(server.hits(QStringLiteral("/never.txt")), 0);
    EXPECT_EQ(windows::messageWindowIfLoaded(), nullptr);
    EXPECT_EQ(lastMessageId(), QStringLiteral("5"));
    EXPECT_TRUE(main->pictUpdates->isHidden());
    EXPECT_TRUE(main->pictHelpUpdates->isHidden());
    // Only the text of 10 MB gives boxes here, one for each overview and none for the message.
    EXPECT_EQ(dialogs->texts().size(), c.overviewBoxes);
  }
}

TEST_F(UpdateServer, HostileDefinitionAndTopicFilesImportNothing) {
  // Unlike the line in the test above, its address is not on this server: here it only fills the
  // body of a definition or topic file.
  const QByteArray line = "Name,2001,http://h/x.txt\r\n";
  for (const Hostile& c : hostileAnswers(*this, line, closedServerBase())) {
    SCOPED_TRACE(c.what);
    setServer(QStringLiteral("http://") + server.base());
    // Without this the name D, marked "yes" by one case, would not be fetched again in the next.
    txtest::runSql(mDbPath, QStringLiteral("delete from form_def_update; delete from help_info;"));
    // A path for each case, such as "/file-end-marker-missing", so no case meets a page left by an
    // earlier one.
    const QString file = QStringLiteral("/file-") + QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('-'));
    // The overviews list one file, served as the case says; the refused one lies on a closed server.
    const bool refused = QString::fromLatin1(c.what) == QLatin1String("connection refused");
    // Only the file lies on the closed port. The overviews still have to arrive, or the file would
    // never be asked for.
    const QString address = refused ? closedServerBase() + file : url(file);
    server.page(kFormOverview, crlf({QStringLiteral("D,1,") + address, QStringLiteral("---END---")}));
    server.page(kHelpOverview, crlf({QStringLiteral("3, ") + address + QStringLiteral("--"), QStringLiteral("---END---")}));
    // Skipped for the refused case, whose function would redirect the whole update server and cut
    // off the overviews too.
    if (!refused) c.serve(file);
    // The table has rows from the start, so the test compares with the number before the download
    // and not with 0.
    const qint64 forms = count("select count(*) from form");
    dialogs->clear();
    formEnded = helpEnded = false;
    main->getFormUpdates();
    main->getHelp();
    ASSERT_TRUE(waitFor([&] { return formEnded && helpEnded; }, 20000));
    EXPECT_EQ(count("select count(*) from form"), forms);
    EXPECT_EQ(count("select count(*) from help_info"), 0);
    EXPECT_EQ(txtest::rawValue(mDbPath, QStringLiteral("select retrieved from form_def_update where name = 'D'")),
              c.completes ? QStringLiteral("yes") : QStringLiteral("no"));
    EXPECT_TRUE(main->pictUpdates->isHidden());
    EXPECT_TRUE(main->pictHelpUpdates->isHidden());
    // One address serves as definition file and as topic file, hence up to two boxes. An empty
    // file gives one, from the help side: a topic needs at least its id, while an empty definition
    // file just holds no forms.
    EXPECT_EQ(dialogs->texts().size(), c.fileBoxes);
  }
}

TEST_F(UpdateServer, WithoutAnAddressNothingIsAsked) {
  setServer(QString());
  // A good overview lies ready, so a request sent in spite of the empty address would be counted
  // and could store a row.
  server.page(kFormOverview, "A,1,http://h/a.txt\r\n---END---\r\n");
  main->getFormUpdates();
  main->getHelp();
  main->getMessage();
  EXPECT_TRUE(main->pictUpdates->isHidden());
  EXPECT_TRUE(main->pictHelpUpdates->isHidden());
  // A request would be answered within this time.
  waitFor([] { return false; }, 300);
  EXPECT_EQ(server.hits(kFormOverview) + server.hits(kHelpOverview) + server.hits(kMessage), 0);
  EXPECT_EQ(count("select count(*) from form_def_update"), 0);
}

TEST_F(NewsMessages, ANewerMessageIsShownOnceAndTheFirstIsOnlyRecorded) {
  struct Case {
    const char* what;
    const char* stored;  // nullptr: nothing stored yet
    // First line the id, second an address, and the text from the third line on.
    QByteArray file;
    bool shown;
    const char* storedAfter;
  };
  // A message is shown when both ids are numbers and the file's is the higher: 6 against a stored
  // 5. With nothing stored, the id is saved without a window. A text whose last line is not ended
  // is not accepted, so the stored 5 stays and the message can still come later.
  const std::vector<Case> cases = {
      {"first message ever", nullptr, "6\nhttp://news/6\nLine one\nLine two\n", false, "6"},
      {"newer", "5", "6\nhttp://news/6\nLine one\nLine two\n", true, "6"},
      {"newer, CR LF", "5", "6\r\nhttp://news/6\r\nLine one\r\nLine two\r\n", true, "6"},
      {"same", "6", "6\nhttp://news/6\nLine one\nLine two\n", false, "6"},
      {"older", "6", "5\nhttp://news/5\nOld\n", false, "6"},
      {"body without a line end", "5", "6\nhttp://news/6\nLine one", false, "5"},
      {"stored value no number", "x", "6\nhttp://news/6\nLine one\n", false, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new settings file for each case, so no id is carried over. It is empty at first, which is
    // why the server address has to be saved again.
    platform::setSettingsFile(mDir.filePath(QString::fromLatin1(c.what) + QStringLiteral(".ini")));
    setServer(QStringLiteral("http://") + server.base());
    if (c.stored) setLastMessageId(QString::fromLatin1(c.stored));
    server.page(kMessage, c.file, QStringLiteral("text/plain"));
    ASSERT_TRUE(runMessage());
    EXPECT_EQ(lastMessageId(), QString::fromLatin1(c.storedAfter));
    frmMessage* shown = windows::messageWindowIfLoaded();
    // Asserted, so a wrong outcome stops the test here, before a missing window could be used
    // below.
    ASSERT_EQ(shown != nullptr, c.shown);
    if (!shown) continue;
    EXPECT_EQ(shown->caption(), QStringLiteral("Message"));
    EXPECT_EQ(shown->tbMsg->toPlainText(), QStringLiteral("Line one\nLine two\n"));
    // The line end after "Line two" opens a third, empty block. Two blocks would mean that it was
    // lost, more than three that CR and LF were counted separately.
    EXPECT_EQ(shown->tbMsg->document()->blockCount(), 3);
    // The same file again shows nothing more.
    shown->cmdClose_Click();
    // An object marked for later deletion goes only when such events are delivered. Without this
    // line the closed window could still be found below and be taken for a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The stored id is 6 by now and so is the file's, which makes it the "same" case.
    ASSERT_TRUE(runMessage());
    EXPECT_EQ(windows::messageWindowIfLoaded(), nullptr);
  }
  EXPECT_TRUE(dialogs->texts().empty());
}
