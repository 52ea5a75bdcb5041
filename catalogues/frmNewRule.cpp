/*
 * Builds the window that edits one link rule and stores it in the table rule. The lists show names
 * from valid_field and valid_rule, while the rule itself holds their ids, so loadRule turns ids
 * into names and getSelectedIds turns names back into ids. initWindow fills the lists before it
 * loads a rule, since a choice can only be made among entries already there. On OK the input is
 * checked, then saveRule writes the row, tells the rule list, and the window closes.
 */
#include "catalogues/frmNewRule.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "catalogues/CatalogueKeys.h"
#include "catalogues/CatalogueList.h"
#include "core/Globals.h"
#include "core/Numbers.h"
#include "core/modCommon.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"

namespace {
// Passed to catalogueSaved after a save to name the list window concerned.
const QString kListCaption = QStringLiteral("Rule Manager");


// Selects the entry equal to the text (exact), or none; without signalling.
void chooseExactly(QComboBox* box, const QString& text) {
  const QSignalBlocker quiet(box);
  // Cleared first, so a text without a matching entry leaves the box empty instead of keeping the
  // former choice. The comparison counts letter case.
  box->setCurrentIndex(-1);
  for (int i = 0; i < box->count(); ++i) {
    if (box->itemText(i) == text) {
      box->setCurrentIndex(i);
      break;
    }
  }
}
}  // namespace

// The chosen text itself is stored in rule.operator and matched exactly on loading. If "Equals"
// were renamed here, a stored rule with "Equals" would open with no operator chosen, and
// cmdOK_Click would refuse it until one was picked. The list is built on the first call and shared
// after that.
const QStringList& frmNewRule::operators() {
  static const QStringList list{QStringLiteral("Contains"),       QStringLiteral("Equals"),
                                QStringLiteral("Does Not Equal"), QStringLiteral("Begins With"),
                                QStringLiteral("Does Not Begin With"), QStringLiteral("Ends With"),
                                QStringLiteral("Does Not End With")};
  return list;
}

