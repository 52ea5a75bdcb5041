#pragma once
// The start window and About box: a borderless child window of the main window, captioned
// "Welcome", with the version and build lines, credits that scroll upwards in their box and a
// Close button. Shown by Main at start-up (gStartupSplash set), it has no Close button and closes
// itself after 3 s (Timer1); shown by the Help menu's About, its Close button shows and it stays
// until the user closes it. One shared instance.

#include "platform/Form.h"

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

class frmSplash : public platform::Form {
  Q_OBJECT
 public:
  frmSplash();

  // Event procedures.
  void Form_Load() override;
  void cmdClose_Click();
  void Timer1_Timer();
  void timerCredits_Timer();

  // Makes it the About box: it stays until Close is pressed (also when it opened as the start window).
  void showAsAbout();

  // The top of lblCredits inside pictCredits, in twips.
  int creditsTop() const { return mCreditsTop; }

  // Controls.
  QFrame* pictCredits = nullptr;
  QLabel* lblCredits = nullptr;
  QLabel* lblVersion = nullptr;
  QLabel* lblBuild = nullptr;
  QPushButton* cmdClose = nullptr;
  QTimer* Timer1 = nullptr;
  QTimer* timerCredits = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void scrollCredits();
  int mCreditsTop = 1000;
};

namespace windows {
// The one shared instance, created on first use; IfLoaded never creates it.
frmSplash& splash();
frmSplash* splashIfLoaded();
}  // namespace windows
