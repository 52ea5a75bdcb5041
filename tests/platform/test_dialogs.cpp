// Boxes under the recorder, the browser opener, the folder dialog's test answer and the picture
// control.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "platform/Dialogs.h"
#include "platform/FolderBrowser.h"
#include "platform/ImageView.h"
#include "platform/Shell.h"
#include "support/Recorder.h"

using namespace platform;

// Recorders nest: the inner one takes all boxes until its block ends. Without an answer callback,
// YesNo gives Yes, RetryCancel gives Retry and an input box gives its default text.
TEST(Dialogs, RecorderAnswersAndRecordsEveryBox) {
  txtest::ScopedDialogRecorder outer;
  {
    txtest::ScopedDialogRecorder rec;
    EXPECT_EQ(msgBox("Delete?", MsgButtons::YesNo, MsgIcon::Question), MsgResult::Yes);
    EXPECT_EQ(msgBox("Again?", MsgButtons::RetryCancel, MsgIcon::None, "Own title"), MsgResult::Retry);
    EXPECT_EQ(inputBox("Name:", QString(), "def"), "def");
    // ASSERT rather than EXPECT, since indexing a shorter vector below would be undefined.
    ASSERT_EQ(rec.messages.size(), 2u);
    EXPECT_EQ(rec.messages[0].title, "Trawlix2000");
    EXPECT_EQ(rec.messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(rec.messages[1].title, "Own title");
    ASSERT_EQ(rec.inputs.size(), 1u);
    EXPECT_EQ(rec.inputs[0].title, "Trawlix2000");

    // A callback takes precedence over the default answer: the same "Delete?" box that gave Yes
    // above now gives No.
    rec.answerMessage = [](const MessageRecord& m) { return m.text == "Delete?" ? MsgResult::No : MsgResult::OK; };
    rec.answerInput = [](const InputRecord&) { return QString(); };  // Cancel
    EXPECT_EQ(msgBox("Delete?", MsgButtons::YesNo), MsgResult::No);
    EXPECT_EQ(inputBox("Name:", "T", "def"), "");
  }
  EXPECT_EQ(dialogRecorder(), &outer) << "the previous recorder is back";
  msgBox("to the outer one");
  // One text only: the boxes answered inside the block were not passed on to the outer recorder.
  EXPECT_EQ(outer.texts(), std::vector<QString>{"to the outer one"});
}

TEST(Shell, OpensOnlyWebAddresses) {
  QStringList opened;
  // The lambda holds a reference to the local list, so the hook must be replaced before this test
  // returns.
  setOpenAddressHook([&](const QString& a) {
    opened << a;
    return true;
  });
  const std::vector<std::pair<QString, bool>> cases = {
      {"http://www.example.com/trawlix2000/help.html", true},
      {"https://example.com/", true},
      {"www.example.com/news", true},  // no scheme: http
      {"file:///etc/passwd", false},
      {"ftp://example.com/x", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const auto& [address, ok] : cases) EXPECT_EQ(openAddress(address), ok) << address.toStdString();
  EXPECT_EQ(opened, (QStringList{"http://www.example.com/trawlix2000/help.html", "https://example.com/",
                                 "http://www.example.com/news"}));
  setOpenAddressHook([](const QString&) { return false; });
  EXPECT_FALSE(openAddress("http://example.com/")) << "a failure of the opener is reported";
  setOpenAddressHook(nullptr);
}

TEST(FolderBrowser, HookAnswersWithSelectionEvents) {
  FolderBrowser bd;
  bd.setTitle("Add New Path");
  bd.setInitialFolder("/start");
  QStringList changed;
  QObject::connect(&bd, &FolderBrowser::selectionChanged, [&](const QString& path) { changed << path; });

  // The hook plays the user while showModal() runs; its return value becomes the result of
  // showModal().
  FolderBrowser::setAnswerHook([](FolderBrowser& b) {
    EXPECT_EQ(b.selectedPath(), "/start") << "the folder selected at opening";
    b.selectFolder("/a");
    b.selectFolder("/b");
    return true;
  });
  EXPECT_TRUE(bd.showModal());
  EXPECT_EQ(bd.selectedPath(), "/b");
  // "/start" is missing from the list, so preselecting the initial folder emits no
  // selectionChanged; each selectFolder() call here does.
  EXPECT_EQ(changed, (QStringList{"/a", "/b"}));

  FolderBrowser::setAnswerHook([](FolderBrowser&) { return false; });
  EXPECT_FALSE(bd.showModal());
  FolderBrowser::setAnswerHook(nullptr);
}

TEST(ImageView, LoadsPicturesAndFitsThemKeepingTheirShape) {
  QTemporaryDir dir;
  const QString png = dir.filePath("p.png");
  const QString notPicture = dir.filePath("p.jpg");
  QImage(800, 600, QImage::Format_RGB32).save(png);
  {
    // The inner block destroys the QFile, which closes it and writes out its buffer before load()
    // reads the picture.
    QFile f(notPicture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html>not a picture</html>");
  }

  ImageView view;
  view.resize(200, 300);
  EXPECT_EQ(view.pictureWidth(), 0);
  ASSERT_TRUE(view.load(png));
  EXPECT_EQ(view.pictureWidth(), 800);
  EXPECT_EQ(view.pictureHeight(), 600);
  // Before any setZoom() the picture keeps its own size, even though the view is only 200 by 300.
  EXPECT_EQ(view.pictureRect(), QRect(0, 0, 800, 600)) << "full size";
  // Zoom 0 fits the picture to the view by the smaller ratio: 200/800 = 0.25 against 300/600 =
  // 0.5, so 800x600 becomes 200x150.
  view.setZoom(0);
  const QRect fitted = view.pictureRect();
  EXPECT_EQ(fitted.size(), QSize(200, 150));
  EXPECT_TRUE(view.rect().contains(fitted));

  // The name ends in .jpg but the content is HTML, so the extension alone does not make a load
  // succeed.
  EXPECT_FALSE(view.load(notPicture));
  EXPECT_EQ(view.pictureWidth(), 0) << "a failed load leaves no stale picture";
  EXPECT_FALSE(view.load(dir.filePath("missing.png")));
  // Loaded again because the failed loads left the view empty, and clear() would otherwise have
  // nothing to remove.
  ASSERT_TRUE(view.load(png));
  view.clear();
  EXPECT_FALSE(view.hasPicture());
}
