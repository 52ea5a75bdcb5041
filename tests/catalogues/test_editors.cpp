// The file type, rule and tag editors as their list windows open them: what they store, their
// checks in order, the built-in and vanished records, and the list refresh through the registry.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "catalogues/CatalogueFixture.h"
#include "catalogues/frmFileTypeChild.h"
#include "catalogues/frmFileTypeManager.h"
#include "catalogues/frmNewRule.h"
#include "catalogues/frmNewTag.h"
#include "catalogues/frmRuleManager.h"
#include "catalogues/frmTagManager.h"
#include "core/Registry.h"

namespace {


// Opens each editor either through its list window, taking the newest window, or directly by
// setting its mode and id before showForm. A test then fills the widgets, presses Save and judges
// the result by the messages recorded in dialogs and by rows read back with SQL. The recorded
// messages pile up, so a test clears them before a step whose messages it compares. Lists are
// brought up to date by calling Form_Activate by hand, and closed windows go away only when the
// posted deletions are run.
struct EditorsTest : cattest::CatalogueFixture {
  // Posted deletions wait for an event loop, which a test body does not run. Without this call a
  // closed window would still exist and a QPointer to it would not yet be null.
  void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  // Picks an entry as a user would. The text must match an entry exactly; if it is not there, the
  // assertion leaves only this helper and the test goes on with the old choice.
  static void choose(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
    // Qt sends activated for a user's choice only, not for setCurrentIndex, so it is sent by hand
    // to reach whatever the editor ties to that signal.
    emit box->activated(i);
  }
};

// ---- file types ----

TEST_F(EditorsTest, NewFileTypeFromTheListIsStoredDeletableWithItsDefaultFlag) {
  auto& list = windows::fileTypeManager();
  list.showForm();
  for (bool ticked : {false, true}) {
    SCOPED_TRACE(ticked);
    list.btnNew->trigger();
    frmFileTypeChild* e = txtest::newestWindow<frmFileTypeChild>();
    ASSERT_NE(e, nullptr);
    // Save is not offered on an empty editor; the same button is checked again once both fields
    // have been typed.
    EXPECT_FALSE(e->btnOK->isEnabled());
    EXPECT_FALSE(e->chkDownloadByDefault->isChecked());
    const QString ext = ticked ? QStringLiteral("mkv") : QStringLiteral("mp4");
    e->txtFileTypeExtention->setFocus();
    // Real key events are needed here, because the filter works on typing. Text set from code
    // passes it, as the pasted description in a later test shows.
    QTest::keyClicks(e->txtFileTypeExtention, QStringLiteral(".") + ext);  // the dot is dropped
    QTest::keyClicks(e->txtFiletypeDescription, QStringLiteral("a \"film\""));  // so is the double quote
    EXPECT_EQ(e->txtFileTypeExtention->text(), ext);
    EXPECT_EQ(e->txtFiletypeDescription->toPlainText(), QStringLiteral("a film"));
    EXPECT_TRUE(e->btnOK->isEnabled());
    if (ticked) e->chkDownloadByDefault->click();
    // The pointer turns null when the window is destroyed. After the click and settle, e itself
    // must not be used any more.
    QPointer<frmFileTypeChild> alive(e);
    e->btnOK->click();
    settle();
    EXPECT_TRUE(alive.isNull());
    // Both flags are read as one text, can_delete first: mp4 gives yes/no and mkv, whose box was
    // ticked, gives yes/yes.
    EXPECT_EQ(text(QStringLiteral("select can_delete || '/' || download_by_default from valid_filetypes where name = ?"), {ext}),
              ticked ? QStringLiteral("yes/yes") : QStringLiteral("yes/no"));
    // The list shows it once it is active again (it may have become active as the editor closed).
    list.Form_Activate();
    // Rows count from 1 and findText answers 0 for no match, so "not 0" means the extension is
    // listed.
    EXPECT_NE(list.list->findText(ext), 0);
    // The activation must leave the flag down, whether it did the refresh itself or found it
    // already done.
    EXPECT_FALSE(list.mUpdateList);
  }
}

// Uniqueness is checked for new and for edited types, and it ignores letter case. Row 501 is a
// user's own type, which may be renamed; row 1 is the built-in jpg, which may not.
TEST_F(EditorsTest, FileTypeExtensionsStayUniqueAndBuiltInOnesKeepTheirs) {
  gDb->execute(QStringLiteral("insert into valid_filetypes (id, name, description, can_delete, download_by_default) "
                              "values (501, 'aaa', 'a', 'yes', 'no')"));
  // The mode is set before showForm, so the window opens as an editor for a new type. The caller
  // gets it with the extension filled in and still unsaved.
  auto openNew = [&](const QString& ext) {
    auto* e = new frmFileTypeChild;
    e->mAction = AccessMode::New;
    e->showForm();
    e->txtFileTypeExtention->setText(ext);
    return e;
  };
  // Names that are also column names find only themselves.
  for (const char* ext : {"name", "id"}) {
    openNew(QString::fromLatin1(ext))->btnOK->click();
    EXPECT_EQ(count(QStringLiteral("select count(*) from valid_filetypes where name = ?"), {QString::fromLatin1(ext)}), 1);
  }
  // Neither save may have been refused. If the typed word name reached the query as a column, it
  // would equal itself on each row and the duplicate message would appear at once.
  EXPECT_TRUE(dialogs->messages.empty());
  // The base count is taken after name and id were stored, so the two refused saves below must
  // leave it as it is.
  const qint64 before = count(QStringLiteral("select count(*) from valid_filetypes"));
  // JPG clashes with the built-in jpg, and Name with the name stored a moment ago; both differ
  // from the stored text in letter case only.
  for (const char* ext : {"JPG", "Name"}) {
    dialogs->clear();
    auto* e = openNew(QString::fromLatin1(ext));
    e->btnOK->click();
    ASSERT_EQ(dialogs->messages.size(), 1u) << ext;
    EXPECT_EQ(dialogs->messages[0].text, QStringLiteral("This Extension is already in the database."));
    EXPECT_EQ(dialogs->messages[0].icon, platform::MsgIcon::None);
    EXPECT_EQ(dialogs->messages[0].title, platform::appTitle());
    EXPECT_FALSE(e->isUnloaded());
    // A refused save leaves the editor open, so the test closes it before the next one is opened.
    e->unload();
  }
  EXPECT_EQ(count(QStringLiteral("select count(*) from valid_filetypes")), before);

  // Edit: renaming to another type's extension is refused too.
  auto& list = windows::fileTypeManager();
  list.showForm();
  dialogs->clear();
  // rowOf turns the id of a record into its row in the list, so the test does not depend on the
  // order in which the rows are shown.
  doubleClickRow(*list.list, rowOf(list, 501));
  frmFileTypeChild* e = txtest::newestWindow<frmFileTypeChild>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->caption(), QStringLiteral("Edit: aaa"));
  EXPECT_EQ(e->lblId->text(), QStringLiteral("501"));
  e->txtFileTypeExtention->setText(QStringLiteral("gif"));
  e->btnOK->click();
  EXPECT_EQ(dialogs->texts(), std::vector<QString>{QStringLiteral("This Extension is already in the database.")});
  // The same window is used again after the refusal: a free extension is then stored in the same
  // row, 501.
  e->txtFileTypeExtention->setText(QStringLiteral("aab"));
  e->btnOK->click();
  EXPECT_EQ(text(QStringLiteral("select name from valid_filetypes where id = 501")), QStringLiteral("aab"));

