// The filter editor with its rule lists, and the form definition and form field editors.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

#include "catalogues/CatalogueFixture.h"
#include "catalogues/frmFilterManager.h"
#include "catalogues/frmFormManager.h"
#include "catalogues/frmNewField.h"
#include "catalogues/frmNewFilter.h"
#include "catalogues/frmNewForm.h"
#include "catalogues/frmNewRule.h"
#include "core/Registry.h"

namespace {


// Drives the filter editor and the form and field editors from their list windows, and compares
// the widgets with what is stored. In the filter editor, moves between the two rule lists stay in
// the window until Apply or OK writes the list of assigned rules. In the form editor, fields
// belong to a stored form, so a new form must be applied before fields can be added, and Cancel
// takes the applied rows back. Helpers address rows by id and call Form_Activate where a user
// would return to a window.
struct FilterFormTest : cattest::CatalogueFixture {
  void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  // Type, field and value are the same for each rule made here, since these tests look only at id,
  // name and operator. The default operator is not a negated one, so it gives no cause for the
  // warning about global filters.
  void addRule(int id, const QString& name, const QString& op = QStringLiteral("Contains")) {
    gDb->execute(QStringLiteral("insert into rule (id, valid_rule_type_id, valid_field_id, search_value, path, name, operator) "
                                "values (?, 1, 1, 'x', '', ?, ?)"),
                 {id, name, op});
  }
  // The ids stand in column 1. They are sorted as text so that a comparison does not depend on the
  // order shown; with larger ids, "10" would come before "2".
  static QStringList ids(platform::ListView& list) {
    QStringList out;
    for (int r = 1; r <= list.count(); ++r) out << list.subItem(r, 1);
    out.sort();
    return out;
  }
  // Highlights the row of a rule by its id. The list gets the focus first, as it would from a real
  // click, and a missing id fails here instead of clicking on row 0.
  static void select(platform::ListView& list, const QString& id) {
    const int row = list.findSubItem(1, id);
    ASSERT_NE(row, 0) << id.toStdString();
    list.setFocus();
    clickRow(list, row);
  }
  // Reads the stored assignment, in contrast to ids, which reads what the window shows. Comparing
  // the two tells an unsaved move from a saved one.
  QStringList assigned(int filterId) {
    QStringList out;
    auto rs = gDb->openRecordset(QStringLiteral("select rule_id from filter_rule_xref where filter_id = ? order by rule_id"), {filterId});
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) out << rs->text(QStringLiteral("rule_id"));
    return out;
  }
};

// ---- filters ----

TEST_F(FilterFormTest, FilterRulesMoveByRowAndSavesRewriteTheWholeAssignment) {
  // One name is the beginning of another, so a move that looked its row up by text could take the
  // wrong rule.
  addRule(1, QStringLiteral("jpg"));
  addRule(2, QStringLiteral("jpg large"));
  addRule(3, QStringLiteral("gif"));
  auto& list = windows::filterManager();
  list.showForm();
  list.btnNew->trigger();
  frmNewFilter* e = txtest::newestWindow<frmNewFilter>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->caption(), QStringLiteral("New Filter"));
  EXPECT_EQ(e->lblId->text(), QStringLiteral("1"));
  EXPECT_FALSE(e->cmdMoveToAssigned->isEnabled());
  EXPECT_FALSE(e->cmdMoveToAvailable->isEnabled());

  // Name checks: Apply and OK have their own titles.
  e->cmdApply->click();
  e->cmdOK->click();
  ASSERT_EQ(dialogs->messages.size(), 2u);
  EXPECT_EQ(dialogs->messages[0].text, QStringLiteral("Please enter a name for this filter"));
  EXPECT_EQ(dialogs->messages[0].title, QStringLiteral("Error"));
  EXPECT_EQ(dialogs->messages[1].title, QStringLiteral("Filter not named"));
  // Neither button may have written a filter without a name.
  EXPECT_EQ(count(QStringLiteral("select count(*) from filter")), 0);
  dialogs->clear();

  // "jpg" moves alone; "jpg large" stays offered.
  select(*e->lvwRulesAvailable, QStringLiteral("1"));
  EXPECT_TRUE(e->cmdMoveToAssigned->isEnabled());
  e->cmdMoveToAssigned->click();
  EXPECT_EQ(ids(*e->lvwRulesAssigned), QStringList{"1"});
  EXPECT_EQ(ids(*e->lvwRulesAvailable), (QStringList{"2", "3"}));
  // Typed with key events, because the apostrophe is dropped while typing.
  QTest::keyClicks(e->txtFilterName, QStringLiteral("pic's"));
  EXPECT_EQ(e->txtFilterName->text(), QStringLiteral("pics"));
  // Apply writes the filter and its assignment but keeps the window open, and the moves below go
  // on in the same one.
  e->cmdApply->click();
  EXPECT_EQ(count(QStringLiteral("select count(*) from filter where id = 1 and global = 'no'")), 1);
  EXPECT_EQ(assigned(1), QStringList{"1"});

  // More moves, then OK: the same row is updated and the assignment is what the list shows.
  select(*e->lvwRulesAvailable, QStringLiteral("2"));
  // The assigned list now holds 1 and 2 while only 1 is stored. Moving 1 back leaves 2 alone,
  // which is what OK has to write.
  e->cmdMoveToAssigned->click();
  select(*e->lvwRulesAssigned, QStringLiteral("1"));
  EXPECT_TRUE(e->cmdMoveToAvailable->isEnabled());
  // The move buttons follow the list that holds the highlighted row, so only one direction is
  // offered after the selection changes sides.
  EXPECT_FALSE(e->cmdMoveToAssigned->isEnabled());
  e->cmdMoveToAvailable->click();
  e->txtDescription->setPlainText(QStringLiteral("big \"ones\" | & more"));
  QPointer<frmNewFilter> alive(e);
  e->cmdOK->click();
  settle();
  EXPECT_TRUE(alive.isNull());
  // One row shows that OK updated the filter that Apply had inserted and did not add a second.
  EXPECT_EQ(count(QStringLiteral("select count(*) from filter")), 1);
  EXPECT_EQ(text(QStringLiteral("select description from filter where id = 1")), QStringLiteral("big \"ones\" | & more"));
  // The link to rule 1, stored by Apply, has to be gone as well: adding the new links without
  // removing the old ones would give 1 and 2.
  EXPECT_EQ(assigned(1), QStringList{"2"});
  list.Form_Activate();
  EXPECT_NE(list.list->findSubItem(3, QStringLiteral("1")), 0);
}

