// The life of a window: load on first use, the collection of loaded windows, the query-unload /
// unload pair (code and close box), deletion only back in the event loop, frames in twips.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "platform/AppError.h"
#include "platform/Events.h"
#include "platform/Form.h"
#include "support/Recorder.h"

using platform::Form;
using platform::UnloadMode;

// Checks how a window object lives and dies, through a subclass that logs its event procedures and
// answers them as each test has set it up. First use loads a window and enters it in a shared
// collection; an unload asks Form_QueryUnload, then Form_Unload, and a refusal from either keeps
// the window. An accepted unload takes the window out of the collection at once but destroys it
// later, so tests hold a QPointer and flush the deferred deletes themselves. The collection and
// the MDI area are shared by all forms, so the fixture resets both after each test.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Overrides write one word each to the log in call order, so a test can compare whole event
// sequences. The cancel flags supply the answers to the two closing events and stay in force until
// a test clears them.
class LogForm : public Form {
 public:
  using Form::Form;

  // Public variables as an opener sets them.
  QString mSiteName;

  QStringList log;
  bool cancelQuery = false;
  bool cancelUnload = false;
  std::function<void(LogForm&)> onQuery;  // runs inside Form_QueryUnload
  std::vector<UnloadMode> modes;

 protected:
  void Form_Load() override {
    log << "load";
    setCaption("Scan: " + mSiteName);
    log << "caption " + caption();  // reading its own caption while loading must not load again
    // Arguments run top, left, height, width, in twips: this is a window 1600 high and 4800 wide,
    // and at 15 twips a pixel the width is 320 pixels.
    setFrame(0, 0, 1600, 4800);
  }
  void Form_QueryUnload(bool& cancel, UnloadMode mode) override {
    log << "query";
    modes.push_back(mode);
    if (onQuery) onQuery(*this);
    // Assigned after the hook has run, so a hook that throws leaves the procedure before any
    // answer is given.
    cancel = cancelQuery;
  }
  void Form_Unload(bool& cancel) override {
    log << "unload";
    cancel = cancelUnload;
  }
  void Form_Resize() override { log << "resize"; }
  void Form_Activate() override { log << "activate"; }
};

// A test body runs outside any event loop, where objects given to deleteLater would just stay; a
// null receiver delivers the pending deletes of every object in this thread.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Runs the event loop until the condition holds or a bound passes.
bool runLoopUntil(const std::function<bool()>& done, int boundMs = 5000) {
  // A real loop is needed here because deferred deletes are carried out when control returns to
  // it. The condition is polled every 5 ms and evaluated once more at the end, so running into the
  // bound gives false unless it holds by then.
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(5);
  QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

class FormTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (Form* f : Form::loadedForms()) {
      // A test that stopped early may have left a refusal switched on, and the window would then
      // outlive it in the shared collection.
      if (auto* lf = dynamic_cast<LogForm*>(f)) lf->cancelQuery = lf->cancelUnload = false;
      f->unload();
    }
    // The area was a local of the test body and is already gone, so the next test must not find it
    // still set.
    Form::setMdiArea(nullptr);
    flushDeletes();
  }
};

}  // namespace

TEST_F(FormTest, LoadsOnFirstCaptionAccessSoTheOpenersOrderHolds) {
  auto* f = new LogForm("frmScan");
  f->mSiteName = "host.example";
  EXPECT_FALSE(f->isLoadedForm());
  EXPECT_FALSE(Form::loadedForms().contains(f));

  f->setCaption("Scan: host.example");  // loads first, then assigns
  // Changed only after the load: the logged caption must still hold the earlier name, which shows
  // that Form_Load ran inside setCaption and not later.
  f->mSiteName = "later";

  EXPECT_TRUE(f->isLoadedForm());
  ASSERT_GE(f->log.size(), 2);
  EXPECT_EQ(f->log.mid(0, 2), (QStringList{"load", "caption Scan: host.example"}));
  EXPECT_EQ(f->caption(), "Scan: host.example");
  EXPECT_EQ(f->log.count("load"), 1);
  EXPECT_TRUE(Form::loadedForms().contains(f));
  // The frame set while loading is followed by one resize, so the window arranges its controls.
  EXPECT_EQ(f->log.value(2), QStringLiteral("resize"));
}

