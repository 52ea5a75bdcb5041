/*
 * Puts a question to the user and returns the answer through one of three routes, tried in a fixed
 * order: an installed recorder, the standard error in an unattended run, and last a modal Qt box.
 * Both kinds of box first build a Passage, which lasts until the function returns, so held
 * transactions are committed before the question and begun again after the answer. The recorder
 * pointer and the session-ending flag are state shared by the whole process.
 */
#include "platform/Dialogs.h"

#include "platform/EventGate.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>

namespace platform {
namespace {

// Returns a reference to the pointer itself, so installing a recorder is a plain assignment
// through it; null means none is installed.
DialogRecorder*& recorderSlot() {
  static DialogRecorder* r = nullptr;
  return r;
}

// The answer of a box that nobody presses: its first button.
MsgResult firstButton(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::OK:
    case MsgButtons::OKCancel: return MsgResult::OK;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel: return MsgResult::Yes;
    case MsgButtons::RetryCancel: return MsgResult::Retry;
  }
  return MsgResult::OK;
}

QMessageBox::StandardButtons standardButtons(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::OK: return QMessageBox::Ok;
    case MsgButtons::OKCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon standardIcon(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::None: return QMessageBox::NoIcon;
    case MsgIcon::Critical: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
  }
  return QMessageBox::NoIcon;
}

// Turns Qt's button value into the program's own answer. The buttons are needed only for the
// fallback: with RetryCancel, an unmatched value gives Cancel, with YesNo it gives No.
MsgResult resultOf(int button, MsgButtons buttons) {
  switch (button) {
    case QMessageBox::Ok: return MsgResult::OK;
    case QMessageBox::Cancel: return MsgResult::Cancel;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Retry: return MsgResult::Retry;
    default: break;
  }
  // Closed with Escape or the close box: the box's cancelling answer.
  switch (buttons) {
    case MsgButtons::OK: return MsgResult::OK;
    case MsgButtons::YesNo: return MsgResult::No;
    default: return MsgResult::Cancel;
  }
}

bool gNobodyAnswers = false;  // the session is ending

// An unattended run (no one at a display): boxes go to the standard error and take their default.
bool unattended() {
  // The environment is read once, on the first call. Only an unset or empty value or exactly "0"
  // means attended; "false" counts as on. The flag is read on each call, so it can still switch a
  // running program over.
  static const bool on = [] {
    const QByteArray v = qgetenv("TRAWLIX_UNATTENDED");
    return !v.isEmpty() && v != "0";
  }();
  return on || gNobodyAnswers;
}

void writeUnattended(const QString& title, const QString& text) {
  QString shown = text;
  // The pair must go first: replacing lone returns first would turn "a\r\nb" into "a\n\nb".
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  fprintf(stderr, "[%s] %s\n", qPrintable(title), qPrintable(shown));
  fflush(stderr);
}

}  // namespace

QString appTitle() { return QStringLiteral("Trawlix2000"); }

MsgResult msgBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title) {
  // A box may stay for long, and every timer and transfer runs on under it.
  const Passage passage(PassageKind::MessageBox);
  const QString shownTitle = title.isEmpty() ? appTitle() : title;
  if (DialogRecorder* r = recorderSlot()) {
    MessageRecord rec{text, shownTitle, buttons, icon};
    // Stored before the answer is asked for, so the answering function already finds this box in
    // the list.
    r->messages.push_back(rec);
    return r->answerMessage ? r->answerMessage(rec) : firstButton(buttons);
  }
  if (unattended()) {
    writeUnattended(shownTitle, text);
    return firstButton(buttons);
  }
  QMessageBox box(standardIcon(icon), shownTitle, text, standardButtons(buttons), QApplication::activeWindow());
  return resultOf(box.exec(), buttons);
}

QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) {
  const Passage passage(PassageKind::InputBox);
  const QString shownTitle = title.isEmpty() ? appTitle() : title;
  if (DialogRecorder* r = recorderSlot()) {
    InputRecord rec{prompt, shownTitle, defaultText};
    r->inputs.push_back(rec);
    return r->answerInput ? r->answerInput(rec) : defaultText;
  }
  if (unattended()) {
    writeUnattended(shownTitle, prompt);
    return defaultText;
  }
  bool ok = false;
  const QString text =
      QInputDialog::getText(QApplication::activeWindow(), shownTitle, prompt, QLineEdit::Normal, defaultText, &ok);
  // A caller that tests for empty text cannot tell Cancel from OK on an empty field.
  return ok ? text : QString();
}

void answerBoxesUnattended() { gNobodyAnswers = true; }

// Later boxes use this pointer, so install nullptr before the recorder is destroyed.
void installDialogRecorder(DialogRecorder* recorder) { recorderSlot() = recorder; }
DialogRecorder* dialogRecorder() { return recorderSlot(); }

}  // namespace platform
