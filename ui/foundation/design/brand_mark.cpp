#include "ui/foundation/design/brand_mark.h"

#include <QDir>
#include <QPixmap>

namespace pv {

BrandMark::BrandMark(const QString& assetsFolder, int size, QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("brandMark"));
  setFixedSize(size, size);
  setAccessibleName(QStringLiteral("Pennyvane"));
  const QPixmap image(QDir(assetsFolder).filePath(QString::fromLatin1(kBrandMarkAsset)));
  if (image.isNull()) return;
  const qreal ratio = devicePixelRatioF();
  QPixmap scaled = image.scaled(QSize(size, size) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  scaled.setDevicePixelRatio(ratio);
  setPixmap(scaled);
}

}  // namespace pv
