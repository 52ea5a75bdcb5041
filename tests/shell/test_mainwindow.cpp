// The main window answers the registry's notices: lower windows switch its menu items and hide its
// status strips without knowing it.

#include <gtest/gtest.h>

#include <QAction>
#include <QFrame>

#include "core/Registry.h"
#include "shell/frmDownloadManager.h"
#include "sites/frmWebSites.h"
#include "support/TestWindows.h"

namespace {
class MainWindowNotices : public txtest::WindowFixture {};
}  // namespace

TEST_F(MainWindowNotices, MenuItemsAndStatusStripsFollowTheNotices) {
  frmDownloadManager& main = windows::mainWindow();
  main.showForm();
  QAction* del = main.menuItem(QStringLiteral("mnuEditDeleteWebSite"));
  ASSERT_NE(del, nullptr);

  // The web site list switches the Edit menu when it opens, through the registry.
  main.menuItem(QStringLiteral("mnuEditCopy"))->setEnabled(false);
  frmWebSites& sites = windows::webSites();
  sites.initWindow();
  EXPECT_TRUE(main.menuItem(QStringLiteral("mnuEditCopy"))->isEnabled());
  registry::enableMenuItem(QStringLiteral("mnuEditDeleteWebSite"), false);
  EXPECT_FALSE(del->isEnabled());
  registry::enableMenuItem(QStringLiteral("mnuEditDeleteWebSite"), true);
  EXPECT_TRUE(del->isEnabled());

  main.pictUpdates->show();
  main.pictHelpUpdates->show();
  emit registry::notices().hideStatusStrips();
  EXPECT_TRUE(main.pictUpdates->isHidden());
  EXPECT_TRUE(main.pictHelpUpdates->isHidden());
}
