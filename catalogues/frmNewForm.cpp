/*
 * Builds the window in which a form definition and its fields are edited, and writes them to the
 * tables form and field_info. Form_Load leads to initWindow, which either draws a new id or reads
 * the stored row, and then decides whether the window is read-only. A rebuild of the field list
 * ends in lvwFields_Click, which sets mSelectedFieldId, the id that the edit and delete buttons
 * act on. A new form must be stored with Apply before fields can be added or edited. Saves and
 * deletions finish by emitting catalogueChanged so that listeners can follow.
 */
#include "catalogues/frmNewForm.h"
#include "catalogues/CatalogueList.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "catalogues/CatalogueKeys.h"
#include "catalogues/frmFormManager.h"
#include "catalogues/frmNewField.h"
#include "core/Globals.h"
#include "core/Numbers.h"
#include "core/Registry.h"
#include "core/modCommon.h"
#include "platform/AppError.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "platform/ListView.h"

namespace {
// Column 0 holds the field's name, so the id is sub item 1. It must stay in step with the first
// entry of cells in buildFieldList.
constexpr int kIdColumn = 1;
}  // namespace

// Finds the lists by window caption, so the text here must match the caption in use. The cast
// passes over a window of another class with the same caption, and with no match nothing happens.
void frmNewForm::refreshFormList() {
  for (platform::Form* form : registry::findAllByCaption(QStringLiteral("Form Manager")))
    if (auto* list = qobject_cast<frmFormManager*>(form)) list->buildWorkingLists(ListAction::Init);
}

