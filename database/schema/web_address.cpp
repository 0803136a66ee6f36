#include "database/schema/web_address.h"

namespace pv {

std::optional<QUrl> openableWebAddress(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme();  // QUrl lower-cases the scheme
  if (scheme != u"http" && scheme != u"https") return std::nullopt;
  if (url.host().isEmpty()) return std::nullopt;
  return url;
}

}  // namespace pv
