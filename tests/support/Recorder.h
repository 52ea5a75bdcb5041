#pragma once
// Records and answers every message box and input box for as long as it lives.

#include "platform/Dialogs.h"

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

}  // namespace txtest
