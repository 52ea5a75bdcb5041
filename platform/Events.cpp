#include "platform/Events.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <exception>

#include "platform/AppError.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"

namespace platform {

void yieldEvents() {
  // No held transaction stays open while other code runs.
  const HeldTransaction::Pause pause;
  QCoreApplication::processEvents();
  // A deletion posted under the procedure that yields is put back by the nested pass above without
  // waking the outer event loop, which would then leave it (and the window's timers) alive until
  // some other event arrives. One posted event makes the outer loop look at its queue again.
  static const int wakeType = QEvent::registerEventType();
  if (QCoreApplication* app = QCoreApplication::instance())
    QCoreApplication::postEvent(app, new QEvent(static_cast<QEvent::Type>(wakeType)), Qt::LowEventPriority);
}

bool guardEvent(const std::function<void()>& procedure) {
  try {
    procedure();
    return true;
  } catch (const AppError& e) {
    msgBox(QString::number(e.number()) + QStringLiteral(" - ") + e.description(), MsgButtons::OK,
           MsgIcon::Critical);
  } catch (const std::exception& e) {
    msgBox(QString::fromLocal8Bit(e.what()), MsgButtons::OK, MsgIcon::Critical);
  }
  return false;
}

namespace {
class ToolTipEater : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ToolTip) return true;
    return QObject::eventFilter(watched, event);
  }
};
}  // namespace

void suppressToolTip(QWidget* widget) {
  if (!widget) return;
  widget->installEventFilter(new ToolTipEater(widget));
}

}  // namespace platform
