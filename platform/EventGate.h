#pragma once
// Where the event loop and the data base's transactions meet. Every place that lets other code of
// the program run before it returns (a yield, a message box, an input box, a modal dialog) opens a
// Passage for as long as the other code may run; nothing else lets events run.
//
// The rules of a passage:
// - A held run of the data base (HeldTransaction) is committed when the passage opens and begun
//   again when it closes, so the statements of other windows during it commit on their own.
// - No scoped, all-or-nothing Transaction is open: every statement of every window would join it
//   while the passage is open, and its rollback would take their work with it. Opening a passage
//   inside one is a programming error. It is reported to the violation handler (the tests fail on
//   it); the passage then goes ahead as asked, committing nothing, so that the user still sees the
//   box.

#include <QString>
#include <functional>
#include <optional>

#include "platform/Database.h"

namespace platform {

enum class PassageKind { Yield, MessageBox, InputBox, ModalDialog };
QString passageName(PassageKind kind);

class Passage {
 public:
  explicit Passage(PassageKind kind);
  ~Passage();
  Passage(const Passage&) = delete;
  Passage& operator=(const Passage&) = delete;

 private:
  std::optional<HeldTransaction::Pause> mPause;
};

// Called for each passage opened while a scoped transaction is open, with the kind of passage and
// the number of scoped transactions open. The default handler writes one line to the standard
// error. Returns the handler that was set before.
using PassageViolationHandler = std::function<void(PassageKind kind, int openTransactions)>;
PassageViolationHandler setPassageViolationHandler(PassageViolationHandler handler);

// Runs the pending events of the program's one thread and returns (a passage of kind Yield).
void yieldEvents();

// The yield point of a held run: lets the pending events run if the run's yield interval has passed
// since it last did; returns whether it did.
bool yieldHeldRun(HeldTransaction& run);

}  // namespace platform
