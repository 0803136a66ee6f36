// "Match bank-feed accounts": one row per feed account that no ledger
// account is linked to yet, each with a choice of "Create new account" (the
// start) or a ledger account of the open document. Continue creates the new
// accounts one at a time, in row order, and closes with the whole map;
// Cancel closes with none. A failed creation closes it with that failure
// and no map; the accounts made before it stay. UI thread only.
#pragma once

#include <QDialog>
#include <QList>

#include <exception>
#include <optional>
#include <vector>

#include "import/feeds/bank_feed_account_map.h"
#include "import/feeds/bank_feed_provider.h"

class QComboBox;
class QPushButton;

namespace pv {

class StateContainer;
struct Account;

class BankFeedMatchDialog final : public QDialog {
 public:
  // `state` outlives the dialog.
  BankFeedMatchDialog(StateContainer& state, QList<BankFeedAccount> unlinked, QWidget* parent = nullptr);

  // Set once the dialog was accepted.
  [[nodiscard]] const std::optional<BankFeedAccountMap>& chosen() const noexcept { return chosen_; }
  // Set when creating an account failed.
  [[nodiscard]] std::exception_ptr failure() const noexcept { return failure_; }
  [[nodiscard]] bool working() const noexcept { return working_; }

 private:
  void fillChoices(const std::vector<Account>& accounts);
  void proceed();
  void createNext(std::size_t row, BankFeedAccountMap map);
  void setWorking(bool working);
  void failWith(std::exception_ptr failure);

  StateContainer& state_;
  QList<BankFeedAccount> unlinked_;
  // Per row: a ledger account id, or none for a new account.
  std::vector<std::optional<qint64>> choice_;
  std::vector<QComboBox*> pickers_;
  QPushButton* cancel_;
  QPushButton* continue_;
  std::optional<BankFeedAccountMap> chosen_;
  std::exception_ptr failure_;
  bool working_ = false;
};

}  // namespace pv
