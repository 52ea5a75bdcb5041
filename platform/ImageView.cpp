/*
 * Holds one decoded picture and paints it: loading, sharing and clearing replace the image and its
 * path together and schedule a repaint, which asks pictureRect where to draw.
 */
#include "platform/ImageView.h"

#include <QImageReader>
#include <QPainter>

namespace platform {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {}

bool ImageView::load(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  QImage image = reader.read();
  // A failed read gives a null image, so the earlier picture is dropped as well.
  mImage = std::move(image);
  mFileName = mImage.isNull() ? QString() : path;
  update();
  return !mImage.isNull();
}

bool ImageView::showPictureOf(const ImageView& other) {
  mImage = other.mImage;  // shared, not copied
  mFileName = other.mFileName;
  update();
  return !mImage.isNull();
}

void ImageView::clear() {
  mImage = QImage();
  mFileName.clear();
  update();
}

void ImageView::setZoom(int zoom) {
  const int z = zoom == 0 ? 0 : 100;
  if (z == mZoom) return;
  mZoom = z;
  update();
}

QRect ImageView::pictureRect() const {
  if (mImage.isNull()) return {};
  if (mZoom != 0) return QRect(QPoint(0, 0), mImage.size());
  // A 400x200 picture in a 200x200 control becomes 200x100, drawn at (0, 50); a picture smaller
  // than the control is enlarged.
  const QSize fitted = mImage.size().scaled(size(), Qt::KeepAspectRatio);
  return QRect(QPoint((QWidget::width() - fitted.width()) / 2, (QWidget::height() - fitted.height()) / 2), fitted);
}

void ImageView::paintEvent(QPaintEvent*) {
  if (mImage.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, mZoom == 0);
  painter.drawImage(pictureRect(), mImage);
}

}  // namespace platform
