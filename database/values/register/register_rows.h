// The values of one account's register: its lines, the account's totals by
// state, the coming bill occurrences and the two money columns of a line.
// The register's building is in database/access/register/register_rows.h.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/decimal.h"
#include "core/enums.h"
#include "database/schema/tag_color.h"

namespace pv {

struct RegisterTag {
  qint64 id = 0;
  QString name{};                      // "?" when the tag's name is missing
  quint32 color = kDefaultTagColor;  // ARGB
  friend bool operator==(const RegisterTag&, const RegisterTag&) = default;
};

// One line of the register. Amounts are magnitudes; the net is deposit
// minus withdrawal.
struct RegisterRow {
  qint64 id = 0;  // a transaction; minus a split line's id; or a bill row id
  QString number{};
  QDate date{};
  QString payee{};     // the payee's name or the transfer text
  QString category{};  // the category's name, "Split", or empty
  TransactionState state = TransactionState::uncleared;  // seen from this account
  Decimal withdrawal{};
  Decimal deposit{};
  Decimal balance{};  // after this line
  QString comment{};
  bool isTransfer = false;
  bool incoming = false;
  std::optional<QString> otherAccountName{};  // on transfer lines
  std::optional<qint64> payeeId{};
  std::optional<qint64> categoryId{};  // none on split transactions
  std::optional<qint64> otherAccountId{};
  std::optional<QString> splitTooltip{};
  std::vector<qint64> splitCategoryIds{};
  std::vector<qint64> tagIds{};  // in link order
  QString tagsText{};            // the tag names in link order, joined by ", "
  bool hasAttachment = false;
  std::vector<RegisterTag> tags{};  // by tag id ascending
  bool isBill = false;
  bool billNotWorkedOut = false;

  [[nodiscard]] Decimal net() const { return deposit - withdrawal; }
};

// The whole account's totals, whatever is hidden or filtered.
struct RegisterSummary {
  Decimal balance{};          // opening plus every line's net
  Decimal reconciledTotal{};  // opening plus the reconciled lines' net
  Decimal cleared{};
  Decimal imported{};
  Decimal uncleared{};
  friend bool operator==(const RegisterSummary&, const RegisterSummary&) = default;
};

// Lists handed between the register's stages are shared and never changed:
// a stage that gets the very list it had before skips its work.
using RegisterRowList = std::shared_ptr<const std::vector<RegisterRow>>;

struct RegisterData {
  RegisterRowList rows{};  // the transaction lines in register order
  RegisterSummary summary{};
  RegisterRowList bills{};  // the bill lines, in the order of the occurrences
};

// One coming occurrence of a schedule as the register shows it.
struct BillOccurrence {
  qint64 scheduleId = 0;
  bool isSplit = false;
  int lineIndex = 0;  // 1-based split line of another account's schedule; 0 otherwise
  QDate date{};
  Decimal withdrawal{};
  Decimal deposit{};
  bool isTransfer = false;
  bool incoming = false;
  std::optional<qint64> otherAccountId{};
  std::optional<qint64> payeeId{};
  std::optional<qint64> categoryId{};
  QString comment{};
  bool notWorkedOut = false;
  friend bool operator==(const BillOccurrence&, const BillOccurrence&) = default;
};

using IdNames = std::unordered_map<qint64, QString>;
using IdLists = std::unordered_map<qint64, std::vector<qint64>>;

// A line's two money columns in the account's register: an arriving
// transfer deposits its transfer amount, a transfer out withdraws, other
// rows by their type. Their difference is what the line adds to the
// running balance.
struct LineAmounts {
  Decimal deposit;
  Decimal withdrawal;
};

}  // namespace pv
