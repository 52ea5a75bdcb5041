// The five catalogue list windows: what they list, Delete with exactly its cross-reference rows,
// the refusals, the row the commands act on, sorting and the main window's Tools menu.
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <functional>

#include "catalogues/frmFileTypeManager.h"
#include "catalogues/frmFilterManager.h"
#include "catalogues/frmFormManager.h"
#include "catalogues/frmNewForm.h"
#include "catalogues/frmRuleManager.h"
#include "catalogues/frmTagManager.h"
#include "core/Registry.h"
#include "platform/App.h"
#include "shell/frmDownloadManager.h"
#include "catalogues/CatalogueFixture.h"

namespace {

using Opener = std::function<CatalogueList&()>;

// An entry ties the expected caption to a way of getting the window, so tests can loop over the
// windows by index and compare or trace by caption.
struct Window {
  const char* caption;
  Opener open;
};

// The order is a contract: tests keep parallel arrays of texts, widths and queries, and the
// menu-independent case numbers 0 to 4 index into this table. Adding or moving an entry means
// changing those too. std::ref is needed because a lambda without a stated return type drops the
// reference and would return a CatalogueList by value; the wrapper converts back to the reference
// that Opener promises.
const Window kWindows[] = {
    {"Filter Manager", [] { return std::ref(static_cast<CatalogueList&>(windows::filterManager())); }},
    {"Rule Manager", [] { return std::ref(static_cast<CatalogueList&>(windows::ruleManager())); }},
    {"FileType Manager", [] { return std::ref(static_cast<CatalogueList&>(windows::fileTypeManager())); }},
    {"Form Manager", [] { return std::ref(static_cast<CatalogueList&>(windows::formManager())); }},
    {"Tag Manager", [] { return std::ref(static_cast<CatalogueList&>(windows::tagManager())); }},
};

// Asks the opener afresh at each call instead of keeping a reference, because a window may have
// been unloaded and destroyed since the last one. The result is good only until that window is
// unloaded.
CatalogueList& openWindow(int i) {
  CatalogueList& w = kWindows[i].open();
  w.showForm();
  return w;
}

struct ListsTest : cattest::CatalogueFixture {
  // Builds twin records 501 and 502 in each catalogue with matching cross-reference rows, so that
  // a delete reaching too far shows up as a missing row of 502.
  void seedCatalogues() {
    // Parents are inserted before the rows that name them. Both filters hold both rules, four rows
    // in filter_rule_xref, so deleting from either side takes some of them and leaves others. The
    // 'No' of file type 502 is deliberate: its capital tells an exact comparison with "no" from a
    // loose one.
    for (const char* sql : {
             "insert into site (id, name, domain) values (1, 's1', 'd1')",
             "insert into filter (id, name, description, global) values (501, 'f501', 'd', 'no'), (502, 'f502', 'd', 'no')",
             "insert into site_filter_xref (site_id, filter_id) values (1, 501), (1, 502)",
             "insert into rule (id, valid_rule_type_id, valid_field_id, search_value, path, name, operator) values "
             "(501, 1, 1, 'x', '', 'r501', 'Contains'), (502, 1, 1, 'y', '', 'r502', 'Contains')",
             "insert into filter_rule_xref (filter_id, rule_id) values (501, 501), (501, 502), (502, 501), (502, 502)",
             "insert into valid_filetypes (id, name, description, can_delete, download_by_default) values "
             "(501, 'aaa', 'a', 'yes', 'no'), (502, 'bbb', 'b', 'No', 'no')",
             "insert into site_filetype_xref (site_id, file_type_id) values (1, 501), (1, 502)",
             "insert into site_paths (site_id, filetype_id, path) values (1, 501, '/a'), (1, 502, '/b')",
             "insert into form (id, name, description, form_type) values (501, 'fo501', '', 'Authentication'), "
             "(502, 'fo502', '', 'Authentication')",
             "insert into field_info (id, form_id, name, logical_number) values (601, 501, 'user', 1), (602, 502, 'user', 1)",
             "insert into site_field_xref (site_id, field_id, field_value) values (1, 601, 'secret'), (1, 602, 'secret')",
             "insert into site_form_xref (site_id, form_id) values (1, 501), (1, 502)",
             "insert into valid_tag (id, tag) values (501, 't501'), (502, 't502')",
         })
      gDb->execute(QString::fromLatin1(sql));
  }
};

// Delete removes the record and exactly its cross-reference rows, in every window, and nothing else.
TEST_F(ListsTest, DeleteRemovesExactlyTheRecordAndItsCrossReferences) {
  // Seeded once for all five cases, which therefore run on what the earlier ones left behind. That
  // is why the expected counts are worked out anew inside the loop.
  seedCatalogues();
  struct Case {
    int window;
    std::vector<std::pair<const char*, const char*>> removed;  // table, rows that go
  };
  // The conditions are pasted into a count query as they stand. site_field_xref knows no form,
  // only a field, so its row is named by 601, the one field seeded for form 501.
  const Case cases[] = {
      {0, {{"filter", "id = 501"}, {"site_filter_xref", "filter_id = 501"}, {"filter_rule_xref", "filter_id = 501"}}},
      {1, {{"rule", "id = 501"}, {"filter_rule_xref", "rule_id = 501"}}},
      {2, {{"valid_filetypes", "id = 501"}, {"site_filetype_xref", "file_type_id = 501"}, {"site_paths", "filetype_id = 501"}}},
      {3, {{"form", "id = 501"}, {"field_info", "form_id = 501"}, {"site_field_xref", "field_id = 601"},
           {"site_form_xref", "form_id = 501"}}},
      {4, {{"valid_tag", "id = 501"}}},
  };
  // Also holds tables from which no case removes anything, such as site, valid_field and link:
  // their counts must stay equal, which catches a delete that strays.
  const char* tables[] = {"site", "filter", "site_filter_xref", "filter_rule_xref", "rule", "valid_filetypes",
                          "site_filetype_xref", "site_paths", "form", "field_info", "site_field_xref",
                          "site_form_xref", "valid_tag", "valid_field", "valid_rule", "link"};
  for (const Case& c : cases) {
    SCOPED_TRACE(kWindows[c.window].caption);
    std::map<QString, qint64> expected;
    // Counts are taken before the window is opened, so anything that opening it changed would show
    // as well.
    for (const char* t : tables)
      expected[QString::fromLatin1(t)] = count(QStringLiteral("select count(*) from ") + QString::fromLatin1(t));
    // Subtracts the rows that should go, counted while they still exist. For filter_rule_xref, the
    // filter case goes from 4 to 2; the rule case then finds 2 rows, one of them with rule 501,
    // and expects 1.
    for (const auto& [t, where] : c.removed)
      expected[QString::fromLatin1(t)] -= count(QStringLiteral("select count(*) from %1 where %2").arg(
          QString::fromLatin1(t), QString::fromLatin1(where)));

    CatalogueList& w = openWindow(c.window);
    // Rows count from 1 and rowOf gives 0 for an id that is not listed, so the assertion stops the
    // test before a click on a row that is not there.
    const int row = rowOf(w, 501);
    ASSERT_NE(row, 0);
    clickRow(*w.list, row);
    // Checked before Delete, so that a click that missed is not mistaken for a fault in the
    // deletion.
    ASSERT_EQ(w.rememberedId(), 501);
    w.btnDelete->trigger();

    // A deletion that goes through shows no message. The dialogs are not cleared between cases, so
    // a message from one case fails the following ones too.
    EXPECT_TRUE(dialogs->messages.empty());
    for (const char* t : tables)
      EXPECT_EQ(count(QStringLiteral("select count(*) from ") + QString::fromLatin1(t)), expected[QString::fromLatin1(t)])
          << t;
    EXPECT_EQ(rowOf(w, 501), 0);
    EXPECT_NE(rowOf(w, 502), 0);
    // Neither highlight nor remembered id may pass to the row that moves up, or a second Delete
    // would remove record 502 unasked.
    EXPECT_TRUE(w.list->selectedRows().isEmpty());
    EXPECT_EQ(w.rememberedId(), 0);
  }
}

TEST_F(ListsTest, DeleteWithoutAChoiceSaysSoInEachWindow) {
  // Indexed like kWindows, text first and title second. The blank at the end of each text is part
  // of what is compared.
  const char* texts[][2] = {{"Please select a filter to delete. ", "No Filter Selected"},
                            {"Please select a rule to delete. ", "No Rule Selected"},
                            {"Please select a filetype to delete. ", "No FileType Selected"},
                            {"Please select a form to delete. ", "No Form Selected"},
                            {"Please select a tag to delete. ", "No Tag Selected"}};
  for (int i = 0; i < 5; ++i) {
    // Messages pile up in the fixture, and the size check below expects just the one of this
    // window.
    dialogs->clear();
    CatalogueList& w = openWindow(i);
    // Two tables serve as a sample of the data, added into one number that must be the same after
    // the refused command.
    const qint64 before = count(QStringLiteral("select count(*) from valid_tag")) +
                          count(QStringLiteral("select count(*) from form"));
    w.btnDelete->trigger();
    // Stops here if nothing was shown, since the next lines read messages[0].
    ASSERT_EQ(dialogs->messages.size(), 1u) << kWindows[i].caption;
    EXPECT_EQ(dialogs->messages[0].text, QString::fromLatin1(texts[i][0]));
    EXPECT_EQ(dialogs->messages[0].title, QString::fromLatin1(texts[i][1]));
    EXPECT_EQ(dialogs->messages[0].icon, platform::MsgIcon::Information);
    EXPECT_EQ(count(QStringLiteral("select count(*) from valid_tag")) + count(QStringLiteral("select count(*) from form")),
              before);
  }
}

TEST_F(ListsTest, BuiltInFileTypesAndFormsAreRefusedByTheOperation) {
  seedCatalogues();
  // A built-in file type ("no", case exact); "No" is deletable.
  CatalogueList& types = openWindow(2);
  // File type 1 is not among the seeded rows; it comes with the fixture's data base.
  clickRow(*types.list, rowOf(types, 1));  // jpg
  types.btnDelete->trigger();
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(dialogs->messages[0].text, QStringLiteral("You cannot delete this filetype"));
  EXPECT_EQ(dialogs->messages[0].title, QStringLiteral("Cannot Delete Built-in FileTypes"));
  EXPECT_EQ(count(QStringLiteral("select count(*) from valid_filetypes where id = 1")), 1);
  // Row numbers are looked up by id each time, because a deletion rebuilds the list and shifts
  // them.
  clickRow(*types.list, rowOf(types, 502));
  types.btnDelete->trigger();
  EXPECT_EQ(count(QStringLiteral("select count(*) from valid_filetypes where id = 502")), 0);

  // The list shows "no" while the data base says "yes" meanwhile, and the other way round: the data
  // base decides.
  gDb->execute(QStringLiteral("update valid_filetypes set can_delete = 'no' where id = 501"));
  dialogs->clear();
  clickRow(*types.list, rowOf(types, 501));
  // Proves that the list is out of date: it was last filled before the update, so the cell still
  // says "yes". Without this check the refusal could come from the list rather than from the data
  // base.
  ASSERT_EQ(types.rememberedCell(2), QStringLiteral("yes"));
  types.btnDelete->trigger();
  EXPECT_EQ(dialogs->texts(), std::vector<QString>{QStringLiteral("You cannot delete this filetype")});
  EXPECT_EQ(count(QStringLiteral("select count(*) from valid_filetypes where id = 501")), 1);

  // Forms: the two address log-ins and "(No Login Form)"; "***None***" is never listed.
  auto& forms = windows::formManager();
  forms.showForm();
  // findText gives 0 when no row has the text, in line with rows counting from 1.
  EXPECT_EQ(forms.list->findText(QStringLiteral("***None***")), 0);
  for (int id : {20, 21, 24}) {
    SCOPED_TRACE(id);
    dialogs->clear();
    clickRow(*forms.list, rowOf(forms, id));
    // Choosing a built-in form disables the button, the first of two barriers. The lines after it
    // open that barrier by hand to reach the second one, the refusal inside the operation.
    EXPECT_FALSE(forms.btnDelete->isEnabled());
    forms.btnDelete->setEnabled(true);  // a stale button state must not get past the operation
    forms.btnDelete->trigger();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{QStringLiteral("You cannot delete this form")});
    EXPECT_EQ(count(QStringLiteral("select count(*) from form where id = ?"), {id}), 1);
  }
  // The button follows the highlighted row, so a user's form must enable it again after the
  // built-in ones disabled it.
  clickRow(*forms.list, rowOf(forms, 501));
  EXPECT_TRUE(forms.btnDelete->isEnabled());

