#include "platform/EventGate.h"

#include <QCoreApplication>
#include <QEvent>
#include <cstdio>

namespace platform {
namespace {

void reportToStandardError(PassageKind kind, int openTransactions) {
  fprintf(stderr, "Trawlix2000: a %s was let run inside %d open all-or-nothing write(s)\n",
          qPrintable(passageName(kind)), openTransactions);
  fflush(stderr);
}

PassageViolationHandler& violationHandler() {
  static PassageViolationHandler handler = reportToStandardError;
  return handler;
}

}  // namespace

QString passageName(PassageKind kind) {
  switch (kind) {
    case PassageKind::Yield: return QStringLiteral("yield");
    case PassageKind::MessageBox: return QStringLiteral("message box");
    case PassageKind::InputBox: return QStringLiteral("input box");
    case PassageKind::ModalDialog: return QStringLiteral("modal dialog");
  }
  return QString();
}

Passage::Passage(PassageKind kind) {
  if (const int open = Transaction::openCount(); open > 0) {
    if (const PassageViolationHandler& handler = violationHandler()) handler(kind, open);
    return;  // nothing is committed under an open all-or-nothing write
  }
  mPause.emplace();
}

Passage::~Passage() = default;

PassageViolationHandler setPassageViolationHandler(PassageViolationHandler handler) {
  PassageViolationHandler before = std::move(violationHandler());
  violationHandler() = handler ? std::move(handler) : PassageViolationHandler(reportToStandardError);
  return before;
}

void yieldEvents() {
  const Passage passage(PassageKind::Yield);
  QCoreApplication::processEvents();
  // A deletion posted under the procedure that yields is put back by the nested pass above without
  // waking the outer event loop, which would then leave it (and the window's timers) alive until
  // some other event arrives. One posted event makes the outer loop look at its queue again.
  static const int wakeType = QEvent::registerEventType();
  if (QCoreApplication* app = QCoreApplication::instance())
    QCoreApplication::postEvent(app, new QEvent(static_cast<QEvent::Type>(wakeType)), Qt::LowEventPriority);
}

bool yieldHeldRun(HeldTransaction& run) {
  if (!run.yieldDue()) return false;
  yieldEvents();  // commits first
  run.markYielded();
  return true;
}

}  // namespace platform
