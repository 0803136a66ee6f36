// Whether an account already holds a statement transaction: a snapshot of
// the account's stored transactions, each of which absorbs at most one
// statement transaction. Not thread-safe; one engine per preview or import.
#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <unordered_map>
#include <vector>

#include "core/decimal.h"
#include "import/statements/transaction_info.h"

namespace pv {

// A stored transaction as the engine sees it.
struct ExistingTransaction {
  qint64 id = 0;
  QDate date{};
  Decimal amount{};    // a magnitude; the type gives the direction
  int type = 0;        // 1 deposit, 2 withdrawal, 3 transfer
  QString number{};    // check number; empty when none
  QString fitid{};     // empty when none
  QString payeeName{};  // empty without a payee
  int state = 0;       // 0 uncleared, 1 cleared, 2 reconciled, 3 imported
  // A transfer booked on the other account whose transfer account is this
  // one: money in. Its state is that of its receiving side.
  bool incoming = false;

  friend bool operator==(const ExistingTransaction&, const ExistingTransaction&) = default;
};

struct DedupResult {
  bool isDuplicate = false;
  std::optional<qint64> matchedId{};
  std::optional<qint64> upgradeId{};  // the match, when it should be marked imported

  friend bool operator==(const DedupResult&, const DedupResult&) = default;
};

inline constexpr DedupResult kNotDuplicate{};

// Lower case with every character other than a-z and 0-9 dropped.
[[nodiscard]] QString normalizedPayee(const QString& payee);
// Either side empty once normalised, or one contains the other.
[[nodiscard]] bool payeesCompatible(const QString& statementPayee, const QString& storedPayee);
// The type a statement transaction is written with: 3 for a transfer, else
// 1 for an amount of 0 or more and 2 for a negative one.
[[nodiscard]] int statementTypeCode(const TransactionInfo& info);
// A transfer with a positive amount: money in from the other account.
[[nodiscard]] bool isIncomingTransfer(const TransactionInfo& info);

class DedupEngine {
 public:
  explicit DedupEngine(std::vector<ExistingTransaction> existing);

  // The first stored transaction in list order, not matched before, of
  // the statement's magnitude and type (a transfer also of its direction),
  // within 2 days (14 when both carry a check number), whose check number,
  // FITID and payee do not disagree. A match is used up.
  [[nodiscard]] DedupResult check(const TransactionInfo& info);

  [[nodiscard]] const std::vector<ExistingTransaction>& existing() const noexcept { return existing_; }

 private:
  struct Key {
    Decimal amount;
    int type = 0;
    bool incoming = false;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
      return key.amount.hash() * 31U + std::size_t(key.type) * 2U + std::size_t(key.incoming);
    }
  };
  // Positions in the list, ascending, by Julian day; matched ones removed.
  using Days = std::unordered_map<qint64, std::vector<std::size_t>>;

  std::vector<ExistingTransaction> existing_;
  std::vector<QString> normalizedPayees_;
  std::unordered_map<Key, Days, KeyHash> index_;
};

}  // namespace pv
