/*
 * Bounds how often a top-level window repaints by filtering the UpdateRequest events that Qt sends
 * it. A request goes through when the interval since the last pass is over or the user has just
 * given input; otherwise it is swallowed and a single-shot timer stands in for it. When the timer
 * fires, the filter sends the window a request of its own. The bar helpers rely on this path by
 * turning immediate repaints into deferred ones.
 */
#include "platform/PaintPacer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "platform/ImageView.h"

namespace platform {

namespace {

constexpr int kInputGraceMs = 1000;  // after the user's last key or click, nothing is held

bool isInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::InputMethod:
      return true;
    default:
      return false;
  }
}

class PaintPacer : public QObject {
 public:
  PaintPacer(QWidget* window, int intervalMs) : QObject(window), mWindow(window), mInterval(intervalMs) {
    // The class has no Q_OBJECT, so findChild in pacePainting recognises an existing pacer by this
    // name alone.
    setObjectName(QStringLiteral("PaintPacer"));
    mHeld.setSingleShot(true);
    connect(&mHeld, &QTimer::timeout, this, [this] { paintNow(); });
    window->installEventFilter(this);
    watchInput();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == mWindow && event->type() == QEvent::UpdateRequest) {
      // The native handle may not exist yet when the pacer is made, or may have been replaced, so
      // it is looked up again here.
      watchInput();
      // The request sent by paintNow must pass: mPainted has just been restarted, so the interval
      // test below would hold it again.
      if (mPassing) return false;
      const bool recentInput = mInput.isValid() && mInput.elapsed() < kInputGraceMs;
      // With an interval of 333 ms and the last pass 100 ms ago, the request is held and the timer
      // set to 233 ms. The first request finds mPainted invalid and passes.
      if (recentInput || !mPainted.isValid() || mPainted.elapsed() >= mInterval) {
        mHeld.stop();
        mPainted.start();
        return false;  // painted now
      }
      // Held: one pass at the end of the interval paints everything asked for until then.
      if (!mHeld.isActive()) mHeld.start(int(qMax<qint64>(1, mInterval - mPainted.elapsed())));
      // A timer already running is not restarted, so a steady stream of requests cannot push the
      // pass back.
      return true;
    }
    if (watched == mWatchedHandle && isInput(event->type())) {
      mInput.start();
      if (mHeld.isActive()) {
        mHeld.stop();
        paintNow();
      }
    }
    // Input is only observed here; it still reaches the window.
    return false;
  }

 private:
  // Input reaches the window's surface before any widget: it is watched there.
  void watchInput() {
    QWindow* handle = mWindow ? mWindow->windowHandle() : nullptr;
    if (handle == mWatchedHandle) return;
    if (mWatchedHandle) mWatchedHandle->removeEventFilter(this);
    mWatchedHandle = handle;
    if (handle) handle->installEventFilter(this);
  }

  void paintNow() {
    if (!mWindow) return;
    mPainted.start();
    QEvent request(QEvent::UpdateRequest);
    mPassing = true;
    QCoreApplication::sendEvent(mWindow, &request);
    mPassing = false;
  }

  QPointer<QWidget> mWindow;
  QPointer<QWindow> mWatchedHandle;
  int mInterval;
  QElapsedTimer mPainted;
  QElapsedTimer mInput;
  QTimer mHeld;
  bool mPassing = false;
};

}  // namespace

void pacePainting(QWidget* widget, int intervalMs) {
  QWidget* window = widget ? widget->window() : nullptr;
  if (!window) return;
  // The interval of the first call stays in force.
  if (window->findChild<PaintPacer*>(QStringLiteral("PaintPacer"), Qt::FindDirectChildrenOnly)) return;
  new PaintPacer(window, intervalMs);
}

namespace {

// Runs a change of the bar with its painting held; the bar then asks for one deferred paint.
template <class F>
void deferred(QProgressBar* bar, F change) {
  // If painting was already switched off, it stays off: switching it on here would end the
  // caller's hold.
  if (!bar->updatesEnabled()) {
    change();
    return;
  }
  bar->setUpdatesEnabled(false);
  change();
  bar->setUpdatesEnabled(true);  // update(): painted with the window's next pass
}

}  // namespace

void paintOwnBackgrounds(QWidget* root) {
  if (!root) return;
  root->setAutoFillBackground(true);
  for (QWidget* w : root->findChildren<QWidget*>())
    if (qobject_cast<QProgressBar*>(w) || qobject_cast<ImageView*>(w))
      w->setAutoFillBackground(true);
}

void setBarValue(QProgressBar* bar, int value) {
  if (!bar || bar->value() == value) return;
  deferred(bar, [&] { bar->setValue(value); });
}

void setBarRange(QProgressBar* bar, int minimum, int maximum) {
  // QProgressBar raises a maximum below the minimum to the minimum: a range of 5 to 3 is kept as 5
  // to 5, and the comparison allows for that.
  if (!bar || (bar->minimum() == minimum && bar->maximum() == qMax(minimum, maximum))) return;
  deferred(bar, [&] { bar->setRange(minimum, maximum); });
}

}  // namespace platform
