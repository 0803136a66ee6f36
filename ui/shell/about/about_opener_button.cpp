#include "ui/shell/about/about_opener_button.h"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QVariantAnimation>

#include "app/state/platform_values.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "ui/foundation/design/literal_text.h"
#include "update/notices/update_ready_notices.h"
#include "ui/shell/topbar/reduce_motion.h"
#include "ui/shell/topbar/top_bar_icons.h"

namespace pv {

namespace {
constexpr int kAboutIconSize = 20;
constexpr int kDotSize = 8;
}  // namespace

AboutOpenerButton::AboutOpenerButton(StateContainer& container, std::function<void()> onPress, QWidget* parent)
    : QToolButton(parent), container_(container), pulse_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("aboutButton"));
  setAutoRaise(true);
  setIconSize(QSize(kAboutIconSize, kAboutIconSize));
  setAccessibleName(QStringLiteral("About Pennyvane Loftdesk"));
  pulse_->setObjectName(QStringLiteral("aboutPulse"));
  pulse_->setDuration(2 * kAboutPulseMsPerDirection);
  pulse_->setKeyValueAt(0.0, 0.0);
  pulse_->setKeyValueAt(0.5, 1.0);
  pulse_->setKeyValueAt(1.0, 0.0);
  pulse_->setEasingCurve(QEasingCurve::Linear);
  pulse_->setLoopCount(-1);
  connect(pulse_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  connect(this, &QToolButton::clicked, this, [onPress = std::move(onPress)] { onPress(); });
  // Listeners keep what they are told: a value is not read back while it
  // is being made.
  container.observe(this, updateReadyVersionProvider, [this](const std::optional<QString>& version) {
    readyVersion_ = version;
    bringInLine();
  });
  container.observe(this, updateIndicatorPulsingProvider, [this](const bool& pulsing) {
    pulsing_ = pulsing;
    bringInLine();
  });
  container.observe(this, reduceMotionProvider, [this](const bool& still) {
    stillness_ = still;
    bringInLine();
  });
}

void AboutOpenerButton::bringInLine() {
  setToolTip(readyVersion_ ? plainAutoText(container_.read(liveCatalogueProvider)->aboutUpdateReadyTooltip(*readyVersion_))
                           : QStringLiteral("About Pennyvane Loftdesk"));
  const bool shouldPulse = pulsing_ && !stillness_;
  if (shouldPulse && pulse_->state() != QAbstractAnimation::Running) {
    pulse_->start();
  } else if (!shouldPulse && (pulse_->state() != QAbstractAnimation::Stopped || pulse_->currentTime() != 0)) {
    pulse_->stop();
    pulse_->setCurrentTime(0);
  }
  update();
}

void AboutOpenerButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  option.icon = QIcon();
  option.text.clear();
  painter.drawComplexControl(QStyle::CC_ToolButton, option);

  const double t = pulse_->state() == QAbstractAnimation::Stopped ? 0.0 : pulse_->currentValue().toDouble();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(rect().center());
  painter.scale(1 + 0.18 * t, 1 + 0.18 * t);
  painter.setOpacity(1 - 0.45 * t);
  const QRectF icon(-kAboutIconSize / 2.0, -kAboutIconSize / 2.0, kAboutIconSize, kAboutIconSize);
  if (!readyVersion_) {
    painter.drawPixmap(icon.topLeft(),
                       barGlyphPixmap(BarGlyph::info, palette().color(QPalette::WindowText), kAboutIconSize));
    return;
  }
  const QColor primary = palette().color(QPalette::Highlight);
  painter.drawPixmap(icon.topLeft(), barGlyphPixmap(BarGlyph::systemUpdate, primary, kAboutIconSize));
  painter.setPen(Qt::NoPen);
  painter.setBrush(primary);
  painter.drawEllipse(QRectF(icon.right() - kDotSize + 2, icon.top() - 2, kDotSize, kDotSize));
}

}  // namespace pv