  // A user's form named as a built-in one stays the user's: it opens for changes and is deleted.
  gDb->execute(QStringLiteral("update form set name = '(No Login Form)' where id = 501"));
  // The rebuild brings the new name into the list but also drops the highlight, so the row has to
  // be clicked again.
  forms.buildWorkingLists(ListAction::Init);
  clickRow(*forms.list, rowOf(forms, 501));
  EXPECT_TRUE(forms.btnEdit->isEnabled());
  EXPECT_TRUE(forms.btnDelete->isEnabled());
  forms.btnEdit->trigger();
  frmNewForm* editor = txtest::newestWindow<frmNewForm>();
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->readOnly());
  EXPECT_TRUE(editor->cmdNewField->isEnabled());
  // Leaves the editor without storing. The row stays chosen in the list, and the Delete below
  // relies on it without another click.
  editor->cmdCancel->click();
  dialogs->clear();
  forms.btnDelete->trigger();
  // The streamed part runs only if the expectation fails, that is when there is a message, so
  // front() is not called on an empty vector.
  EXPECT_TRUE(dialogs->messages.empty()) << dialogs->texts().front().toStdString();
  EXPECT_EQ(count(QStringLiteral("select count(*) from form where id = 501")), 0);
  // Two forms bore the same name at this point; only the user's may be gone, which shows that the
  // deletion goes by id.
  EXPECT_EQ(count(QStringLiteral("select count(*) from form where id = 24")), 1);
}

