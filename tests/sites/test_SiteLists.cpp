// The site editor's file type and filter lists: the two New buttons open the catalogue editors
// (or ask for Apply first), and what those editors make shows up in the lists when the site editor
// is active again.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "SiteEditorFixture.h"
#include "catalogues/frmFileTypeChild.h"
#include "catalogues/frmNewFilter.h"
#include "sites/SiteLists.h"

namespace {

using txtest::windowsOf;

// These tests go back and forth between the site editor and the two catalogue editors it opens.
// The New buttons depend on the state of the site editor: it must be in Edit mode with no unsaved
// moves in its lists. What a catalogue editor saves reaches the lists only when the site editor is
// shown or activated again, so each step ends with showForm or Form_Activate before the lists are
// read.
struct SiteListsTest : sitetest::SiteEditorFixture {
  static QStringList texts(const platform::ListView& l) {
    QStringList out;
    // Rows count from 1, so the last one is count() itself.
    for (int i = 1; i <= l.count(); ++i) out << l.text(i);
    return out;
  }
  // deleteLater only posts an event, which no running event loop picks up here. Sending these
  // events by hand destroys the closed editors, so that windowsOf no longer finds them.
  void deleteLaterNow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(SiteListsTest, NewButtonsAskForApplyOnANewSiteAndOpenTheEditorsOnceSaved) {
  frmNew* e = openNew();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->siteLists()->cmdNewFileType->isEnabled());
  EXPECT_TRUE(e->siteLists()->cmdNewFilter->isEnabled());
  const struct {
    QPushButton* button;
    const char *text, *title;
  } refusals[] = {{e->siteLists()->cmdNewFileType, "Please click the Apply button before modifying filetypes.",
                   "Must save before adding new filetype"},
                  {e->siteLists()->cmdNewFilter, "Please click the Apply button before modifying filters.",
                   "Must save before adding new filter"}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.text);
    // Cleared for each button, so the size of 1 below counts this click's message alone.
    dialogs->clear();
    r.button->click();
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(lastMessage()->text, r.text);
    EXPECT_EQ(lastMessage()->title, r.title);
    EXPECT_EQ(lastMessage()->icon, platform::MsgIcon::Information);
  }
  EXPECT_TRUE(windowsOf<frmFileTypeChild>().isEmpty());
  EXPECT_TRUE(windowsOf<frmNewFilter>().isEmpty());

  e->txtURL->setText(QStringLiteral("lists.example/"));
  e->cmdApply->click();
  // Apply stored the site and turned New into Edit, which is what lets the same buttons open their
  // editors from here on.
  ASSERT_EQ(e->mTypeofAccess, AccessMode::Edit);

  // A new file type, made in its editor, is offered when the site editor is in front again.
  dialogs->clear();
  e->siteLists()->cmdNewFileType->click();
  EXPECT_TRUE(dialogs->messages.empty());
  ASSERT_EQ(windowsOf<frmFileTypeChild>().size(), 1);
  frmFileTypeChild* type = windowsOf<frmFileTypeChild>().first();
  EXPECT_EQ(type->caption(), "New Filetype");
  EXPECT_EQ(type->mAction, AccessMode::New);
  QTest::keyClicks(type->txtFileTypeExtention, QStringLiteral("xyz"));
  type->btnOK->click();
  deleteLaterNow();
  EXPECT_TRUE(windowsOf<frmFileTypeChild>().isEmpty());
  e->showForm();
  EXPECT_TRUE(texts(*e->siteLists()->lvwFiletypesAvailable).contains(QStringLiteral("xyz")));

  // A filter moved and not saved: the filter editor waits for Apply.
  addFilter(61, QStringLiteral("Old"), QStringLiteral("no"));
  // The filter was added straight to the data base, so the editor learns of it only by being
  // activated.
  e->Form_Activate();
  e->siteLists()->lvwFiltersAvailable->setSelected(1, true);
  e->siteLists()->cmdMoveFilterToAssigned->click();
  // The site is already stored, so this time the refusal comes from the unsaved move alone.
  // Opening the filter editor now would lead to another activation, which reloads the lists and
  // would drop the move.
  ASSERT_TRUE(e->listsChanged());
  dialogs->clear();
  e->siteLists()->cmdNewFilter->click();
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(lastMessage()->title, "Must save before adding new filter");
  EXPECT_TRUE(windowsOf<frmNewFilter>().isEmpty());

  e->cmdApply->click();
  dialogs->clear();
  e->siteLists()->cmdNewFilter->click();
  EXPECT_TRUE(dialogs->messages.empty());
  ASSERT_EQ(windowsOf<frmNewFilter>().size(), 1);
  frmNewFilter* filter = windowsOf<frmNewFilter>().first();
  EXPECT_EQ(filter->mTypeofAccess, AccessMode::New);
  QTest::keyClicks(filter->txtFilterName, QStringLiteral("Fresh"));
  filter->cmdOK->click();
  deleteLaterNow();
  EXPECT_TRUE(windowsOf<frmNewFilter>().isEmpty());
  e->showForm();
  // "Old" is not offered a second time, because the Apply above stored it as the site's own.
  EXPECT_EQ(texts(*e->siteLists()->lvwFiltersAvailable), QStringList{QStringLiteral("Fresh")});
  EXPECT_EQ(texts(*e->siteLists()->lvwFiltersAssigned), QStringList{QStringLiteral("Old")});
}

}  // namespace
