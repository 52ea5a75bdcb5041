#pragma once
// The picture viewer: a window of its own that shows the picture a download window saved last,
// fitted into the window when it is larger, and lets the user delete that file. One shared
// instance, reached through windows::picViewer() (created on first use without being shown).
//
// A download window hands it each saved file: setPicturePath(path), Gear1()->load(path),
// sizePicture().

#include <QString>

#include "platform/Form.h"

class QPushButton;
namespace platform {
class ImageView;
}

class frmPicViewer : public platform::Form {
  Q_OBJECT
 public:
  frmPicViewer();

  // The file of the picture shown (write only).
  void setPicturePath(const QString& vData) { mPicturePath = vData; }
  // Places the image control in the window and fits the picture when it is larger than the control.
  void sizePicture();

  platform::ImageView* Gear1();
  QPushButton* cmdDelete();

  void cmdDelete_Click();

 protected:
  void Form_Load() override;
  void Form_Resize() override;
  void showEvent(QShowEvent* event) override;  // the window paints at a bounded rate

 private:
  void placeDeleteButton();

  QString mPicturePath;
  platform::ImageView* mGear1 = nullptr;
  QPushButton* mCmdDelete = nullptr;
};

namespace windows {
// The one shared instance, created on first use; IfLoaded never creates it.
frmPicViewer& picViewer();
frmPicViewer* picViewerIfLoaded();
}  // namespace windows
