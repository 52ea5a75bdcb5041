/*
 * Turns exceptions that escape an event procedure into message boxes, and keeps tooltip events
 * from reaching chosen widgets.
 */
#include "platform/Events.h"

#include <QEvent>
#include <QWidget>
#include <exception>

#include "platform/AppError.h"
#include "platform/Dialogs.h"

namespace platform {

bool guardEvent(const std::function<void()>& procedure) {
  try {
    procedure();
    return true;
  } catch (const AppError& e) {
    // Unwinding has already ended each scoped Transaction begun inside the procedure, so the box's
    // Passage does not find it open.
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
  // The widget is the filter's parent, so it deletes the filter with itself.
  widget->installEventFilter(new ToolTipEater(widget));
}

}  // namespace platform
