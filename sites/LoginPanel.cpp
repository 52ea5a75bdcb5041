// The site editor's log-in form panel: the form list, the five slots, and the two writes of a save.
#include "sites/LoginPanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/CredentialAddress.h"
#include "core/Globals.h"
#include "core/Numbers.h"
#include "platform/AppError.h"
#include "platform/DataProtection.h"
#include "platform/Database.h"
#include "platform/Events.h"

using platform::AppError;

namespace {

const QString kYes = QStringLiteral("yes");

// The built-in forms that put the user name and password into each address instead of sending a form.
bool isAddressLogin(int formId) {
  return formId == credentials::kUserPasswordForm || formId == credentials::kPasswordUserForm;
}

}  // namespace

LoginPanel::LoginPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tabAuthentication"));
  auto label = [this](const QString& name, const QString& text) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);  // a prompt comes from a form definition
    return l;
  };
  auto* ag = new QVBoxLayout(this);
  ag->setContentsMargins(4, 4, 4, 4);
  ag->setSpacing(3);
  lblMethod = label(QStringLiteral("lblMethod"), QStringLiteral("Method"));
  cmboAuthenticationService = new QComboBox(this);
  cmboAuthenticationService->setObjectName(QStringLiteral("cmboAuthenticationService"));
  auto* methodRow = new QHBoxLayout;
  methodRow->addWidget(lblMethod);
  methodRow->addWidget(cmboAuthenticationService, 1);
  ag->addLayout(methodRow);
  auto* panel = new QHBoxLayout;
  auto* slotGrid = new QGridLayout;
  slotGrid->setSpacing(3);
  for (int k = 0; k < kSlots; ++k) {
    const QString n = QString::number(k + 1);
    lblFieldName[k] = label(QStringLiteral("lblFieldName") + n, QString());
    txtFieldName[k] = new QLineEdit(this);
    txtFieldName[k]->setObjectName(QStringLiteral("txtFieldName") + n);
    slotGrid->addWidget(lblFieldName[k], k, 0);
    slotGrid->addWidget(txtFieldName[k], k, 1);
    connect(txtFieldName[k], &QLineEdit::textEdited, this, [this, k] { mSlotTyped[k] = true; });
  }
  slotGrid->setColumnStretch(1, 1);
  slotGrid->setRowStretch(kSlots, 1);
  frmFieldHelp = new QGroupBox(QStringLiteral("Cryptic Information That Won't Help You"), this);
  frmFieldHelp->setObjectName(QStringLiteral("frmFieldHelp"));
  auto* fh = new QVBoxLayout(frmFieldHelp);
  fh->setContentsMargins(4, 4, 4, 4);
  txtFieldHelp = new QPlainTextEdit(frmFieldHelp);  // a form definition's description, as plain text
  txtFieldHelp->setObjectName(QStringLiteral("txtFieldHelp"));
  txtFieldHelp->setReadOnly(true);
  txtFieldHelp->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fh->addWidget(txtFieldHelp);
  panel->addLayout(slotGrid, 3);
  panel->addWidget(frmFieldHelp, 2);
  ag->addLayout(panel, 1);
  connect(cmboAuthenticationService, qOverload<int>(&QComboBox::activated), this,
          [this](int) { platform::guardEvent([this] { cmboAuthenticationService_Click(); }); });
  clearLoginFields();
}

void LoginPanel::buildFormList() {
  auto rs = gDb->openRecordset(QStringLiteral("select id, name from form where form_type = ? order by name"),
                               {QStringLiteral("Authentication")});
  if (rs->eof()) return;
  // Filled without choosing: an entry is selected only by the user or by the stored choice.
  const QSignalBlocker block(cmboAuthenticationService);
  cmboAuthenticationService->clear();
  for (rs->moveFirst(); !rs->eof(); rs->moveNext())
    cmboAuthenticationService->addItem(rs->text(QStringLiteral("name")), rs->number(QStringLiteral("id")));
  cmboAuthenticationService->setCurrentIndex(-1);
}