TEST_F(FormTest, CollectionKeepsLoadOrderAndLosesWindowsThatGo) {
  auto* a = new LogForm("a");
  auto* b = new LogForm("b");
  auto* c = new LogForm("c");
  // Loaded in another order than created, so the expected list c, a, b can only come from the
  // order of loading.
  c->ensureLoaded();
  a->caption();
  b->showForm();
  EXPECT_EQ(Form::loadedForms(), (QList<Form*>{c, a, b}));

  EXPECT_TRUE(a->unload());
  EXPECT_EQ(Form::loadedForms(), (QList<Form*>{c, b}));

  // Destroyed with its parent, without an unload.
  auto area = std::make_unique<QMdiArea>();
  Form::setMdiArea(area.get());
  auto* d = new LogForm("d");
  d->ensureLoaded();
  EXPECT_EQ(Form::loadedForms(), (QList<Form*>{c, b, d}));
  // Destroying the area takes its child window d along, and d must leave the collection on that
  // path too.
  area.reset();
  EXPECT_EQ(Form::loadedForms(), (QList<Form*>{c, b}));
}

TEST_F(FormTest, QueryUnloadOrUnloadCanRefuseAndASecondUnloadDoesNothing) {
  QPointer<LogForm> f = new LogForm("f");
  f->ensureLoaded();
  f->log.clear();

  f->cancelQuery = true;
  EXPECT_FALSE(f->unload());
  EXPECT_EQ(f->log, QStringList{"query"}) << "a refused query-unload skips Form_Unload";

  f->cancelQuery = false;
  f->cancelUnload = true;
  EXPECT_FALSE(f->unload());
  EXPECT_TRUE(Form::loadedForms().contains(f.data()));
  EXPECT_FALSE(f->isUnloaded());

  f->cancelUnload = false;
  EXPECT_TRUE(f->unload(UnloadMode::MdiParent));
  EXPECT_EQ(f->modes.back(), UnloadMode::MdiParent);
  EXPECT_TRUE(f->isUnloaded());
  EXPECT_FALSE(f->isShown());
  EXPECT_FALSE(Form::loadedForms().contains(f.data()));
  ASSERT_FALSE(f.isNull()) << "deleted only later";

  const QStringList before = f->log;
  EXPECT_TRUE(f->unload());
  // On a window not yet loaded this read would trigger the load; after an unload it must not bring
  // the window back.
  f->caption();
  EXPECT_EQ(f->log, before) << "no events and no new load after the unload";

  flushDeletes();
  EXPECT_TRUE(f.isNull());
}

TEST_F(FormTest, CloseBoxOfAChildGoesThroughQueryUnload) {
  QWidget main;
  auto* area = new QMdiArea(&main);
  area->resize(800, 600);
  main.resize(800, 600);
  main.show();
  Form::setMdiArea(area);

  QPointer<LogForm> f = new LogForm("frmWebSites");
  f->ensureLoaded();
  ASSERT_EQ(area->subWindowList().size(), 1);
  QMdiSubWindow* sub = area->subWindowList().first();
  EXPECT_EQ(f->frameWidget(), sub);
  EXPECT_TRUE(f->isShown()) << "a child window shows as it loads";

  // Refused: the window stays.
  f->cancelQuery = true;
  EXPECT_FALSE(sub->close());
  EXPECT_EQ(f->modes.back(), UnloadMode::CloseBox);
  EXPECT_TRUE(f->isShown());

  // Hides instead of closing: still loaded.
  f->onQuery = [](LogForm& self) { self.hideForm(); };
  EXPECT_FALSE(sub->close());
  EXPECT_FALSE(f->isShown());
  EXPECT_TRUE(Form::loadedForms().contains(f.data()));
  f->showForm();
  EXPECT_TRUE(sub->isVisible());

  // Coming to the front after another child window was active runs Form_Activate.
  auto* other = new LogForm("frmFilterManager");
  other->showForm();
  f->log.clear();
  f->showForm();
  EXPECT_EQ(f->log, QStringList{"activate"});
  other->unload();

  // An error in the close procedures is shown and the window stays.
  {
    txtest::ScopedDialogRecorder recorder;
    // The exception must not escape through close(): it becomes one recorded message, and the
    // close counts as refused although the handler gave no answer.
    f->onQuery = [](LogForm&) { throw platform::AppError(5, "Invalid procedure call"); };
    EXPECT_FALSE(sub->close());
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_TRUE(recorder.messages[0].text.contains("Invalid procedure call"));
    EXPECT_TRUE(f->isShown());
  }

  // The throwing hook has to go as well as the flag, or the last close would fail again.
  f->onQuery = nullptr;
  f->cancelQuery = false;
  EXPECT_TRUE(sub->close());
  EXPECT_EQ(f->log.mid(f->log.size() - 2), (QStringList{"query", "unload"}));
  EXPECT_FALSE(Form::loadedForms().contains(f.data()));
  flushDeletes();
  EXPECT_TRUE(f.isNull());
  EXPECT_TRUE(area->subWindowList().isEmpty());
}

