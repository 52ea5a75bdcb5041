// The site editor: a site made through its controls, the defaults of a new site, the refusals of
// Apply and OK, all-or-nothing saves, Apply then Cancel, Edit then Apply, the lists with their
// moves, the input rules of the boxes, Clear Cache and Browse.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <set>

#include "core/Globals.h"
#include "core/Registry.h"
#include "engine/frmDownload.h"
#include "engine/frmScan.h"
#include "platform/Dialogs.h"
#include "platform/FolderBrowser.h"
#include "platform/InetControl.h"
#include "platform/ListView.h"
#include "sites/SiteLists.h"
#include "sites/frmNew.h"
#include "sites/frmWebSites.h"
#include "support/HttpServer.h"
#include "support/TestWindows.h"
#include "SiteEditorFixture.h"

using testsupport::waitFor;

namespace {

using txtest::windowsOf;

// The struct adds no members of its own. It gives the suite its name, while what the tests use
// unqualified, such as openNew, openEdit, addSite, mDir, dialogs and sites, comes with the
// fixture. GoogleTest builds a new fixture object for each test, so a test may not count on
// anything an earlier one left in it.
struct SiteEditorTest : sitetest::SiteEditorFixture {};

// ---- a site made as a user makes it ----

TEST_F(SiteEditorTest, SiteMadeThroughTheControlsIsStoredAndThenScansAndDownloads) {
  testsupport::HttpServer server;
  server.start();
  const QByteArray jpg = txtest::jpegBytes(20, 10, qRgb(200, 10, 10));
  const QByteArray zip = QByteArray(3000, 'z');
  // The start page holds one thing of each kind the test needs: a page to follow, a jpg that is a
  // default file type, a gif that is a default but gets taken off below, and a zip that is no
  // default but gets added. What is fetched later therefore follows from the moves in the lists.
  server.page(QStringLiteral("/s/"),
              "<a href=\"/s/page.htm\">p</a><img src=\"/s/a.jpg\"><img src=\"/s/b.gif\"><a href=\"/s/c.zip\">z</a>");
  server.page(QStringLiteral("/s/page.htm"), "<img src=\"/s/a.jpg\">");
  server.page(QStringLiteral("/s/a.jpg"), jpg, QStringLiteral("image/jpeg"));
  server.page(QStringLiteral("/s/b.gif"), "GIF89a", QStringLiteral("image/gif"));
  server.page(QStringLiteral("/s/c.zip"), zip, QStringLiteral("application/zip"));
  // "Big" is the beginning of "Big pictures", so a move or a duplicate check that compared only
  // the start of a name would take the wrong filter. "Everywhere" is a global filter: it is not
  // offered in the available list and must get no row in site_filter_xref.
  addFilter(1, QStringLiteral("Big pictures"), QStringLiteral("no"));
  addFilter(2, QStringLiteral("Big"), QStringLiteral("no"));
  addFilter(3, QStringLiteral("Everywhere"), QStringLiteral("yes"));
  const QString folder = mDir.filePath(QStringLiteral("pictures"));
  QSignalSpy saved(&registry::notices(), &registry::Notices::siteSaved);

  frmNew* e = openNew();
  ASSERT_NE(e, nullptr);
  // The id is read while the editor is known to exist, because OK closes the window and the checks
  // of the database further down still need it.
  const int id = e->mSiteId;
  showTab(e, QStringLiteral("Required Info"));
  retype(e->txtURL, QStringLiteral("http://") + server.base() + QStringLiteral("/s/"));
  retype(e->txtPagesToScan, QStringLiteral("20"));
  retype(e->txtUpperLimit, QStringLiteral("1"));
  // A new site starts with a lower limit of 10 kilobytes, and the zip of 3000 bytes lies below
  // that. With 0 no file is too small to be downloaded.
  retype(e->txtLowerLimit, QStringLiteral("0"));

  showTab(e, QStringLiteral("Optional Info"), QStringLiteral("Filetypes"));
  clickRow(e->siteLists()->lvwFiletypesAvailable, QStringLiteral("zip"));
  ASSERT_TRUE(e->siteLists()->cmdMoveFileTypeToAssigned->isEnabled());
  e->siteLists()->cmdMoveFileTypeToAssigned->click();
  clickRow(e->siteLists()->lvwFiletypesAssigned, QStringLiteral("gif"));
  ASSERT_TRUE(e->siteLists()->cmdMoveFileTypeToAvailable->isEnabled());
  e->siteLists()->cmdMoveFileTypeToAvailable->click();
  // The six default types lose gif and gain zip, so there are six again. The new row stands in its
  // alphabetical place, after webp.
  EXPECT_EQ(texts(*e->siteLists()->lvwFiletypesAssigned), QStringList({"bmp", "jpeg", "jpg", "png", "webp", "zip"}));

  showTab(e, QStringLiteral("Optional Info"), QStringLiteral("Filters"));
  EXPECT_EQ(texts(*e->siteLists()->lvwFiltersAvailable), QStringList({"Big", "Big pictures"}));
  clickRow(e->siteLists()->lvwFiltersAvailable, QStringLiteral("Big"));
  e->siteLists()->cmdMoveFilterToAssigned->click();
  EXPECT_EQ(texts(*e->siteLists()->lvwFiltersAvailable), QStringList({"Big pictures"}));
  EXPECT_EQ(texts(*e->siteLists()->lvwFiltersAssigned), QStringList({"Big"}));

  showTab(e, QStringLiteral("Optional Info"), QStringLiteral("Paths"));
  retype(e->txtDefaultPath, folder);
  retype(e->txtPathsBaseName, QStringLiteral("Pic"));
  showTab(e, QStringLiteral("Optional Info"), QStringLiteral("AutoScan"));
  e->chkAutoScan->click();  // ticked for a new site: now off
  showTab(e, QStringLiteral("Optional Info"), QStringLiteral("Domain Hopping"));
  retype(e->txtHops, QStringLiteral("150"));

  e->cmdApply->click();
  ASSERT_TRUE(dialogs->messages.empty()) << dialogs->messages.front().text.toStdString();
  // The first save turns the editor from New to Edit, so the click on OK below has to update the
  // same row and not insert a second one. The address box is rewritten with the stored form, but
  // the hops box keeps the typed 150 although 100 is stored; OK then saves from that 150 and must
  // end at 100 again.
  EXPECT_TRUE(e->addedByApply());
  EXPECT_EQ(e->mTypeofAccess, AccessMode::Edit);
  EXPECT_EQ(e->txtURL->text(), server.base() + QStringLiteral("/s/"));  // shown without the scheme
  EXPECT_EQ(e->txtHops->text(), "150");                                  // saved as 100
  // The editor may be deleted once OK has closed it. The QPointer turns null in that case, so the
  // check below looks at the pointer first and calls isUnloaded only on a window that still
  // exists.
  QPointer<frmNew> editor = e;
  e->cmdOK->click();
  // Objects released with deleteLater are destroyed only when this event is delivered. Sending it
  // here makes a pending deletion happen now, before the test goes on.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(!editor || editor->isUnloaded());
  // One notice comes from Apply and one from OK.
  EXPECT_EQ(saved.count(), 2);

  // siteRow gives each column as "name=value", so the whole row is compared at once. Besides the
  // typed values it shows the untouched default of 1000 files, the hops cut from 150 to 100, and a
  // domain that is the host and port of the address without its path.
  EXPECT_EQ(siteRow(id),
            QStringList({QStringLiteral("id=%1").arg(id), "name=" + server.base() + "/s/", "upper_limit=1",
                         "lower_limit=0", "pages_to_scan=20", "files_to_download=1000", "download_path=" + folder,
                         "auto_scan=no", "domain=" + server.base(), "alternate_matchpath=no", "hops=100",
                         "unique_names=no", "base_name=Pic"}));
  EXPECT_EQ(ids(QStringLiteral("select file_type_id from site_filetype_xref where site_id = ?"), {id}),
            (std::set<qint64>{1, 2, 4, 5, 6, 8}));
  // A set hides repeated ids. The count of 6 next to the six different ids proves that the second
  // save did not store the file types twice.
  EXPECT_EQ(count(QStringLiteral("select count(*) from site_filetype_xref where site_id = ?"), {id}), 6);
  EXPECT_EQ(ids(QStringLiteral("select filter_id from site_filter_xref where site_id = ?"), {id}),
            (std::set<qint64>{2}));
  // Counted without a condition on the site, so a row for the global filter would be found here
  // too.
  EXPECT_EQ(count(QStringLiteral("select count(*) from site_filter_xref")), 1);
  EXPECT_EQ(count(QStringLiteral("select count(*) from site_form_xref")), 0);
  EXPECT_EQ(count(QStringLiteral("select count(*) from site_field_xref")), 0);

  // The list shows it once; started from there, it scans and downloads.
  platform::ListView& l = *sites->lvwSites;
  ASSERT_EQ(l.count(), 1);
  // Rows are counted from 1, and sub-item 1 holds the site id.
  EXPECT_EQ(l.subItem(1, 1), QString::number(id));
  l.setSelected(1, true);
  sites->button(5)->trigger();
  ASSERT_EQ(windowsOf<frmScan>().size(), 1);
  frmScan* scan = windowsOf<frmScan>().first();
  frmDownload* download = windowsOf<frmDownload>().first();
  scan->Inet2(0)->setRequestTimeout(5);
  const QString jpgFile = QDir(folder).filePath(QStringLiteral("a.jpg"));
  const QString zipFile = QDir(folder).filePath(QStringLiteral("c.zip"));
  // The condition does work as well as testing it: each time it is called it runs the handlers of
  // the timers that are active, so scan and download move on without waiting for the timers'
  // intervals. The scan's timer is stopped first, so that the same shot does not also fire by
  // itself.
  ASSERT_TRUE(waitFor(
      [&] {
        if (scan->tmrOKToDownload->isActive()) {
          scan->tmrOKToDownload->stop();
          scan->tmrOKToDownload_Timer();
        }
        if (download->findChild<QTimer*>(QStringLiteral("tmrOKToDownload"))->isActive())
          download->tmrOKToDownload_Timer();
        // The request for page.htm is awaited along with the two files because it shows that the
        // scan followed a link. Waiting for it also gives the check below its weight: that the gif
        // was not requested means little before the scan has got that far.
        return QFile::exists(jpgFile) && QFile::exists(zipFile) && server.hits(QStringLiteral("/s/page.htm")) > 0;
      },
      60000));
  QFile f(jpgFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), jpg);
  EXPECT_EQ(server.hits(QStringLiteral("/s/b.gif")), 0);  // gif was taken off the site's file types
  // Button 5 started the selected site and button 6 stops it, which closes its scan window.
  sites->button(6)->trigger();
  EXPECT_TRUE(windowsOf<frmScan>().isEmpty());
}

