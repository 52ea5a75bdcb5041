/*
 * Lets the user edit one field row of a form and writes it back after checking it. The opener sets
 * the mode and the ids, then loading either draws a new id or reads the stored row into the member
 * variables and from there into the boxes. OK validates the boxes and calls saveField, which takes
 * the values from the boxes again, not from the members; the supplied-by-user flag is the
 * exception, since its member follows the check box. After a successful write the other windows
 * are told through the registry notice.
 */
#include "catalogues/frmNewField.h"
#include "catalogues/CatalogueList.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "catalogues/frmNewForm.h"
#include "core/Globals.h"
#include "core/Numbers.h"
#include "core/Registry.h"
#include "core/modCommon.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"

namespace {
// A line feed or a carriage return alone is enough, so text from any platform is caught.
bool hasLineBreak(const QString& s) { return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r')); }
}  // namespace

frmNewField::frmNewField() : platform::Form(QStringLiteral("frmNewField")) {
  setWindowTitle(QStringLiteral("Field"));
  auto* form = new QFormLayout;
  // The pointer is taken by reference, so the call assigns the member control itself as well as
  // adding its row to the layout.
  auto box = [&](QLineEdit*& box, const char* name, const char* label) {
    box = new QLineEdit(this);
    box->setObjectName(QString::fromLatin1(name));
    form->addRow(QString::fromLatin1(label), box);
  };
  box(txtName, "txtName", "Name");
  box(txtFieldNumber, "txtFieldNumber", "Logical Number");
  box(txtSearchString, "txtSearchString", "Search String");
  box(txtPrompt, "txtPrompt", "Prompt");
  box(txtFieldName, "txtFieldName", "Field Name");
  box(txtFieldValue, "txtFieldValue", "Value");
  chkSuppliedByUser = new QCheckBox(QStringLiteral("Supplied by user"), this);
  chkSuppliedByUser->setObjectName(QStringLiteral("chkSuppliedByUser"));
  cmdOK = new QPushButton(QStringLiteral("&OK"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(form);
  outer->addWidget(chkSuppliedByUser);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  outer->addLayout(buttons);

  // Qt sends toggled for changes made by code as well as by the user, which is why initWindow
  // blocks it while it sets the box.
  connect(chkSuppliedByUser, &QCheckBox::toggled, this, [this] { platform::guardEvent([this] { chkSuppliedByUser_Click(); }); });
  connect(cmdOK, &QPushButton::clicked, this, [this] { platform::guardEvent([this] { cmdOK_Click(); }); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { platform::guardEvent([this] { cmdCancel_Click(); }); });
}

void frmNewField::Form_Load() {
  setWidth(4800);
  setHeight(3600 + 600);
  initWindow();
}

void frmNewField::initWindow() {
  if (mTypeofAccess == AccessMode::New) {
    // Reset first, so that an id the counter does not fill in stays at 0, a value saveField
    // refuses.
    mFieldId = 0;
    getNextId(QStringLiteral("field_info_id"), mFieldId);
    mSuppliedByUser = QStringLiteral("no");
    return;
  }
  // The field as stored now, not as the opener's list showed it.
  if (loadField()) {
    const QSignalBlocker quiet(chkSuppliedByUser);
    // Any stored text other than "no", an empty one included, ticks the box.
    chkSuppliedByUser->setChecked(mSuppliedByUser != QLatin1String("no"));
  }
  // Called by hand because the signal was blocked. It brings the member to exactly "yes" or "no":
  // a stored empty text ticks the box and so becomes "yes". After a failed load the box is still
  // clear and the member becomes "no".
  chkSuppliedByUser_Click();
  // If loadField found no row, the members still hold what the opener set or their defaults, and
  // these are what the boxes show.
  txtName->setText(mName);
  txtFieldNumber->setText(QString::number(mFieldNumber));
  txtSearchString->setText(mFieldSearchString);
  txtPrompt->setText(mFieldPrompt);
  txtFieldName->setText(mFieldName);
  txtFieldValue->setText(mFieldValue);
}

bool frmNewField::loadField() {
  auto rs = gDb->openRecordset(
      QStringLiteral("select form_id, name, logical_number, search_string, supplied_by_user, prompt, field_name, "
                     "field_value from field_info where id = ?"),
      {mFieldId});
  // Kept for saveField, which refuses the update later if the row was already missing at load.
  mFound = !rs->eof();
  if (!mFound) {
    refuse(QStringLiteral("This field no longer exists."), QStringLiteral("Field Not Found"));
    return false;
  }
  // Replaces the form id given by the opener, because the update matches on both the field id and
  // this form id.
  mFormId = numbers::toInt32(rs->number(QStringLiteral("form_id")), QStringLiteral("loadField"));
  mName = rs->text(QStringLiteral("name"));
  mFieldNumber = numbers::toInt32(rs->number(QStringLiteral("logical_number")), QStringLiteral("loadField"));
  mFieldSearchString = rs->text(QStringLiteral("search_string"));
  mSuppliedByUser = rs->text(QStringLiteral("supplied_by_user"));
  mFieldPrompt = rs->text(QStringLiteral("prompt"));
  mFieldName = rs->text(QStringLiteral("field_name"));
  mFieldValue = rs->text(QStringLiteral("field_value"));
  return true;
}

void frmNewField::chkSuppliedByUser_Click() {
  mSuppliedByUser = chkSuppliedByUser->isChecked() ? QStringLiteral("yes") : QStringLiteral("no");
}

void frmNewField::cmdOK_Click() {
  if (txtName->text().isEmpty()) {
    refuse(QStringLiteral("Please enter a Name"), QStringLiteral("Name Not Entered"));
    return;
  }
  int number = 0;
  // Checked before anything is written, since saveField parses the same text again and does not
  // look at the result. "12" passes; "-1" and an empty box are refused.
  if (!numbers::parseNonNegativeInt32(txtFieldNumber->text(), number)) {
    refuse(QStringLiteral("Please enter the Logical Number as a whole number from 0 to 2147483647, digits only."),
           QStringLiteral("Invalid Logical Number"));
    return;
  }
  // The logical number is not in this loop because the parse above has already limited it to
  // digits.
  for (QLineEdit* box : {txtName, txtSearchString, txtPrompt, txtFieldName, txtFieldValue}) {
    if (hasLineBreak(box->text())) {
      refuse(QStringLiteral("Names and values of a field cannot hold a line break."), QStringLiteral("Line Break Not Allowed"));
      box->setFocus();
      return;
    }
  }
  // A refused save leaves the window open with the user's entries intact.
  if (!saveField()) return;
  unload();
}

bool frmNewField::saveField() {
  // Reached when the counter gave no id in mode New; ids in use start above 0.
  if (mFieldId <= 0) {
    refuse(QStringLiteral("No id could be given to this field. Nothing was saved."), QStringLiteral("Field not saved"));
    return false;
  }
  // The form may have been undone or deleted while this window was open.
  auto form = gDb->openRecordset(QStringLiteral("select id from form where id = ?"), {mFormId});
  if (form->eof()) {
    refuse(QStringLiteral("The form of this field no longer exists. Nothing was saved."), QStringLiteral("Form Not Found"));
    return false;
  }
  int number = 0;
  numbers::parseNonNegativeInt32(txtFieldNumber->text(), number);
  // The order must match both statements below: the insert's columns after id and form_id, and the
  // update's set list. The two ids therefore go in front of the values for the insert and behind
  // them for the update.
  const QVariantList values{txtName->text(),    number,          txtSearchString->text(), mSuppliedByUser,
                            txtPrompt->text(),  txtFieldName->text(), txtFieldValue->text()};
  if (mTypeofAccess == AccessMode::New) {
    gSql = QStringLiteral(
        "insert into field_info (id, form_id, name, logical_number, search_string, supplied_by_user, prompt, "
        "field_name, field_value) values (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    gDb->execute(gSql, QVariantList{mFieldId, mFormId} + values);
  } else {
    gSql = QStringLiteral(
        "update field_info set name = ?, logical_number = ?, search_string = ?, supplied_by_user = ?, prompt = ?, "
        "field_name = ?, field_value = ? where id = ? and form_id = ?");
    if (mFound) gDb->execute(gSql, values + QVariantList{mFieldId, mFormId});
    // changes() refers to the statement just run, so it must be read before any other write. Zero
    // rows means the field was deleted, or no longer belongs to this form, since the window
    // loaded.
    if (!mFound || gDb->changes() == 0) {
      refuse(QStringLiteral("This field no longer exists. Nothing was saved."), QStringLiteral("Field Not Found"));
      return false;
    }
    frmNewForm::refreshFormList();
  }
  // Sent for new and updated fields alike, and only once the write has succeeded, so that
  // listeners who read again find the stored state.
  emit registry::notices().catalogueChanged(registry::Catalogue::Forms);
  return true;
}

void frmNewField::cmdCancel_Click() { unload(); }
