#pragma once
// Message boxes and input boxes. Tests install a recorder that answers and records them.
// Without a recorder a box is shown modally and waits for the user, also under the offscreen
// platform (where nobody can press it): tests always install a recorder.

#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace platform {

// Buttons and answers of a message box.
enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgResult { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MessageRecord {
  QString text;
  QString title;
  MsgButtons buttons;
  MsgIcon icon;
};

struct InputRecord {
  QString prompt;
  QString title;
  QString defaultText;
};

// What a test installs: each box is recorded and answered by the given functions (or with the
// first button / the default text when they are empty).
class DialogRecorder {
 public:
  std::vector<MessageRecord> messages;
  std::vector<InputRecord> inputs;
  std::function<MsgResult(const MessageRecord&)> answerMessage;
  std::function<QString(const InputRecord&)> answerInput;
  void clear() { messages.clear(); inputs.clear(); }
};

// The program's title, shown on boxes that name no title of their own.
QString appTitle();

// Shows a modal message box (or records it) and returns the button pressed. With TRAWLIX_UNATTENDED
// set (a run with no one at a display) the box is written to the standard error and answered with
// its first button; an input box then answers its default text.
MsgResult msgBox(const QString& text, MsgButtons buttons = MsgButtons::OK, MsgIcon icon = MsgIcon::None,
                 const QString& title = QString());
// From now on every box is written to the standard error and answered as in an unattended run:
// the session is ending and nobody is left to answer one.
void answerBoxesUnattended();

// Shows a modal input box; returns the text typed, or an empty text on Cancel.
QString inputBox(const QString& prompt, const QString& title = QString(), const QString& defaultText = QString());

// Installs a recorder (nullptr removes it). The recorder is not owned.
void installDialogRecorder(DialogRecorder* recorder);
DialogRecorder* dialogRecorder();

}  // namespace platform