frmNewForm::frmNewForm() : platform::Form(QStringLiteral("frmNewForm")) {
  setWindowTitle(QStringLiteral("New Form"));
  SSTab1 = new QTabWidget(this);
  SSTab1->setObjectName(QStringLiteral("SSTab1"));

  auto* general = new QWidget;
  auto* g = new QGridLayout(general);
  lblName = new QLabel(QStringLiteral("Name"), general);
  lblName->setObjectName(QStringLiteral("lblName"));
  txtName = new QLineEdit(general);
  txtName->setObjectName(QStringLiteral("txtName"));
  dropTypedCharacters(txtName, QStringLiteral("\"'"));
  selectAllOnFocus(txtName);
  lblDescription = new QLabel(QStringLiteral("Description"), general);
  lblDescription->setObjectName(QStringLiteral("lblDescription"));
  txtDescription = new QPlainTextEdit(general);
  txtDescription->setObjectName(QStringLiteral("txtDescription"));
  txtDescription->setTabChangesFocus(true);
  dropTypedCharacters(txtDescription, QStringLiteral("\"'"));
  lblFormType = new QLabel(QStringLiteral("Form Type"), general);
  lblFormType->setObjectName(QStringLiteral("lblFormType"));
  cmboFormType = new QComboBox(general);
  cmboFormType->setObjectName(QStringLiteral("cmboFormType"));
  {
    // Qt selects the first entry when items are added to an empty combo box, so the index is put
    // back to -1 afterwards. cmdOK_Click relies on this: no choice gives an empty currentText,
    // which it refuses.
    const QSignalBlocker quiet(cmboFormType);
    cmboFormType->addItems({QStringLiteral("Authentication"), QStringLiteral("Query")});
    cmboFormType->setCurrentIndex(-1);
  }
  dropAllTypedKeys(cmboFormType);
  g->addWidget(lblName, 0, 0);
  g->addWidget(txtName, 0, 1);
  g->addWidget(lblDescription, 1, 0, Qt::AlignTop);
  g->addWidget(txtDescription, 1, 1);
  g->addWidget(lblFormType, 2, 0);
  g->addWidget(cmboFormType, 2, 1);
  SSTab1->addTab(general, QStringLiteral("General Information"));

  auto* fields = new QWidget;
  auto* f = new QVBoxLayout(fields);
  lvwFields = new platform::ListView(fields);
  lvwFields->setObjectName(QStringLiteral("lvwFields"));
  // The order of these nine headings must match the cells buildFieldList writes: the name first,
  // then its eight sub items.
  for (const char* c : {"Name", "Id", "Form Id", "Logical Number", "Search String", "Supplied by User", "Prompt",
                        "Field Name", "Field Value"})
    lvwFields->addColumn(QString::fromLatin1(c), 2540);
  cmdNewField = new QPushButton(QStringLiteral("&New Field"), fields);
  cmdNewField->setObjectName(QStringLiteral("cmdNewField"));
  cmdEditField = new QPushButton(QStringLiteral("&Edit Field"), fields);
  cmdEditField->setObjectName(QStringLiteral("cmdEditField"));
  cmdDeleteField = new QPushButton(QStringLiteral("&Delete Field"), fields);
  cmdDeleteField->setObjectName(QStringLiteral("cmdDeleteField"));
  cmdEditField->setEnabled(false);
  cmdDeleteField->setEnabled(false);
  f->addWidget(lvwFields);
  auto* fb = new QHBoxLayout;
  fb->addWidget(cmdNewField);
  fb->addWidget(cmdEditField);
  fb->addWidget(cmdDeleteField);
  fb->addStretch(1);
  f->addLayout(fb);
  SSTab1->addTab(fields, QStringLiteral("Field Information"));

  cmdOK = new QPushButton(QStringLiteral("&OK"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  cmdApply = new QPushButton(QStringLiteral("&Apply"), this);
  cmdApply->setObjectName(QStringLiteral("cmdApply"));
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(SSTab1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  buttons->addWidget(cmdApply);
  outer->addLayout(buttons);

  // Routes each button through guardEvent to a member procedure. The member pointer is captured by
  // value because the click comes long after this constructor has returned.
  auto on = [this](QPushButton* b, void (frmNewForm::*procedure)()) {
    connect(b, &QPushButton::clicked, this, [this, procedure] { platform::guardEvent([this, procedure] { (this->*procedure)(); }); });
  };
  on(cmdOK, &frmNewForm::cmdOK_Click);
  on(cmdCancel, &frmNewForm::cmdCancel_Click);
  on(cmdApply, &frmNewForm::cmdApply_Click);
  on(cmdNewField, &frmNewForm::cmdNewField_Click);
  on(cmdEditField, &frmNewForm::cmdEditField_Click);
  on(cmdDeleteField, &frmNewForm::cmdDeleteField_Click);
  // Every change of the highlighted row (click or key) is the field the buttons act on.
  connect(lvwFields, &platform::ListView::selectedRowsChanged, this,
          [this] { platform::guardEvent([this] { lvwFields_Click(); }); });
}

// The opener must have set mTypeofAccess, and mFormId for mode Edit, before the window loads,
// because initWindow reads both.
void frmNewForm::Form_Load() {
  setWidth(4800 + 1200);
  setHeight(4800);
  initWindow();
}

void frmNewForm::initWindow() {
  if (mTypeofAccess == AccessMode::New) {
    // Zero marks "no id" and is set before the counter is asked, so a counter that yields nothing
    // leaves a value that saveForm refuses.
    mFormId = 0;
    getNextId(QStringLiteral("form_id"), mFormId);
    buildFieldList();
    mAppliedNew = false;
  } else {
    // loadForm has to come before the combo box is set below, since it fills mFormType.
    loadForm();
    buildFieldList();
    const QSignalBlocker quiet(cmboFormType);
    // findText returns -1 when the stored type is not in the list, which leaves the box without a
    // choice. Letter case counts, so a stored "query" would not select "Query".
    cmboFormType->setCurrentIndex(cmboFormType->findText(mFormType, Qt::MatchExactly | Qt::MatchCaseSensitive));
  }
  // The built-in forms are what the scan relies on: shown, never changed here.
  mReadOnly = mTypeofAccess == AccessMode::Edit && frmFormManager::isBuiltInForm(mFormId);
  if (mReadOnly) {
    txtName->setReadOnly(true);
    txtDescription->setReadOnly(true);
    cmboFormType->setEnabled(false);
    cmdApply->setEnabled(false);
    cmdNewField->setEnabled(false);
  }
  // buildFieldList set the buttons before mReadOnly was known, so they are worked out again here.
  setFieldButtons();
  txtName->setFocus();
}

// If the row is gone, the controls and mFormType stay as they were. A later save then changes no
// row and is refused by saveForm.
void frmNewForm::loadForm() {
  auto rs = gDb->openRecordset(QStringLiteral("select name, description, form_type from form where id = ?"), {mFormId});
  if (rs->eof()) {
    refuse(QStringLiteral("This form no longer exists."), QStringLiteral("Form Not Found"));
    return;
  }
  txtName->setText(rs->text(QStringLiteral("name")));
  txtDescription->setPlainText(rs->text(QStringLiteral("description")));
  mFormType = rs->text(QStringLiteral("form_type"));
}

// Reads the fields again on each activation, which picks up what the field editor stored in the
// meantime. The highlighted row is lost with it, so the edit and delete buttons go grey until a
// field is picked again.
void frmNewForm::Form_Activate() { buildFieldList(); }

// Refills the list from the data base for mFormId. Signals stay blocked while rows come and go, so
// lvwFields_Click does not run on a half-filled list; it is called once at the end, finds no
// selection and resets mSelectedFieldId to 0.
void frmNewForm::buildFieldList() {
  {
    const QSignalBlocker quiet(lvwFields);
    lvwFields->clear();
    gSql = QStringLiteral(
        "select id, form_id, name, logical_number, search_string, supplied_by_user, prompt, field_name, field_value "
        "from field_info where form_id = ? order by logical_number, id");
    auto rs = gDb->openRecordset(gSql, {mFormId});
    const char* cells[] = {"id", "form_id", "logical_number", "search_string", "supplied_by_user", "prompt",
                           "field_name", "field_value"};
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
      const int row = lvwFields->add(rs->text(QStringLiteral("name")));
      // Sub items start at 1 because column 0 is the name: c = 0 puts "id" in column 1, and c = 7
      // puts "field_value" in column 8. A new column needs an entry in cells, a heading in the
      // constructor and a higher limit here.
      for (int c = 0; c < 8; ++c) lvwFields->setSubItem(row, c + 1, rs->text(QString::fromLatin1(cells[c])));
    }
    lvwFields->clearSelection();
  }
  lvwFields_Click();
}

// The id is cleared first, so an empty selection or an unreadable row leaves 0, which the other
// methods take as "no field".
void frmNewForm::lvwFields_Click() {
  mSelectedFieldId = 0;
  const QList<int> rows = lvwFields->selectedRows();
  if (!rows.isEmpty()) {
    try {
      mSelectedFieldId = numbers::cellNumber(lvwFields->subItem(rows.first(), kIdColumn), QStringLiteral("lvwFields_Click"));
    } catch (const platform::AppError& e) {
      // A row whose id cell raises ListSubItem counts as not selected; other errors go on to
      // guardEvent or the caller.
      if (e.number() != platform::err::ListSubItem) throw;
    }
  }
  setFieldButtons();
}

void frmNewForm::setFieldButtons() {
  const bool on = !mReadOnly && mSelectedFieldId != 0 && lvwFields->count() > 0;
  cmdEditField->setEnabled(on);
  cmdDeleteField->setEnabled(on);
}

// Returns true, after telling the user, while the form is still in mode New. Its row is not stored
// yet, so a field added now would carry the id of a form that does not exist.
bool frmNewForm::mustSaveFirst() {
  if (mTypeofAccess != AccessMode::New) return false;
  platform::msgBox(QStringLiteral("Please click the Apply button before modifying field information."),
                   platform::MsgButtons::OK, platform::MsgIcon::Information,
                   QStringLiteral("Must save before changing field info"));
  return true;
}

void frmNewForm::cmdNewField_Click() {
  // The read-only test comes first so that a built-in form does not bring up the message about
  // Apply.
  if (mReadOnly || mustSaveFirst()) return;
  auto* editor = new frmNewField;
  editor->mTypeofAccess = AccessMode::New;
  editor->mFormId = mFormId;
  editor->setCaption(QStringLiteral("New Field for: ") + txtName->text());
  editor->showForm();
}

void frmNewForm::cmdEditField_Click() {
  if (mReadOnly || mustSaveFirst()) return;
  if (mSelectedFieldId == 0) return;
  // The selection is read again because the caption needs the row, while mSelectedFieldId holds
  // only the id.
  const QList<int> rows = lvwFields->selectedRows();
  if (rows.isEmpty()) return;
  auto* editor = new frmNewField;
  editor->mTypeofAccess = AccessMode::Edit;
  editor->mFormId = mFormId;
  editor->mFieldId = mSelectedFieldId;  // the editor reads the rest of the field itself
  editor->setCaption(QStringLiteral("Edit Field: ") + lvwFields->text(rows.first()));
  editor->showForm();
}

void frmNewForm::cmdDeleteField_Click() {
  if (mReadOnly) return;
  deleteSelectedField();
}

// The field goes with the values that sites stored for it (site passwords among them).
void frmNewForm::deleteSelectedField() {
  if (mSelectedFieldId == 0) return;
  {
    platform::Transaction t(*gDb);
    // The stored values must go before the field, because the inner select looks the field up in
    // field_info. With the order reversed it would find nothing and the values would stay behind.
    // Asking for form_id as well keeps the deletion to a field of this form.
    gSql = QStringLiteral("delete from site_field_xref where field_id in (select id from field_info where id = ? and form_id = ?)");
    gDb->execute(gSql, {mSelectedFieldId, mFormId});
    gSql = QStringLiteral("delete from field_info where id = ? and form_id = ?");
    gDb->execute(gSql, {mSelectedFieldId, mFormId});
    t.commit();
  }
  // The rebuild also clears mSelectedFieldId, so a second click cannot repeat the deletion with
  // the old id.
  buildFieldList();
  emit registry::notices().catalogueChanged(registry::Catalogue::Forms);
}

// Stores the form and leaves the window open. After the first successful save, mode New becomes
// Edit, so the next save is an update and not a second insert with the same id.
void frmNewForm::cmdApply_Click() {
  if (mReadOnly) return;
  if (txtName->text().isEmpty()) {
    refuse(QStringLiteral("Please enter a name"), QStringLiteral("Error"));
    return;
  }
  if (!saveForm()) return;
  if (mTypeofAccess == AccessMode::New) {
    mTypeofAccess = AccessMode::Edit;
    // Remembers that this window created the row, which the mode no longer tells. Only then may
    // Cancel delete the form.
    mAppliedNew = true;
  }
}

// For a built-in form OK just closes the window. Otherwise each refusal returns before unload, so
// the window stays open with what the user entered.
void frmNewForm::cmdOK_Click() {
  if (mReadOnly) {
    unload();
    return;
  }
  if (txtName->text().isEmpty()) {
    refuse(QStringLiteral("Please click the General Information tab and enter a Name"), QStringLiteral("Name Not Entered"));
    return;
  }
  if (cmboFormType->currentText().isEmpty()) {
    refuse(QStringLiteral("Please click the General  Information tab and select a Form Type"),
           QStringLiteral("Form Type Not Defined"));
    return;
  }
  if (!saveForm()) return;
  unload();
}

// Only a form first stored by this window is taken back. Changes applied to a form that existed
// before stay in place.
void frmNewForm::cmdCancel_Click() {
  if (mAppliedNew) deleteNewForm();
  unload();
}

// Undoes a form that this window's Apply stored: the form, its fields, the sites' values for its
// fields and its site assignments, all or nothing.
void frmNewForm::deleteNewForm() {
  {
    platform::Transaction t(*gDb);
    for (const QString& sql : frmFormManager::formDeleteStatements()) {
      gSql = sql;
      // Each statement from the form list is given the form's id as its one parameter, so a
      // statement added there must take exactly that.
      gDb->execute(gSql, {mFormId});
    }
    t.commit();
  }
  mAppliedNew = false;
  refreshFormList();
  emit registry::notices().catalogueChanged(registry::Catalogue::Forms);
}

// Returns true only when the row was written; callers change mode or close the window on that
// answer.
bool frmNewForm::saveForm() {
  if (mFormId <= 0) {
    refuse(QStringLiteral("No id could be given to this form. Nothing was saved."), QStringLiteral("Form not saved"));
    return false;
  }
  const QVariantList values{txtName->text(), txtDescription->toPlainText(), cmboFormType->currentText()};
  if (mTypeofAccess == AccessMode::New) {
    gSql = QStringLiteral("insert into form (id, name, description, form_type) values (?, ?, ?, ?)");
    // Parameters are bound by position: the insert names the id first, the update names it last in
    // its where clause, so the same three values serve both.
    gDb->execute(gSql, QVariantList{mFormId} + values);
  } else {
    gSql = QStringLiteral("update form set name = ?, description = ?, form_type = ? where id = ?");
    gDb->execute(gSql, values + QVariantList{mFormId});
    // No changed row means the form was deleted while this window was open.
    if (gDb->changes() == 0) {
      refuse(QStringLiteral("This form no longer exists. Nothing was saved."), QStringLiteral("Form Not Found"));
      return false;
    }
  }
  refreshFormList();
  emit registry::notices().catalogueChanged(registry::Catalogue::Forms);
  return true;
}