// ---- a new site ----

TEST_F(SiteEditorTest, NewSiteStartsWithTheDefaultsAndReservesItsId) {
  addFilter(4, QStringLiteral("Mine"), QStringLiteral("no"));
  addFilter(5, QStringLiteral("Everywhere"), QStringLiteral("yes"));
  frmNew* e = openNew();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->caption(), "New Web Site");
  EXPECT_EQ(e->width(), 7050);
  EXPECT_EQ(e->height(), 4800);
  // The id is taken when the editor opens, not when the site is saved. The counter row holds the
  // next free value, so with id 1 handed out it already stands at 2.
  EXPECT_EQ(e->mSiteId, 1);
  EXPECT_EQ(count(QStringLiteral("select next_value from valid_sid where sid_name = 'site_id'")), 2);
  EXPECT_EQ(e->txtURL->text(), "");
  EXPECT_EQ(e->txtPagesToScan->text(), "10");
  EXPECT_EQ(e->txtFilesToDownload->text(), "1000");
  // isVisibleTo asks whether the box would show if the editor did. The answer is therefore about
  // the box being hidden in the editor and does not depend on the window being on screen.
  EXPECT_FALSE(e->txtFilesToDownload->isVisibleTo(e));
  EXPECT_EQ(e->txtUpperLimit->text(), "24");
  EXPECT_EQ(e->txtLowerLimit->text(), "10");
  EXPECT_EQ(e->txtHops->text(), "");
  EXPECT_EQ(e->txtDefaultPath->text(), gDefaultDownloadFolder);
  EXPECT_FALSE(e->optPathUniqueNames->isChecked());
  EXPECT_EQ(e->txtPathsBaseName->text(), "");
  EXPECT_TRUE(e->chkAutoScan->isChecked());
  EXPECT_FALSE(e->chkAlternateMatchPath->isChecked());
  EXPECT_TRUE(e->cmdOK->isEnabled());
  EXPECT_FALSE(e->siteLists()->cmdMoveFileTypeToAssigned->isEnabled());
  EXPECT_FALSE(e->siteLists()->cmdMoveFileTypeToAvailable->isEnabled());
  EXPECT_TRUE(e->siteLists()->cmdNewFileType->isEnabled());  // they ask for Apply first
  EXPECT_TRUE(e->siteLists()->cmdNewFilter->isEnabled());
  // The lists: the default file types are the site's, the others available; nothing is chosen.
  EXPECT_EQ(texts(*e->siteLists()->lvwFiletypesAssigned), QStringList({"bmp", "gif", "jpeg", "jpg", "png", "webp"}));
  // The eleven types left over and the six assigned ones make seventeen in all. A type stands in
  // one list or the other, which the check for jpg samples.
  EXPECT_EQ(texts(*e->siteLists()->lvwFiletypesAvailable).size(), 11);
  EXPECT_FALSE(texts(*e->siteLists()->lvwFiletypesAvailable).contains("jpg"));
  // The global filter is in neither list of a new site. An edited site shows it among the assigned
  // ones, as the tests of editing check.
  EXPECT_EQ(texts(*e->siteLists()->lvwFiltersAvailable), QStringList({"Mine"}));
  EXPECT_TRUE(texts(*e->siteLists()->lvwFiltersAssigned).isEmpty());
  for (platform::ListView* l : {e->siteLists()->lvwFiletypesAvailable, e->siteLists()->lvwFiletypesAssigned, e->siteLists()->lvwFiltersAvailable})
    EXPECT_TRUE(l->selectedRows().isEmpty()) << l->objectName().toStdString();

  // Closed with its close box: nothing stored, the id stays used.
  e->unload(platform::UnloadMode::CloseBox);
  EXPECT_EQ(count(QStringLiteral("select count(*) from site")), 0);
  // Closing gave nothing back to the counter, so the second editor gets 2 although no site with id
  // 1 exists.
  frmNew* second = openNew();
  EXPECT_EQ(second->mSiteId, 2);
}

