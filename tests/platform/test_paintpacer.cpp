// Painting at a bounded rate: a paced window paints what its widgets ask for at most once per
// interval and always ends showing their last values; the user's input is painted at once; a
// progress bar's value is set without the immediate repaint that the bar asks for itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <QWindow>
#include <functional>

#include "platform/PaintPacer.h"
#include "support/HttpServer.h"

using testsupport::waitFor;

namespace {

// Counts the paints of a widget and keeps the text a label showed at its last paint.
struct PaintWatch : QObject {
  int paints = 0;
  QString lastPaintedText;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      if (auto* label = qobject_cast<QLabel*>(watched)) lastPaintedText = label->text();
    }
    return false;
  }
};

void spin(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Window {
  QWidget window;
  QLabel* label = new QLabel(QStringLiteral("start"), &window);
  QProgressBar* bar = new QProgressBar(&window);
  PaintWatch labelPaints, barPaints;
  Window() {
    window.resize(240, 80);
    label->setGeometry(4, 4, 200, 20);
    bar->setGeometry(4, 40, 200, 16);
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    label->installEventFilter(&labelPaints);
    bar->installEventFilter(&barPaints);
    window.show();
    EXPECT_TRUE(waitFor([&] { return labelPaints.paints > 0 && barPaints.paints > 0; }, 5000));
  }
};

TEST(PaintPacer, PaintsAtMostOncePerIntervalAndEndsWithTheLastValues) {
  Window w;
  platform::pacePainting(w.label, 200);
  platform::pacePainting(w.bar, 200);  // once per window
  spin(250);
  w.labelPaints.paints = w.barPaints.paints = 0;
  QElapsedTimer clock;
  clock.start();
  int i = 0;
  while (clock.elapsed() < 1000) {
    w.label->setText(QString::number(++i));
    platform::setBarValue(w.bar, i % 101);
    QCoreApplication::processEvents();
  }
  const qint64 elapsed = clock.elapsed();
  EXPECT_GT(i, 50);  // many changes, each with a pass of the event loop
  EXPECT_LE(w.labelPaints.paints, 2 + int(elapsed / 200)) << elapsed << " ms";
  EXPECT_LE(w.barPaints.paints, 2 + int(elapsed / 200));
  // The last values reach the screen within one interval.
  EXPECT_TRUE(waitFor([&] { return w.labelPaints.lastPaintedText == QString::number(i); }, 1000));
}

TEST(PaintPacer, TheUsersInputIsPaintedAtOnce) {
  Window w;
  platform::pacePainting(&w.window, 10000);
  w.label->setText(QStringLiteral("first"));
  ASSERT_TRUE(waitFor([&] { return w.labelPaints.lastPaintedText == QStringLiteral("first"); }, 2000));
  w.label->setText(QStringLiteral("held"));
  spin(100);
  EXPECT_EQ(w.labelPaints.lastPaintedText, QStringLiteral("first"));  // within the interval
  ASSERT_NE(w.window.windowHandle(), nullptr);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QCoreApplication::sendEvent(w.window.windowHandle(), &key);
  w.label->setText(QStringLiteral("typed"));
  EXPECT_TRUE(waitFor([&] { return w.labelPaints.lastPaintedText == QStringLiteral("typed"); }, 500));
}

TEST(PaintPacer, BarValuesAreSetWithoutAnImmediatePaint) {
  Window w;
  // A plain change to the bar's maximum paints the bar inside the call.
  spin(50);
  int before = w.barPaints.paints;
  w.bar->setValue(100);
  EXPECT_GT(w.barPaints.paints, before);
  spin(50);
  struct Change {
    const char* what;
    std::function<void()> change;
    int value, minimum, maximum;
    bool changed;
  } changes[] = {
      {"to the least value", [&] { platform::setBarValue(w.bar, 0); }, 0, 0, 100, true},
      {"to the greatest value", [&] { platform::setBarValue(w.bar, 100); }, 100, 0, 100, true},
      {"to a value outside the range (ignored)", [&] { platform::setBarValue(w.bar, 500); }, 100, 0, 100, false},
      {"a range that holds the value", [&] { platform::setBarRange(w.bar, 0, 200); }, 100, 0, 200, true},
      {"a range below the value (the bar resets)", [&] { platform::setBarRange(w.bar, 0, 50); }, -1, 0, 50, true},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    before = w.barPaints.paints;
    c.change();
    EXPECT_EQ(w.barPaints.paints, before);
    EXPECT_EQ(w.bar->value(), c.value);
    EXPECT_EQ(w.bar->minimum(), c.minimum);
    EXPECT_EQ(w.bar->maximum(), c.maximum);
    EXPECT_TRUE(w.bar->updatesEnabled());
    // Painted with the window's next pass.
    if (c.changed) EXPECT_TRUE(waitFor([&] { return w.barPaints.paints > before; }, 2000));
  }
}

}  // namespace
