#pragma once
// Records and answers every message box and input box for as long as it lives.

#include <utility>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/EventGate.h"

namespace txtest {

class ScopedDialogRecorder : public platform::DialogRecorder {
 public:
  ScopedDialogRecorder() : mPrevious(platform::dialogRecorder()) { platform::installDialogRecorder(this); }
  ~ScopedDialogRecorder() { platform::installDialogRecorder(mPrevious); }
  ScopedDialogRecorder(const ScopedDialogRecorder&) = delete;
  ScopedDialogRecorder& operator=(const ScopedDialogRecorder&) = delete;

  // The texts of the message boxes shown so far, in order.
  std::vector<QString> texts() const {
    std::vector<QString> out;
    for (const auto& m : messages) out.push_back(m.text);
    return out;
  }

 private:
  platform::DialogRecorder* mPrevious;
};

// Every box, yield or modal dialog inside an open all-or-nothing write fails the test that does it
// (installed by the test main for the whole run). A test that shows such a passage on purpose
// records it with this object instead, for as long as it lives.
void failOnPassageViolations();

class ExpectedPassageViolations {
 public:
  ExpectedPassageViolations();
  ~ExpectedPassageViolations();
  ExpectedPassageViolations(const ExpectedPassageViolations&) = delete;
  ExpectedPassageViolations& operator=(const ExpectedPassageViolations&) = delete;
  std::vector<std::pair<platform::PassageKind, int>> seen;  // kind, open transactions

 private:
  platform::PassageViolationHandler mPrevious;
};

}  // namespace txtest
