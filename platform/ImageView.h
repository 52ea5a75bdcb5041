#pragma once
// The picture control: loads a picture file, tells its size in pixels and shows it at full size
// (zoom 100) or fitted into the control keeping its proportions (zoom 0).

#include <QImage>
#include <QString>
#include <QWidget>

namespace platform {

class ImageView : public QWidget {
  Q_OBJECT
 public:
  explicit ImageView(QWidget* parent = nullptr);

  // Loads the picture; false (and no picture) when the file is missing or is not a picture.
  // Never shows a message.
  bool load(const QString& path);
  // Shows the picture that another control holds, as loaded from its file, without reading or
  // decoding the file again; false (and no picture) when that control holds none.
  bool showPictureOf(const ImageView& other);
  void clear();  // shows no picture
  QString fileName() const { return mFileName; }
  bool hasPicture() const { return !mImage.isNull(); }
  const QImage& picture() const { return mImage; }  // as decoded from the file (null if none)

  int pictureWidth() const { return mImage.isNull() ? 0 : mImage.width(); }
  int pictureHeight() const { return mImage.isNull() ? 0 : mImage.height(); }

  // 0 fits the picture into the control, 100 shows it at full size; other values count as 100.
  void setZoom(int zoom);
  int zoom() const { return mZoom; }

  // Where the picture is drawn inside the control, in pixels (empty when there is none).
  QRect pictureRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage mImage;
  QString mFileName;
  int mZoom = 100;
};

}  // namespace platform