TEST_F(FormTest, UnloadInsideItsOwnEventDeletesOnlyBackInTheMainLoop) {
  QPointer<LogForm> f = new LogForm("frmScan");
  f->ensureLoaded();
  // Starts false, so the test also fails if the timer procedure does not get as far as its last
  // line.
  bool aliveAfterYield = false;
  QTimer::singleShot(0, [&] {
    // An event procedure of the window: it unloads itself, then yields as a long loop does.
    f->unload();
    platform::yieldEvents();
    platform::yieldEvents();
    aliveAfterYield = !f.isNull();
  });
  EXPECT_TRUE(runLoopUntil([&] { return f.isNull(); }));
  EXPECT_TRUE(aliveAfterYield);
}

TEST_F(FormTest, FramesAreInTwips) {
  auto* top = new LogForm("frmPicViewer", Form::Kind::TopLevel);
  top->setFrame(150, 300, 1500, 3000);
  EXPECT_EQ((std::array{top->top(), top->left(), top->height(), top->width()}), (std::array{150, 300, 1500, 3000}));
  // QPoint takes x first: left 300 / 15 = 20, top 150 / 15 = 10.
  EXPECT_EQ(top->frameGeometry().topLeft(), QPoint(20, 10));
  EXPECT_FALSE(top->isShown()) << "a top-level window shows only when asked";

  QWidget main;
  auto* area = new QMdiArea(&main);
  main.resize(800, 600);
  area->resize(800, 600);
  main.show();
  Form::setMdiArea(area);
  auto* child = new LogForm("frmScan");
  EXPECT_EQ(child->height(), 1600) << "the frame set by Form_Load";
  child->setFrame(450, 600, 3000, 4500);
  // At 15 twips a pixel: x 600 / 15 = 40, y 450 / 15 = 30, width 4500 / 15 = 300, height 3000 / 15
  // = 200.
  EXPECT_EQ(child->frameWidget()->geometry(), QRect(40, 30, 300, 200)) << "the sub-window's place in the area";
  EXPECT_EQ((std::array{child->top(), child->left(), child->height(), child->width()}),
            (std::array{450, 600, 3000, 4500}));
  // The scale sizes measure the inside of the window, which its border and title bar make smaller
  // than the frame.
  EXPECT_LT(child->scaleWidth(), child->width());
  EXPECT_LT(child->scaleHeight(), child->height());

  child->log.clear();
  child->setWidth(6000);
  EXPECT_TRUE(child->log.contains("resize"));
  child->setMinimized(true);
  EXPECT_TRUE(child->isMinimized());
  child->setMinimized(false);
  EXPECT_FALSE(child->isMinimized());
}

namespace {

// A child window whose load sets its size, and its position only when given one (a stored frame).
class SizedForm : public Form {
 public:
  SizedForm(int heightTwips, int widthTwips, std::optional<QPoint> storedTwips = std::nullopt)
      : Form(QStringLiteral("frmSized")), mHeight(heightTwips), mWidth(widthTwips), mStored(storedTwips) {}

 protected:
  void Form_Load() override {
    if (mStored) setFrame(mStored->y(), mStored->x(), mHeight, mWidth);
    else setFrame(top(), left(), mHeight, mWidth);
  }

