#include "ui/foundation/design/app_icons.h"

#include <QCache>
#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <array>
#include <memory>
#include <optional>
#include <utility>

namespace pv {
namespace {

struct IconFile {
  AppIcon icon;
  const char* name;
};

constexpr std::array kIconFiles{
    IconFile{AppIcon::accountBalance, "account_balance"}, IconFile{AppIcon::add, "add"},
    IconFile{AppIcon::arrowDown, "arrow_down"},
    IconFile{AppIcon::arrowDownLeft, "arrow_down_left"},  IconFile{AppIcon::arrowUp, "arrow_up"},
    IconFile{AppIcon::arrowUpRight, "arrow_up_right"},    IconFile{AppIcon::back, "back"},
    IconFile{AppIcon::backspace, "backspace"},            IconFile{AppIcon::chevronDown, "chevron_down"},
    IconFile{AppIcon::chevronLeft, "chevron_left"},       IconFile{AppIcon::chevronRight, "chevron_right"},
    IconFile{AppIcon::close, "close"},                    IconFile{AppIcon::copy, "copy"},
    IconFile{AppIcon::delete_, "delete"},                 IconFile{AppIcon::drag, "drag"},
    IconFile{AppIcon::edit, "edit"},                      IconFile{AppIcon::eye, "eye"},
    IconFile{AppIcon::eyeOff, "eye_off"},                 IconFile{AppIcon::flag, "flag"},
    IconFile{AppIcon::flask, "flask"},                    IconFile{AppIcon::inbox, "inbox"},
    IconFile{AppIcon::more, "more"},                      IconFile{AppIcon::openExternal, "open_external"},
    IconFile{AppIcon::savings, "savings"},                IconFile{AppIcon::settings, "settings"},
    IconFile{AppIcon::spinner, "spinner"},                IconFile{AppIcon::transfer, "transfer"},
    IconFile{AppIcon::trendingDown, "trending_down"},     IconFile{AppIcon::trendingUp, "trending_up"},
    IconFile{AppIcon::tune, "tune"},                      IconFile{AppIcon::wallet, "wallet"},
};

constexpr std::array<AppIcon, kIconFiles.size()> kAllIcons = [] {
  std::array<AppIcon, kIconFiles.size()> icons{};
  for (std::size_t at = 0; at < kIconFiles.size(); ++at) icons[at] = kIconFiles[at].icon;
  return icons;
}();

constexpr float kDisabledOpacity = 0.4F;

// The icons' own SVG texts draw in "currentColor"; each colour asked for
// gets a renderer of its own, kept for the next paint.
QSvgRenderer* rendererFor(AppIcon icon, const QColor& colour) {
  static QCache<QString, QSvgRenderer> renderers(256);
  const QString path = appIconPath(icon);
  const QString key = path + QLatin1Char('|') + colour.name(QColor::HexRgb);
  if (QSvgRenderer* kept = renderers.object(key)) return kept;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  QByteArray text = file.readAll();
  text.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
  auto renderer = std::make_unique<QSvgRenderer>(text);
  if (!renderer->isValid()) return nullptr;
  QSvgRenderer* made = renderer.get();
  renderers.insert(key, renderer.release());
  return made;
}

class SvgIconEngine final : public QIconEngine {
 public:
  SvgIconEngine(AppIcon icon, std::optional<QColor> colour, QPalette::ColorRole role)
      : icon_(icon), colour_(std::move(colour)), role_(role) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    QColor colour;
    if (colour_) {
      colour = *colour_;
      if (mode == QIcon::Disabled) colour.setAlphaF(colour.alphaF() * kDisabledOpacity);
    } else {
      colour = QGuiApplication::palette().color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                                                role_);
    }
    const int side = std::min(rect.width(), rect.height());
    const QRectF box(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side, side);
    paintAppIcon(*painter, box, icon_, colour);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1);
  }

  // `size` is in device pixels already.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    {
      QPainter painter(&pixmap);
      paint(&painter, QRect(QPoint(0, 0), pixmap.size()), mode, state);
    }
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
  }

  [[nodiscard]] QIconEngine* clone() const override { return new SvgIconEngine(*this); }
  [[nodiscard]] QString key() const override { return QStringLiteral("pv-svg-icon"); }

 private:
  AppIcon icon_;
  std::optional<QColor> colour_;
  QPalette::ColorRole role_;
};

}  // namespace

std::span<const AppIcon> allAppIcons() { return kAllIcons; }

QString appIconPath(AppIcon icon) {
  for (const IconFile& file : kIconFiles) {
    if (file.icon == icon) return QStringLiteral(":/assets/icons/%1.svg").arg(QLatin1String(file.name));
  }
  return {};
}

QIcon appIcon(AppIcon icon, const QColor& colour) {
  return QIcon(new SvgIconEngine(icon, colour, QPalette::ButtonText));
}

QIcon appIcon(AppIcon icon, QPalette::ColorRole role) { return QIcon(new SvgIconEngine(icon, std::nullopt, role)); }

QPixmap appPixmap(AppIcon icon, const QColor& colour, int size, qreal devicePixelRatio) {
  return appIcon(icon, colour).pixmap(QSize(size, size), devicePixelRatio);
}

void paintAppIcon(QPainter& painter, const QRectF& box, AppIcon icon, const QColor& colour) {
  QColor opaque = colour;
  opaque.setAlpha(255);
  QSvgRenderer* renderer = rendererFor(icon, opaque);
  if (renderer == nullptr) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(painter.opacity() * static_cast<qreal>(colour.alphaF()));
  renderer->render(&painter, box);
  painter.restore();
}

IconLabel::IconLabel(AppIcon icon, int size, QWidget* parent) : QLabel(parent), icon_(icon), size_(size) {
  setFixedSize(size, size);
}

void IconLabel::setIcon(AppIcon icon) {
  if (icon == icon_) return;
  icon_ = icon;
  update();
}

void IconLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor colour = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole());
  paintAppIcon(painter, QRectF(0, 0, size_, size_), icon_, colour);
}

}  // namespace pv