// The data base is changed behind the open editor at three points: a rule is added, a rule is
// deleted, and at last the filter itself is deleted. Each time the editor must follow what is
// stored without losing the user's moves.
TEST_F(FilterFormTest, EditKeepsUnsavedMovesOffersNewRulesAndWritesOnlyExistingRules) {
  addRule(1, QStringLiteral("a"));
  addRule(2, QStringLiteral("b"));
  gDb->execute(QStringLiteral("insert into filter (id, name, description, global) values (5, 'f', '', 'Yes')"));
  gDb->execute(QStringLiteral("insert into filter_rule_xref (filter_id, rule_id) values (5, 1)"));
  auto& list = windows::filterManager();
  list.showForm();
  doubleClickRow(*list.list, rowOf(list, 5));
  frmNewFilter* e = txtest::newestWindow<frmNewFilter>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->caption(), QStringLiteral("Edit: f"));
  EXPECT_TRUE(e->chkGlobal->isChecked());  // anything but "no" is global
  EXPECT_EQ(ids(*e->lvwRulesAssigned), QStringList{"1"});
  select(*e->lvwRulesAvailable, QStringLiteral("2"));
  // This move is not saved. Rule 2 is in the assigned list from here on, but the stored assignment
  // still has rule 1 only.
  e->cmdMoveToAssigned->click();

  // A rule made meanwhile is offered when the user comes back; the moves stay.
  e->cmdNew->click();
  frmNewRule* r = txtest::newestWindow<frmNewRule>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->caption(), QStringLiteral("New Rule"));
  // The rule window is closed unsaved and the new rule is inserted directly, so the test needs
  // nothing from the rule editor except that it opens.
  r->unload();
  addRule(3, QStringLiteral("c"));
  // Coming back reloads the offered rules without those already in the assigned list: of 1, 2 and
  // 3 only 3 remains. Reloading the assigned list from the data base would lose rule 2.
  e->Form_Activate();
  EXPECT_EQ(ids(*e->lvwRulesAvailable), QStringList{"3"});
  EXPECT_EQ(ids(*e->lvwRulesAssigned), (QStringList{"1", "2"}));

  // A rule deleted meanwhile is not assigned; the negated global rule gets a warning.
  gDb->execute(QStringLiteral("delete from rule where id = 1"));
  // The operator changes after the last activation, so the warning can only come from reading the
  // rule again when saving.
  gDb->execute(QStringLiteral("update rule set operator = 'Does Not Equal' where id = 2"));
  e->cmdApply->click();
  // Rule 1 was still in the window's list, but no link to a missing rule is written. The warning
  // about the negated rule does not stop the save.
  EXPECT_EQ(assigned(5), QStringList{"2"});
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(dialogs->messages[0].title, QStringLiteral("Global Filter"));

  // Deleted while its editor was open: nothing is written.
  dialogs->clear();
  // Deleting the filter directly leaves its links in place, which lets the last check see whether
  // the failed save touched them.
  gDb->execute(QStringLiteral("delete from filter where id = 5"));
  e->cmdOK->click();
  EXPECT_EQ(dialogs->texts(), std::vector<QString>{QStringLiteral("This filter no longer exists. Nothing was saved.")});
  EXPECT_EQ(count(QStringLiteral("select count(*) from filter")), 0);
  EXPECT_EQ(assigned(5), QStringList{"2"});  // the rolled-back save left the old assignment alone
}

