/*
 * Shows one picture in a single shared window and deletes its file on request. The accessor at the
 * top builds the window when there is none or the last one was unloaded, and loads it before
 * handing it out. Loading restores the stored frame and then lays out the picture, and each resize
 * repeats that layout. Sizes from the form are in twips and are turned into pixels just before
 * they reach the widgets.
 */
#include "engine/frmPicViewer.h"

#include <QFile>
#include <QPointer>
#include <QPushButton>

#include "core/modCommon.h"
#include "platform/Events.h"
#include "platform/PaintPacer.h"
#include "platform/ImageView.h"

using platform::kTwipsPerPixel;

namespace {
// Becomes null by itself when the window is destroyed, so the accessors below never follow a
// dangling pointer.
QPointer<frmPicViewer> gPicViewer;

int pixels(int twips) { return qRound(double(twips) / kTwipsPerPixel); }
}  // namespace

namespace windows {
frmPicViewer& picViewer() {
  if (!gPicViewer || gPicViewer->isUnloaded()) gPicViewer = new frmPicViewer();
  gPicViewer->ensureLoaded();
  return *gPicViewer;
}
frmPicViewer* picViewerIfLoaded() {
  return (gPicViewer && !gPicViewer->isUnloaded()) ? gPicViewer.data() : nullptr;
}
}  // namespace windows

frmPicViewer::frmPicViewer() : platform::Form(QStringLiteral("frmPicViewer"), Kind::TopLevel) {
  mGear1 = new platform::ImageView(this);
  mGear1->setObjectName(QStringLiteral("Gear1"));
  mCmdDelete = new QPushButton(QStringLiteral("&Delete"), this);
  mCmdDelete->setObjectName(QStringLiteral("cmdDelete"));
  connect(mCmdDelete, &QPushButton::clicked, this, [this] { platform::guardEvent([this] { cmdDelete_Click(); }); });
}

platform::ImageView* frmPicViewer::Gear1() {
  ensureLoaded();
  return mGear1;
}

QPushButton* frmPicViewer::cmdDelete() {
  ensureLoaded();
  return mCmdDelete;
}

void frmPicViewer::Form_Load() {
  setCaption(QStringLiteral("Picture Viewer"));
  int top = 0, left = 0, height = 0, width = 0;
  try {
    getWinPos(QStringLiteral("Picture Viewer"), top, left, height, width);
  } catch (const std::exception&) {
    height = 0;  // no stored frame to be had: the default frame
  }
  // A height of 0 stands for "nothing stored", whether getWinPos left it so or the catch set it.
  if (height != 0) setFrame(top, left, height, width);
  else setFrame(0, 0, 3600, 4800);
  sizePicture();
}

void frmPicViewer::Form_Resize() { sizePicture(); }

void frmPicViewer::sizePicture() {
  // Each step that cannot be done is passed over; the next one runs.
  const int controlHeight = height() - 520;
  const int controlWidth = width() - 230;
  mGear1->setGeometry(pixels(50), pixels(50), std::max(0, pixels(controlWidth)), std::max(0, pixels(controlHeight)));
  placeDeleteButton();
  if (!mGear1->hasPicture()) {
    mGear1->setZoom(100);
    return;
  }
  const int pictureHeight = mGear1->pictureHeight() * kTwipsPerPixel;
  const int pictureWidth = mGear1->pictureWidth() * kTwipsPerPixel;
  // Zoom 0 fits the picture to the control and 100 shows it at full size. In the default frame of
  // 3600 by 4800 the control gets 3080 by 4570 twips, so a picture 4600 twips wide is fitted.
  mGear1->setZoom(controlHeight < pictureHeight || controlWidth < pictureWidth ? 0 : 100);
}

void frmPicViewer::placeDeleteButton() {
  // Bottom right of the window, above the picture where the two meet.
  const QSize hint = mCmdDelete->sizeHint();
  // The QWidget:: prefix gets the width in pixels; the form's own width() is in twips.
  const int x = std::max(0, QWidget::width() - hint.width() - 4);
  const int y = std::max(0, QWidget::height() - hint.height() - 2);
  mCmdDelete->setGeometry(x, y, hint.width(), hint.height());
  mCmdDelete->raise();
}

// The path is kept after the delete, so a second click tries the same file again and the failed
// removal is ignored.
void frmPicViewer::cmdDelete_Click() {
  if (mPicturePath.isEmpty()) return;
  mGear1->clear();
  // A file that has gone already (deleted before, or by someone else) is no error.
  QFile::remove(mPicturePath);
}

void frmPicViewer::showEvent(QShowEvent* event) {
  platform::Form::showEvent(event);
  platform::paintOwnBackgrounds(this);
  platform::pacePainting(this);
}
