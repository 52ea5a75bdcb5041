#pragma once
// Letting pending window events run, and the boundary where an event procedure's unhandled error
// is shown.
//
// A window deleted with deleteLater() inside an event procedure is destroyed only when control is
// back in the event loop that was running when the deletion was posted; a nested yieldEvents()
// leaves it alive, so a procedure that yields may test its own QPointer afterwards. (Deletions
// posted outside any event loop, as in a test body, run on
// QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete) or in a later exec().)

#include <functional>

#include "platform/EventGate.h"  // yieldEvents

class QWidget;

namespace platform {

// Runs an event procedure; an error that it does not handle itself (AppError or any other
// std::exception) is shown in a message box and the program runs on. Returns false if it failed.
bool guardEvent(const std::function<void()>& procedure);

// The widget shows no tooltip. A toolbar button without one of its own would otherwise show its
// caption as one.
void suppressToolTip(QWidget* widget);

}  // namespace platform
