#include "ui/cloud/account/google_continue_button.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>

namespace pv {
namespace {

const QColor kFace(0xFF, 0xFF, 0xFF);
const QColor kText(0x1F, 0x1F, 0x1F);
const QColor kOutline(0x74, 0x77, 0x75);
constexpr int kPaddingX = 12;
constexpr int kGap = 10;

}  // namespace

GoogleContinueButton::GoogleContinueButton(const QString& assetsFolder, std::function<void()> action,
                                           QWidget* parent)
    : QPushButton(QStringLiteral("Continue with Google"), parent) {
  setObjectName(QStringLiteral("google-continue"));
  setAccessibleName(text());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  const QPixmap mark(QDir(assetsFolder).filePath(QString::fromLatin1(kGoogleMarkAsset)));
  if (!mark.isNull()) {
    const qreal ratio = devicePixelRatioF();
    mark_ = mark.scaled(QSize(kMarkSize, kMarkSize) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    mark_.setDevicePixelRatio(ratio);
  }
  connect(this, &QPushButton::clicked, this, [this] {
    if (action_) action_();
  });
  setAction(std::move(action));
}

void GoogleContinueButton::setAction(std::function<void()> action) {
  action_ = std::move(action);
  setEnabled(static_cast<bool>(action_));
}

QSize GoogleContinueButton::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  const int width = 2 * kPaddingX + kMarkSize + kGap + metrics.horizontalAdvance(text());
  return {width, std::max(kMinimumHeight, metrics.height() + 16)};
}

QSize GoogleContinueButton::minimumSizeHint() const { return sizeHint(); }

void GoogleContinueButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(0.38);
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = frame.height() / 2;
  QPainterPath outline;
  outline.addRoundedRect(frame, radius, radius);
  painter.fillPath(outline, kFace);
  // The pressed and hovered states darken the face a little.
  if (isEnabled() && (isDown() || underMouse())) {
    QColor shade = kText;
    shade.setAlphaF(isDown() ? 0.12F : 0.08F);
    painter.fillPath(outline, shade);
  }
  painter.setPen(QPen(kOutline, 1));
  painter.drawPath(outline);

  const QFontMetrics metrics = fontMetrics();
  const int contentWidth = kMarkSize + kGap + metrics.horizontalAdvance(text());
  int x = std::max(kPaddingX, (width() - contentWidth) / 2);
  if (!mark_.isNull()) {
    painter.drawPixmap(QPoint(x, (height() - kMarkSize) / 2), mark_);
  }
  x += kMarkSize + kGap;
  painter.setPen(kText);
  painter.drawText(QRect(x, 0, width() - x - kPaddingX, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   metrics.elidedText(text(), Qt::ElideRight, width() - x - kPaddingX));
  if (hasFocus()) {
    QPen ring(palette().color(QPalette::Highlight), 2);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame.adjusted(2, 2, -2, -2), radius - 2, radius - 2);
  }
}

}  // namespace pv