// After a rebuild nothing is highlighted and nothing remembered; the commands then act on what the
// user highlights next, by mouse or keyboard.
TEST_F(ListsTest, CommandsActOnTheVisibleSelectionAfterARebuild) {
  seedCatalogues();
  auto& w = windows::ruleManager();
  w.showForm();
  clickRow(*w.list, rowOf(w, 501));
  ASSERT_EQ(w.rememberedId(), 501);
  w.buildWorkingLists(ListAction::Init);
  EXPECT_TRUE(w.list->selectedRows().isEmpty());
  EXPECT_EQ(w.rememberedId(), 0);
  w.btnDelete->trigger();
  EXPECT_EQ(dialogs->texts(), std::vector<QString>{QStringLiteral("Please select a rule to delete. ")});
  // The refused command must leave both seeded rules in place, although 501 was chosen before the
  // rebuild.
  EXPECT_EQ(count(QStringLiteral("select count(*) from rule")), 2);

  // A keyboard move highlights a row: Delete takes that one.
  clickRow(*w.list, rowOf(w, 501));
  // The list takes the key press only with the focus. The rules stand in id order, so one step
  // down from 501 is 502, and comparing with a one-element list also proves that 501 lost its
  // highlight.
  w.list->setFocus();
  QTest::keyClick(w.list, Qt::Key_Down);
  ASSERT_EQ(w.list->selectedRows(), QList<int>{rowOf(w, 502)});
  w.btnDelete->trigger();
  EXPECT_EQ(count(QStringLiteral("select count(*) from rule where id = 502")), 0);
  EXPECT_EQ(count(QStringLiteral("select count(*) from rule where id = 501")), 1);
}

