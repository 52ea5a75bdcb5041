// The site editor's log-in form panel: the address log-ins ask for a user name and a password,
// keep them protected through Edit and OK, and a site made through the windows alone scans and
// downloads behind HTTP basic authentication with them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "SiteEditorFixture.h"
#include "engine/frmDownload.h"
#include "engine/frmScan.h"
#include "platform/DataProtection.h"
#include "platform/InetControl.h"
#include "sites/LoginPanel.h"
#include "support/HttpServer.h"

using testsupport::waitFor;

namespace {

using txtest::windowsOf;

// Each test works the editor through its own controls and then compares what the boxes show, what
// gDb reads back and what lies raw on disk. A form has to be chosen before anything is typed,
// because the choice decides which field boxes appear and under which field ids their text is
// stored. The stored ids, not the box positions, are therefore what the checks compare. The last
// test hands the saved site on to the scan and download windows, with a local HTTP server that
// wants the log-in, and searches the data base bytes both before and after the scan.
struct LoginPanelTest : sitetest::SiteEditorFixture {
  // Chooses the form list's entry as the user does: the list opened, the entry clicked.
  static void choose(frmNew* e, const QString& formName) {
    QComboBox* c = e->cmboAuthenticationService;
    // findText answers -1 for a name that is not in the list. The ASSERT then leaves only this
    // helper, not the test that called it, so later failures in the same test can follow from this
    // one.
    const int index = c->findText(formName);
    ASSERT_GE(index, 0) << formName.toStdString();
    c->setCurrentIndex(index);
    // Qt emits activated only for a choice made by the user; setCurrentIndex alone does not.
    // Without this line, code that waits for activated would not hear of the new form.
    emit c->activated(index);
  }
  // The site's values by field id, read back through the protection.
  QMap<int, QString> storedValues(int siteId) {
    // Keyed by field id, so two rows for one field would collapse into the one read last.
    // Comparing these maps checks the values, not the number of rows.
    QMap<int, QString> out;
    auto rs = gDb->openRecordset(QStringLiteral("select field_id, field_value from site_field_xref where site_id = ?"),
                                 {siteId});
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
      out.insert(int(rs->number(QStringLiteral("field_id"))), rs->text(QStringLiteral("field_value")));
    return out;
  }
  // The bytes of the data base file and its write-ahead log.
  QByteArray fileBytes() {
    QByteArray all;
    // SQLite in write-ahead mode can leave committed pages in the "-wal" file until a checkpoint,
    // so a search of the main file alone could overlook them. A file that does not open adds
    // nothing to the result.
    for (const QString& name : {mDbPath, mDbPath + QStringLiteral("-wal")}) {
      QFile f(name);
      if (f.open(QIODevice::ReadOnly)) all += f.readAll();
    }
    return all;
  }
};

TEST_F(LoginPanelTest, AddressLoginsAskForUserAndPasswordAndKeepThemThroughEditAndOK) {
  const struct {
    const char* form;
    // The two forms store their fields in opposite order: user 17 and password 18 for the first,
    // password 19 and user 20 for the second. Both show the user name in box 0, so the second case
    // fails if boxes are matched to fields simply by rising id.
    int userField, passwordField;
  } cases[] = {{"Address Login (user:password)", 17, 18}, {"Address Login (password:user)", 20, 19}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    const QString user = QStringLiteral("wilma%1").arg(++n);
    // The colon and the "@" are the separators of a log-in written into an address, so a value
    // split at them would come back changed. The number makes each round's values different: the
    // first password is "Pa:ss@w1rd".
    const QString password = QStringLiteral("Pa:ss@w%1rd").arg(n);
    frmNew* e = openNew();
    ASSERT_NE(e, nullptr);
    // Read now, since OK closes the editor and the id is needed afterwards to look up the rows.
    const int id = e->mSiteId;
    e->txtURL->setText(QStringLiteral("site%1.example/").arg(n));
    choose(e, QString::fromLatin1(c.form));
    EXPECT_FALSE(e->frmFieldHelp->isHidden());
    EXPECT_EQ(e->lblFieldName[0]->text(), "User Name");
    EXPECT_EQ(e->lblFieldName[1]->text(), "Password");
    EXPECT_FALSE(e->txtFieldName[0]->isHidden());
    EXPECT_FALSE(e->txtFieldName[1]->isHidden());
    EXPECT_TRUE(e->txtFieldName[2]->isHidden());
    // The user name reads as typed; the password is masked on the screen.
    EXPECT_EQ(e->txtFieldName[0]->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(e->txtFieldName[1]->echoMode(), QLineEdit::Password);
    QTest::keyClicks(e->txtFieldName[0], user);
    QTest::keyClicks(e->txtFieldName[1], password);
    e->cmdOK->click();
    // The streamed part is evaluated only when the assertion fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(dialogs->messages.empty()) << dialogs->messages.front().text.toStdString();
    const QMap<int, QString> expected{{c.userField, user}, {c.passwordField, password}};
    EXPECT_EQ(storedValues(id), expected);
    // storedValues reads through the protection and so cannot tell protected text from plain text.
    // The raw column value is looked at for that.
    for (int field : {c.userField, c.passwordField})
      EXPECT_TRUE(platform::DataProtection::hasProtectedForm(
          txtest::rawValue(mDbPath, "select field_value from site_field_xref where field_id = ? and site_id = ?",
                           {field, id}).toString()));

    // Edit, then OK without a change: every value stays.
    frmNew* again = openEdit(id);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->cmboAuthenticationService->currentText(), QString::fromLatin1(c.form));
    EXPECT_EQ(again->txtFieldName[0]->text(), user);
    EXPECT_EQ(again->txtFieldName[1]->text(), password);
    EXPECT_EQ(again->txtFieldName[1]->echoMode(), QLineEdit::Password);
    again->cmdOK->click();
    EXPECT_EQ(storedValues(id), expected);
    // Index 15 is the first character after "Address Login (". It is 'u' for "user:password",
    // which is form 20, and 'p' for "password:user", which is form 21.
    EXPECT_EQ(txtest::rawValue(mDbPath, "select form_id from site_form_xref where site_id = ?", {id}).toInt(),
              c.form[15] == 'u' ? 20 : 21);
  }
}

TEST_F(LoginPanelTest, AFormWithoutFieldsForTheUserKeepsTheValuesStoredEarlier) {
  // Only the form itself is added, with no field belonging to it, so choosing it leaves the panel
  // nothing to ask for.
  gDb->execute(QStringLiteral("insert into form (id, name, description, form_type) values (50, 'Plain', '', 'Authentication')"));
  frmNew* e = openNew();
  const int id = e->mSiteId;
  e->txtURL->setText(QStringLiteral("plain.example/"));
  choose(e, QStringLiteral("Address Login (user:password)"));
  QTest::keyClicks(e->txtFieldName[0], QStringLiteral("fred"));
  QTest::keyClicks(e->txtFieldName[1], QStringLiteral("flint"));
  // Apply instead of OK keeps this editor open, so the form can be changed in the same window that
  // saved the values.
  e->cmdApply->click();
  choose(e, QStringLiteral("Plain"));
  EXPECT_TRUE(e->frmFieldHelp->isHidden());
  e->cmdApply->click();
  EXPECT_EQ(txtest::rawValue(mDbPath, "select form_id from site_form_xref where site_id = ?", {id}).toInt(), 50);
  // The site now points to form 50, yet fields 17 and 18 of the earlier form are still stored. A
  // save that deleted every field without a visible box would lose them here.
  EXPECT_EQ(storedValues(id), (QMap<int, QString>{{17, QStringLiteral("fred")}, {18, QStringLiteral("flint")}}));
  // Edit then OK keeps them too.
  frmNew* again = openEdit(id);
  EXPECT_EQ(again->cmboAuthenticationService->currentText(), "Plain");
  // This save starts from a fresh load in which the two values had no box to appear in, so they
  // must survive without passing through the screen.
  again->cmdOK->click();
  EXPECT_EQ(storedValues(id), (QMap<int, QString>{{17, QStringLiteral("fred")}, {18, QStringLiteral("flint")}}));
}

TEST_F(LoginPanelTest, ASiteMadeInTheWindowsScansAndDownloadsBehindBasicAuthentication) {
  const QString user = QStringLiteral("barney7q");
  const QString password = QStringLiteral("Rub#ble/9?x@z:");
  struct Case {
    const char* form;
    QString sentUser, sentPassword;  // what the server takes as Basic user and password
  } cases[] = {{"Address Login (user:password)", user, password},
               {"Address Login (password:user)", password, user}};  // as its name says
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    testsupport::HttpServer server;
    server.start();
    const QByteArray jpg = txtest::jpegBytes(16, 8, qRgb(10, 200, 10));
    const QByteArray png = txtest::jpegBytes(9, 9, qRgb(10, 10, 200));
    server.protectedPage(QStringLiteral("/m/"), c.sentUser, c.sentPassword,
                         "<img src=\"/m/a.jpg\"><a href=\"/m/more.htm\">more</a>");
    server.protectedPage(QStringLiteral("/m/more.htm"), c.sentUser, c.sentPassword, "<img src=\"/m/b.jpg\">");
    server.protectedPage(QStringLiteral("/m/a.jpg"), c.sentUser, c.sentPassword, jpg);
    server.protectedPage(QStringLiteral("/m/b.jpg"), c.sentUser, c.sentPassword, png);
    const QString folder = mDir.filePath(QString::fromUtf8(c.form).right(14).left(13));

    frmNew* e = openNew();
    ASSERT_NE(e, nullptr);
    retype(e->txtURL, QStringLiteral("http://") + server.base() + QStringLiteral("/m/"));
    retype(e->txtLowerLimit, QStringLiteral("0"));
    retype(e->txtDefaultPath, folder);
    choose(e, QString::fromUtf8(c.form));
    QTest::keyClicks(e->txtFieldName[0], user);
    QTest::keyClicks(e->txtFieldName[1], password);
    e->cmdOK->click();
    ASSERT_TRUE(dialogs->messages.empty()) << dialogs->messages.front().text.toStdString();
    {
      const QByteArray bytes = fileBytes();
      EXPECT_FALSE(bytes.contains(user.toUtf8()));
      EXPECT_FALSE(bytes.contains(password.toUtf8()));
    }

    platform::ListView& l = *sites->lvwSites;
    const int row = l.findText(server.base() + QStringLiteral("/m/"));
    ASSERT_NE(row, 0);
    for (int i = 1; i <= l.count(); ++i) l.setSelected(i, i == row);
    sites->button(5)->trigger();
    ASSERT_EQ(windowsOf<frmScan>().size(), 1);
    frmScan* scan = windowsOf<frmScan>().first();
    scan->Inet2(0)->setRequestTimeout(10);
    const QString a = QDir(folder).filePath(QStringLiteral("a.jpg"));
    const QString b = QDir(folder).filePath(QStringLiteral("b.jpg"));
    ASSERT_TRUE(waitFor(
        [&] {
          if (scan->tmrOKToDownload->isActive()) scan->tmrOKToDownload_Timer();
          for (frmDownload* d : windowsOf<frmDownload>())
            if (d->findChild<QTimer*>(QStringLiteral("tmrOKToDownload"))->isActive()) d->tmrOKToDownload_Timer();
          return QFile::exists(a) && QFile::exists(b);
        },
        60000))
        << txtest::rawValue(mDbPath, "select group_concat(url || ' ' || link_type || ' ' || status || ' ' || "
                                     "ifnull(username, '-'), '; ') from link").toString().toStdString()
        << " / requests: " << server.targets().size() << " / errors: " << scan->errorCount();
    QFile f(a);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), jpg);
    EXPECT_EQ(scan->errorCount(), 0);
    ASSERT_TRUE(server.lastRequest(QStringLiteral("/m/b.jpg")).has_value());
    EXPECT_TRUE(server.lastRequest(QStringLiteral("/m/b.jpg"))->headers.contains("authorization"));
    // Nothing shown or logged holds the password, as typed or encoded.
    for (QWidget* w : QApplication::allWidgets()) {
      if (auto* label = qobject_cast<QLabel*>(w)) {
        EXPECT_FALSE(label->text().contains(QStringLiteral("Rub"))) << label->objectName().toStdString();
      }
      EXPECT_FALSE(w->windowTitle().contains(QStringLiteral("Rub")));
    }
    sites->button(6)->trigger();
    // After the scan too: the links keep the log-in only in protected form.
    EXPECT_FALSE(fileBytes().contains(password.toUtf8()));
    EXPECT_FALSE(fileBytes().contains(user.toUtf8()));
    ASSERT_TRUE(waitFor([&] { return windowsOf<frmScan>().isEmpty(); }, 10000));
  }
}

}  // namespace