 private:
  int mHeight, mWidth;
  std::optional<QPoint> mStored;
};

struct AreaTest : FormTest {
  QWidget main;
  QMdiArea* area = nullptr;
  void SetUp() override {
    area = new QMdiArea(&main);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    main.resize(1000, 600);
    area->resize(1000, 600);
    main.show();
    Form::setMdiArea(area);
  }
  QRect view() const { return area->viewport()->rect(); }
  static QString describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  }
};

// A window that opens without a stored frame is placed, at the size its load gives it, wholly inside
// the visible part of the area and clear of the other windows where there is room; one larger than
// the view shows from its top-left corner; a stored frame is kept as it is, also beyond the view.
TEST_F(AreaTest, NewWindowsArePlacedWhollyInsideTheVisibleArea) {
  auto* a = new SizedForm(240 * 15, 430 * 15, QPoint(0, 0));
  a->showForm();
  auto* b = new SizedForm(320 * 15, 400 * 15, QPoint(430 * 15, 0));
  b->showForm();
  const QList<QRect> others = {a->frameWidget()->geometry(), b->frameWidget()->geometry()};

  auto* fresh = new SizedForm(320 * 15, 400 * 15);
  fresh->showForm();
  const QRect placed = fresh->frameWidget()->geometry();
  EXPECT_EQ(placed.size(), QSize(400, 320));
  EXPECT_TRUE(view().contains(placed)) << describe(placed).toStdString() << " in " << describe(view()).toStdString();
  for (const QRect& r : others) EXPECT_FALSE(placed.intersects(r)) << describe(placed).toStdString();

  // No room left beside the others: inside all the same.
  auto* second = new SizedForm(320 * 15, 400 * 15);
  second->showForm();
  EXPECT_TRUE(view().contains(second->frameWidget()->geometry())) << describe(second->frameWidget()->geometry()).toStdString();

  auto* large = new SizedForm(900 * 15, 1200 * 15);
  large->showForm();
  EXPECT_EQ(large->frameWidget()->pos(), view().topLeft());

  auto* stored = new SizedForm(200 * 15, 300 * 15, QPoint(900 * 15, 500 * 15));
  stored->showForm();
  EXPECT_EQ(stored->frameWidget()->geometry(), QRect(900, 500, 300, 200));
  for (Form* f : {static_cast<Form*>(a), static_cast<Form*>(b), static_cast<Form*>(fresh), static_cast<Form*>(second),
                  static_cast<Form*>(large), static_cast<Form*>(stored)})
    f->unload();
  flushDeletes();
}

// Tab to a control beyond the visible part of the area scrolls the area until the control shows;
// Backtab back to one above it scrolls back.
TEST_F(AreaTest, TabToAControlOutOfViewScrollsTheAreaToIt) {
  main.resize(400, 300);
  area->resize(400, 300);
  auto* f = new SizedForm(700 * 15, 300 * 15);
  f->ensureLoaded();
  auto* box = new QLineEdit(f);
  box->setGeometry(10, 10, 200, 24);
  auto* button = new QPushButton(QStringLiteral("Close"), f);
  button->setGeometry(10, 600, 100, 28);
  box->show();
  button->show();
  f->showForm();
  QApplication::setActiveWindow(&main);
  box->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(runLoopUntil([&] { return box->hasFocus(); }));
  auto shown = [&](QWidget* w) {
    return view().contains(QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size()));
  };
  ASSERT_FALSE(shown(button));
  const QRect frameBefore(f->left(), f->top(), f->width(), f->height());
  QTest::keyClick(box, Qt::Key_Tab);
  ASSERT_TRUE(button->hasFocus());
  EXPECT_TRUE(runLoopUntil([&] { return shown(button); }, 2000)) << area->verticalScrollBar()->value() << " of " << area->verticalScrollBar()->maximum() << " sub " << AreaTest::describe(f->frameWidget()->geometry()).toStdString() << " view " << AreaTest::describe(view()).toStdString();
  // Scrolling moves the view, not the window.
  EXPECT_EQ(QRect(f->left(), f->top(), f->width(), f->height()), frameBefore);
  QTest::keyClick(button, Qt::Key_Backtab);
  ASSERT_TRUE(box->hasFocus());
  EXPECT_TRUE(runLoopUntil([&] { return shown(box); }, 2000)) << area->verticalScrollBar()->value();
  f->unload();
  flushDeletes();
}

}  // namespace
