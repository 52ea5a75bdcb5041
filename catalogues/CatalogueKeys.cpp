/*
 * Attaches small event filters to input boxes. Each filter is a child of the box it watches, so
 * the box's destruction removes it too. One kind swallows key presses that would type a character;
 * the other waits for a line edit to gain the focus and then selects its text.
 */
#include "catalogues/CatalogueKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace {

class KeyDropper : public QObject {
 public:
  KeyDropper(QObject* parent, QString chars, bool all) : QObject(parent), mChars(std::move(chars)), mAll(all) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      const QString text = key->text();
      // Delete passes because its text is not printable, and Ctrl+C because of its modifier.
      const bool typed = !text.isEmpty() && text.at(0).isPrint() &&
                         !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
      if (typed && (mAll || mChars.contains(text.at(0)))) return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QString mChars;
  bool mAll;
};

class FocusSelector : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The box is also the timer's context, so the delayed call is dropped if the box is destroyed
    // first.
    if (event->type() == QEvent::FocusIn) {
      // After the click that gave the focus has placed the cursor.
      if (auto* box = qobject_cast<QLineEdit*>(watched)) QTimer::singleShot(0, box, [box] { box->selectAll(); });
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void dropTypedCharacters(QWidget* inBox, const QString& inChars) {
  inBox->installEventFilter(new KeyDropper(inBox, inChars, false));
}

void dropAllTypedKeys(QWidget* inBox) { inBox->installEventFilter(new KeyDropper(inBox, QString(), true)); }

void selectAllOnFocus(QLineEdit* inBox) { inBox->installEventFilter(new FocusSelector(inBox)); }
