// The site editor's input rules: a box selects its whole text only when the user moves the focus
// into it, and the number and base name boxes take only their characters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "SiteEditorFixture.h"
#include "sites/InputRules.h"

namespace {

struct InputRulesTest : sitetest::SiteEditorFixture {};

TEST_F(InputRulesTest, TheWholeTextIsSelectedOnlyWhenTheUserMovesTheFocusIn) {
  frmNew* e = openNew();
  ASSERT_NE(e, nullptr);
  const struct {
    Qt::FocusReason reason;
    bool selects;
  } cases[] = {{Qt::TabFocusReason, true},        {Qt::BacktabFocusReason, true},
               {Qt::MouseFocusReason, true},      {Qt::PopupFocusReason, false},
               {Qt::ActiveWindowFocusReason, false}, {Qt::MenuBarFocusReason, false},
               {Qt::OtherFocusReason, false}};
  for (QLineEdit* box : {e->txtURL, e->txtPagesToScan, e->txtUpperLimit, e->txtLowerLimit, e->txtHops,
                         e->txtPathsBaseName}) {
    box->setText(QStringLiteral("123"));
    for (const auto& c : cases) {
      SCOPED_TRACE(box->objectName().toStdString() + " reason " + std::to_string(int(c.reason)));
      EXPECT_EQ(inputrules::selectsAllOnFocus(c.reason), c.selects);
      box->deselect();
      box->setCursorPosition(1);
      QFocusEvent in(QEvent::FocusIn, c.reason);
      QCoreApplication::sendEvent(box, &in);
      QCoreApplication::processEvents();
      EXPECT_EQ(box->hasSelectedText(), c.selects);
      if (!c.selects) EXPECT_EQ(box->cursorPosition(), 1);
    }
  }
}

TEST_F(InputRulesTest, APasteAfterAMenuClosedGoesWhereTheCursorIs) {
  frmNew* e = openNew();
  e->txtURL->setText(QStringLiteral("a.example/"));
  e->txtURL->setCursorPosition(2);
  // The Edit menu closes: the box gets the focus back from the popup, then Paste.
  QFocusEvent back(QEvent::FocusIn, Qt::PopupFocusReason);
  QCoreApplication::sendEvent(e->txtURL, &back);
  QCoreApplication::processEvents();
  QApplication::clipboard()->setText(QStringLiteral("XY"));
  e->txtURL->paste();
  EXPECT_EQ(e->txtURL->text(), "a.XYexample/");
}

TEST_F(InputRulesTest, BoxesTakeOnlyTheirCharactersTypedOrPasted) {
  frmNew* e = openNew();
  const struct {
    QLineEdit* box;
    const char *typed, *kept;
  } cases[] = {{e->txtPagesToScan, "1a2", "12"}, {e->txtHops, "x9", "9"}, {e->txtPathsBaseName, "a'b\"c", "abc"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box->objectName().toStdString());
    c.box->clear();
    QTest::keyClicks(c.box, QString::fromLatin1(c.typed));
    EXPECT_EQ(c.box->text(), QString::fromLatin1(c.kept));
  }
  // OK follows a number box of the tab "Required Info".
  e->txtLowerLimit->clear();
  EXPECT_FALSE(e->cmdOK->isEnabled());
  QTest::keyClicks(e->txtLowerLimit, QStringLiteral("5"));
  EXPECT_TRUE(e->cmdOK->isEnabled());
}

}  // namespace
