#pragma once
// The news message window: the message's text, "Close", and "Go", which opens the message's link
// in the user's browser. One shared instance (windows::messageWindow()), captioned "Message"; its
// frame is fixed and never stored. The text is shown as plain text.

#include <QString>

#include "platform/Form.h"

class QPlainTextEdit;
class QPushButton;

class frmMessage : public platform::Form {
  Q_OBJECT
 public:
  frmMessage();

  // Write-only properties: the text shown (CR LF line ends) and the link that "Go" opens.
  void setMessage(const QString& vData);
  void setURL(const QString& vData);

  // Event procedures.
  void Form_Load() override;
  void cbGo_Click();
  void cmdClose_Click();

  // Controls.
  QPlainTextEdit* tbMsg = nullptr;
  QPushButton* cmdClose = nullptr;
  QPushButton* cbGo = nullptr;

 private:
  QString mURL;
};

namespace windows {
// The one shared instance, created on first use (again after it was closed).
frmMessage& messageWindow();
frmMessage* messageWindowIfLoaded();
}  // namespace windows