void LoginPanel::showStored(int inSiteId) {
  loadFormInfo(inSiteId);
  loadFieldValues(inSiteId);
  showSiteLogin();
}

void LoginPanel::loadFormInfo(int inSiteId) {
  auto rs = gDb->openRecordset(QStringLiteral("select form_id from site_form_xref where site_id = ?"), {inSiteId});
  for (rs->moveFirst(); !rs->eof(); rs->moveNext())
    mStoredFormId = numbers::toInt32(rs->number(QStringLiteral("form_id")), QStringLiteral("loadSiteRecord"));
}

void LoginPanel::loadFieldValues(int inSiteId) {
  // Read in the stored form and opened one by one, so that a value this user's key cannot open
  // leaves the others readable.
  mSiteFieldData.clear();
  auto rs = gDb->openRecordset(
      QStringLiteral("select field_id, field_value || '' as stored from site_field_xref where site_id = ? order by id"),
      {inSiteId});
  for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
    StoredValue v;
    try {
      v.value = platform::DataProtection::unprotect(rs->text(QStringLiteral("stored")));
    } catch (const AppError&) {
      v.readable = false;
    }
    mSiteFieldData.insert(int(rs->number(QStringLiteral("field_id"))), v);
  }
}

void LoginPanel::reloadStored(int inSiteId) {
  loadFieldValues(inSiteId);
  for (bool& typed : mSlotTyped) typed = false;
}

void LoginPanel::loadFormDescription() {
  auto rs = gDb->openRecordset(QStringLiteral("select description from form where id = ?"), {mChosenFormId});
  for (rs->moveFirst(); !rs->eof(); rs->moveNext()) txtFieldHelp->setPlainText(rs->text(QStringLiteral("description")));
}

void LoginPanel::loadFieldInfo() {
  // The first entry of a form the scan sends names the address it is sent to: never a slot. The
  // address log-ins send no form; every field of theirs is one the user types.
  qint64 target = -1;
  if (!isAddressLogin(mChosenFormId)) {
    auto first = gDb->openRecordset(
        QStringLiteral("select id from field_info where form_id = ? order by logical_number"), {mChosenFormId});
    if (!first->eof()) target = first->number(QStringLiteral("id"));
  }
  auto rs = gDb->openRecordset(QStringLiteral("select id, name, prompt, field_name, field_value from field_info where "
                                              "form_id = ? and supplied_by_user = ? order by logical_number"),
                               {mChosenFormId, kYes});
  for (rs->moveFirst(); !rs->eof() && mFieldInfo.size() < kSlots; rs->moveNext()) {
    if (rs->number(QStringLiteral("id")) == target) continue;
    // A field named, asked for or sent as a password is one.
    bool secret = false;
    for (const char* column : {"name", "prompt", "field_name"}) {
      const QString text = rs->text(QString::fromLatin1(column));
      secret = secret || text.contains(QLatin1String("pass"), Qt::CaseInsensitive) ||
               text.contains(QLatin1String("pwd"), Qt::CaseInsensitive);
    }
    mFieldInfo.append({numbers::toInt32(rs->number(QStringLiteral("id")), QStringLiteral("loadSiteRecord")),
                       rs->text(QStringLiteral("prompt")), rs->text(QStringLiteral("field_value")), secret});
  }
}

void LoginPanel::clearLoginFields() {
  frmFieldHelp->setVisible(false);
  for (int k = 0; k < kSlots; ++k) {
    txtFieldName[k]->clear();
    txtFieldName[k]->setEchoMode(QLineEdit::Normal);
    txtFieldName[k]->setPlaceholderText(QString());
    lblFieldName[k]->clear();
    txtFieldName[k]->setVisible(false);
    lblFieldName[k]->setVisible(false);
  }
}

void LoginPanel::showLoginFields() {
  for (int k = 1; k <= mFieldInfo.size(); ++k) showLoginField(k);
}

