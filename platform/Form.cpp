#include "platform/Form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QFocusEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QResizeEvent>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <limits>

#include "platform/Events.h"

namespace platform {

namespace {
// The sub-window of a child window. It lets go of its window before it is taken apart, so the
// window's destructor, run while the sub-window deletes its children, never touches it.
class FormSubWindow : public QMdiSubWindow {
 public:
  explicit FormSubWindow(QPointer<QMdiSubWindow>* owner) : mOwner(owner) {}
  ~FormSubWindow() override {
    if (mOwner && *mOwner == this) mOwner->clear();
  }
  void release() { mOwner = nullptr; }

 private:
  QPointer<QMdiSubWindow>* mOwner;
};

QList<Form*>& forms() {
  static QList<Form*> list;
  return list;
}

QPointer<QMdiArea>& areaSlot() {
  static QPointer<QMdiArea> area;
  return area;
}

int toPixels(int twips) { return qRound(static_cast<double>(twips) / kTwipsPerPixel); }
int toTwips(int pixels) { return pixels * kTwipsPerPixel; }

// How far the view must move along one axis so that [low, high] shows in [0, size): no move when it
// shows already; one that is larger than the view shows from its beginning.
int scrollToShow(int low, int high, int size) {
  constexpr int kMargin = 4;
  if (low >= 0 && high < size) return 0;
  if (high - low + 1 + 2 * kMargin > size || low < 0) return low - kMargin;
  return high - size + 1 + kMargin;
}

// Keeps the control that the keyboard moves the focus to in sight: when Tab, Backtab or a
// control's shortcut puts the focus on a control of a child window outside the visible part of
// the area, the area scrolls until it shows. (A control inside a scrolled page of its own window
// is first brought into that page's view by the page, hence the look once the events have run.)
class FocusFollower : public QObject {
 public:
  explicit FocusFollower(QMdiArea* area) : QObject(area), mArea(area) {
    setObjectName(QStringLiteral("focusFollower"));
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      auto* widget = static_cast<QWidget*>(watched);
      if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason) &&
          mArea && mArea->viewport()->isAncestorOf(widget)) {
        QPointer<QWidget> focused(widget);
        QTimer::singleShot(0, this, [this, focused] {
          if (focused && focused->hasFocus()) show(focused);
        });
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void show(QWidget* widget) {
    QWidget* view = mArea->viewport();
    if (!view->isAncestorOf(widget)) return;
    const QRect r(widget->mapTo(view, QPoint(0, 0)), widget->size());
    const int dx = scrollToShow(r.left(), r.right(), view->width());
    const int dy = scrollToShow(r.top(), r.bottom(), view->height());
    if (dx) mArea->horizontalScrollBar()->setValue(mArea->horizontalScrollBar()->value() + dx);
    if (dy) mArea->verticalScrollBar()->setValue(mArea->verticalScrollBar()->value() + dy);
  }

  QPointer<QMdiArea> mArea;
};

// Where a window of `size` goes in the visible part `view` of the area, beside the windows `others`:
// wholly inside the view where it fits (at its top-left edge along a side where it does not),
// covering as little of the other windows as it can; of equal places, the highest, then the
// leftmost.
QPoint placeInView(const QSize& size, const QRect& view, const QList<QRect>& others) {
  auto positions = [&](int low, int extent, int window, auto lowOf, auto highOf) {
    QList<int> out;
    const int last = low + extent - window;
    if (last < low) return QList<int>{low};
    out << low << last;
    for (const QRect& r : others) out << lowOf(r) - window << highOf(r) + 1;
    QList<int> inside;
    for (int p : out)
      if (p >= low && p <= last && !inside.contains(p)) inside << p;
    return inside;
  };
  const QList<int> xs = positions(view.left(), view.width(), size.width(), [](const QRect& r) { return r.left(); },
                                  [](const QRect& r) { return r.right(); });
  const QList<int> ys = positions(view.top(), view.height(), size.height(), [](const QRect& r) { return r.top(); },
                                  [](const QRect& r) { return r.bottom(); });
  QPoint best = view.topLeft();
  qint64 bestCovered = std::numeric_limits<qint64>::max();
  for (int y : ys) {
    for (int x : xs) {
      const QRect candidate(QPoint(x, y), size);
      qint64 covered = 0;
      for (const QRect& r : others) {
        const QRect both = candidate.intersected(r);
        if (!both.isEmpty()) covered += qint64(both.width()) * both.height();
      }
      if (covered < bestCovered || (covered == bestCovered && (y < best.y() || (y == best.y() && x < best.x())))) {
        bestCovered = covered;
        best = candidate.topLeft();
      }
    }
  }
  return best;
}
}  // namespace

Form::Form(const QString& name, Kind kind) : QWidget(nullptr), mKind(kind) { setObjectName(name); }

Form::~Form() {
  forms().removeAll(this);
  // Deleted on its own: its empty sub-window goes too. (Deleted with its sub-window, mSub is
  // already clear.)
  if (mSub) {
    static_cast<FormSubWindow*>(mSub.data())->release();
    mSub->deleteLater();
  }
}

QList<Form*> Form::loadedForms() { return forms(); }
void Form::setMdiArea(QMdiArea* area) {
  areaSlot() = area;
  if (area && !area->findChild<QObject*>(QStringLiteral("focusFollower"), Qt::FindDirectChildrenOnly))
    new FocusFollower(area);
}
QMdiArea* Form::mdiArea() { return areaSlot(); }


void Form::attach() {
  QMdiArea* area = areaSlot();
  if (mKind != Kind::MdiChild || !area) return;
  auto* sub = new FormSubWindow(&mSub);
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  sub->setWidget(this);
  sub->setWindowTitle(windowTitle());
  area->addSubWindow(sub);
  sub->hide();
  QWidget::setVisible(true);  // visible inside its sub-window, which shows it
  mSub = sub;
  connect(sub, &QMdiSubWindow::windowStateChanged, this,
          [this](Qt::WindowStates oldState, Qt::WindowStates newState) {
            if (!(oldState & Qt::WindowActive) && (newState & Qt::WindowActive) && mLoaded && !mUnloaded)
              guardEvent([this] { Form_Activate(); });
          });
}

void Form::ensureLoaded() {
  if (mLoaded || mLoading || mUnloaded) return;
  mLoading = true;
  forms().append(this);
  attach();
  struct Finish {
    Form* form;
    ~Finish() {
      form->mLoading = false;
      form->mLoaded = true;
    }
  };
  // Where the area put the new child window, for its size before the load.
  const QPoint placed = mSub ? mSub->pos() : QPoint();
  {
    Finish finish{this};
    Form_Load();
  }
  // A child window that its load gave no place of its own is placed again now that it has its size.
  if (mSub && !mUnloaded && mSub->pos() == placed) placeInArea();
  if (mKind == Kind::MdiChild && !mUnloaded) frameTarget()->show();
  // The frame set during the load reached no resize procedure (the window was not loaded yet):
  // the window arranges its controls once now.
  if (!mUnloaded) guardEvent([this] { Form_Resize(); });
}

void Form::placeInArea() {
  QMdiArea* area = mSub ? mSub->mdiArea() : nullptr;
  // An area not on the screen yet places its windows itself when it shows, at their size then.
  if (!area || !area->isVisible()) return;
  if (mSub->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) return;
  QList<QRect> others;
  for (QMdiSubWindow* sub : area->subWindowList())
    if (sub != mSub && sub->isVisible() && !sub->isMinimized() && !sub->isMaximized()) others << sub->geometry();
  mSub->move(placeInView(mSub->size(), area->viewport()->rect(), others));
}

QWidget* Form::frameTarget() const {
  return mSub ? static_cast<QWidget*>(mSub.data()) : const_cast<Form*>(this);
}

QWidget* Form::frameWidget() { return frameTarget(); }

QString Form::caption() {
  ensureLoaded();
  return windowTitle();
}

void Form::setCaption(const QString& text) {
  ensureLoaded();
  setWindowTitle(text);
  if (mSub) mSub->setWindowTitle(text);
}

// ---- frame ----

namespace {
// Extra size of a top-level window's frame over its inner size.
QSize frameExtra(const QWidget* w) {
  if (!w->isWindow()) return {0, 0};
  return w->frameGeometry().size() - w->size();
}
}  // namespace

// How far the MDI area is scrolled: a child window's frame is kept in the area's own coordinates,
// the same whether the area is scrolled or not.
QPoint Form::scrollOffset() const {
  QMdiArea* area = mSub ? mSub->mdiArea() : nullptr;
  if (!area) return {0, 0};
  return {area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()};
}

QRect Form::framePixels() const {
  QWidget* w = frameTarget();
  return mSub ? w->geometry().translated(scrollOffset()) : w->frameGeometry();
}

int Form::twipsOf(int which, int pixels) const {
  const TwipsMemo& m = mMemo[which];
  return m.pixels == pixels ? m.twips : toTwips(pixels);
}

int Form::top() {
  ensureLoaded();
  return twipsOf(0, framePixels().y());
}

int Form::left() {
  ensureLoaded();
  return twipsOf(1, framePixels().x());
}

int Form::height() {
  ensureLoaded();
  return twipsOf(2, framePixels().height());
}

int Form::width() {
  ensureLoaded();
  return twipsOf(3, framePixels().width());
}

void Form::setFrame(int topTwips, int leftTwips, int heightTwips, int widthTwips) {
  ensureLoaded();
  QWidget* w = frameTarget();
  const QSize extra = frameExtra(w);
  const QPoint scrolled = scrollOffset();
  w->move(toPixels(leftTwips) - scrolled.x(), toPixels(topTwips) - scrolled.y());
  w->resize(std::max(0, toPixels(widthTwips) - extra.width()), std::max(0, toPixels(heightTwips) - extra.height()));
  if (!mSub) {
    // Not framed yet: the window manager's decorations are still to come.
    mFramePending = extra.isNull();
    mFrameExtra = extra;
  }
  const QRect now = framePixels();
  mMemo[0] = {topTwips, now.y()};
  mMemo[1] = {leftTwips, now.x()};
  mMemo[2] = {heightTwips, now.height()};
  mMemo[3] = {widthTwips, now.width()};
}

void Form::setTop(int twips) { setFrame(twips, left(), height(), width()); }
void Form::setLeft(int twips) { setFrame(top(), twips, height(), width()); }
void Form::setWidth(int twips) { setFrame(top(), left(), height(), twips); }
void Form::setHeight(int twips) { setFrame(top(), left(), twips, width()); }

int Form::scaleWidth() {
  ensureLoaded();
  return toTwips(QWidget::width());
}

int Form::scaleHeight() {
  ensureLoaded();
  return toTwips(QWidget::height());
}

bool Form::isMinimized() {
  ensureLoaded();
  return frameTarget()->isMinimized();
}

void Form::setMinimized(bool minimized) {
  ensureLoaded();
  QWidget* w = frameTarget();
  const Qt::WindowStates state = w->windowState();
  w->setWindowState(minimized ? (state | Qt::WindowMinimized) : (state & ~Qt::WindowMinimized));
}

// ---- showing ----

void Form::showForm() {
  ensureLoaded();
  if (mUnloaded) return;
  QWidget* w = frameTarget();
  w->show();
  w->raise();
  applyFrameAgain();
  if (mSub) {
    if (QMdiArea* area = areaSlot()) area->setActiveSubWindow(mSub);
    // The keyboard focus goes into the window shown (to its sub-window when it has no control that
    // takes the focus): a focus left in another child window would bring that one back to the
    // front when the main window becomes active.
    QWidget* focus = mSub->window()->focusWidget();
    if (!focus || !mSub->isAncestorOf(focus)) mSub->setFocus(Qt::OtherFocusReason);
  } else {
    activateWindow();
  }
}

void Form::applyFrameAgain() {
  if (!mFramePending || mSub || !isVisible()) return;
  if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) return;
  const QSize extra = frameExtra(this);
  if (extra == mFrameExtra) return;
  // The window manager has framed the window: the frame set is applied again as its outer frame.
  const int set[4] = {mMemo[0].twips, mMemo[1].twips, mMemo[2].twips, mMemo[3].twips};
  setFrame(set[0], set[1], set[2], set[3]);
  if (!extra.isNull()) mFramePending = false;
}