// ---- forms and fields ----

struct FieldInput {
  // Name and number are typed into the editor as text.
  const char* name;
  const char* number;
  // Decides whether the box is ticked before saving. The stored flag must then be yes for user and
  // no for pass.
  bool userSupplied;
};

// Cancel on a new form has to undo more than the last edits: Apply has stored the form, two fields
// were added, and a site has come to use them. All of these rows must disappear together.
TEST_F(FilterFormTest, NewFormAppliedWithTwoFieldsIsUndoneCompletelyByCancel) {
  auto& list = windows::formManager();
  list.showForm();
  list.btnNew->trigger();
  frmNewForm* e = txtest::newestWindow<frmNewForm>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->caption(), QStringLiteral("New Form"));
  EXPECT_EQ(e->cmboFormType->currentIndex(), -1);
  const int formId = 25;  // the counter's next value

  // Field commands wait for the form to be stored.
  e->cmdNewField->click();
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(dialogs->messages[0].title, QStringLiteral("Must save before changing field info"));
  EXPECT_EQ(dialogs->messages[0].icon, platform::MsgIcon::Information);
  dialogs->clear();

  // OK's checks in order; Apply stores an empty type.
  e->cmdOK->click();
  e->txtName->setText(QStringLiteral("My login"));
  e->cmdOK->click();
  ASSERT_EQ(dialogs->messages.size(), 2u);
  EXPECT_EQ(dialogs->messages[0].text, QStringLiteral("Please click the General Information tab and enter a Name"));
  EXPECT_EQ(dialogs->messages[0].title, QStringLiteral("Name Not Entered"));
  // The two blanks between the words belong to the message and are compared as they stand.
  EXPECT_EQ(dialogs->messages[1].text, QStringLiteral("Please click the General  Information tab and select a Form Type"));
  EXPECT_EQ(dialogs->messages[1].title, QStringLiteral("Form Type Not Defined"));
  EXPECT_EQ(count(QStringLiteral("select count(*) from form where id = ?"), {formId}), 0);
  dialogs->clear();
  e->cmdApply->click();
  // The brackets make an empty type visible as [] and tell it from NULL, which would turn the
  // whole joined text into NULL.
  EXPECT_EQ(text(QStringLiteral("select '[' || form_type || ']' from form where id = ?"), {formId}), QStringLiteral("[]"));
  // Apply brings the open list up to date by itself; no activation is called here.
  EXPECT_NE(list.list->findText(QStringLiteral("My login")), 0);

  for (const FieldInput& f : {FieldInput{"user", "1", true}, FieldInput{"pass", "2", false}}) {
    e->txtName->setText(QStringLiteral("My login"));
    e->cmdNewField->click();
    frmNewField* field = txtest::newestWindow<frmNewField>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->caption(), QStringLiteral("New Field for: My login"));
    field->txtName->setText(QString::fromLatin1(f.name));
    field->txtFieldNumber->setText(QString::fromLatin1(f.number));
    field->txtFieldValue->setText(QStringLiteral("it's \"quoted\""));
    if (f.userSupplied) field->chkSuppliedByUser->click();
    field->cmdOK->click();
    // The window has closed itself after the save. The pointer can still be used because the
    // object is deleted only when posted deletions are run.
    EXPECT_TRUE(field->isUnloaded());
  }
  EXPECT_TRUE(dialogs->messages.empty());
  // The fields were stored by other windows, so the form's list is checked after the activation
  // that a user's return would cause.
  e->Form_Activate();
  ASSERT_EQ(e->lvwFields->count(), 2);
  EXPECT_EQ(text(QStringLiteral("select supplied_by_user || '/' || field_value from field_info where name = 'user'")),
            QStringLiteral("yes/it's \"quoted\""));
  EXPECT_EQ(text(QStringLiteral("select supplied_by_user from field_info where name = 'pass'")), QStringLiteral("no"));

  // A site uses the form with its own values meanwhile.
  gDb->execute(QStringLiteral("insert into site_form_xref (site_id, form_id) values (1, ?)"), {formId});
  // The select gives one row for each field of the form, so the site gets two values of its own,
  // one for user and one for pass.
  gDb->execute(QStringLiteral("insert into site_field_xref (site_id, field_id, field_value) "
                              "select 1, id, 'secret' from field_info where form_id = ?"),
               {formId});
  // An editor of one of its fields is still open when the form is undone.
  e->SSTab1->setCurrentIndex(1);
  clickRow(*e->lvwFields, 1);
  ASSERT_TRUE(e->cmdEditField->isEnabled());
  e->cmdEditField->click();
  frmNewField* late = txtest::newestWindow<frmNewField>();
  ASSERT_NE(late, nullptr);

  // The form was already stored by Apply, so closing the window alone would leave it behind.
  // Cancel deletes it with its fields and the sites' links and values.
  e->cmdCancel->click();
  EXPECT_EQ(count(QStringLiteral("select count(*) from form where id = ?"), {formId}), 0);
  EXPECT_EQ(count(QStringLiteral("select count(*) from field_info where form_id = ?"), {formId}), 0);
  EXPECT_EQ(count(QStringLiteral("select count(*) from site_form_xref")), 0);
  EXPECT_EQ(count(QStringLiteral("select count(*) from site_field_xref")), 0);
  // The name must leave the open list too, again without an activation.
  EXPECT_EQ(list.list->findText(QStringLiteral("My login")), 0);

  late->txtPrompt->setText(QStringLiteral("Name"));
  late->cmdOK->click();
  // The messages were last cleared before Apply, so this single text also shows that applying,
  // adding fields and cancelling raised none.
  EXPECT_EQ(dialogs->texts(), std::vector<QString>{QStringLiteral("The form of this field no longer exists. Nothing was saved.")});
  // A field written here would belong to a form that no longer exists.
  EXPECT_EQ(count(QStringLiteral("select count(*) from field_info where form_id = ?"), {formId}), 0);
}

