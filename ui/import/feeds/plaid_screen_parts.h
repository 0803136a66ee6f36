// What the aggregator's settings screens share: their small secondary lines
// (in the error red where asked) and the opening of a hosted link page, which
// hands only an https address to the browser. UI thread only.
#pragma once

#include <QColor>
#include <QFuture>
#include <QString>

#include <optional>

#include "ui/import/feeds/plaid_connections_list.h"

class QLabel;
class QObject;
class QWidget;

namespace pv {

struct PlaidLinkResult;

inline const QColor kPlaidErrorColour(0xB3, 0x26, 0x1E);

// Small, wrapped, in the secondary text colour unless `colour` is given.
[[nodiscard]] QLabel* plaidSmallLine(const QString& text, const QString& objectName, QWidget* parent,
                                     std::optional<QColor> colour = std::nullopt);

// Opens the result's hosted link page and gives the result back once the
// opener ended; fails, opening nothing, when the address is not an https
// one (or, with `allowLoopbackHttp`, an http one on 127.0.0.1) or there is
// no opener. Continues on `owner`.
[[nodiscard]] QFuture<PlaidLinkResult> openHostedLinkPage(QObject* owner, const UrlOpener& open,
                                                          const PlaidLinkResult& result, bool allowLoopbackHttp);

}  // namespace pv
