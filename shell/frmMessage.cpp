/*
 * Shows one message and offers to open its link in the browser. A caller takes the shared window
 * from messageWindow, then hands it a text and a link; the link waits in mURL until cbGo_Click
 * checks it and passes it on. Closing unloads the window, and the next messageWindow call makes a
 * new one with an empty link.
 */
#include "shell/frmMessage.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "core/UpdateText.h"
#include "core/modCommon.h"
#include "platform/AppError.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"

using platform::AppError;

namespace {
// Turns null by itself when the window is destroyed, so it does not dangle.
QPointer<frmMessage> gMessageWindow;

int px(int twips) { return qRound(double(twips) / platform::kTwipsPerPixel); }
void place(QWidget* w, int left, int top, int width, int height) { w->setGeometry(px(left), px(top), px(width), px(height)); }
}  // namespace

namespace windows {
frmMessage& messageWindow() {
  // Two cases need a new window: the old one was destroyed, or it was unloaded but its object
  // still exists. Reusing the latter would hand out a closed form.
  if (!gMessageWindow || gMessageWindow->isUnloaded()) gMessageWindow = new frmMessage();
  return *gMessageWindow;
}
frmMessage* messageWindowIfLoaded() {
  return (gMessageWindow && !gMessageWindow->isUnloaded()) ? gMessageWindow.data() : nullptr;
}
}  // namespace windows

frmMessage::frmMessage() : platform::Form(QStringLiteral("frmMessage")) {
  setWindowTitle(QStringLiteral("Message"));
  tbMsg = new QPlainTextEdit(this);
  tbMsg->setObjectName(QStringLiteral("tbMsg"));
  tbMsg->setReadOnly(true);
  tbMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  cmdClose = new QPushButton(QStringLiteral("Close"), this);
  cmdClose->setObjectName(QStringLiteral("cmdClose"));
  cbGo = new QPushButton(QStringLiteral("Go"), this);
  cbGo->setObjectName(QStringLiteral("cbGo"));
  place(tbMsg, 15, 15, 5250, 1845);
  place(cmdClose, 825, 1920, 2130, 465);
  place(cbGo, 3000, 1920, 2265, 465);
  connect(cmdClose, &QPushButton::clicked, this, [this] { platform::guardEvent([this] { cmdClose_Click(); }); });
  connect(cbGo, &QPushButton::clicked, this, [this] { platform::guardEvent([this] { cbGo_Click(); }); });
}

void frmMessage::Form_Load() {
  setLeft(20);
  setTop(20);
  setWidth(5430);
  setHeight(2805);
}

void frmMessage::setMessage(const QString& vData) {
  ensureLoaded();
  QString shown = vData;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  tbMsg->setPlainText(shown);
}

// Stored as it comes, without a check; cbGo_Click tests the address at the moment of use.
void frmMessage::setURL(const QString& vData) { mURL = vData; }

void frmMessage::cbGo_Click() {
  try {
    // Only a web address is opened; any other link is answered as a missing browser would be.
    if (!updatetext::isWebAddress(mURL)) {
      platform::msgBox(QStringLiteral("Sorry, couldn't find your browser."), platform::MsgButtons::OK);
      return;
    }
    Launch_Browser(qlonglong(winId()), mURL);
  } catch (const AppError& e) {
    platform::msgBox(QStringLiteral("cbGo_Click Error - ") + QString::number(e.number()) + QStringLiteral(" - ") +
                         e.description(),
                     platform::MsgButtons::OK);
  }
}

void frmMessage::cmdClose_Click() { unload(); }
