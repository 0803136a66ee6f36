// The section under "Bank feeds (Pennyvane Cloud)": while the aggregator
// feeds are offered (plaidBankFeedsOfferedProvider, followed as it changes)
// it connects a bank through the aggregator's hosted link page in the
// browser and follows that link session, and below lists the linked banks
// and the sync controls; otherwise it only says the feeds are not in this
// build. Only an https link page reaches the browser. Closing the section
// drops the session watch; what arrives afterwards changes nothing. UI
// thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "import/feeds/aggregator/plaid_session_status.h"
#include "ui/import/feeds/plaid_connections_list.h"

class QLabel;
class QVBoxLayout;

namespace pv {

class PlaidSyncControls;

inline const QString kPlaidNotAvailable =
    QStringLiteral("Connected bank feeds are coming to Pennyvane Cloud. Not available in this build yet.");

class PlaidConnectSection final : public QWidget {
 public:
  // `state` outlives the section.
  PlaidConnectSection(StateContainer& state, UrlOpener open, QWidget* parent = nullptr);
  ~PlaidConnectSection() override;

  void connectBank();
  void tryAgain();

  [[nodiscard]] bool busy() const noexcept { return busy_; }
  [[nodiscard]] const std::optional<QString>& linkToken() const noexcept { return linkToken_; }
  [[nodiscard]] std::optional<PlaidLinkSessionStatus> lastStatus() const noexcept { return lastStatus_; }
  [[nodiscard]] bool watching() const noexcept { return session_ != nullptr; }

 private:
  void rebuild();
  void failWith(const std::exception_ptr& failure);

  StateContainer& state_;
  UrlOpener open_;
  bool offered_ = false;
  std::optional<bool> keyPresent_;
  bool busy_ = false;
  std::optional<QString> error_;
  std::optional<QString> linkToken_;
  std::optional<PlaidLinkSessionStatus> lastStatus_;
  std::shared_ptr<void> session_;
  bool connected_ = false;

  StateSubscription offeredWatch_;
  StateSubscription keyWatch_;
  QVBoxLayout* layout_;
  QWidget* head_ = nullptr;
  PlaidConnectionsList* list_;
  PlaidSyncControls* sync_;
  QLabel* errorLine_;
};

}  // namespace pv
