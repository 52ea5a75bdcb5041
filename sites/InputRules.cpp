// The site editor's input rules: what its boxes take, and when a box selects its text.
#include "sites/InputRules.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace inputrules {

namespace {

// Watches one box's focus-in events; owned by the box.
class SelectOnFocus : public QObject {
 public:
  explicit SelectOnFocus(QLineEdit* box) : QObject(box), mBox(box) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == mBox && event->type() == QEvent::FocusIn &&
        selectsAllOnFocus(static_cast<QFocusEvent*>(event)->reason())) {
      // Selected once the click that gave the focus has placed its cursor.
      QLineEdit* box = mBox;
      QTimer::singleShot(0, box, [box] { box->selectAll(); });
    }
    return false;
  }

 private:
  QLineEdit* mBox;
};

}  // namespace

bool selectsAllOnFocus(Qt::FocusReason inReason) {
  return inReason == Qt::TabFocusReason || inReason == Qt::BacktabFocusReason || inReason == Qt::MouseFocusReason;
}

void selectAllOnUserFocus(QLineEdit* inBox) { inBox->installEventFilter(new SelectOnFocus(inBox)); }

void digitsOnly(QLineEdit* inBox) {
  inBox->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), inBox));
}

void noQuotes(QLineEdit* inBox) {
  inBox->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^'\"]*")), inBox));
}

void okFollows(QLineEdit* inBox, QPushButton* inOK) { inOK->setEnabled(!inBox->text().isEmpty()); }

}  // namespace inputrules
