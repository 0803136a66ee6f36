// One investment on the Holdings tab: title, subtitle, the price column and
// the actions (open the quote page, view transactions, add a transaction,
// delete). At least 560 pixels wide the price and the actions share the
// title's row in a 336-pixel block; narrower, the actions wrap underneath.
// A press elsewhere on the tile edits the investment. UI thread only.
#pragma once

#include <QDate>
#include <QFrame>
#include <QString>
#include <QUrl>

#include <functional>

#include "core/date_format.h"
#include "database/access/accounts/account_money_style.h"
#include "investments/holdings_calc.h"
#include "ui/foundation/design/design_system.h"

class QGridLayout;
class QLabel;
class QToolButton;
class QWidget;

namespace pv {

class ElidedLinesLabel;

struct HoldingTileParts {
  HoldingRow row;
  FinanceColors colours;
  LoftdeskDateFormat dateFormat;
  MoneyStyle style;       // the row's currency's
  bool converted = false;  // shown in another currency than its own
  QString linkSiteId;      // the row's own, else the default
  QDate today;             // a price of another day is stale
  std::function<void()> addTransaction;
  std::function<void()> edit;
  std::function<void()> viewTransactions;
  std::function<void()> remove;
  std::function<void(const QUrl&)> openQuotePage;
};

// objectName "holding-tile"; its parts "holding-title", "holding-subtitle",
// "holding-price", "holding-price-detail", "holding-stale" (the clock),
// "holding-converted", and the buttons "holding-open-quote",
// "holding-view-transactions", "holding-add-transaction", "holding-delete".
class HoldingTile final : public QFrame {
 public:
  static constexpr int kWideFrom = 560;
  static constexpr int kTrailingWidth = 336;

  explicit HoldingTile(HoldingTileParts parts, QWidget* parent = nullptr);

  [[nodiscard]] bool wide() const noexcept { return wide_; }
  [[nodiscard]] qint64 investmentId() const noexcept { return parts_.row.investmentId; }
  // The address the open button opens: the site's, else Yahoo Finance's;
  // none when the symbol makes none.
  [[nodiscard]] std::optional<QUrl> quotePageAddress() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QWidget* priceColumn();
  QWidget* actions();
  QToolButton* actionButton(const QString& name, const QIcon& icon, const QString& tip,
                            const std::function<void()>& run);
  void arrange(bool wide);

  HoldingTileParts parts_;
  bool wide_ = false;
  bool arranged_ = false;
  QGridLayout* grid_;
  QWidget* text_;
  ElidedLinesLabel* title_;
  ElidedLinesLabel* subtitle_;
  QWidget* price_;
  QWidget* actions_;
};

}  // namespace pv