  // A built-in type: its extension cannot be renamed (even by a paste), the rest can change and it
  // stays undeletable.
  dialogs->clear();
  list.Form_Activate();
  doubleClickRow(*list.list, rowOf(list, 1));  // jpg
  e = txtest::newestWindow<frmFileTypeChild>();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->txtFileTypeExtention->isReadOnly());
  // Read-only stops the user's typing but not setText, so this reaches the check made on saving,
  // which must refuse the new extension by itself.
  e->txtFileTypeExtention->setText(QStringLiteral("jpx"));
  e->btnOK->click();
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(dialogs->messages[0].title, QStringLiteral("Cannot Change Built-in FileTypes"));
  // With the old extension back in place the save goes through. The type's own stored extension is
  // not taken for a duplicate.
  e->txtFileTypeExtention->setText(QStringLiteral("jpg"));
  e->txtFiletypeDescription->setPlainText(QStringLiteral("Photo"));
  e->chkDownloadByDefault->setChecked(false);
  e->btnOK->click();
  // The four parts are name, description, can_delete and download_by_default. Description and
  // default flag took the new values, while can_delete is still no.
  EXPECT_EQ(text(QStringLiteral("select name || '/' || description || '/' || can_delete || '/' || download_by_default "
                                "from valid_filetypes where id = 1")),
            QStringLiteral("jpg/Photo/no/no"));
}