frmNewRule::frmNewRule() : platform::Form(QStringLiteral("frmNewRule")) {
  setWindowTitle(QStringLiteral("New Rule"));
  // Label and combo are small helpers that give each control its object name and this window as
  // parent.
  auto label = [this](const char* name, const char* text) {
    auto* l = new QLabel(QString::fromLatin1(text), this);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  auto combo = [this](const char* name) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(false);
    dropAllTypedKeys(c);
    return c;
  };
  lblName = label("lblName", "Name");
  txtRuleName = new QLineEdit(this);
  txtRuleName->setObjectName(QStringLiteral("txtRuleName"));
  dropTypedCharacters(txtRuleName, QStringLiteral("'"));
  selectAllOnFocus(txtRuleName);
  lblIf = label("lblIf", "If");
  cmboFields = combo("cmboFields");
  cmboOperator = combo("cmboOperator");
  {
    const QSignalBlocker quiet(cmboOperator);
    cmboOperator->addItems(operators());
    // Adding entries to an empty combo box makes Qt choose the first one. Going back to -1 forces
    // a deliberate choice, because cmdOK_Click refuses an empty currentText.
    cmboOperator->setCurrentIndex(-1);
  }
  lblThis = label("lblThis", "This");
  txtValue = new QLineEdit(this);
  txtValue->setObjectName(QStringLiteral("txtValue"));
  dropTypedCharacters(txtValue, QStringLiteral("'"));
  selectAllOnFocus(txtValue);
  lblThen = label("lblThen", "Then");
  cmboRuleTypes = combo("cmboRuleTypes");
  cmdBrowse = new QPushButton(QStringLiteral("Browse..."), this);
  cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
  txtPath = new QLineEdit(this);
  txtPath->setObjectName(QStringLiteral("txtPath"));
  txtPath->setReadOnly(true);  // the path cannot be typed
  txtPath->setBackgroundRole(QPalette::Button);
  txtPath->setStyleSheet(QStringLiteral("QLineEdit { background: palette(button); }"));
  lblId = label("lblId", "ID");
  cmdOK = new QPushButton(QStringLiteral("&Save"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

  auto* grid = new QGridLayout(this);
  grid->addWidget(lblName, 0, 0);
  grid->addWidget(txtRuleName, 0, 1, 1, 2);
  grid->addWidget(lblIf, 1, 0);
  grid->addWidget(cmboFields, 1, 1);
  grid->addWidget(cmboOperator, 1, 2);
  grid->addWidget(lblThis, 2, 0);
  grid->addWidget(txtValue, 2, 1, 1, 2);
  grid->addWidget(lblThen, 3, 0);
  grid->addWidget(cmboRuleTypes, 3, 1);
  grid->addWidget(cmdBrowse, 3, 2, Qt::AlignLeft);
  grid->addWidget(txtPath, 4, 1, 1, 2);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(lblId);
  bottom->addStretch(1);
  bottom->addWidget(cmdOK);
  bottom->addWidget(cmdCancel);
  grid->addLayout(bottom, 5, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  // The path row stays hidden until a rule type is chosen.
  showPath(false);

  // The signal activated comes only from a choice by the user, not from setCurrentIndex, so
  // filling the lists does not run this procedure.
  connect(cmboRuleTypes, &QComboBox::activated, this,
          [this](int) { platform::guardEvent([this] { cmboRuleTypes_Click(); }); });
  connect(cmdOK, &QPushButton::clicked, this, [this] { platform::guardEvent([this] { cmdOK_Click(); }); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { platform::guardEvent([this] { cmdCancel_Click(); }); });
}

// mTypeofAccess, and mRuleId for mode Edit, must be set before the window loads.
void frmNewRule::Form_Load() {
  setWidth(4800);
  setHeight(3120);
  initWindow();
}

void frmNewRule::initWindow() {
  if (mTypeofAccess == AccessMode::New) {
    // Zero is set before the counter is asked, so a counter that yields nothing leaves an id that
    // saveRule refuses.
    mRuleId = 0;
    getNextId(QStringLiteral("rule_id"), mRuleId);
    buildComboLists(ComboList::Fields);
    buildComboLists(ComboList::RuleTypes);
  } else {
    buildComboLists(ComboList::Fields);
    buildComboLists(ComboList::RuleTypes);
    loadRule();
  }
  // Shown in both modes; a 0 here in mode New means that no id was obtained.
  lblId->setText(QString::number(mRuleId));
  txtRuleName->setFocus();
}

// Fills one of the two lists read from the data base. Any value other than Fields selects the rule
// types, so a third list would need its own case both in the choice of the box and in the query.
void frmNewRule::buildComboLists(ComboList inList) {
  QComboBox* box = inList == ComboList::Fields ? cmboFields : cmboRuleTypes;
  gSql = inList == ComboList::Fields ? QStringLiteral("select id, name from valid_field order by id")
                                     : QStringLiteral("select id, name from valid_rule order by id");
  const QSignalBlocker quiet(box);
  box->clear();
  auto rs = gDb->openRecordset(gSql);
  for (rs->moveFirst(); !rs->eof(); rs->moveNext()) box->addItem(rs->text(QStringLiteral("name")));
  // Removes the choice Qt makes when the first entry is added.
  box->setCurrentIndex(-1);
}

void frmNewRule::loadRule() {
  gSql = QStringLiteral(
      "select id, valid_rule_type_id, valid_field_id, search_value, path, name, operator from rule where id = ?");
  auto rs = gDb->openRecordset(gSql, {mRuleId});
  // Kept for saveRule, which refuses to update a rule that was already gone when the window
  // opened.
  mFound = !rs->eof();
  if (!mFound) {
    refuse(QStringLiteral("This rule no longer exists."), QStringLiteral("Rule Not Found"));
    return;
  }
  mRuleTypeId = numbers::toInt32(rs->number(QStringLiteral("valid_rule_type_id")), QStringLiteral("loadRule"));
  mValidFieldId = numbers::toInt32(rs->number(QStringLiteral("valid_field_id")), QStringLiteral("loadRule"));
  txtValue->setText(rs->text(QStringLiteral("search_value")));
  txtRuleName->setText(rs->text(QStringLiteral("name")));
  txtPath->setText(rs->text(QStringLiteral("path")));
  mOperator = rs->text(QStringLiteral("operator"));

  // Returns the name for an id, or an empty string when the row is missing. The box is then left
  // without a choice, so the user has to pick a valid entry before saving.
  auto nameOf = [](const QString& sql, int id) {
    auto r = gDb->openRecordset(sql, {id});
    return r->eof() ? QString() : r->text(QStringLiteral("name"));
  };
  const QString fieldName = nameOf(QStringLiteral("select name from valid_field where id = ?"), mValidFieldId);
  const QString typeName = nameOf(QStringLiteral("select name from valid_rule where id = ?"), mRuleTypeId);
  chooseExactly(cmboFields, fieldName);
  chooseExactly(cmboOperator, mOperator);
  chooseExactly(cmboRuleTypes, typeName);
  if (cmboRuleTypes->currentIndex() >= 0) cmboRuleTypes_Click();
}

void frmNewRule::showPath(bool shown) {
  txtPath->setVisible(shown);
  cmdBrowse->setVisible(shown);
}

void frmNewRule::cmboRuleTypes_Click() {
  // The types come from valid_rule by name, so this test depends on an entry spelt exactly
  // "Ignore". cmdOK_Click depends on "Save To" in the same way.
  if (cmboRuleTypes->currentText() != QLatin1String("Ignore")) {
    showPath(true);
    txtPath->setText(gDefaultDownloadFolder);
  } else {
    showPath(false);
  }
}

// Collects the checks in a table and reports only the first one that fails. With both the name and
// the value empty, the user sees the message about the name, and the one about the value on the
// next try. A missing path counts as a failure only for the type "Save To".
void frmNewRule::cmdOK_Click() {
  struct Check {
    bool failed;
    const char* text;
    const char* title;
  };
  const Check checks[] = {
      {txtRuleName->text().isEmpty(), "Please enter a name for this rule", "Rule not named"},
      {cmboRuleTypes->currentText().isEmpty(), "Please select an item from the 'Then' list", "Rule type not defined"},
      {txtValue->text().isEmpty(), "Please enter a value in the 'This' field", "No value defined"},
      {cmboOperator->currentText().isEmpty(), "Please select a logical operator", "No operator defined"},
      {cmboFields->currentText().isEmpty(), "Please select an item from the 'If' list", "No field defined"},
      {txtPath->text().isEmpty() && cmboRuleTypes->currentText() == QLatin1String("Save To"),
       "Please define a save to directory", "No path defined"},
  };
  for (const Check& c : checks) {
    if (c.failed) {
      // The texts are read as Latin-1, so messages in the table must keep to that character set.
      refuse(QString::fromLatin1(c.text), QString::fromLatin1(c.title));
      return;
    }
  }
  // A refused save leaves the window open, so the input is not lost.
  if (!saveRule()) return;
  unload();
}

// Looks up the ids for the two chosen names at the moment of saving, because an entry may have
// been removed since the lists were filled. The second lookup runs only if the first succeeds, and
// either failure stops the save before anything is written.
bool frmNewRule::getSelectedIds() {
  auto idOf = [](const QString& sql, const QString& name, int& out) {
    auto rs = gDb->openRecordset(sql, {name});
    if (rs->eof()) return false;
    // If several rows share the name, the first one returned gives the id.
    out = numbers::toInt32(rs->number(QStringLiteral("id")), QStringLiteral("getSelectedIds"));
    return true;
  };
  if (!idOf(QStringLiteral("select id from valid_field where name = ?"), cmboFields->currentText(), mValidFieldId) ||
      !idOf(QStringLiteral("select id from valid_rule where name = ?"), cmboRuleTypes->currentText(), mRuleTypeId)) {
    refuse(QStringLiteral("The chosen field or rule type is no longer in the data base. Nothing was saved."),
           QStringLiteral("Rule not saved"));
    return false;
  }
  return true;
}

// Refuses in turn a missing id, a rule gone at load and a vanished list entry, and only then
// writes. It returns true only after the row was stored.
bool frmNewRule::saveRule() {
  if (mRuleId <= 0) {
    refuse(QStringLiteral("No id could be given to this rule. Nothing was saved."), QStringLiteral("Rule not saved"));
    return false;
  }
  if (mTypeofAccess == AccessMode::Edit && !mFound) {
    refuse(QStringLiteral("This rule no longer exists. Nothing was saved."), QStringLiteral("Rule Not Found"));
    return false;
  }
  if (!getSelectedIds()) return false;
  // The order follows the column order of both statements below, since parameters are bound by
  // position. The id is put in front for the insert and at the end for the update, where it
  // belongs to the where clause.
  const QVariantList values{mRuleTypeId,      mValidFieldId,          txtValue->text(), txtPath->text(),
                            txtRuleName->text(), cmboOperator->currentText()};
  if (mTypeofAccess == AccessMode::New) {
    gSql = QStringLiteral(
        "insert into rule (id, valid_rule_type_id, valid_field_id, search_value, path, name, operator) "
        "values (?, ?, ?, ?, ?, ?, ?)");
    gDb->execute(gSql, QVariantList{mRuleId} + values);
  } else {
    gSql = QStringLiteral(
        "update rule set valid_rule_type_id = ?, valid_field_id = ?, search_value = ?, path = ?, name = ?, "
        "operator = ? where id = ?");
    gDb->execute(gSql, values + QVariantList{mRuleId});
    // The rule was there at load, so no changed row means that it was deleted while the window was
    // open.
    if (gDb->changes() == 0) {
      refuse(QStringLiteral("This rule no longer exists. Nothing was saved."), QStringLiteral("Rule Not Found"));
      return false;
    }
  }
  // Reached only after a successful write, so the list is not told of a save that was refused.
  catalogueSaved(kListCaption, registry::Catalogue::Rules);
  return true;
}

void frmNewRule::cmdCancel_Click() { unload(); }
