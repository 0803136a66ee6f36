#include "database/access/register/register_rows.h"

#include <QStringList>
#include <QThread>

#include <algorithm>
#include <utility>

#include "core/enums.h"
#include "core/run_together.h"
#include "database/access/register/fresh_pages.h"
#include "database/access/register/register_line.h"
#include "database/engine/watch.h"
#include "database/schema/ledger_codes.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"

namespace pv {
namespace {

// Below this a list is worked in one go: handing out parts costs more.
constexpr std::size_t kPartedLines = 16384;
constexpr std::size_t kMostParts = 4;

class EnglishRegisterTexts final : public RegisterTexts {
 public:
  [[nodiscard]] QString transferFrom(const QString& account) const override {
    return QStringLiteral("Transfer from %1").arg(account);
  }
  [[nodiscard]] QString transferTo(const QString& account) const override {
    return QStringLiteral("Transfer to %1").arg(account);
  }
  [[nodiscard]] QString splitLineTransfer(const QString& account) const override {
    return QStringLiteral("Transfer → %1").arg(account);
  }
};

QString nameIn(const IdNames& names, const std::optional<qint64>& id) {
  if (!id.has_value()) return {};
  const auto found = names.find(*id);
  return found == names.end() ? QString() : found->second;
}

const QString& splitText() {
  static const QString text = QStringLiteral("Split");
  return text;
}

}  // namespace

const RegisterTexts& englishRegisterTexts() {
  static const EnglishRegisterTexts texts;
  return texts;
}

namespace {

template <class Row>
LineAmounts lineAmountsOfRow(const Row& transaction, qint64 accountId) {
  const TransactionType type = transactionTypeOfCode(transaction.type);
  if (type == TransactionType::transfer && transaction.accountId != accountId) {
    return {transaction.transferAmount.value_or(transaction.amount).abs(), Decimal()};
  }
  if (type == TransactionType::deposit) return {transaction.amount.abs(), Decimal()};
  return {Decimal(), transaction.amount.abs()};
}

}  // namespace

LineAmounts lineAmountsOf(const Transaction& transaction, qint64 accountId) {
  return lineAmountsOfRow(transaction, accountId);
}

LineAmounts lineAmountsOf(const LedgerTransaction& transaction, qint64 accountId) {
  return lineAmountsOfRow(transaction, accountId);
}

namespace register_detail {

const RegisterTexts& textsOf(const RegisterInputs& inputs) {
  return inputs.texts != nullptr ? *inputs.texts : englishRegisterTexts();
}

void Buckets::add(TransactionState state, const Decimal& net) {
  switch (state) {
    case TransactionState::reconciled: reconciled += net; break;
    case TransactionState::cleared: cleared += net; break;
    case TransactionState::imported: imported += net; break;
    case TransactionState::uncleared: uncleared += net; break;
  }
}

void Buckets::subtract(TransactionState state, const Decimal& net) { add(state, -net); }

RegisterSummary Buckets::summary(const Decimal& openingBalance) const {
  RegisterSummary made;
  made.reconciledTotal = openingBalance + reconciled;
  made.cleared = cleared;
  made.imported = imported;
  made.uncleared = uncleared;
  made.balance = made.reconciledTotal + cleared + imported + uncleared;
  return made;
}

RowCalc calcLine(const Transaction& transaction, qint64 accountId, const RegisterInputs& inputs,
                 const RegisterTexts& texts) {
  RowCalc calc;
  calc.transaction = &transaction;
  const TransactionType type = transactionTypeOfCode(transaction.type);
  calc.isTransfer = type == TransactionType::transfer;
  calc.incoming = calc.isTransfer && transaction.accountId != accountId;
  calc.state = transactionStateOfCode(calc.incoming ? std::optional<qint64>(transaction.transferState.value_or(0))
                                                    : std::optional<qint64>(transaction.state));
  LineAmounts amounts = lineAmountsOf(transaction, accountId);
  calc.deposit = std::move(amounts.deposit);
  calc.withdrawal = std::move(amounts.withdrawal);
  if (calc.incoming) {
    calc.otherAccountId = transaction.accountId;
    calc.otherAccountName = nameIn(inputs.accountNames, calc.otherAccountId);
    calc.payee = texts.transferFrom(*calc.otherAccountName).trimmed();
  } else if (calc.isTransfer) {
    calc.otherAccountId = transaction.transferAccountId;
    calc.otherAccountName = nameIn(inputs.accountNames, calc.otherAccountId);
    calc.payee = texts.transferTo(*calc.otherAccountName).trimmed();
  } else {
    calc.payee = nameIn(inputs.payeeNames, transaction.payeeId);
  }
  calc.net = calc.deposit - calc.withdrawal;
  if (const auto tooltip = inputs.splitTooltips.find(transaction.id); tooltip != inputs.splitTooltips.end()) {
    calc.splitTooltip = tooltip->second;
    calc.category = splitText();
  } else {
    calc.category = nameIn(inputs.categoryNames, transaction.categoryId);
  }
  return calc;
}

RegisterRow rowOf(const RowCalc& calc, const Decimal& balance, const RegisterInputs& inputs) {
  const Transaction& transaction = *calc.transaction;
  RegisterRow row;
  row.id = transaction.id;
  row.number = transaction.number;
  row.date = transaction.date;
  row.payee = calc.payee;
  row.category = calc.category;
  row.state = calc.state;
  row.withdrawal = calc.withdrawal;
  row.deposit = calc.deposit;
  row.balance = balance;
  row.comment = transaction.comment;
  row.isTransfer = calc.isTransfer;
  row.incoming = calc.incoming;
  row.otherAccountName = calc.otherAccountName;
  row.otherAccountId = calc.otherAccountId;
  row.payeeId = transaction.payeeId;
  if (!calc.splitTooltip.has_value()) row.categoryId = transaction.categoryId;
  row.splitTooltip = calc.splitTooltip;
  if (const auto found = inputs.splitCategoryIds.find(transaction.id); found != inputs.splitCategoryIds.end()) {
    row.splitCategoryIds = found->second;
  }
  if (const auto found = inputs.tagsByTransaction.find(transaction.id); found != inputs.tagsByTransaction.end()) {
    row.tagIds = found->second;
    QStringList names;
    names.reserve(static_cast<qsizetype>(row.tagIds.size()));
    row.tags.reserve(row.tagIds.size());
    for (const qint64 tagId : row.tagIds) {
      const auto name = inputs.tagNameById.find(tagId);
      names.push_back(name == inputs.tagNameById.end() ? QStringLiteral("?") : name->second);
      const auto color = inputs.tagColorById.find(tagId);
      row.tags.push_back(RegisterTag{tagId, names.back(),
                                     color == inputs.tagColorById.end() ? kDefaultTagColor : color->second});
    }
    row.tagsText = names.join(QStringLiteral(", "));
    std::sort(row.tags.begin(), row.tags.end(),
              [](const RegisterTag& a, const RegisterTag& b) { return a.id < b.id; });
  }
  row.hasAttachment = inputs.attachmentTransactionIds.contains(transaction.id);
  return row;
}

std::size_t partsFor(std::size_t count) {
  if (count < kPartedLines) return 1;
  const auto threads = static_cast<std::size_t>(std::max(1, QThread::idealThreadCount()));
  return std::min({kMostParts, threads, count / (kPartedLines / 2)});
}

void inParts(std::size_t count,
             const std::function<void(std::size_t part, std::size_t begin, std::size_t end)>& part) {
  const std::size_t parts = partsFor(count);
  if (parts <= 1) {
    part(0, 0, count);
    return;
  }
  std::vector<std::function<void()>> work;
  work.reserve(parts);
  for (std::size_t at = 0; at < parts; ++at) {
    work.emplace_back([&part, at, parts, count] { part(at, count * at / parts, count * (at + 1) / parts); });
  }
  runTogether(work);
}

std::vector<RegisterRow> preparedRows(std::size_t count) {
  std::vector<RegisterRow> rows;
  reserveFaultedIn(rows, count);
  rows.resize(count);
  return rows;
}

std::shared_ptr<const std::vector<RegisterRow>> sharedRows(std::vector<RegisterRow> rows) {
  if (rows.size() < watch_detail::kLongResult) return std::make_shared<const std::vector<RegisterRow>>(std::move(rows));
  return std::shared_ptr<const std::vector<RegisterRow>>(
      new const std::vector<RegisterRow>(std::move(rows)), [](const std::vector<RegisterRow>* held) {
        watch_detail::freeOffApplicationThread([held] { delete held; });
      });
}

std::shared_ptr<const std::vector<RegisterRow>> billLines(const Decimal& balance, const RegisterInputs& inputs,
                                                          const RegisterTexts& texts) {
  auto bills = std::make_shared<std::vector<RegisterRow>>();
  bills->reserve(inputs.bills.size());
  Decimal running = balance;
  for (const BillOccurrence& bill : inputs.bills) {
    running += bill.deposit;
    running -= bill.withdrawal;
    RegisterRow row;
    row.id = billRowId(bill.scheduleId, bill.date, bill.lineIndex);
    row.date = bill.date;
    if (bill.isTransfer) {
      const QString name = nameIn(inputs.accountNames, bill.otherAccountId);
      row.payee = (bill.incoming ? texts.transferFrom(name) : texts.transferTo(name)).trimmed();
      row.otherAccountName = name;
    } else {
      row.payee = nameIn(inputs.payeeNames, bill.payeeId);
      row.payeeId = bill.payeeId;
    }
    row.category = bill.isSplit ? splitText() : nameIn(inputs.categoryNames, bill.categoryId);
    row.withdrawal = bill.withdrawal;
    row.deposit = bill.deposit;
    row.balance = running;
    row.comment = bill.comment;
    row.isTransfer = bill.isTransfer;
    row.incoming = bill.incoming;
    row.categoryId = bill.categoryId;
    row.isBill = true;
    row.billNotWorkedOut = bill.notWorkedOut;
    bills->push_back(std::move(row));
  }
  return bills;
}

}  // namespace register_detail

RegisterData buildRegister(const Decimal& openingBalance, const std::vector<Transaction>& transactions,
                           qint64 accountId, const RegisterInputs& inputs) {
  using namespace register_detail;
  const RegisterTexts& texts = textsOf(inputs);
  // Sorting pointers keeps the rows where they are.
  std::vector<const Transaction*> order;
  order.reserve(transactions.size());
  for (const Transaction& transaction : transactions) order.push_back(&transaction);
  std::sort(order.begin(), order.end(), [](const Transaction* a, const Transaction* b) {
    return lineBefore(a->date, a->id, b->date, b->id);
  });
  // The lines are worked out side by side in parts, each part keeping its
  // own; the sums and the running balance then go through them in order.
  const std::size_t count = order.size();
  std::vector<std::vector<RowCalc>> calcs(partsFor(count));
  inParts(count, [&](std::size_t part, std::size_t begin, std::size_t end) {
    std::vector<RowCalc>& own = calcs[part];
    own.reserve(end - begin);
    for (std::size_t at = begin; at < end; ++at) own.push_back(calcLine(*order[at], accountId, inputs, texts));
  });
  Buckets buckets;
  for (const std::vector<RowCalc>& part : calcs) {
    for (const RowCalc& calc : part) buckets.add(calc.state, calc.net);
  }
  RegisterData data;
  data.summary = buckets.summary(openingBalance);
  const auto hidden = [&inputs](const RowCalc& calc) {
    // A hidden reconciled line's net is already in the starting balance.
    return inputs.hideReconciled && calc.state == TransactionState::reconciled;
  };
  Decimal running = inputs.hideReconciled ? data.summary.reconciledTotal : openingBalance;
  std::vector<Decimal> balances;
  balances.reserve(count);
  std::vector<std::size_t> firstRowOf(calcs.size());
  for (std::size_t part = 0; part < calcs.size(); ++part) {
    firstRowOf[part] = balances.size();
    for (const RowCalc& calc : calcs[part]) {
      if (hidden(calc)) continue;
      running += calc.net;
      balances.push_back(running);
    }
  }
  std::vector<RegisterRow> rows = preparedRows(balances.size());
  inParts(count, [&](std::size_t part, std::size_t, std::size_t) {
    std::size_t at = firstRowOf[part];
    for (const RowCalc& calc : calcs[part]) {
      if (hidden(calc)) continue;
      rows[at] = rowOf(calc, balances[at], inputs);
      ++at;
    }
    std::vector<RowCalc>().swap(calcs[part]);
  });
  data.rows = sharedRows(std::move(rows));
  data.bills = billLines(data.summary.balance, inputs, texts);
  return data;
}

namespace {

template <class Split>
std::vector<Transaction> incomingTransfersOf(const std::vector<Split>& splits,
                                             const std::map<qint64, Transaction>& parents, qint64 accountId) {
  std::vector<Transaction> rows;
  for (const Split& split : splits) {
    if (split.transferAccountId != accountId) continue;
    const auto parent = parents.find(split.transactionId);
    if (parent == parents.end() || parent->second.accountId == accountId) continue;
    Transaction row;
    row.id = -split.id;
    row.accountId = parent->second.accountId;
    row.date = parent->second.date;
    row.type = code(TransactionType::transfer);
    row.state = 0;
    row.amount = split.amount;
    row.comment = split.comment;
    row.transferAccountId = accountId;
    row.transferAmount = split.amount;
    row.transferState = 0;
    row.updatedAt = parent->second.updatedAt;
    rows.push_back(std::move(row));
  }
  return rows;
}

template <class Split>
QString tooltipOf(const std::vector<Split>& lines, const IdNames& accountNames, const IdNames& categoryNames,
                  const std::function<QString(const Decimal&)>& formatAmount, const RegisterTexts& texts) {
  const auto nameOr = [](const IdNames& names, qint64 id) {
    const auto found = names.find(id);
    return found == names.end() ? QStringLiteral("?") : found->second;
  };
  QStringList text;
  text.reserve(static_cast<qsizetype>(lines.size()));
  for (const Split& line : lines) {
    QString label;
    if (line.categoryId.has_value()) {
      label = nameOr(categoryNames, *line.categoryId);
    } else if (line.transferAccountId.has_value()) {
      label = texts.splitLineTransfer(nameOr(accountNames, *line.transferAccountId));
    } else {
      label = QStringLiteral("(uncategorized)");
    }
    QString entry = label + QStringLiteral("   ") + formatAmount(line.amount);
    if (!line.comment.isEmpty()) entry += QStringLiteral("  — ") + line.comment;
    text.push_back(std::move(entry));
  }
  return text.join(QLatin1Char('\n'));
}

}  // namespace

std::vector<Transaction> incomingSplitTransfers(const std::vector<TransactionSplit>& splits,
                                                const std::map<qint64, Transaction>& parents, qint64 accountId) {
  return incomingTransfersOf(splits, parents, accountId);
}

std::vector<Transaction> incomingSplitTransfers(const std::vector<LedgerSplit>& splits,
                                                const std::map<qint64, Transaction>& parents, qint64 accountId) {
  return incomingTransfersOf(splits, parents, accountId);
}

QString splitTooltipText(const std::vector<TransactionSplit>& lines, const IdNames& accountNames,
                         const IdNames& categoryNames, const std::function<QString(const Decimal&)>& formatAmount,
                         const RegisterTexts& texts) {
  return tooltipOf(lines, accountNames, categoryNames, formatAmount, texts);
}

QString splitTooltipText(const std::vector<LedgerSplit>& lines, const IdNames& accountNames,
                         const IdNames& categoryNames, const std::function<QString(const Decimal&)>& formatAmount,
                         const RegisterTexts& texts) {
  return tooltipOf(lines, accountNames, categoryNames, formatAmount, texts);
}

}  // namespace pv