TEST_F(EditorsTest, FileTypeValuesAreStoredAndShownAsTypedAndVanishedRowsAreNotWritten) {
  gDb->execute(QStringLiteral("insert into valid_filetypes (id, name, description, can_delete, download_by_default) "
                              "values (501, 'aaa', 'a', 'yes', 'no')"));
  // Holds both kinds of quote, a bar, an ampersand and a line break: characters that would be
  // damaged if the text were pasted into SQL or split at a separator.
  const QString odd = QStringLiteral("say \"hi\" | it's a & b\nsecond line");
  auto* e = new frmFileTypeChild;
  e->mAction = AccessMode::Edit;
  e->mId = 501;
  e->showForm();
  e->txtFiletypeDescription->setPlainText(odd);  // pasted: not filtered
  e->btnOK->click();
  EXPECT_EQ(text(QStringLiteral("select description from valid_filetypes where id = 501")), odd);
  // A second editor reads the row back to show that nothing was changed on the way. It stays open,
  // since the next step deletes the row underneath it.
  auto* again = new frmFileTypeChild;
  again->mAction = AccessMode::Edit;
  again->mId = 501;
  again->showForm();
  EXPECT_EQ(again->txtFiletypeDescription->toPlainText(), odd);

  // Deleted while its editor was open: nothing is written, the user is told.
  gDb->execute(QStringLiteral("delete from valid_filetypes where id = 501"));
  again->btnOK->click();
  EXPECT_EQ(dialogs->texts(), std::vector<QString>{QStringLiteral("This filetype no longer exists. Nothing was saved.")});
  // The editor still holds the extension aaa. Looking for it by name, not by id, would also find a
  // row that the save had inserted anew.
  EXPECT_EQ(count(QStringLiteral("select count(*) from valid_filetypes where name = 'aaa'")), 0);
  EXPECT_FALSE(again->isUnloaded());
}

// The editor reaches its list through the registry: a list closed meanwhile is no trouble, and the
// commands of a rebuilt list act on no stale row.
TEST_F(EditorsTest, SavingAfterTheListClosedAndDeletingAfterAnEdit) {
  // Type 1 is the entry Ignore and field 1 the entry Link, as the choices stored in the rule tests
  // show.
  gDb->execute(QStringLiteral("insert into rule (id, valid_rule_type_id, valid_field_id, search_value, path, name, operator) "
                              "values (501, 1, 1, 'x', '', 'r501', 'Contains')"));
  auto& list = windows::ruleManager();
  list.showForm();
  clickRow(*list.list, rowOf(list, 501));
  list.btnEdit->trigger();
  frmNewRule* e = txtest::newestWindow<frmNewRule>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->caption(), QStringLiteral("Edit Rule: r501"));
  e->txtValue->setText(QStringLiteral("y"));
  e->cmdOK->click();
  list.Form_Activate();  // back to the list: rebuilt, nothing highlighted
  list.btnDelete->trigger();
  // The blank at the end is part of the message; the texts are compared exactly.
  EXPECT_EQ(dialogs->texts(), std::vector<QString>{QStringLiteral("Please select a rule to delete. ")});
  // The rule edited before is still there. A list that remembered its old row after the rebuild
  // would have deleted it here.
  EXPECT_EQ(count(QStringLiteral("select count(*) from rule where id = 501")), 1);

  list.btnNew->trigger();
  e = txtest::newestWindow<frmNewRule>();
  // The list closes while the editor it opened is still up. Running the posted deletions makes
  // sure that the save below does not find a list that is merely waiting to be deleted.
  list.unload();
  settle();
  e->txtRuleName->setText(QStringLiteral("late"));
  choose(e->cmboRuleTypes, QStringLiteral("Ignore"));
  e->txtValue->setText(QStringLiteral("v"));
  choose(e->cmboOperator, QStringLiteral("Equals"));
  choose(e->cmboFields, QStringLiteral("Domain"));
  e->cmdOK->click();
  EXPECT_EQ(count(QStringLiteral("select count(*) from rule where name = 'late'")), 1);
  // The registry is asked again instead of using the old reference, which may point to a window
  // that was destroyed after the unload.
  auto& reopened = windows::ruleManager();
  reopened.showForm();
  EXPECT_NE(reopened.list->findText(QStringLiteral("late")), 0);
}

