#include "ui/foundation/design/app_look.h"

#include <QApplication>
#include <QStyleFactory>

#include "ui/foundation/design/app_style.h"

namespace pv {
namespace {

QStyle* plainStyleNamed(const QString& name) {
  if (QStyle* named = QStyleFactory::create(name)) return named;
  return QStyleFactory::create(QStringLiteral("Fusion"));
}

AppLook appLookNow() {
  AppLook look{QApplication::palette(), QString(), std::nullopt};
  QStyle* style = QApplication::style();
  if (const auto* ours = dynamic_cast<const AppStyle*>(style)) {
    look.scheme = ours->scheme();
    style = ours->baseStyle();
  }
  look.styleName = style->name();
  return look;
}

// The application hands a new palette to its widgets in a posted event; they
// have it at once instead, as a style sheet's widgets had theirs.
void setPaletteNow(const QPalette& palette) {
  QApplication::setPalette(palette);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
}

}  // namespace

AppLook installAppTheme(const AppTheme& theme) {
  AppLook before = appLookNow();
  if (auto* ours = dynamic_cast<AppStyle*>(QApplication::style())) {
    ours->setScheme(theme.scheme);
  } else {
    QApplication::setStyle(new AppStyle(theme.scheme, before.styleName));
  }
  // After the style: a new style may bring its own palette.
  setPaletteNow(theme.palette());
  return before;
}

void restoreAppLook(const AppLook& look) {
  auto* ours = dynamic_cast<AppStyle*>(QApplication::style());
  if (look.scheme.has_value()) {
    if (ours != nullptr) {
      ours->setScheme(*look.scheme);
    } else {
      QApplication::setStyle(new AppStyle(*look.scheme, look.styleName));
    }
  } else if (ours != nullptr) {
    QApplication::setStyle(plainStyleNamed(look.styleName));
  }
  setPaletteNow(look.palette);
}

}  // namespace pv
