// The home dashboard's accounts card: the grouped accounts list in its
// compact form with each account's balance; the heading opens the accounts
// page and each account its register. Follows the accounts view
// preferences; its folds are kept apart from the page's. UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/state/state_fwd.h"
#include "ledger/accounts/accounts_ledger.h"

class QGridLayout;
class QLabel;

namespace pv {

class GroupedAccountsList;

// With the amount's natural width beside the name the row would be too
// narrow: the amount goes under the name.
[[nodiscard]] bool amountGoesUnderName(int amountWidth, int rowWidth);

// One account of the card: name, balance, tap to open its register.
class HomeAccountRow final : public QWidget {
 public:
  static constexpr int kNameRoom = 140;
  static constexpr double kClosedOpacity = 0.55;

  HomeAccountRow(StateContainer& container, const AccountsLedger& ledger, const Account& account, bool selected,
                 QWidget* parent = nullptr);
  [[nodiscard]] bool amountUnderName() const noexcept { return under_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void place(bool under);

  StateContainer& container_;
  qint64 accountId_;
  QGridLayout* grid_;
  QLabel* name_;
  QString fullName_;
  QLabel* amount_;
  bool under_ = false;
};

class HomeAccountsCard final : public QWidget {
 public:
  // `openAccounts` goes to the accounts page; `container` outlives the card.
  HomeAccountsCard(StateContainer& container, std::function<void()> openAccounts, QWidget* parent = nullptr);

  void setLedger(AccountsLedger ledger);

 private:
  void refresh();

  StateContainer& container_;
  std::function<void()> openAccounts_;
  std::optional<AccountsLedger> ledger_;
  GroupedAccountsList* list_;
};

}  // namespace pv
