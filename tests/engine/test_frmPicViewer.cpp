// The picture viewer: default and saved frame, fitting the picture, deleting its file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPushButton>

#include "core/Globals.h"
#include "engine/frmPicViewer.h"
#include "core/modCommon.h"
#include "platform/ImageView.h"
#include "support/HttpServer.h"
#include "support/Recorder.h"
#include "support/TestDb.h"

namespace {

class PicViewerTest : public txtest::DbFixture {
 protected:
  void TearDown() override {
    if (frmPicViewer* v = windows::picViewerIfLoaded()) v->unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DbFixture::TearDown();
  }
  QString picture(const QString& name, int w, int h) {
    const QString file = mDir.filePath(name);
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    EXPECT_TRUE(img.save(file, "PNG"));
    return file;
  }
  // What a download window does with each saved file.
  frmPicViewer& hand(const QString& file) {
    frmPicViewer& v = windows::picViewer();
    v.setPicturePath(file);
    v.Gear1()->load(file);
    v.sizePicture();
    return v;
  }
  txtest::ScopedDialogRecorder dialogs;
};

TEST_F(PicViewerTest, CreatedHiddenWithDefaultOrSavedFrame) {
  frmPicViewer& v = windows::picViewer();
  EXPECT_EQ(v.caption(), "Picture Viewer");
  EXPECT_FALSE(v.isShown());
  EXPECT_EQ(&windows::picViewer(), &v);  // one shared instance
  EXPECT_EQ(v.height(), 3600);
  EXPECT_EQ(v.width(), 4800);
  EXPECT_EQ(v.top(), 0);
  EXPECT_EQ(v.left(), 0);
  v.unload();
  EXPECT_EQ(windows::picViewerIfLoaded(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // The viewer stores no frame of its own, but one stored under its caption is used.
  EXPECT_EQ(txtest::rawValue(mDbPath, "select count(*) from win_pos").toInt(), 0);
  saveWinPos("Picture Viewer", 300, 450, 6000, 7500);
  frmPicViewer& again = windows::picViewer();
  EXPECT_EQ(again.height(), 6000);
  EXPECT_EQ(again.width(), 7500);
  EXPECT_EQ(again.top(), 300);
  EXPECT_EQ(again.left(), 450);
}

TEST_F(PicViewerTest, LargePictureFitsAndFullSizeOnceTheWindowIsLarger) {
  frmPicViewer& v = hand(picture("big.png", 800, 600));
  v.showForm();
  platform::ImageView* gear = v.Gear1();
  EXPECT_EQ(gear->geometry(), QRect(3, 3, 305, 205));  // 50 twips in, the window less 230 x 520 twips
  EXPECT_EQ(gear->zoom(), 0);

  v.setFrame(0, 0, 600 * 15 + 520 + 300, 800 * 15 + 230 + 300);  // the resize alone shows it at full size
  EXPECT_TRUE(testsupport::waitFor([&] { return gear->zoom() == 100; }, 3000));
  v.setFrame(0, 0, 600 * 15 + 520, 800 * 15 + 230);  // exactly as large as the control: full size
  v.sizePicture();
  EXPECT_EQ(gear->zoom(), 100);
  v.setFrame(0, 0, 600 * 15 + 520 - 15, 800 * 15 + 230);
  v.sizePicture();
  EXPECT_EQ(gear->zoom(), 0);
  v.setFrame(0, 0, 600 * 15 + 520 + 300, 800 * 15 + 230 + 300);

  // Wider than the control but lower than it: fitted.
  hand(picture("wide.png", 900, 40));
  EXPECT_EQ(gear->zoom(), 0);
  hand(picture("tall.png", 40, 700));
  EXPECT_EQ(gear->zoom(), 0);
  hand(picture("small.png", 40, 40));
  EXPECT_EQ(gear->zoom(), 100);
}

TEST_F(PicViewerTest, DeleteRemovesTheShownFileOnly) {
  frmPicViewer& v = windows::picViewer();
  const QString bystander = picture("other.png", 10, 10);
  v.cmdDelete()->click();  // nothing shown yet: nothing happens
  EXPECT_TRUE(QFile::exists(bystander));

  const QString shown = picture("shown.png", 20, 20);
  hand(shown);
  ASSERT_TRUE(v.Gear1()->hasPicture());
  v.cmdDelete()->click();
  EXPECT_FALSE(QFile::exists(shown));
  EXPECT_FALSE(v.Gear1()->hasPicture());
  EXPECT_TRUE(QFile::exists(bystander));

  v.cmdDelete()->click();  // the file is gone already
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(windows::picViewerIfLoaded() != nullptr);
}

}  // namespace