// ---- rules ----

TEST_F(EditorsTest, NewRuleStartsWithNothingChosenAndChecksInOrder) {
  // This folder is what the editor must offer as the path once Save To is chosen. The value is
  // global, so each test that depends on it sets its own.
  gDefaultDownloadFolder = mDir.filePath(QStringLiteral("QVDownloads"));
  auto* e = new frmNewRule;
  e->mTypeofAccess = AccessMode::New;
  e->setCaption(QStringLiteral("New Rule"));
  e->showForm();
  // The id is already given when the window opens, not when the rule is saved. This is the first
  // number the counter hands out here.
  EXPECT_EQ(e->lblId->text(), QStringLiteral("1"));
  for (QComboBox* box : {e->cmboFields, e->cmboOperator, e->cmboRuleTypes}) EXPECT_EQ(box->currentIndex(), -1);
  EXPECT_EQ(e->cmboOperator->count(), 7);
  e->cmboFields->setFocus();
  // In a plain combo box a typed letter jumps to an entry beginning with it, and L and D would hit
  // Link and Domain. The index must stay at -1.
  QTest::keyClicks(e->cmboFields, QStringLiteral("LD"));  // typing does not choose
  EXPECT_EQ(e->cmboFields->currentIndex(), -1);
  QTest::keyClicks(e->txtRuleName, QStringLiteral("it's"));
  EXPECT_EQ(e->txtRuleName->text(), QStringLiteral("its"));
  e->txtRuleName->clear();

  // One press of Save with its expected complaint. What a step fills in stays for the later ones,
  // so each step removes the previous complaint and uncovers the next.
  struct Step {
    std::function<void()> fill;  // what the user gives before pressing Save
    const char* message;
    const char* title;
  };
  // The order of the rows is the order of the checks: name, Then list, value, operator, If list.
  // With only the name given, for example, the missing type is reported although value, operator
  // and field are missing too.
  const Step steps[] = {
      {[] {}, "Please enter a name for this rule", "Rule not named"},
      {[&] { e->txtRuleName->setText(QStringLiteral("no thumbs")); }, "Please select an item from the 'Then' list",
       "Rule type not defined"},
      {[&] { choose(e->cmboRuleTypes, QStringLiteral("Save To")); }, "Please enter a value in the 'This' field",
       "No value defined"},
      {[&] { e->txtValue->setText(QStringLiteral("\"th|umb\" & 'x'")); }, "Please select a logical operator",
       "No operator defined"},
      {[&] { choose(e->cmboOperator, QStringLiteral("Does Not Begin With")); }, "Please select an item from the 'If' list",
       "No field defined"},
  };
  for (const Step& s : steps) {
    // Cleared before the filling, so that the single message expected below also shows that the
    // filling itself raised none.
    dialogs->clear();
    s.fill();
    e->cmdOK->click();
    ASSERT_EQ(dialogs->messages.size(), 1u) << s.message;
    EXPECT_EQ(dialogs->messages[0].text, QString::fromLatin1(s.message));
    EXPECT_EQ(dialogs->messages[0].title, QString::fromLatin1(s.title));
    EXPECT_EQ(dialogs->messages[0].icon, platform::MsgIcon::Exclamation);
    EXPECT_EQ(count(QStringLiteral("select count(*) from rule")), 0);
  }
  // Save To was chosen in the third step. isVisibleTo asks whether the field would show inside its
  // window, which does not depend on the window itself being on the screen.
  EXPECT_TRUE(e->txtPath->isVisibleTo(e));
  EXPECT_EQ(e->txtPath->text(), gDefaultDownloadFolder);
  choose(e->cmboRuleTypes, QStringLiteral("Ignore"));
  EXPECT_FALSE(e->txtPath->isVisibleTo(e));
  EXPECT_FALSE(e->cmdBrowse->isVisibleTo(e));
  // Going to Ignore and back must not lose the folder: the row stored below still has to carry it.
  choose(e->cmboRuleTypes, QStringLiteral("Save To"));
  dialogs->clear();
  choose(e->cmboFields, QStringLiteral("Link"));
  e->cmdOK->click();
  EXPECT_TRUE(dialogs->messages.empty());
  // Type 2 is Save To and field 1 is Link. In SQL, joining with a NULL gives NULL, so the
  // comparison also fails if one of these columns was left without a value.
  EXPECT_EQ(text(QStringLiteral("select valid_rule_type_id || '/' || valid_field_id || '/' || search_value || '/' || "
                                "path || '/' || name || '/' || operator from rule where id = 1")),
            QStringLiteral("2/1/\"th|umb\" & 'x'/") + gDefaultDownloadFolder + QStringLiteral("/no thumbs/Does Not Begin With"));

  // Edit shows it as stored and stores the new choices.
  auto* edit = new frmNewRule;
  edit->mRuleId = 1;
  edit->mTypeofAccess = AccessMode::Edit;
  edit->showForm();
  EXPECT_EQ(edit->txtValue->text(), QStringLiteral("\"th|umb\" & 'x'"));
  EXPECT_EQ(edit->cmboOperator->currentText(), QStringLiteral("Does Not Begin With"));
  EXPECT_EQ(edit->cmboFields->currentText(), QStringLiteral("Link"));
  EXPECT_EQ(edit->cmboRuleTypes->currentText(), QStringLiteral("Save To"));
  choose(edit->cmboRuleTypes, QStringLiteral("Ignore"));
  choose(edit->cmboOperator, QStringLiteral("Ends With"));
  choose(edit->cmboFields, QStringLiteral("Filetype"));
  edit->cmdOK->click();
  // Only the three choices were changed: Ignore is stored as 1, Filetype as 3, and the operator as
  // its own text.
  EXPECT_EQ(text(QStringLiteral("select valid_rule_type_id || '/' || valid_field_id || '/' || operator from rule where id = 1")),
            QStringLiteral("1/3/Ends With"));
}

