/*
 * Drives the site editors through the widgets a user would touch, while a hook answers each
 * message box, so no test waits for a person. SetUp puts the hook and the global preferences in
 * place before it opens the site list; the base class has to be set up first, since it provides
 * the dialogs and the directory used here. Rows are written through the program's own connection,
 * and tests compare the tables before and after an edit. TearDown reports the boxes gathered on
 * the way and empties the globals for the next test.
 */
#pragma once
// What the site editor's tests share: a window fixture with the web site list open, the editors
// opened as the user opens them, a few helpers to type, click and count, and a check that no box
// is ever shown while a scoped transaction is open.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTabWidget>
#include <QTest>

#include <set>

#include "core/Globals.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/FolderBrowser.h"
#include "platform/ListView.h"
#include "sites/frmNew.h"
#include "sites/frmWebSites.h"
#include "support/TestWindows.h"

namespace sitetest {

using txtest::windowsOf;

// Agrees to every question, so an action under test goes ahead unless the test gives its own
// answer. Button sets not named here get OK.
inline platform::MsgResult firstButton(platform::MsgButtons b) {
  switch (b) {
    case platform::MsgButtons::YesNo:
    case platform::MsgButtons::YesNoCancel:
      return platform::MsgResult::Yes;
    case platform::MsgButtons::RetryCancel:
      return platform::MsgResult::Retry;
    default:
      return platform::MsgResult::OK;
  }
}

struct SiteEditorFixture : txtest::WindowFixture {
  // Turns null by itself when the window is destroyed, so a test can close the list and check for
  // it.
  QPointer<frmWebSites> sites;

  // The boxes shown while a scoped transaction was open (none may be).
  QStringList boxesInTransaction;

  void SetUp() override {
    WindowFixture::SetUp();
    // A test that puts its own function here also switches off the transaction check, unless it
    // repeats it.
    dialogs->answerMessage = [this](const platform::MessageRecord& m) {
      if (gDb && gDb->inTransaction()) boxesInTransaction << m.text;
      return firstButton(m.buttons);
    };
    gDefaultDownloadFolder = mDir.filePath(QStringLiteral("QVDownloads"));
    gPrefHideProcesses = QStringLiteral("no");
    gPrefOverwriteExisting = QStringLiteral("no");
    sites = &windows::webSites();
    sites->showForm();
  }
  void TearDown() override {
    // An expectation and not an assertion, so the clean-up below still runs when it fails.
    EXPECT_TRUE(boxesInTransaction.isEmpty()) << boxesInTransaction.join(QStringLiteral(" | ")).toStdString();
    platform::FolderBrowser::setAnswerHook(nullptr);
    WindowFixture::TearDown();
    gDefaultDownloadFolder.clear();
    gPrefHideProcesses.clear();
    gPrefOverwriteExisting.clear();
  }

  // The editors, opened as the user opens them: the toolbar's New, or a click on the row and Edit.
  frmNew* openNew() {
    sites->button(1)->trigger();
    return windowsOf<frmNew>().isEmpty() ? nullptr : windowsOf<frmNew>().last();
  }
  frmNew* openEdit(int id) {
    platform::ListView& l = *sites->lvwSites;
    // Rows count from 1 and 0 means not found, while the tree's items count from 0: row 3 is item
    // 2.
    const int row = l.findSubItem(1, QString::number(id));
    EXPECT_NE(row, 0);
    QTest::mouseClick(l.viewport(), Qt::LeftButton, {}, l.visualItemRect(l.topLevelItem(row - 1)).center());
    sites->button(2)->trigger();
    return windowsOf<frmNew>().isEmpty() ? nullptr : windowsOf<frmNew>().last();
  }

  static void retype(QLineEdit* box, const QString& text) {
    box->setFocus();
    // Selects the old text so that Delete clears it. Real key strokes make the box report an edit
    // by the user, which setting the text would not.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
  }
  static QStringList texts(const platform::ListView& l) {
    QStringList out;
    for (int i = 1; i <= l.count(); ++i) out << l.text(i);
    return out;
  }
  // A user's click on the row with that text (it also gives the list the focus).
  static void clickRow(platform::ListView* l, const QString& text, Qt::KeyboardModifiers mods = {}) {
    for (int i = 0; i < l->topLevelItemCount(); ++i) {
      if (l->topLevelItem(i)->text(0) != text) continue;
      // A row outside the visible part has its rectangle outside the viewport, and the click would
      // miss it.
      l->scrollToItem(l->topLevelItem(i));
      QTest::mouseClick(l->viewport(), Qt::LeftButton, mods, l->visualItemRect(l->topLevelItem(i)).center());
      return;
    }
    ADD_FAILURE() << "no row " << text.toStdString();
  }
  static void showTab(frmNew* e, const QString& outer, const QString& inner = QString()) {
    for (int i = 0; i < e->SSTab1->count(); ++i)
      if (e->SSTab1->tabText(i) == outer) e->SSTab1->setCurrentIndex(i);
    // Without an inner title no titled tab matches, and the inner tabs stay as they are.
    for (int i = 0; i < e->SSTab2->count(); ++i)
      if (e->SSTab2->tabText(i) == inner) e->SSTab2->setCurrentIndex(i);
    QCoreApplication::processEvents();
  }

  qint64 count(const QString& sql, const QVariantList& values = {}) {
    return txtest::rawValue(mDbPath, sql, values).toLongLong();
  }
  std::set<qint64> ids(const QString& sql, const QVariantList& values = {}) {
    // A set, so order and repeated values do not count when two states are compared.
    std::set<qint64> out;
    auto rs = gDb->openRecordset(sql, values);
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) out.insert(rs->number(rs->columnNames().first()));
    return out;
  }
  QStringList siteRow(int id) {
    auto rs = gDb->openRecordset(QStringLiteral("select * from site where id = ?"), {id});
    // Stays empty when the site does not exist, which lets a test check a deletion as well.
    QStringList out;
    if (rs->eof()) return out;
    for (const QString& c : rs->columnNames()) out << c + QLatin1Char('=') + rs->text(c);
    return out;
  }
  void addSite(int id, const QString& name, const QString& extra = QString()) {
    gDb->execute(QStringLiteral("insert into site (id, name, upper_limit, lower_limit, pages_to_scan, "
                                "files_to_download, download_path, auto_scan, domain, alternate_matchpath, hops, "
                                "unique_names, base_name) values (?, ?, 3, 5, 40, 777, ?, 'no', 'd', 'yes', 2, 'yes', '')"),
                 {id, name, mDir.filePath(QStringLiteral("site%1").arg(id))});
    // The extra statement needs exactly one placeholder, which receives the site's id.
    if (!extra.isEmpty()) gDb->execute(extra, {id});
  }
  void addFilter(int id, const QString& name, const QString& global) {
    gDb->execute(QStringLiteral("insert into filter (id, name, global, description) values (?, ?, ?, '')"),
                 {id, name, global});
  }
  const platform::MessageRecord* lastMessage() const {
    // Points into the dialogs' own list, not to a copy.
    return dialogs->messages.empty() ? nullptr : &dialogs->messages.back();
  }
};

}  // namespace sitetest
