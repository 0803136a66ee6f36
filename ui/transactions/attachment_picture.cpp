#include "ui/transactions/attachment_picture.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>

#include "documents/attachments/attachment_files.h"
#include "ui/foundation/design/symbol_icons.h"

namespace pv {

namespace {

constexpr int kSide = kAttachmentPictureSize;
constexpr qreal kCorner = 4;

QColor inkColour() { return QApplication::palette().color(QPalette::WindowText); }

QPixmap blank() {
  QPixmap pixmap(kSide, kSide);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// Scaled so that the shorter side fills the square, then cut to it.
std::optional<QPixmap> thumbnailOf(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && size.width() > 0 && size.height() > 0) {
    reader.setScaledSize(size.scaled(kSide, kSide, Qt::KeepAspectRatioByExpanding));
  }
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  if (image.width() < kSide || image.height() < kSide) {
    image = image.scaled(kSide, kSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  }
  const QRect square((image.width() - kSide) / 2, (image.height() - kSide) / 2, kSide, kSide);
  QPixmap pixmap = blank();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(0, 0, kSide, kSide), kCorner, kCorner);
  painter.setClipPath(rounded);
  painter.drawImage(QRect(0, 0, kSide, kSide), image, square);
  return pixmap;
}

// A page with a folded corner, and the letters "PDF" on it.
QPixmap pdfMark() {
  QPixmap pixmap = blank();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor red(0xC6, 0x28, 0x28);
  painter.setPen(QPen(red, 1.5));
  painter.drawPolygon(QPolygonF({QPointF(6, 2), QPointF(18, 2), QPointF(23, 7), QPointF(23, 26), QPointF(6, 26)}));
  painter.drawPolyline(QPolygonF({QPointF(18, 2), QPointF(18, 7), QPointF(23, 7)}));
  QFont font = painter.font();
  font.setPixelSize(7);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRectF(6, 12, 17, 10), Qt::AlignCenter, QStringLiteral("PDF"));
  return pixmap;
}

// A picture frame with a crack through it.
QPixmap brokenMark() {
  QPixmap pixmap = blank();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(inkColour(), 1.5));
  painter.drawRoundedRect(QRectF(3, 5, 22, 18), 2, 2);
  painter.drawPolyline(QPolygonF({QPointF(14, 5), QPointF(11, 12), QPointF(16, 15), QPointF(13, 23)}));
  painter.drawEllipse(QPointF(8, 10), 1.5, 1.5);
  return pixmap;
}

QPixmap paperclipMark() { return symbolIcon(Symbol::paperclip, inkColour(), kSide).pixmap(kSide, kSide); }

}  // namespace

AttachmentPicture attachmentPicture(const QString& fileName, const std::optional<QString>& path) {
  const QString mime = guessMimeType(fileName);
  if (mime.startsWith(QStringLiteral("image/")) && path.has_value()) {
    if (std::optional<QPixmap> thumbnail = thumbnailOf(*path)) {
      return {AttachmentPictureKind::thumbnail, std::move(*thumbnail)};
    }
    return {AttachmentPictureKind::brokenImage, brokenMark()};
  }
  if (mime == QStringLiteral("application/pdf")) return {AttachmentPictureKind::pdf, pdfMark()};
  return {AttachmentPictureKind::file, paperclipMark()};
}

QString describe(AttachmentPictureKind kind) {
  switch (kind) {
    case AttachmentPictureKind::thumbnail:
      return QStringLiteral("Picture");
    case AttachmentPictureKind::brokenImage:
      return QStringLiteral("Picture that can't be shown");
    case AttachmentPictureKind::pdf:
      return QStringLiteral("PDF");
    case AttachmentPictureKind::file:
      break;
  }
  return QStringLiteral("File");
}

}  // namespace pv