// Each part fills in everything the earlier checks ask for, so the one message that appears must
// come from the check under test.
TEST_F(EditorsTest, ARuleIsNotSavedWithoutAnIdOrWhenItVanished) {
  gDefaultDownloadFolder = QString();
  // The type is left to the caller because it decides whether a folder is needed: Save To wants
  // one, Ignore does not.
  auto fill = [&](frmNewRule* e, const QString& type) {
    e->txtRuleName->setText(QStringLiteral("r"));
    choose(e->cmboRuleTypes, type);
    e->txtValue->setText(QStringLiteral("v"));
    choose(e->cmboOperator, QStringLiteral("Contains"));
    choose(e->cmboFields, QStringLiteral("Link"));
  };
  // "Save To" with no folder to save to.
  auto* noPath = new frmNewRule;
  // No mode is set here. The window then works as the editor of a new rule, as its request for a
  // number further down shows.
  noPath->showForm();
  fill(noPath, QStringLiteral("Save To"));
  noPath->cmdOK->click();
  EXPECT_EQ(dialogs->texts(), std::vector<QString>{QStringLiteral("Please define a save to directory")});

  // The counter is gone: the load reports it and the save is refused.
  gDb->execute(QStringLiteral("delete from valid_sid where sid_name = 'rule_id'"));
  dialogs->clear();
  auto* e = new frmNewRule;
  // Opening the window asks the counter for a number. With the counter's row gone this fails, yet
  // the window stays usable and only the save is refused.
  e->showForm();
  EXPECT_EQ(dialogs->messages.size(), 1u);  // the counter's own error report
  dialogs->clear();
  fill(e, QStringLiteral("Ignore"));
  e->cmdOK->click();
  EXPECT_EQ(dialogs->texts(), std::vector<QString>{QStringLiteral("No id could be given to this rule. Nothing was saved.")});
  EXPECT_EQ(count(QStringLiteral("select count(*) from rule")), 0);

  // An edited rule deleted meanwhile.
  gDb->execute(QStringLiteral("insert into rule (id, valid_rule_type_id, valid_field_id, search_value, path, name, operator) "
                              "values (7, 1, 1, 'x', '', 'r7', 'Contains')"));
  auto* edit = new frmNewRule;
  edit->mRuleId = 7;
  edit->mTypeofAccess = AccessMode::Edit;
  edit->showForm();
  // The row goes after the editor has loaded it, so the fields are complete and only the save can
  // notice the loss.
  gDb->execute(QStringLiteral("delete from rule where id = 7"));
  dialogs->clear();
  edit->cmdOK->click();
  EXPECT_EQ(dialogs->texts(), std::vector<QString>{QStringLiteral("This rule no longer exists. Nothing was saved.")});
  // No row at all means that the failed update was not turned into an insert.
  EXPECT_EQ(count(QStringLiteral("select count(*) from rule")), 0);
}

