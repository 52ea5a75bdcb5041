#pragma once
// The site editor's log-in form panel (the tab "Authentication"): the user picks one log-in form
// definition for the site and types the values of the fields that the user supplies, at most five,
// each in a slot of a prompt and a box. The choice is stored in site_form_xref, the values in
// site_field_xref (always in protected form). The form 24 stands for no log-in form.
//
// The slots are the user-supplied fields of the chosen form in logical order. A form that the scan
// sends (a page's log-in form) keeps its first entry for the address the form goes to: that entry
// is never a slot. The address log-ins 20 and 21 send no form; their user name and password are
// both slots.
//
// Saving (called by the editor inside its one transaction, no box shown): a chosen form replaces
// the link and, when it has fields for the user, the site's values; a form without such fields
// leaves the values stored earlier; no form (0 or 24) removes the link and the values. A stored
// value that this user's key cannot read stays stored until its box is typed into.

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class LoginPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kNoLoginForm = 24;
  static constexpr int kSlots = 5;

  explicit LoginPanel(QWidget* parent = nullptr);

  // Fills the form list with the log-in form definitions, by name; no entry is chosen.
  void buildFormList();
  // Reads the site's stored form and values and shows them (an edited site).
  void showStored(int inSiteId);
  // Hides every slot and the help frame.
  void clearLoginFields();
  // The user chose an entry of the form list (or code selected one).
  void cmboAuthenticationService_Click();

  // The two writes of a save, in this order, inside the editor's transaction.
  void saveSiteForm(int inSiteId);
  void saveSiteFieldValues(int inSiteId);
  // After a committed save: the values read back as stored.
  void reloadStored(int inSiteId);

  int chosenFormId() const { return mChosenFormId; }

  // Controls.
  QLabel* lblMethod = nullptr;
  QComboBox* cmboAuthenticationService = nullptr;
  QGroupBox* frmFieldHelp = nullptr;
  QPlainTextEdit* txtFieldHelp = nullptr;
  QLabel* lblFieldName[kSlots] = {};
  QLineEdit* txtFieldName[kSlots] = {};

 private:
  void loadFormInfo(int inSiteId);
  void loadFieldValues(int inSiteId);
  void loadFieldInfo();
  void loadFormDescription();
  void showSiteLogin();
  void showLoginFields();
  void showLoginField(int k);
  bool noForm() const { return mChosenFormId == 0 || mChosenFormId == kNoLoginForm; }

  int mStoredFormId = 0;
  int mChosenFormId = 0;
  // The user-supplied fields of the chosen form (at most five, in logical order), one per slot.
  struct LoginField {
    int id = 0;
    QString prompt;
    QString defaultValue;
    bool secret = false;  // a password: its box shows the value masked
  };
  QList<LoginField> mFieldInfo;
  // The site's stored values by field id; a value this user's key cannot read is kept as it is
  // unless its box is typed into.
  struct StoredValue {
    QString value;
    bool readable = true;
  };
  QHash<int, StoredValue> mSiteFieldData;
  bool mSlotTyped[kSlots] = {};
};
