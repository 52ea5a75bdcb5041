// The editors' list routines and the first-line cutter.
#include <gtest/gtest.h>

#include "core/modCommon.h"
#include "platform/AppError.h"
#include "platform/ListView.h"
#include "platform/Shell.h"
#include "support/Recorder.h"

using platform::ListView;

namespace {

void fill(ListView& list, std::initializer_list<const char*> texts) {
  if (list.columnCount() == 0) {
    list.addColumn(QStringLiteral("Name"), 1500);
    list.addColumn(QStringLiteral("ID"), 600);
  }
  int id = list.count() + 1;
  for (const char* t : texts) {
    const int row = list.add(QString::fromLatin1(t));
    list.setSubItem(row, 1, QString::number(id++));
  }
}

QStringList texts(const ListView& list) {
  QStringList out;
  for (int i = 1; i <= list.count(); ++i) out << list.text(i);
  return out;
}

TEST(MoveSelectedItems, MovesSelectedRowsAndSortsBothLists) {
  for (const bool keepUnsorted : {false, true}) {
    ListView from, to;
    from.setMultiSelect(true);
    fill(from, {"bmp", "gif", "jpg", "png", "tif"});
    fill(to, {"zip", "avi"});
    from.setSelected(1, false);
    for (int i : {2, 4, 5}) from.setSelected(i, true);  // gif, png, tif
    from.setSelected(1, false);
    moveSelectedItems(from, to, keepUnsorted);
    EXPECT_EQ(texts(from), (QStringList{"bmp", "jpg"}));
    EXPECT_TRUE(from.sorted());
    if (keepUnsorted)
      EXPECT_EQ(texts(to), (QStringList{"zip", "avi", "gif", "png", "tif"}));
    else
      EXPECT_EQ(texts(to), (QStringList{"avi", "gif", "png", "tif", "zip"}));
    const int gif = to.findText(QStringLiteral("gif"));
    EXPECT_EQ(to.subItem(gif, 1), QStringLiteral("2"));  // the id travels with the row
  }
}

TEST(MoveSelectedItems, NothingSelectedLeavesBothSorted) {
  ListView from, to;
  fill(from, {"b", "a"});
  fill(to, {"d", "c"});
  for (int i = 1; i <= from.count(); ++i) from.setSelected(i, false);
  moveSelectedItems(from, to, false);
  EXPECT_EQ(texts(from), (QStringList{"a", "b"}));
  EXPECT_EQ(texts(to), (QStringList{"c", "d"}));
}

TEST(RemoveDuplicates, RemovesRowsTheOtherListHoldsIgnoringCase) {
  ListView from, other, empty;
  fill(from, {"gif", "JPG", "png"});
  fill(other, {"jpg", "zip"});
  removeDuplicates(from, empty);
  EXPECT_EQ(texts(from), (QStringList{"gif", "JPG", "png"}));
  removeDuplicates(from, other);
  EXPECT_EQ(texts(from), (QStringList{"gif", "png"}));
  ListView all;
  fill(all, {"png", "gif"});
  removeDuplicates(from, all);
  EXPECT_EQ(from.count(), 0);
}

// Rows whose texts share a first word or differ only in letter case, as file type and filter
// names do: the selected row moves, and only whole texts count as duplicates.
TEST(MoveSelectedItems, MovesTheSelectedRowItselfNotARowWithALikeText) {
  struct Case {
    std::initializer_list<const char*> from;
    int selectedRow;  // position in the unsorted source
    QStringList leftInFrom, movedTexts, movedIds;
  };
  const Case cases[] = {
      {{"jpg large", "jpg"}, 2, {"jpg large"}, {"jpg"}, {"2"}},
      {{"Ads", "ads"}, 2, {"Ads"}, {"ads"}, {"2"}},
  };
  for (const Case& c : cases) {
    ListView from, to;
    fill(from, c.from);
    fill(to, {});
    from.setSelected(c.selectedRow, true);
    moveSelectedItems(from, to, true);
    EXPECT_EQ(texts(from), c.leftInFrom) << c.movedTexts.join(',').toStdString();
    EXPECT_EQ(texts(to), c.movedTexts);
    QStringList ids;
    for (int i = 1; i <= to.count(); ++i) ids << to.subItem(i, 1);
    EXPECT_EQ(ids, c.movedIds) << "the id of the selected row travels";
  }
}

TEST(RemoveDuplicates, ComparesWholeTextsIgnoringCase) {
  ListView from, other;
  fill(from, {"jpg large", "jpg", "tar", "Tar.GZ", "ads"});
  fill(other, {"jpg", "tar.gz", "ads extra"});
  removeDuplicates(from, other);
  EXPECT_EQ(texts(from), (QStringList{"jpg large", "tar", "ads"}));
}

TEST(SplitFirstLine, CutsLineByLine) {
  QString text = QStringLiteral("12\r\n34\r\n");
  QString line;
  splitFirstLine(text, line);
  EXPECT_EQ(line, QStringLiteral("12"));
  EXPECT_EQ(text, QStringLiteral("34\r\n"));
  splitFirstLine(text, line);
  EXPECT_EQ(line, QStringLiteral("34"));
  EXPECT_EQ(text, QString());
  text = QStringLiteral("no break");
  splitFirstLine(text, line);
  EXPECT_EQ(line, QStringLiteral("no break"));
  EXPECT_EQ(text, QString());
  splitFirstLine(text, line);
  EXPECT_EQ(line, QString());
}

TEST(SplitFirstLine, PositionsBeyondSixteenBitsOverflow) {
  QString fits(32764, QLatin1Char('x'));  // past-the-end position 32765, plus 2 fits
  QString line;
  splitFirstLine(fits, line);
  EXPECT_EQ(line.size(), 32764);
  QString tooLong(32765, QLatin1Char('x'));
  try {
    splitFirstLine(tooLong, line);
    FAIL() << "no overflow";
  } catch (const platform::AppError& e) {
    EXPECT_EQ(e.number(), 6);
  }
}

TEST(LaunchBrowser, ReportsAMissingBrowserOnce) {
  txtest::ScopedDialogRecorder boxes;
  QStringList opened;
  platform::setOpenAddressHook([&](const QString& a) {
    opened << a;
    return false;
  });
  Launch_Browser(0, QStringLiteral("http://example.com/"));
  platform::setOpenAddressHook({});
  EXPECT_EQ(opened, QStringList{QStringLiteral("http://example.com/")});
  ASSERT_EQ(boxes.texts().size(), 1u);
  EXPECT_EQ(boxes.texts()[0], QStringLiteral("Sorry, couldn't find your browser."));
}

}  // namespace