// One editor serves all cases, which works because a refused save leaves it open. The case that is
// stored therefore has to stay last.
TEST_F(FilterFormTest, FieldValuesAreCheckedOnSave) {
  gDb->execute(QStringLiteral("insert into form (id, name, description, form_type) values (30, 'f', '', 'Query')"));
  auto* field = new frmNewField;
  field->mTypeofAccess = AccessMode::New;
  field->mFormId = 30;
  field->showForm();
  struct Case {
    const char* name;
    const char* number;
    const char* value;
    const char* title;  // nullptr: stored
  };
  // Except for the first, the cases have a valid name, so the number or the value is at fault.
  // Blanks around the digits, a fraction, a sign and an empty text are refused, and so is
  // 99999999999, which does not fit into 32 bits. The largest signed value, 2147483647, is
  // accepted.
  const Case cases[] = {
      {"", "1", "", "Name Not Entered"},
      {"n", " 3 ", "", "Invalid Logical Number"},
      {"n", "1.0", "", "Invalid Logical Number"},
      {"n", "99999999999", "", "Invalid Logical Number"},
      {"n", "-1", "", "Invalid Logical Number"},
      {"n", "", "", "Invalid Logical Number"},
      {"n", "2147483647", "a\r\nb", "Line Break Not Allowed"},
      {"n", "2147483647", "v", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    dialogs->clear();
    field->txtName->setText(QString::fromLatin1(c.name));
    field->txtFieldNumber->setText(QString::fromLatin1(c.number));
    // Text set from code keeps its line break, so the refusal has to come from the save.
    field->txtFieldValue->setText(QString::fromLatin1(c.value));
    field->cmdOK->click();
    if (c.title) {
      ASSERT_EQ(dialogs->messages.size(), 1u);
      EXPECT_EQ(dialogs->messages[0].title, QString::fromLatin1(c.title));
      EXPECT_EQ(count(QStringLiteral("select count(*) from field_info where form_id = 30")), 0);
    } else {
      EXPECT_TRUE(dialogs->messages.empty());
      // count is used here to read a single number: the value is the stored logical number, not a
      // number of rows.
      EXPECT_EQ(count(QStringLiteral("select logical_number from field_info where form_id = 30")), 2147483647);
    }
  }
}

TEST_F(FilterFormTest, FieldsAreEditedAndDeletedOnTheSelectedRowAndBuiltInFormsAreReadOnly) {
  gDb->execute(QStringLiteral("insert into form (id, name, description, form_type) values (30, 'f', 'd', 'Query')"));
  gDb->execute(QStringLiteral("insert into field_info (id, form_id, name, logical_number, search_string, supplied_by_user, "
                              "prompt, field_name, field_value) values (40, 30, 'a', 1, 's', 'no', 'p', 'fa', 'va'), "
                              "(41, 30, 'b', 2, 's', 'no', 'p', 'fb', 'vb')"));
  // Both fields get a value for the same site, so that deleting field 40 can be seen to leave the
  // value of field 41 alone.
  gDb->execute(QStringLiteral("insert into site_field_xref (site_id, field_id, field_value) values (1, 40, 'x'), (1, 41, 'y')"));
  auto& list = windows::formManager();
  list.showForm();
  doubleClickRow(*list.list, rowOf(list, 30));
  frmNewForm* e = txtest::newestWindow<frmNewForm>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->caption(), QStringLiteral("Edit Form: f"));
  EXPECT_EQ(e->cmboFormType->currentText(), QStringLiteral("Query"));
  EXPECT_EQ(e->txtDescription->toPlainText(), QStringLiteral("d"));
  EXPECT_FALSE(e->cmdEditField->isEnabled());

  // Edit Field opens the highlighted row, read from the data base; ticking the box changes it.
  e->SSTab1->setCurrentIndex(1);
  // The row is found by the field's id in column 1, and the command must open exactly that field,
  // not the first one listed.
  clickRow(*e->lvwFields, e->lvwFields->findSubItem(1, QStringLiteral("41")));
  e->cmdEditField->click();
  frmNewField* field = txtest::newestWindow<frmNewField>();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->caption(), QStringLiteral("Edit Field: b"));
  EXPECT_EQ(field->txtFieldValue->text(), QStringLiteral("vb"));
  field->chkSuppliedByUser->click();
  field->cmdOK->click();
  // The expected text is yes, vb and 2 run together: the flag changed from no to yes, while value
  // and number stayed as they were.
  EXPECT_EQ(text(QStringLiteral("select supplied_by_user || field_value || logical_number from field_info where id = 41")),
            QStringLiteral("yesvb2"));

  // After a rebuild nothing is highlighted; Delete Field then takes the row highlighted next, and
  // the sites' values for it.
  e->Form_Activate();
  EXPECT_FALSE(e->cmdDeleteField->isEnabled());
  clickRow(*e->lvwFields, e->lvwFields->findSubItem(1, QStringLiteral("40")));
  EXPECT_TRUE(e->cmdDeleteField->isEnabled());
  // Field 40 is deleted after field 41 was the one edited last, so a remembered older selection
  // would remove the wrong row.
  e->cmdDeleteField->click();
  EXPECT_EQ(count(QStringLiteral("select count(*) from field_info where form_id = 30")), 1);
  EXPECT_EQ(count(QStringLiteral("select count(*) from field_info where id = 41")), 1);
  EXPECT_EQ(count(QStringLiteral("select count(*) from site_field_xref where field_id = 40")), 0);
  EXPECT_EQ(count(QStringLiteral("select count(*) from site_field_xref where field_id = 41")), 1);
  // The deletion rebuilds the list with nothing highlighted, and a second press cannot take a row
  // the user did not choose.
  EXPECT_FALSE(e->cmdDeleteField->isEnabled());
  e->cmdOK->click();

  // A built-in form opened by a double click can be looked at only.
  const QString before = text(QStringLiteral("select group_concat(id || name || field_value) from field_info where form_id = 20"));
  list.Form_Activate();
  doubleClickRow(*list.list, rowOf(list, 20));
  e = txtest::newestWindow<frmNewForm>();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->readOnly());
  EXPECT_FALSE(e->cmdNewField->isEnabled());
  EXPECT_FALSE(e->cmdApply->isEnabled());
  e->SSTab1->setCurrentIndex(1);
  // Row 1 exists only if the form has fields. With a row highlighted, the delete button must still
  // stay disabled because the form is read-only.
  if (e->lvwFields->count() > 0) clickRow(*e->lvwFields, 1);
  EXPECT_FALSE(e->cmdDeleteField->isEnabled());
  // The name is set from code, past any block on typing, so that OK itself has to leave the stored
  // form unchanged.
  e->txtName->setText(QStringLiteral("changed"));
  e->cmdOK->click();
  EXPECT_NE(text(QStringLiteral("select name from form where id = 20")), QStringLiteral("changed"));
  EXPECT_EQ(text(QStringLiteral("select group_concat(id || name || field_value) from field_info where form_id = 20")), before);
}

}  // namespace
