// The banks linked through the aggregator, one card each: the bank's name
// and status chip, its accounts, and Reconnect (through the hosted link page
// in the browser, for a bank that needs a fresh sign-in) and Disconnect
// (confirmed; drained first, and warned about while its updates wait). It
// loads when first shown and whenever plaidConnectionsRefreshProvider
// changes; below the cards stands the two-step sign-in card. Row states live
// as long as the list; closing it drops every session watch, and what
// arrives afterwards changes nothing. UI thread only.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "import/feeds/aggregator/plaid_inbox_source.h"

class QLabel;
class QVBoxLayout;

namespace pv {

class TwoStepBankCard;

// Opens an address in the system browser (the settings pass launchUrl).
using UrlOpener = std::function<QFuture<void>(const QString& address)>;

inline const QString kPlaidLoadFailed = QStringLiteral("Couldn’t load your bank connections.");
inline const QString kPlaidDisconnectFailed = QStringLiteral("Couldn’t disconnect this bank — please try again.");
inline const QString kPlaidReconnectFailed = QStringLiteral("Couldn’t start reconnecting — please try again.");

class PlaidConnectionsList final : public QWidget {
 public:
  enum class Step { idle, working, confirm, warn };
  struct RowUi {
    Step step = Step::idle;
    std::optional<QString> message;
    bool messageIsError = false;
    int batches = 0;
    int unopenable = 0;
    std::shared_ptr<void> sessionWatch;
  };

  // `state` outlives the list.
  PlaidConnectionsList(StateContainer& state, UrlOpener open, QWidget* parent = nullptr);
  ~PlaidConnectionsList() override;

  void reload();
  void disconnectItem(const QString& itemId, bool force);
  void reconnectItem(const QString& itemId);

  [[nodiscard]] const std::optional<QList<PlaidInboxItem>>& items() const noexcept { return items_; }
  [[nodiscard]] const RowUi* row(const QString& itemId) const;
  [[nodiscard]] bool loading() const noexcept { return loading_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  RowUi& rowOf(const QString& itemId);
  [[nodiscard]] const PlaidInboxItem* itemOf(const QString& itemId) const;
  void setRow(const QString& itemId, Step step, std::optional<QString> message = std::nullopt, bool isError = false);
  void afterReconnect(const QString& itemId);
  void bumpRefresh();
  void rebuild();
  QWidget* card(const PlaidInboxItem& item, const RowUi& ui);

  StateContainer& state_;
  UrlOpener open_;
  std::optional<QList<PlaidInboxItem>> items_;
  std::optional<QString> loadError_;
  std::map<QString, RowUi> rows_;
  int loadGeneration_ = 0;
  bool loading_ = false;
  bool shownOnce_ = false;
  StateSubscription refreshWatch_;
  QLabel* error_;
  QWidget* cards_ = nullptr;
  QVBoxLayout* layout_;
  TwoStepBankCard* twoStep_;
};

}  // namespace pv
