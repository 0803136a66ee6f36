#include "ui/import/feeds/plaid_screen_parts.h"

#include <QLabel>
#include <QPalette>
#include <QUrl>

#include <stdexcept>

#include "core/future_watch.h"
#include "import/feeds/aggregator/plaid_link_service.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

QLabel* plaidSmallLine(const QString& text, const QString& objectName, QWidget* parent, std::optional<QColor> colour) {
  QLabel* line = plainLabel(text, parent);
  line->setObjectName(objectName);
  line->setWordWrap(true);
  QFont font = line->font();
  font.setPointSizeF(font.pointSizeF() * 0.9);
  line->setFont(font);
  QPalette colours = line->palette();
  colours.setColor(QPalette::WindowText, colour.value_or(parent->palette().color(QPalette::PlaceholderText)));
  line->setPalette(colours);
  return line;
}

QFuture<PlaidLinkResult> openHostedLinkPage(QObject* owner, const UrlOpener& open, const PlaidLinkResult& result,
                                           bool allowLoopbackHttp) {
  const QUrl address(result.hostedLinkUrl, QUrl::StrictMode);
  const bool secure = address.scheme() == QStringLiteral("https") && !address.host().isEmpty();
  const bool loopback = allowLoopbackHttp && address.scheme() == QStringLiteral("http") &&
                        address.host() == QStringLiteral("127.0.0.1");
  if (!address.isValid() || !(secure || loopback) || !open) {
    return QtFuture::makeExceptionalFuture<PlaidLinkResult>(
        std::make_exception_ptr(std::runtime_error("the hosted link address is not https")));
  }
  return thenOn(owner, open(result.hostedLinkUrl), [result] { return result; });
}

}  // namespace pv