// ---- refusals ----

TEST_F(SiteEditorTest, RefusalsShowTheirMessageAndSaveNothing) {
  const QString absolute = mDir.filePath(QStringLiteral("x"));
  // One refusal: arrange fills the boxes of a fresh editor, ok chooses the button, and text and
  // title are what the message must say. The boxes are filled with setText, so no key press takes
  // part and the check made by the button itself is tested.
  struct Case {
    const char* what;
    std::function<void(frmNew*)> arrange;
    bool ok;  // OK, else Apply
    QString text, title;
  };
  const QString baseNameText = QStringLiteral("The Base Name may not contain \"/\", \"\\\", \"..\" or a NUL character.");
  // The same mistake has different messages by button: an empty address gives the short "Please
  // enter a URL" on Apply, but on OK a text naming the tab to open. An address that is only a
  // scheme counts as empty, whatever its letter case. The cases after those fill in a valid
  // address first, since the missing address would otherwise be what is reported.
  const Case cases[] = {
      {"empty address, Apply", [](frmNew*) {}, false, "Please enter a URL", "Error"},
      {"scheme only, Apply", [](frmNew* e) { e->txtURL->setText("http://"); }, false, "Please enter a URL", "Error"},
      {"empty address, OK", [](frmNew*) {}, true, "Please click the Required Information tab and enter a URL",
       "URL Not Entered"},
      {"scheme only, OK", [](frmNew* e) { e->txtURL->setText("http://"); }, true,
       "Please click the Required Information tab and enter a URL", "URL Not Entered"},
      {"https only, Apply", [](frmNew* e) { e->txtURL->setText("HTTPS://"); }, false, "Please enter a URL", "Error"},
      {"empty default path, OK", [](frmNew* e) { e->txtURL->setText("a.example/"); e->txtDefaultPath->clear(); },
       true, "Please click the Optional Information tab, \r\nthen click the Paths tab and enter a Default Path",
       "Default Path Not Defined"},
      {"base name with a slash", [](frmNew* e) { e->txtURL->setText("a.example/"); e->txtPathsBaseName->setText("a/b"); },
       false, baseNameText, "Invalid Base Name"},
      {"base name with a backslash",
       [](frmNew* e) { e->txtURL->setText("a.example/"); e->txtPathsBaseName->setText("a\\b"); }, false, baseNameText,
       "Invalid Base Name"},
      {"base name with two dots", [](frmNew* e) { e->txtURL->setText("a.example/"); e->txtPathsBaseName->setText(".."); },
       true, baseNameText, "Invalid Base Name"},
      {"base name with NUL",
       [](frmNew* e) { e->txtURL->setText("a.example/"); e->txtPathsBaseName->setText(QString("a") + QChar(0)); },
       false, baseNameText, "Invalid Base Name"},
      {"relative default path",
       [](frmNew* e) { e->txtURL->setText("a.example/"); e->txtDefaultPath->setText("pictures/site"); }, false,
       "The Default Path must be a full path, beginning with \"/\".", "Invalid Default Path"},
      {"upper limit of 2048 MB", [](frmNew* e) { e->txtURL->setText("a.example/"); e->txtUpperLimit->setText("2048"); },
       true, "The Upper Limit must be less than 2048 Megabytes: no file larger than 2147483647 bytes can be downloaded.",
       "Limit Too Large"},
      {"lower limit of 2097152 KB",
       [](frmNew* e) { e->txtURL->setText("a.example/"); e->txtLowerLimit->setText("2097152"); }, false,
       "The Lower Limit must be less than 2097152 Kilobytes: no file larger than 2147483647 bytes can be downloaded.",
       "Limit Too Large"},
      {"queue size beyond 32 bits",
       [](frmNew* e) { e->txtURL->setText("a.example/"); e->txtPagesToScan->setText("99999999999"); }, false,
       "The Queue Size must be a whole number from 0 to 2147483647.", "Invalid Number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The messages of the round before are dropped, so that the count of exactly one below belongs
    // to this case and also rules out a second message after the first.
    dialogs->clear();
    frmNew* e = openNew();
    ASSERT_NE(e, nullptr);
    c.arrange(e);
    (c.ok ? e->cmdOK : e->cmdApply)->click();
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(lastMessage()->text, c.text);
    EXPECT_EQ(lastMessage()->title, c.title);
    EXPECT_EQ(lastMessage()->icon, platform::MsgIcon::Exclamation);
    EXPECT_EQ(count(QStringLiteral("select count(*) from site")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from site_filetype_xref")), 0);
    // After a refusal the editor stays open and still in New mode, so the user can correct the box
    // and save. Had the mode gone to Edit, the next save would try to update a row that was never
    // inserted.
    EXPECT_EQ(e->mTypeofAccess, AccessMode::New);
    EXPECT_FALSE(e->isUnloaded());
    e->unload();
  }
  // Just below the limits, and an address box with only the scheme removed, are saved.
  dialogs->clear();
  frmNew* e = openNew();
  e->txtURL->setText("http://b.example/x");
  // The largest file size is 2147483647 bytes. 2048 megabytes are 2147483648 bytes, one too many,
  // and so are 2097152 kilobytes; 2047 and 2097151 are the last whole values that stay below it.
  e->txtUpperLimit->setText("2047");
  e->txtLowerLimit->setText("2097151");
  e->txtDefaultPath->setText(absolute);
  e->cmdOK->click();
  EXPECT_TRUE(dialogs->messages.empty());
  // The four columns are joined into one string so that a single value checks them all. The name
  // has lost its scheme, and the domain has lost the path "/x" as well.
  EXPECT_EQ(txtest::rawValue(mDbPath, "select upper_limit || ' ' || lower_limit || ' ' || name || ' ' || domain from site")
                .toString(),
            "2047 2097151 b.example/x b.example");
}

TEST_F(SiteEditorTest, AnAddressTypedWithItsSchemeHasItsHostForDomain) {
  struct Case {
    const char* typed;
    const char* name;    // stored: no scheme for http, "https://" kept in lower case
    const char* domain;  // the host with its port, never the scheme
  };
  const Case cases[] = {
      {"http://a.example/x", "a.example/x", "a.example"},
      {"HTTP://b.example/", "b.example/", "b.example"},
      {"https://photos.example/", "https://photos.example/", "photos.example"},
      {"https://photos.example/index.html", "https://photos.example/index.html", "photos.example"},
      {"HTTPS://Shop.example:8443/a/", "https://Shop.example:8443/a/", "Shop.example:8443"},
      {"https://plain.example", "https://plain.example", "plain.example"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    dialogs->clear();
    frmNew* e = openNew();
    const int id = e->mSiteId;
    retype(e->txtURL, QString::fromUtf8(c.typed));
    e->txtDefaultPath->setText(mDir.filePath(QStringLiteral("x")));
    e->cmdOK->click();
    ASSERT_TRUE(dialogs->messages.empty()) << dialogs->messages.front().text.toStdString();
    EXPECT_EQ(txtest::rawValue(mDbPath, "select name || ' ' || domain from site where id = ?", {id}).toString(),
              QString::fromUtf8(c.name) + QLatin1Char(' ') + QString::fromUtf8(c.domain));
    // The web site list shows the site as it shows an http one: its address and its host.
    platform::ListView& l = *sites->lvwSites;
    const int row = l.findText(QString::fromUtf8(c.name));
    // findText gives 0 when no row matches, since rows count from 1. The row is looked up by name
    // because the sites of the earlier rounds are still in the list.
    ASSERT_NE(row, 0);
    EXPECT_EQ(l.subItem(row, 4), QString::fromUtf8(c.domain));
  }
}

// The order of the cases matters: the two refused lengths come first, because their rounds expect
// the site table to be empty, and the saved one comes last. The length of 40000 also exceeds the
// 32767 characters a QLineEdit takes by default, so a box left at that default would cut the
// address without a word.
TEST_F(SiteEditorTest, APastedAddressIsKeptWholeAndOneBeyondTheBoundIsRefused) {
  struct Case {
    qsizetype stored;  // characters after "http://"
    bool saved;
  } cases[] = {{40000, false}, {2049, false}, {2048, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    dialogs->clear();
    frmNew* e = openNew();
    const QString address = QStringLiteral("http://a.example/") + QString(c.stored - 10, QLatin1Char('p'));
    QApplication::clipboard()->setText(address);
    e->txtURL->setFocus();
    e->txtURL->paste();
    EXPECT_EQ(e->txtURL->text(), address);  // nothing cut off
    e->cmdOK->click();
    if (c.saved) {
      EXPECT_TRUE(dialogs->messages.empty());
      EXPECT_EQ(count(QStringLiteral("select length(name) from site where id = ?"), {e->mSiteId}), c.stored);
      continue;
    }
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(lastMessage()->title, "Address Too Long");
    EXPECT_EQ(lastMessage()->text, QStringLiteral("The Web Site Location (URL) is %1 characters long. Addresses longer "
                                                  "than 2048 characters cannot be scanned; please enter a shorter "
                                                  "address.").arg(c.stored));
    EXPECT_EQ(count(QStringLiteral("select count(*) from site")), 0);
    EXPECT_FALSE(e->isUnloaded());
    e->unload();
  }
}

TEST_F(SiteEditorTest, ASiteDeletedMeanwhileIsToldAfterwardsAndNothingIsWritten) {
  addSite(7, QStringLiteral("gone.example/"), QStringLiteral("insert into site_filetype_xref (site_id, file_type_id) values (?, 1)"));
  // The site was added straight to the database, so the list is built again before the editor is
  // opened on it.
  sites->buildWorkingLists(ListAction::Init);
  frmNew* e = openEdit(7);
  ASSERT_NE(e, nullptr);
  // The rows are deleted by plain SQL behind the editor's back, so it still believes in its site.
  // A save that went on regardless would either report success for an update that hits no row or
  // leave file type rows that belong to no site.
  for (const char* table : {"site", "site_filetype_xref"})
    gDb->execute(QStringLiteral("delete from ") + QLatin1String(table));
  // Both buttons are tried on the same editor. This works only because the refusal leaves the
  // window open, for OK as much as for Apply.
  for (QPushButton* b : {e->cmdApply, e->cmdOK}) {
    dialogs->clear();
    b->click();
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(lastMessage()->title, "Site Not Found");
    EXPECT_EQ(lastMessage()->text, "This web site is no longer in the data base (it may have been deleted), so it "
                                   "cannot be saved.");
    EXPECT_FALSE(e->isUnloaded());
  }
  // Told outside any transaction (the fixture checks it), and nothing of the site was written.
  for (const char* table : {"site", "site_filetype_xref", "site_filter_xref", "site_form_xref"})
    EXPECT_EQ(count(QStringLiteral("select count(*) from ") + QLatin1String(table)), 0) << table;
}

TEST_F(SiteEditorTest, PathsTabShowsTheWholeDefaultPathAndNoTextRunsIntoAFrame) {
  // A new site takes its default path from this global when the editor opens, so the long path has
  // to be set before openNew.
  gDefaultDownloadFolder = QStringLiteral("/home/someone/Pictures/Trawlix/QVDownloads");
  frmNew* e = openNew();
  ASSERT_NE(e, nullptr);
  showTab(e, QStringLiteral("Optional Info"), QStringLiteral("Paths"));
  ASSERT_TRUE(e->txtDefaultPath->isVisible());
  QWidget* page = e->findChild<QWidget*>(QStringLiteral("tabPaths"));
  ASSERT_NE(page, nullptr);
  // The label and the frames may have different parents, and their own geometry would then count
  // from different corners. Mapped to the page, the rectangles can be compared.
  auto onPage = [&](QWidget* w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
  const QRect label = onPage(e->lblDefaultPath);
  for (QGroupBox* frame : {e->frmPathUniqueFileName, e->frmPathManager})
    EXPECT_FALSE(label.intersects(onPage(frame))) << frame->objectName().toStdString();
  // The label's whole text fits in its lines.
  EXPECT_GE(e->lblDefaultPath->height(), e->lblDefaultPath->heightForWidth(e->lblDefaultPath->width()));
  // The box shows the path from its first character to its last.
  const int textWidth = e->txtDefaultPath->fontMetrics().horizontalAdvance(e->txtDefaultPath->text());
  EXPECT_GT(e->txtDefaultPath->width() - 12, textWidth);
  // A line edit scrolls so that its cursor is in view, and setText leaves the cursor at the end.
  // In a narrower box that would show only the tail of a long path; with the cursor at 0 it shows
  // the beginning.
  EXPECT_EQ(e->txtDefaultPath->cursorPosition(), 0);
}

// At the editor's own size every tab shows all its controls and their texts whole, with no scroll
// bar of its own: the two tabs rows, each tab of "Optional Info", and the log-in panel with and
// without a log-in form.
TEST_F(SiteEditorTest, EveryTabShowsItsControlsWholeWithoutScrolling) {
  frmNew* e = openNew();
  ASSERT_NE(e, nullptr);
  // Visibility and laid-out sizes mean something only once the window is shown, and the checks
  // below rest on both.
  e->showForm();
  auto check = [&](const QString& where) {
    SCOPED_TRACE(where.toStdString());
    // Changing a tab or a log-in form only queues the new layout. The events are handled first, so
    // that the sizes measured are the final ones.
    QCoreApplication::processEvents();
    // The tab with index 1 contains the second row of tabs. When it is current, the page to
    // measure is the inner one, not the outer page around it.
    QTabWidget* tabs = e->SSTab1->currentIndex() == 1 ? e->SSTab2 : e->SSTab1;
    auto* area = qobject_cast<QScrollArea*>(tabs->currentWidget());
    // An ASSERT inside a lambda leaves only the lambda. The test goes on with the next tab, so one
    // run reports every tab that fails.
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(area->verticalScrollBar()->isVisible())
        << area->widget()->minimumSizeHint().height() << " / " << area->widget()->sizeHint().height() << " in "
        << area->viewport()->height();
    // A scroll bar can be hidden although the content is too tall. A maximum of 0 says that there
    // is really nothing to scroll to.
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
    const QRect view = area->viewport()->rect();
    // The parts of a list, a text box or a combo box are theirs to show.
    auto partOfAControl = [&](QWidget* w) {
      // The walk up the parents must stop at the content widget. The scroll area around it is
      // itself a QAbstractScrollArea, so going further would take every widget for a part of a
      // control and the test would check nothing.
      for (QWidget* p = w->parentWidget(); p && p != area->widget(); p = p->parentWidget())
        if (qobject_cast<QAbstractScrollArea*>(p) || qobject_cast<QComboBox*>(p)) return true;
      return false;
    };
    for (QWidget* w : area->widget()->findChildren<QWidget*>()) {
      if (!w->isVisible() || partOfAControl(w)) continue;
      const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
      const QRect r(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
      EXPECT_TRUE(view.contains(r)) << name.toStdString() << " at " << r.x() << "," << r.y() << " " << r.width()
                                    << "x" << r.height() << " in " << view.width() << "x" << view.height();
      if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
        // A label that wraps has to be tall enough for its width, while one that does not wrap has
        // to be wide enough for its single line.
        if (l->wordWrap())
          EXPECT_GE(l->height(), l->heightForWidth(l->width())) << name.toStdString();
        else
          EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << name.toStdString();
      }
      // The "&" in a button's text marks its shortcut letter and is not drawn, so it is taken out
      // before the text is measured.
      if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty())
        EXPECT_GT(b->width(), b->fontMetrics().horizontalAdvance(QString(b->text()).remove(QLatin1Char('&'))) + 6)
            << name.toStdString();
      if (auto* b = qobject_cast<QCheckBox*>(w))
        EXPECT_GE(b->width(), b->sizeHint().width()) << name.toStdString();
    }
  };
  for (int i = 0; i < e->SSTab1->count(); ++i) {
    e->SSTab1->setCurrentIndex(i);
    if (i == 1) {
      for (int j = 0; j < e->SSTab2->count(); ++j) {
        e->SSTab2->setCurrentIndex(j);
        check(e->SSTab1->tabText(i) + " > " + e->SSTab2->tabText(j));
      }
    } else {
      check(e->SSTab1->tabText(i));
    }
  }
  // The log-in panel with each log-in form of the shipped list.
  QComboBox* forms = e->cmboAuthenticationService;
  // setCurrentIndex does not emit activated, which Qt sends only when the user chooses an entry.
  // The test emits it by hand so that the editor reacts as to a real choice. The loops above left
  // the last tab current, so that is the one measured here.
  for (int k = 0; k < forms->count(); ++k) {
    forms->setCurrentIndex(k);
    emit forms->activated(k);
    check(QStringLiteral("Authentication with ") + forms->itemText(k));
  }
}

TEST_F(SiteEditorTest, WithoutAReservedIdNothingIsSaved) {
  // Without its counter row no id can be reserved. The editor still opens, with site id 0 standing
  // for none, and it is the save that must refuse; otherwise a site would be stored under id 0.
  gDb->execute(QStringLiteral("delete from valid_sid where sid_name = 'site_id'"));
  frmNew* e = openNew();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(dialogs->messages.size(), 1u);  // the counter's own error report
  EXPECT_EQ(e->mSiteId, 0);
  dialogs->clear();
  e->txtURL->setText("a.example/");
  e->cmdApply->click();
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(lastMessage()->title, "Site Not Saved");
  EXPECT_EQ(count(QStringLiteral("select count(*) from site")), 0);
  EXPECT_EQ(e->mTypeofAccess, AccessMode::New);
}

TEST_F(SiteEditorTest, AFailedSaveChangesNothingAndKeepsTheMode) {
  // The trigger makes the save fail at the file type rows. In SQLite raise(abort) undoes only the
  // statement that failed and leaves the transaction open, so an empty site table afterwards shows
  // that the save itself took back all it had written.
  txtest::runSql(mDbPath, QStringLiteral("create trigger refuse before insert on site_filetype_xref "
                                         "begin select raise(abort, 'refused'); end;"));
  frmNew* e = openNew();
  e->txtURL->setText("http://a.example/x");
  e->cmdApply->click();
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(lastMessage()->title, "Save Failed");
  EXPECT_TRUE(lastMessage()->text.startsWith("The web site could not be saved; nothing was changed."));
  EXPECT_EQ(count(QStringLiteral("select count(*) from site")), 0);
  EXPECT_EQ(e->mTypeofAccess, AccessMode::New);
  EXPECT_FALSE(e->addedByApply());
  EXPECT_EQ(e->txtURL->text(), "http://a.example/x");  // the boxes keep what was typed
  // The list window must not show a site whose save failed.
  EXPECT_EQ(sites->lvwSites->count(), 0);

  // The same editor is used again with the obstacle gone. It kept its mode, its id and its boxes,
  // so a plain second click on Apply inserts the site with its six default types.
  txtest::runSql(mDbPath, QStringLiteral("drop trigger refuse"));
  dialogs->clear();
  e->cmdApply->click();
  EXPECT_TRUE(dialogs->messages.empty());
  EXPECT_EQ(e->mTypeofAccess, AccessMode::Edit);
  EXPECT_EQ(count(QStringLiteral("select count(*) from site_filetype_xref where site_id = ?"), {e->mSiteId}), 6);
  EXPECT_EQ(sites->lvwSites->count(), 1);
}

// ---- Apply then Cancel ----

TEST_F(SiteEditorTest, CancelAfterApplyRemovesThatSiteAloneAndOthersKeepRunning) {
  testsupport::HttpServer server;
  server.start();
  server.page(QStringLiteral("/r/"), "<p>nothing</p>");
  addSite(50, server.base() + QStringLiteral("/r/"));
  addSite(51, QStringLiteral("idle.example/"));
  // This link belongs to the running site. It must survive the Cancel below, which clears the link
  // table for the new site only.
  gDb->execute(QStringLiteral("insert into link (site_id, url, link_type, status) values (50, 'x/a.htm', 'Document', 'False')"));
  sites->buildWorkingLists(ListAction::Init);
  platform::ListView& l = *sites->lvwSites;
  l.setSelected(l.findSubItem(1, "50"), true);
  sites->button(5)->trigger();
  ASSERT_EQ(windowsOf<frmScan>().size(), 1);
  QSignalSpy deleted(&registry::notices(), &registry::Notices::siteDeleted);

  frmNew* e = openNew();
  const int id = e->mSiteId;
  e->txtURL->setText("new.example/");
  e->cmdApply->click();
  ASSERT_EQ(l.count(), 3);
  // Rows that belong to the new site in every table the site owns.
  for (const char* sql : {"insert into site_paths (site_id, filetype_id, path) values (?, 1, '/p')",
                          "insert into site_form_xref (site_id, form_id) values (?, 20)",
                          "insert into site_field_xref (site_id, field_id, field_value) values (?, 17, 'secret')",
                          "insert into link (site_id, url, link_type, status) values (?, 'n/a.htm', 'Document', 'False')"})
    gDb->execute(QString::fromLatin1(sql), {id});
  e->cmdApply->click();  // a second Apply: Cancel still removes the site
  e->cmdCancel->click();
  EXPECT_TRUE(e->isUnloaded());
  EXPECT_TRUE(dialogs->messages.empty());
  for (const char* table : {"site_paths", "site_filetype_xref", "site_filter_xref", "site_form_xref", "site_field_xref",
                            "link"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(count(QStringLiteral("select count(*) from %1 where site_id = ?").arg(QLatin1String(table)), {id}), 0);
  }
  EXPECT_EQ(count(QStringLiteral("select count(*) from site where id = ?"), {id}), 0);
  EXPECT_EQ(count(QStringLiteral("select count(*) from site")), 2);
  EXPECT_EQ(count(QStringLiteral("select count(*) from link where site_id = 50")), 1);
  // Removing the site does not turn the counter back, so its id is not handed out a second time.
  EXPECT_EQ(count(QStringLiteral("select next_value from valid_sid where sid_name = 'site_id'")), id + 1);
  ASSERT_EQ(deleted.count(), 1);
  EXPECT_EQ(deleted.first().first().toInt(), id);

  // Only that row left the list; the running site is still running and Stop finds its windows.
  ASSERT_EQ(l.count(), 2);
  EXPECT_EQ(l.findSubItem(1, QString::number(id)), 0);
  // Sub-item 3 shows whether a site runs, and a running site's row is bold as well. Both marks
  // must outlive the removal of another row, because the new site's row went while this one was
  // running.
  const int running = l.findSubItem(1, "50");
  EXPECT_EQ(l.subItem(running, 3), "on");
  EXPECT_TRUE(l.bold(running));
  EXPECT_EQ(l.subItem(l.findSubItem(1, "51"), 3), "off");
  // Only the running site's row stays selected, so that Stop acts on it alone. Its windows closing
  // and the connections going back to 0 show that the list still knows what belongs to the site.
  for (int i = 1; i <= l.count(); ++i) l.setSelected(i, i == running);
  sites->button(6)->trigger();
  EXPECT_TRUE(windowsOf<frmScan>().isEmpty());
  EXPECT_TRUE(windowsOf<frmDownload>().isEmpty());
  EXPECT_EQ(sites->mNumberOfConnections, 0);
}

// ---- editing ----

TEST_F(SiteEditorTest, EditLoadsTheSiteAndApplyTwiceUpdatesItInPlace) {
  addFilter(2, QStringLiteral("Own"), QStringLiteral("no"));
  addFilter(3, QStringLiteral("Everywhere"), QStringLiteral("yes"));
  addSite(6, QStringLiteral("first.example/"));
  // Site 6 was added first, so this one is the second row. The check of row 2 at the end can then
  // tell a row refilled in place from one taken out and put elsewhere.
  addSite(7, QStringLiteral("www.example.com/gallery/"));
  for (const char* sql : {"insert into site_filetype_xref (site_id, file_type_id) values (7, 1)",
                          "insert into site_filetype_xref (site_id, file_type_id) values (7, 8)",
                          "insert into site_filter_xref (site_id, filter_id) values (7, 2)"})
    gDb->execute(QString::fromLatin1(sql));
  sites->buildWorkingLists(ListAction::Init);
  QSignalSpy saved(&registry::notices(), &registry::Notices::siteSaved);

  frmNew* e = openEdit(7);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->caption(), "Edit: www.example.com/gallery/");
  EXPECT_EQ(e->mSiteId, 7);
  EXPECT_EQ(e->txtURL->text(), "www.example.com/gallery/");
  EXPECT_EQ(e->txtUpperLimit->text(), "3");
  EXPECT_EQ(e->txtLowerLimit->text(), "5");
  EXPECT_EQ(e->txtPagesToScan->text(), "40");
  EXPECT_EQ(e->txtFilesToDownload->text(), "777");
  EXPECT_EQ(e->txtHops->text(), "2");
  EXPECT_EQ(e->txtDefaultPath->text(), mDir.filePath("site7"));
  EXPECT_EQ(e->txtPathsBaseName->text(), "NewFile");  // an empty stored base name
  EXPECT_TRUE(e->optPathUniqueNames->isChecked());
  EXPECT_FALSE(e->chkAutoScan->isChecked());
  EXPECT_TRUE(e->chkAlternateMatchPath->isChecked());
  EXPECT_EQ(texts(*e->siteLists()->lvwFiletypesAssigned), QStringList({"jpg", "zip"}));
  EXPECT_FALSE(texts(*e->siteLists()->lvwFiletypesAvailable).contains("zip"));
  // The global filter has no row in site_filter_xref and is still shown among the assigned ones.
  // Bold type tells them apart: the site's own filter is bold, the global one is not.
  EXPECT_EQ(texts(*e->siteLists()->lvwFiltersAssigned), QStringList({"Own", "Everywhere"}));
  EXPECT_TRUE(e->siteLists()->lvwFiltersAssigned->bold(1));
  EXPECT_FALSE(e->siteLists()->lvwFiltersAssigned->bold(2));
  EXPECT_TRUE(texts(*e->siteLists()->lvwFiltersAvailable).isEmpty());

  retype(e->txtUpperLimit, QStringLiteral("5"));
  e->cmdApply->click();
  retype(e->txtHops, QStringLiteral("3"));
  e->cmdApply->click();
  EXPECT_TRUE(dialogs->messages.empty());
  EXPECT_EQ(saved.count(), 2);
  // The site existed before the editor opened, so no Apply counts as having added it. Cancel
  // relies on this: it deletes only a site that this editor added.
  EXPECT_FALSE(e->addedByApply());
  EXPECT_EQ(siteRow(7).join(' '),
            QStringLiteral("id=7 name=www.example.com/gallery/ upper_limit=5 lower_limit=5 pages_to_scan=40 "
                           "files_to_download=777 download_path=%1 auto_scan=no domain=www.example.com "
                           "alternate_matchpath=yes hops=3 unique_names=yes base_name=NewFile")
                .arg(mDir.filePath("site7")));
  EXPECT_EQ(ids(QStringLiteral("select file_type_id from site_filetype_xref where site_id = 7")),
            (std::set<qint64>{1, 8}));
  // Two saves leave two rows, so the stored lists are replaced at each save and not added to.
  EXPECT_EQ(count(QStringLiteral("select count(*) from site_filetype_xref")), 2);
  EXPECT_EQ(ids(QStringLiteral("select filter_id from site_filter_xref")), (std::set<qint64>{2}));  // no global
  EXPECT_EQ(count(QStringLiteral("select count(*) from site_filter_xref")), 1);
  EXPECT_EQ(count(QStringLiteral("select count(*) from site")), 2);
  platform::ListView& l = *sites->lvwSites;
  ASSERT_EQ(l.count(), 2);
  EXPECT_EQ(l.subItem(2, 5), "3");  // its row refilled in place

  // Cancel of an edited site only closes: what Apply saved stays.
  e->cmdCancel->click();
  EXPECT_TRUE(e->isUnloaded());
  EXPECT_EQ(count(QStringLiteral("select hops from site where id = 7")), 3);
}

TEST_F(SiteEditorTest, TheAddressOfARunningSiteCannotChange) {
  addSite(7, QStringLiteral("run.example/"));
  sites->buildWorkingLists(ListAction::Init);
  frmNew* e = openEdit(7);
  platform::ListView& l = *sites->lvwSites;
  // The row is only made to look running; no scan window exists in this test. The editor therefore
  // has to find out from the list itself that the site runs.
  l.setSubItem(1, 3, "on");  // shown running, as Start leaves it
  l.setBold(1, true);
  e->txtURL->setText("other.example/");
  e->cmdApply->click();
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(lastMessage()->title, "Site Is Running");
  EXPECT_EQ(txtest::rawValue(mDbPath, "select name from site where id = 7").toString(), "run.example/");
  dialogs->clear();
  // The address is compared without its scheme, so this one equals the stored "run.example/" and
  // the save goes through. Only a change of address is refused while a site runs; the other boxes,
  // such as hops, may still be saved.
  e->txtURL->setText("http://run.example/");  // the same address
  e->txtHops->setText("4");
  e->cmdApply->click();
  EXPECT_TRUE(dialogs->messages.empty());
  EXPECT_EQ(count(QStringLiteral("select hops from site where id = 7")), 4);
  // The save refilled the row and must not have reset its running mark.
  EXPECT_EQ(l.subItem(1, 3), "on");
}

TEST_F(SiteEditorTest, AnAddressHoldingCredentialsIsShownWithoutThemAndItsWindowsAreFound) {
  addSite(7, QStringLiteral("joe:s3cr3t@run.example/"));
  sites->buildWorkingLists(ListAction::Init);
  frmNew* e = openEdit(7);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->caption(), "Edit: run.example/");
  // The site's scan window runs under its caption without the credentials.
  QPointer<platform::Form> scan = new platform::Form(QStringLiteral("frmScan"));
  scan->setCaption(QStringLiteral("Scan: run.example/"));
  e->txtURL->setText("other.example/");
  e->cmdApply->click();
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(lastMessage()->title, "Site Is Running");
  EXPECT_EQ(txtest::rawValue(mDbPath, "select name from site where id = 7").toString(), "joe:s3cr3t@run.example/");
  registry::unloadOnPurpose(scan);
}

// ---- lists ----

TEST_F(SiteEditorTest, FilterListsMoveTheChosenRowsAndKeepGlobalFilters) {
  addFilter(1, QStringLiteral("Big pictures"), QStringLiteral("no"));
  addFilter(2, QStringLiteral("Big"), QStringLiteral("no"));
  addFilter(3, QStringLiteral("Everywhere"), QStringLiteral("yes"));
  addFilter(4, QStringLiteral("Zed"), QStringLiteral("no"));
  addFilter(5, QStringLiteral("Alpha"), QStringLiteral("no"));
  addSite(7, QStringLiteral("f.example/"), QStringLiteral("insert into site_filter_xref (site_id, filter_id) values (?, 1)"));
  sites->buildWorkingLists(ListAction::Init);
  frmNew* e = openEdit(7);
  showTab(e, QStringLiteral("Optional Info"), QStringLiteral("Filters"));
  // "Big" is no duplicate of the site's "Big pictures".
  EXPECT_EQ(texts(*e->siteLists()->lvwFiltersAvailable), QStringList({"Alpha", "Big", "Zed"}));
  EXPECT_EQ(texts(*e->siteLists()->lvwFiltersAssigned), QStringList({"Big pictures", "Everywhere"}));

  clickRow(e->siteLists()->lvwFiltersAvailable, QStringLiteral("Zed"));
  e->siteLists()->cmdMoveFilterToAssigned->click();
  clickRow(e->siteLists()->lvwFiltersAvailable, QStringLiteral("Big"));
  e->siteLists()->cmdMoveFilterToAssigned->click();
  clickRow(e->siteLists()->lvwFiltersAvailable, QStringLiteral("Alpha"));
  e->siteLists()->cmdMoveFilterToAssigned->click();
  EXPECT_TRUE(e->listsChanged());
  // Rows moved over are put at the end in the order of the moves. After the move back below the
  // list is in alphabetical order.
  EXPECT_EQ(texts(*e->siteLists()->lvwFiltersAssigned), QStringList({"Big pictures", "Everywhere", "Zed", "Big", "Alpha"}));

  // A global filter cannot be removed: clicked, "<<" is off; selected with others, only they move.
  clickRow(e->siteLists()->lvwFiltersAssigned, QStringLiteral("Everywhere"));
  EXPECT_FALSE(e->siteLists()->cmdMoveFilterToAvailable->isEnabled());
  // The Control click adds "Big" to the selected "Everywhere". The button turns on as soon as one
  // selected row may be moved, and the move then has to skip the global one by itself.
  clickRow(e->siteLists()->lvwFiltersAssigned, QStringLiteral("Big"), Qt::ControlModifier);
  EXPECT_TRUE(e->siteLists()->cmdMoveFilterToAvailable->isEnabled());
  e->siteLists()->cmdMoveFilterToAvailable->click();
  EXPECT_EQ(texts(*e->siteLists()->lvwFiltersAvailable), QStringList({"Big"}));
  EXPECT_EQ(texts(*e->siteLists()->lvwFiltersAssigned), QStringList({"Alpha", "Big pictures", "Everywhere", "Zed"}));

  e->cmdApply->click();
  // Stored are "Big pictures", "Zed" and "Alpha". The global filter 3 is shown as assigned but
  // gets no row.
  EXPECT_EQ(ids(QStringLiteral("select filter_id from site_filter_xref where site_id = 7")),
            (std::set<qint64>{1, 4, 5}));
  EXPECT_FALSE(e->listsChanged());

  // Moves not saved are given up when the editor becomes active again.
  clickRow(e->siteLists()->lvwFiltersAssigned, QStringLiteral("Zed"));
  e->siteLists()->cmdMoveFilterToAvailable->click();
  showTab(e, QStringLiteral("Optional Info"), QStringLiteral("Filetypes"));
  clickRow(e->siteLists()->lvwFiletypesAvailable, QStringLiteral("pdf"));
  e->siteLists()->cmdMoveFileTypeToAssigned->click();
  // Activation loads the lists from the database again. "Zed" was saved by the Apply above and
  // comes back, while pdf leaves the assigned file types, which end up empty because this site was
  // stored without any.
  e->Form_Activate();
  EXPECT_TRUE(texts(*e->siteLists()->lvwFiltersAssigned).contains("Zed"));
  EXPECT_FALSE(texts(*e->siteLists()->lvwFiltersAvailable).contains("Zed"));
  EXPECT_TRUE(texts(*e->siteLists()->lvwFiletypesAssigned).isEmpty());
  EXPECT_TRUE(texts(*e->siteLists()->lvwFiletypesAvailable).contains("pdf"));
}

TEST_F(SiteEditorTest, FiletypeDescriptionFollowsTheClickedRow) {
  frmNew* e = openNew();
  showTab(e, QStringLiteral("Optional Info"), QStringLiteral("Filetypes"));
  // One row is clicked in each of the two lists, since both feed the same description box.
  clickRow(e->siteLists()->lvwFiletypesAvailable, QStringLiteral("zip"));
  EXPECT_EQ(e->siteLists()->txtFiletypeDescription->text(), "ZIP archive");
  clickRow(e->siteLists()->lvwFiletypesAssigned, QStringLiteral("png"));
  EXPECT_EQ(e->siteLists()->txtFiletypeDescription->text(), "PNG picture");
  EXPECT_TRUE(e->siteLists()->txtFiletypeDescription->isReadOnly());
}

// ---- input rules ----

TEST_F(SiteEditorTest, BoxesTakeTheirCharactersAndOKFollowsEveryChange) {
  frmNew* e = openNew();
  QLineEdit* queue = e->txtPagesToScan;
  queue->setFocus();
  QTest::keyClick(queue, Qt::Key_End);
  QTest::keyClicks(queue, "a-.");  // dropped
  EXPECT_EQ(queue->text(), "10");
  QTest::keyClick(queue, Qt::Key_Home);  // moving keys still work
  // The 5 goes in front of "10" and the cursor stands after it, so Delete then takes the 1 and
  // leaves "50". This shows that the filter for characters lets the moving and deleting keys
  // through.
  QTest::keyClicks(queue, "5");
  EXPECT_EQ(queue->text(), "510");
  QTest::keyClick(queue, Qt::Key_Delete);
  EXPECT_EQ(queue->text(), "50");
  QTest::keyClick(queue, Qt::Key_End);
  QTest::keyClick(queue, Qt::Key_Backspace);
  QTest::keyClick(queue, Qt::Key_Backspace);
  EXPECT_EQ(queue->text(), "");
  EXPECT_FALSE(e->cmdOK->isEnabled());
  QTest::keyClicks(e->txtUpperLimit, "7");
  EXPECT_TRUE(e->cmdOK->isEnabled());  // another box's change turns OK on again
  // Pasting is checked the same way.
  QApplication::clipboard()->setText("12ab");
  queue->setFocus();
  QTest::keyClick(queue, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(queue->text(), "");
  QApplication::clipboard()->setText("42");
  QTest::keyClick(queue, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(queue->text(), "42");

  QTest::keyClicks(e->txtHops, "1x2");
  EXPECT_EQ(e->txtHops->text(), "12");
  // Both kinds of quotation marks are dropped from the base name as they are typed, and the
  // letters around them are kept.
  QTest::keyClicks(e->txtPathsBaseName, "a'b\"c");
  EXPECT_EQ(e->txtPathsBaseName->text(), "abc");
  QTest::keyClicks(e->siteLists()->txtFiletypeDescription, "typed");
  EXPECT_EQ(e->siteLists()->txtFiletypeDescription->text(), "");

  // Loading is a change too: a stored site with an empty queue size opens with OK off.
  gDb->execute(QStringLiteral("insert into site (id, name, pages_to_scan) values (9, 'empty.example/', null)"));
  sites->buildWorkingLists(ListAction::Init);
  frmNew* edited = openEdit(9);
  EXPECT_EQ(edited->txtPagesToScan->text(), "");
  EXPECT_FALSE(edited->cmdOK->isEnabled());
}

// ---- buttons that act at once ----

TEST_F(SiteEditorTest, ClearCacheDeletesOnlyThisSitesLinks) {
  addSite(7, QStringLiteral("c.example/"));
  addSite(8, QStringLiteral("d.example/"));
  // Two links for site 7 and one for site 8. The address is made from the number of rows so far,
  // which gives c/0.jpg, c/1.jpg and c/2.jpg, so no two links are alike.
  for (int site : {7, 7, 8})
    gDb->execute(QStringLiteral("insert into link (site_id, url, link_type, status) values (?, ?, 'File', 'False')"),
                 {site, QStringLiteral("c/%1.jpg").arg(count("select count(*) from link"))});
  sites->buildWorkingLists(ListAction::Init);
  frmNew* e = openEdit(7);
  // The links are deleted by the click itself, without Apply. The button then changes its text and
  // turns off, which is the only answer the user gets, as no message appears.
  e->cmdClearCache->click();
  EXPECT_EQ(count(QStringLiteral("select count(*) from link where site_id = 7")), 0);
  EXPECT_EQ(count(QStringLiteral("select count(*) from link where site_id = 8")), 1);
  EXPECT_EQ(e->cmdClearCache->text(), "Cleared");
  EXPECT_FALSE(e->cmdClearCache->isEnabled());
  EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(SiteEditorTest, BrowseStoresTheChosenFolderAtOnce) {
  addSite(7, QStringLiteral("b.example/"));
  sites->buildWorkingLists(ListAction::Init);
  // The apostrophe is there on purpose: a path put into the SQL text as it stands would end the
  // string early and the update would fail.
  const QString chosen = mDir.filePath(QStringLiteral("chosen's folder"));
  QStringList seen;
  // The hook answers in place of the user: true stands for OK and false for Cancel. It passes over
  // one folder before it settles on another, so only the last selection may be taken.
  platform::FolderBrowser::setAnswerHook([&](platform::FolderBrowser& b) {
    seen << b.title() << b.prompt() << b.statusText() << b.rootFolder() << b.initialFolder();
    b.selectFolder(mDir.filePath(QStringLiteral("passing")));
    b.selectFolder(chosen);
    return true;
  });
  frmNew* e = openEdit(7);
  e->cmdBrowse->click();
  // The dialog starts in the folder the site has stored, so the user browses from the present
  // path.
  EXPECT_EQ(seen, QStringList({"Add New Path", "Please select a folder to define a path.",
                               "Path will be added to database.", "Desktop", mDir.filePath("site7")}));
  EXPECT_EQ(e->txtDefaultPath->text(), chosen);
  EXPECT_EQ(txtest::rawValue(mDbPath, "select download_path from site where id = 7").toString(), chosen);

  // Cancelled, the box shows what it showed before, whatever the dialog passed over.
  platform::FolderBrowser::setAnswerHook([&](platform::FolderBrowser& b) {
    b.selectFolder(mDir.filePath(QStringLiteral("elsewhere")));
    return false;
  });
  e->cmdBrowse->click();
  EXPECT_EQ(e->txtDefaultPath->text(), chosen);
  // The folder was stored when it was chosen, and Cancel of an edited site undoes nothing that is
  // already in the database.
  e->cmdCancel->click();
  EXPECT_EQ(txtest::rawValue(mDbPath, "select download_path from site where id = 7").toString(), chosen);
}

}  // namespace
