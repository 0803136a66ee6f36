// "Match your bank accounts": one line per bank account of a linked bank
// that no ledger account is matched to, each with "Not now" (the start),
// "Create new account" or a ledger account of the open document. Continue
// creates the new accounts one at a time, in line order, and closes with the
// chosen ledger account uid of each line not left for later; Cancel closes
// with none. A failed creation closes it with that failure and no result;
// the accounts made before it stay. UI thread only.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <exception>
#include <map>
#include <optional>
#include <vector>

#include "import/feeds/aggregator/plaid_connections.h"

class QComboBox;
class QPushButton;

namespace pv {

class StateContainer;
struct Account;

class PlaidMatchDialog final : public QDialog {
 public:
  // `state` outlives the dialog.
  PlaidMatchDialog(StateContainer& state, QList<PlaidUnmappedAccount> unmapped, QWidget* parent = nullptr);

  // Line index to ledger account uid; set once the dialog was accepted.
  [[nodiscard]] const std::optional<std::map<int, QString>>& chosen() const noexcept { return chosen_; }
  [[nodiscard]] std::exception_ptr failure() const noexcept { return failure_; }

 private:
  // A line's choice: later, a new account, or a ledger account's uid.
  struct Choice {
    enum class Kind { later, create, existing } kind = Kind::later;
    QString uid;
  };

  void fillChoices(const std::vector<Account>& accounts);
  void proceed();
  void createNext(std::size_t line, std::map<int, QString> chosen);
  void setWorking(bool working);
  void failWith(std::exception_ptr failure);

  StateContainer& state_;
  QList<PlaidUnmappedAccount> unmapped_;
  std::vector<Choice> choice_;
  std::vector<QComboBox*> pickers_;
  QPushButton* cancel_;
  QPushButton* continue_;
  std::optional<std::map<int, QString>> chosen_;
  std::exception_ptr failure_;
  bool working_ = false;
};

}  // namespace pv