TEST_F(ListsTest, EachWindowOpensWithItsFrameAndListAndStoresItsFrame) {
  seedCatalogues();
  // Opening widths in the order of kWindows; the height is 3600 for all five.
  const int widths[] = {5500, 3050, 6200, 3050, 3050};
  // The form query leaves out "***None***" because the window does not list it; the other lists
  // must hold as many rows as their tables.
  const char* queries[] = {"select count(*) from filter", "select count(*) from rule",
                           "select count(*) from valid_filetypes",
                           "select count(*) from form where name <> '***None***'", "select count(*) from valid_tag"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(kWindows[i].caption);
    CatalogueList& w = openWindow(i);
    EXPECT_EQ(w.caption(), QString::fromLatin1(kWindows[i].caption));
    EXPECT_EQ(w.width(), widths[i]);
    EXPECT_EQ(w.height(), 3600);
    EXPECT_EQ(w.list->count(), count(QString::fromLatin1(queries[i])));
    EXPECT_TRUE(w.list->selectedRows().isEmpty());
    EXPECT_EQ(w.btnNew->text(), QStringLiteral("      New      "));
    // The first argument is the top and the last the width, as the checks after reopening show.
    // None of the opening widths is 6000, so a window that fell back to its usual frame would
    // fail.
    w.setFrame(150, 300, 4500, 6000);
    // QPointer turns null when the object is destroyed, which proves that the window opened next
    // is a new one reading a stored frame, not the old one shown again.
    QPointer<CatalogueList> gone(&w);
    w.unload();
    // Qt holds back deferred deletions until the event loop gets to them; here they are delivered
    // at once. From this line on w refers to a destroyed window and must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    CatalogueList& again = openWindow(i);
    EXPECT_EQ(again.top(), 150);
    EXPECT_EQ(again.width(), 6000);
  }
  // The file type list is ordered by extension, the others by id.
  auto& types = windows::fileTypeManager();
  // Starts at 2 because each row is compared with the one above it. Equal extensions are allowed,
  // and case does not count.
  for (int r = 2; r <= types.list->count(); ++r)
    EXPECT_LE(types.list->text(r - 1).compare(types.list->text(r), Qt::CaseInsensitive), 0);
}