// ---- tags ----

TEST_F(EditorsTest, TagChecksAndWhatIsStored) {
  auto& list = windows::tagManager();
  list.showForm();
  // One text typed into a new tag window. The message "warn" stands for a Yes/No question whose
  // wording is not compared; answer is what the user replies to whatever box appears.
  struct Case {
    QString typed;
    const char* message;  // nullptr: saved without a word
    platform::MsgResult answer;
    bool stored;
  };
  // Blanks alone are refused like an empty text, but around other characters they are kept: " src=
  // " is stored with both blanks once the question is answered with Yes.
  const Case cases[] = {
      {QString(), "Please enter the text for this tag", platform::MsgResult::OK, false},
      {QStringLiteral("   "), "Please enter the text for this tag", platform::MsgResult::OK, false},
      {QStringLiteral("<a\nhref="), "A tag cannot hold a line break.", platform::MsgResult::OK, false},
      {QStringLiteral("<a href="), "This tag is already in the database.", platform::MsgResult::OK, false},
      {QStringLiteral("<A Href="), nullptr, platform::MsgResult::OK, true},  // letter case counts
      {QStringLiteral("data-src=\"|&'"), nullptr, platform::MsgResult::OK, true},
      {QStringLiteral("ab"), "warn", platform::MsgResult::No, false},
      {QStringLiteral(" src= "), "warn", platform::MsgResult::Yes, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    dialogs->clear();
    dialogs->answerMessage = [&](const platform::MessageRecord&) { return c.answer; };
    list.btnNew->trigger();
    frmNewTag* e = txtest::newestWindow<frmNewTag>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->caption(), QStringLiteral("New Tag"));
    e->txtTagName->setText(c.typed);
    // Counted with the editor open but before the save, so the difference comes from this one
    // press.
    const qint64 before = count(QStringLiteral("select count(*) from valid_tag"));
    e->cmdOK->click();
    if (!c.message) {
      EXPECT_TRUE(dialogs->messages.empty());
    } else if (QString::fromLatin1(c.message) == QLatin1String("warn")) {
      ASSERT_EQ(dialogs->messages.size(), 1u);
      EXPECT_EQ(dialogs->messages[0].buttons, platform::MsgButtons::YesNo);
    } else {
      EXPECT_EQ(dialogs->texts(), std::vector<QString>{QString::fromLatin1(c.message)});
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from valid_tag")), before + (c.stored ? 1 : 0));
    // The binary collation compares letter case. Without it "<A Href=" could also match the "<a
    // href=" that was there before, giving 2 and not 1.
    if (c.stored)
      EXPECT_EQ(count(QStringLiteral("select count(*) from valid_tag where tag = ? collate binary"), {c.typed}), 1);
    // A saved tag closes its window; a refusal or the answer No leaves it open. Asking is still
    // possible here because the deletion waits for settle.
    EXPECT_EQ(e->isUnloaded(), c.stored);
    if (!e->isUnloaded()) e->unload();
    // Closed windows are removed before the next pass asks for the newest one.
    settle();
  }
  dialogs->answerMessage = nullptr;
  // Every new-tag window took a number of the counter; the rows' ids came from the data base.
  EXPECT_EQ(count(QStringLiteral("select next_value from valid_sid where sid_name = 'tag_id'")), 7 + 8);

  // Edit changes the text only.
  list.Form_Activate();
  int row = 0;
  // The comparison has to respect letter case, because "<a href=" is listed as well and is a
  // different row.
  for (int r = 1; r <= list.list->count(); ++r)
    if (list.list->text(r) == QLatin1String("<A Href=")) row = r;
  ASSERT_NE(row, 0);
  // The id is read from the list, as the number drawn from the counter is not the id of the row.
  const int id = list.list->subItem(row, 1).toInt();
  doubleClickRow(*list.list, row);
  frmNewTag* e = txtest::newestWindow<frmNewTag>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->caption(), QStringLiteral("Edit Tag: <A Href="));
  EXPECT_EQ(e->txtTagName->text(), QStringLiteral("<A Href="));
  e->txtTagName->setText(QStringLiteral("<A HREF=\"x\""));
  e->cmdOK->click();
  EXPECT_EQ(text(QStringLiteral("select tag from valid_tag where id = ?"), {id}), QStringLiteral("<A HREF=\"x\""));
}

}  // namespace
