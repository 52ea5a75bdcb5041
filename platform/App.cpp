/*
 * Leaves the Qt event loop with an exit code, unless an installed hook takes the call instead.
 */
#include "platform/App.h"

#include <QCoreApplication>

namespace platform {
namespace {
std::function<void(int)>& hook() {
  static std::function<void(int)> h;
  return h;
}
}  // namespace

void endProgram(int code) {
  if (hook()) {
    hook()(code);
    return;
  }
  QCoreApplication::exit(code);
}

// An empty function restores the real exit.
void setEndProgramHook(std::function<void(int)> h) { hook() = std::move(h); }

}  // namespace platform