TEST_F(ListsTest, HeaderClicksSortAscendingThenReverse) {
  // These ids are chosen because text and number order differ for them: as texts, "10" and "11"
  // come before "9".
  for (int id : {9, 10, 11}) gDb->execute(QStringLiteral("insert into valid_tag (id, tag) values (?, ?)"), {id, QStringLiteral("tag%1").arg(id)});
  auto& w = windows::tagManager();
  w.showForm();
  // Clicks 5 pixels inside the left edge of the column at half height, so the click lands in the
  // section and not on its border.
  auto clickHeader = [&](int col) {
    QHeaderView* h = w.list->header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(col) + 5, h->height() / 2));
  };
  // Reads the id column from top to bottom as shown, so the order on the screen is tested and not
  // that of the data.
  auto ids = [&] {
    QStringList out;
    for (int r = 1; r <= w.list->count(); ++r) out << w.list->subItem(r, 1);
    return out;
  };
  clickHeader(1);
  EXPECT_EQ(ids().mid(0, 3), (QStringList{"1", "10", "11"}));  // ids sort as texts
  // The second click goes to another column and still reverses: by tag name descending, "tag9"
  // stands above "tag11" and "tag10", since '9' is greater than '1'.
  clickHeader(0);
  EXPECT_EQ(w.list->text(1), QStringLiteral("tag9"));  // every further click reverses
  w.buildWorkingLists(ListAction::Init);
  EXPECT_EQ(w.list->text(1), QStringLiteral("tag9"));  // the sort stays for rebuilds
}

TEST_F(ListsTest, ToolsMenuShowsTheListWindows) {
  int ended = 0;  // closing the main window ends the program: here it only counts
  // The hook must be in place before the main window is unloaded, or the test program itself would
  // be ended.
  platform::setEndProgramHook([&](int) { ++ended; });
  QPointer<frmDownloadManager> main = new frmDownloadManager;
  main->showForm();
  const char* items[][2] = {{"mnuToolsFilterManager", "Filter Manager"}, {"mnuToolsRuleManager", "Rule Manager"},
                            {"mnuToolsFileTypeManager", "FileType Manager"}, {"mnuToolsFormManager", "Form Manager"},
                            {"mnuToolsTagManager", "Tag Manager"}};
  for (const auto& item : items) {
    // Looked up by the item's name, then triggered like a user's choice; the window must
    // afterwards be found in the registry by its caption.
    QAction* action = main->menuItem(QString::fromLatin1(item[0]));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isEnabled()) << item[0];
    action->trigger();
    EXPECT_NE(registry::findByCaption(QString::fromLatin1(item[1])), nullptr) << item[1];
  }
  txtest::unloadAllWindows();
  EXPECT_TRUE(main.isNull());
  // Exactly one end of the program, although the list windows are unloaded in the same sweep.
  EXPECT_EQ(ended, 1);
  // The hook holds a reference to the local counter, so it has to be taken out before the test
  // returns.
  platform::setEndProgramHook({});
}

}  // namespace
