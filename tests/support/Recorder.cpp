/*
 * Turns reports of passages that run inside open transactions into test failures, or collects them
 * in `seen` for a test that expects them.
 */
#include "support/Recorder.h"

#include <gtest/gtest.h>

namespace txtest {

void failOnPassageViolations() {
  platform::setPassageViolationHandler([](platform::PassageKind kind, int openTransactions) {
    ADD_FAILURE() << "a " << platform::passageName(kind).toStdString() << " was let run inside " << openTransactions
                  << " open all-or-nothing write(s): decide the refusal before the write or show it after";
  });
}

// The handler captures this object, so the destructor must put the previous handler back before
// `seen` goes.
ExpectedPassageViolations::ExpectedPassageViolations()
    : mPrevious(platform::setPassageViolationHandler(
          [this](platform::PassageKind kind, int openTransactions) { seen.emplace_back(kind, openTransactions); })) {}

ExpectedPassageViolations::~ExpectedPassageViolations() { platform::setPassageViolationHandler(mPrevious); }

}  // namespace txtest