void Form::showPainted() {
  showForm();
  if (mUnloaded) return;
  QWidget* top = frameTarget()->window();
  // The window is painted once the window system has put it on the screen (a window manager
  // frames a window before it shows it).
  QElapsedTimer waited;
  waited.start();
  auto ready = [&] {
    QWindow* handle = top->windowHandle();
    return handle && handle->isExposed();
  };
  while (!ready() && waited.elapsed() < 1000) {
    yieldEvents();
    if (!ready()) QThread::msleep(5);
  }
  top->repaint();
  yieldEvents();  // what has been painted goes to the window system
}

void Form::hideForm() {
  ensureLoaded();
  frameTarget()->hide();
}

bool Form::isShown() const { return mLoaded && !mUnloaded && !frameTarget()->isHidden(); }

// ---- closing ----

bool Form::unload(UnloadMode mode) { return runUnload(mode); }

bool Form::runUnload(UnloadMode mode) {
  if (mUnloaded) return true;
  if (mInUnload) return false;  // asked again while it is deciding: the first request decides
  bool cancel = false;
  if (mLoaded || mLoading) {
    mInUnload = true;
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{mInUnload};
    Form_QueryUnload(cancel, mode);
    if (!cancel) Form_Unload(cancel);
  }
  if (cancel) return false;
  finishUnload();
  return true;
}

void Form::finishUnload() {
  mUnloaded = true;
  forms().removeAll(this);
  frameTarget()->hide();
  // Destroyed back in the event loop, never under a procedure of its own.
  if (mSub) mSub->deleteLater();
  else deleteLater();
}

void Form::closeEvent(QCloseEvent* event) {
  if (mUnloaded) {
    event->accept();
    return;
  }
  bool done = false;
  // An error in the close procedures is shown; the window then stays.
  guardEvent([&] { done = runUnload(UnloadMode::CloseBox); });
  if (done) event->accept();
  else event->ignore();
}

void Form::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (mLoaded && !mUnloaded) guardEvent([this] { Form_Resize(); });
}

bool Form::event(QEvent* event) {
  // A deferred deletion ends this object inside the base class's handler: nothing of it may be
  // read afterwards.
  if (event->type() == QEvent::DeferredDelete) return QWidget::event(event);
  const bool handled = QWidget::event(event);
  if (mFramePending && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                        event->type() == QEvent::Show || event->type() == QEvent::WindowStateChange))
    applyFrameAgain();
  if (event->type() == QEvent::WindowActivate && !mSub && mLoaded && !mUnloaded)
    guardEvent([this] { Form_Activate(); });
  return handled;
}

}  // namespace platform
