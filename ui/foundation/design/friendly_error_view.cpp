#include "ui/foundation/design/friendly_error_view.h"
#include "ui/foundation/design/literal_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace pv {

FriendlyErrorView::FriendlyErrorView(FriendlyErrorParts parts, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("friendlyErrorView"));
  setAttribute(Qt::WA_TranslucentBackground);
  if (parent == nullptr) {
    // Outside the application's root no direction is set yet.
    setLayoutDirection(QLocale::system().language() == QLocale::Arabic ? Qt::RightToLeft : Qt::LeftToRight);
  }
  auto* column = new QVBoxLayout(this);
  column->setSpacing(parts.compact ? 4 : 12);
  column->setAlignment(parts.compact ? Qt::AlignTop | Qt::AlignHCenter : Qt::AlignCenter);

  auto* symbol = plainLabel();
  symbol->setObjectName(QStringLiteral("friendlyErrorSymbol"));
  const int side = parts.compact ? 28 : 48;
  symbol->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(side, side));
  symbol->setAlignment(Qt::AlignCenter);
  column->addWidget(symbol);

  auto* title = plainLabel(parts.title.value_or(QStringLiteral("Something went wrong")));
  title->setObjectName(QStringLiteral("friendlyErrorTitle"));
  title->setAlignment(Qt::AlignCenter);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * (parts.compact ? 1.2 : 1.5));
  title->setFont(titleFont);
  column->addWidget(title);

  auto* message = plainLabel(parts.message.value_or(QStringLiteral("This part of the screen failed to load.")));
  message->setObjectName(QStringLiteral("friendlyErrorMessage"));
  message->setAlignment(Qt::AlignCenter);
  message->setWordWrap(true);
  column->addWidget(message);

  if (parts.onQuit || parts.onRetry) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->setAlignment(Qt::AlignCenter);
    if (parts.onQuit) {
      auto* quit =
          new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), literalText(QStringLiteral("Quit")));
      quit->setObjectName(QStringLiteral("friendlyErrorQuit"));
      connect(quit, &QPushButton::clicked, this, parts.onQuit);
      row->addWidget(quit);
    }
    if (parts.onRetry) {
      auto* retry =
          new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), literalText(QStringLiteral("Try again")));
      retry->setObjectName(QStringLiteral("friendlyErrorRetry"));
      retry->setDefault(true);
      connect(retry, &QPushButton::clicked, this, parts.onRetry);
      row->addWidget(retry);
    }
    column->addLayout(row);
  }
}

FriendlyErrorView* FriendlyErrorView::fromFrameworkError(QWidget* parent) {
  return new FriendlyErrorView({.compact = true}, parent);
}

QWidget* buildOrFriendlyError(const std::function<QWidget*()>& build,
                              const std::function<void(std::exception_ptr)>& report, QWidget* parent) {
  try {
    QWidget* built = build();
    if (built != nullptr && parent != nullptr) built->setParent(parent);
    return built;
  } catch (...) {
    if (report) report(std::current_exception());
    return FriendlyErrorView::fromFrameworkError(parent);
  }
}

}  // namespace pv