void LoginPanel::showLoginField(int k) {
  frmFieldHelp->setVisible(true);
  if (k < 1 || k > kSlots || k > mFieldInfo.size()) return;
  lblFieldName[k - 1]->setText(mFieldInfo.at(k - 1).prompt);
  txtFieldName[k - 1]->setEchoMode(mFieldInfo.at(k - 1).secret ? QLineEdit::Password : QLineEdit::Normal);
  txtFieldName[k - 1]->setText(mFieldInfo.at(k - 1).defaultValue);
  lblFieldName[k - 1]->setVisible(true);
  txtFieldName[k - 1]->setVisible(true);
  mSlotTyped[k - 1] = false;
}

void LoginPanel::cmboAuthenticationService_Click() {
  try {
    const int index = cmboAuthenticationService->currentIndex();
    if (index < 0) return;
    mChosenFormId = cmboAuthenticationService->itemData(index).toInt();
    mFieldInfo.clear();
    if (mChosenFormId == kNoLoginForm) {
      clearLoginFields();
      return;
    }
    loadFormDescription();
    loadFieldInfo();
    clearLoginFields();
    showLoginFields();
  } catch (const std::exception&) {
    // Ends quietly.
  }
}

void LoginPanel::showSiteLogin() {
  mChosenFormId = mStoredFormId;
  mFieldInfo.clear();
  clearLoginFields();
  if (!noForm()) {
    loadFormDescription();
    loadFieldInfo();
    showLoginFields();
  }
  const int index = cmboAuthenticationService->findData(mChosenFormId);
  if (index >= 0) {
    const QSignalBlocker block(cmboAuthenticationService);
    cmboAuthenticationService->setCurrentIndex(index);
  }
  // Each slot gets the value stored for its own field.
  for (int k = 0; k < mFieldInfo.size(); ++k) {
    const auto found = mSiteFieldData.constFind(mFieldInfo.at(k).id);
    if (found == mSiteFieldData.constEnd()) continue;
    if (found->readable) {
      txtFieldName[k]->setText(found->value);
    } else {
      txtFieldName[k]->clear();
      txtFieldName[k]->setPlaceholderText(QStringLiteral("(stored value cannot be read: type it again)"));
    }
  }
}

void LoginPanel::saveSiteForm(int inSiteId) {
  gDb->execute(QStringLiteral("delete from site_form_xref where site_id = ?"), {inSiteId});
  if (!noForm())
    gDb->execute(QStringLiteral("insert into site_form_xref (site_id, form_id) values (?, ?)"), {inSiteId, mChosenFormId});
  else
    gDb->execute(QStringLiteral("delete from site_field_xref where site_id = ?"), {inSiteId});
}

void LoginPanel::saveSiteFieldValues(int inSiteId) {
  // A form without fields for the user leaves the values stored before as they are.
  if (noForm() || mFieldInfo.isEmpty()) return;
  // A value that cannot be read back stays stored while its box was not typed into.
  QSet<int> keep;
  for (int k = 0; k < mFieldInfo.size(); ++k) {
    const auto found = mSiteFieldData.constFind(mFieldInfo.at(k).id);
    if (found != mSiteFieldData.constEnd() && !found->readable && !mSlotTyped[k]) keep.insert(mFieldInfo.at(k).id);
  }
  // Every other value row goes, also those of a form chosen before.
  auto rs = gDb->openRecordset(QStringLiteral("select id, field_id from site_field_xref where site_id = ?"), {inSiteId});
  for (rs->moveFirst(); !rs->eof(); rs->moveNext())
    if (!keep.contains(int(rs->number(QStringLiteral("field_id")))))
      gDb->execute(QStringLiteral("delete from site_field_xref where id = ?"), {rs->number(QStringLiteral("id"))});
  // Written in protected form: the clear value never reaches the file.
  for (int k = 0; k < mFieldInfo.size(); ++k) {
    if (keep.contains(mFieldInfo.at(k).id)) continue;
    gDb->execute(QStringLiteral("insert into site_field_xref (site_id, field_id, field_value) values (?, ?, ?)"),
                 {inSiteId, mFieldInfo.at(k).id, platform::DataProtection::protect(txtFieldName[k]->text())});
  }
}
