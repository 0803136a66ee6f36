#include "database/access/transactions/transaction_save.h"

#include <functional>
#include <utility>

#include "core/amount_parsing.h"
#include "core/validation.h"
#include "database/access/lists/payees_and_categories.h"
#include "database/access/money/money_styles.h"
#include "database/access/transactions/transactions.h"
#include "database/database.h"
#include "database/values/transactions/split_draft.h"

namespace pv {
namespace {

// Runs one step of the save in a transaction: its own one for a save that
// opened none, else the caller's.
using StepRunner = std::function<void(const std::function<void(TransactionContext&)>&)>;

template <class T, class Body>
T inStep(const StepRunner& run, const Body& body) {
  T result{};
  run([&](TransactionContext& tx) { result = body(tx); });
  return result;
}

std::optional<qint64> resolveRef(AppDatabase& db, const StepRunner& run, const RefChoice& choice,
                              qint64 (*getOrCreate)(AppDatabase&, TransactionContext&, const QString&)) {
  if (const auto* kept = std::get_if<KeepRef>(&choice)) return kept->id;
  const QString name = std::get<NamedRef>(choice).name.trimmed();
  if (name.isEmpty()) return std::nullopt;
  return inStep<qint64>(run, [&](TransactionContext& tx) { return getOrCreate(db, tx, name); });
}

std::optional<Decimal> absOf(const std::optional<Decimal>& value) {
  if (!value.has_value()) return std::nullopt;
  return value->abs();
}

// The transaction row and, when editing with another kind than KeepSplits
// or saving split lines, its lines; then the receiving side's state and the
// tags. Returns the row's id.
qint64 writeTransaction(AppDatabase& db, TransactionContext& tx, const TransactionSaveInput& input,
                        const NewTransaction& row, const std::optional<std::vector<SplitDraft>>& lines) {
  qint64 id = 0;
  if (input.existing.has_value()) {
    id = input.existing->id;
    updateTransaction(db, tx, id, row);
    if (lines.has_value()) {
      replaceSplits(db, tx, id, *lines);
    } else if (!std::holds_alternative<KeepSplits>(input.splits)) {
      replaceSplits(db, tx, id, {});
    }
  } else {
    id = addTransaction(db, tx, row, input.uid);
    if (lines.has_value()) replaceSplits(db, tx, id, *lines);
  }
  if (row.type == TransactionType::transfer && input.sourceState.has_value()) {
    setTransactionState(db, tx, id, input.state, TransactionStateSides{.source = false, .transfer = true});
  }
  if (input.tagIds.has_value()) {
    const std::vector<qint64> tags(input.tagIds->begin(), input.tagIds->end());
    replaceTransactionTags(db, tx, id, tags);
  }
  return id;
}

NewTransaction newTransactionOf(const TransactionSaveInput& input) {
  return NewTransaction{.accountId = input.accountId,
                        // The date column keeps the calendar day only, so the
                        // input's day stands also when the row's is the same.
                        .date = input.date,
                        .type = input.type,
                        .amount = input.amount,
                        .number = input.number,
                        .comment = input.comment,
                        .state = input.state};
}

TransactionSaveResult saveSplitOrPlain(AppDatabase& db, const StepRunner& run, const TransactionSaveInput& input,
                                       const TransactionSaveOptions& options) {
  NewTransaction row = newTransactionOf(input);
  row.payeeId = resolveRef(db, run, input.payee, &getOrCreatePayee);
  const auto* replace = std::get_if<ReplaceSplits>(&input.splits);
  if (replace == nullptr) {
    row.categoryId = resolveRef(db, run, input.category, &getOrCreateCategory);
    return TransactionSaved{
        inStep<qint64>(run, [&](TransactionContext& tx) { return writeTransaction(db, tx, input, row, {}); })};
  }

  std::vector<SplitDraft> drafts;
  std::vector<Decimal> amounts;
  Decimal total;
  for (const SplitLineInput& line : replace->lines) {
    const QString amountText = line.amountText.trimmed();
    if (amountText.isEmpty()) continue;
    const std::optional<Decimal> amount = parseAmount(amountText, options.marks);
    if (!amount.has_value() || amount->isZero()) {
      return TransactionSaveRefused{.problem = TransactionSaveProblem::splitLineAmount};
    }
    SplitDraft draft{.amount = *amount, .comment = line.comment};
    if (line.transferAccountId.has_value()) {
      draft.transferAccountId = line.transferAccountId;
    } else if (const QString name = line.categoryName.trimmed(); !name.isEmpty()) {
      // The same guard as a category named on its own: "category:" + name.
      draft.categoryId = inStep<qint64>(run, [&](TransactionContext& tx) { return getOrCreateCategory(db, tx, name); });
    }
    drafts.push_back(std::move(draft));
    amounts.push_back(*amount);
    total += *amount;
  }
  if (drafts.empty()) return TransactionSaveRefused{.problem = TransactionSaveProblem::noSplitLines};
  if (!Validate::splitsSumToParent(input.amount, amounts).isValid()) {
    const MoneyStyle style = inStep<MoneyStyle>(run, [&](TransactionContext& tx) {
      return accountMoneyStyleOf(db, tx, input.accountId, options.marks.value_or(NumberMarks{}));
    });
    return TransactionSaveRefused{.problem = TransactionSaveProblem::splitTotal,
                                  .totalText = style.format(total),
                                  .amountText = style.format(input.amount)};
  }
  // A split transaction carries its categories on its lines.
  return TransactionSaved{
      inStep<qint64>(run, [&](TransactionContext& tx) { return writeTransaction(db, tx, input, row, drafts); })};
}

// Whether an edit keeps the accounts, the magnitude and the stored transfer
// amount of the row: then that transfer amount stays.
bool keepsStoredTransferAmount(const TransactionSaveInput& input) {
  if (!input.existing.has_value()) return false;
  const Transaction& stored = *input.existing;
  return stored.accountId == input.accountId && stored.transferAccountId == input.transferAccountId &&
         stored.amount.abs() == input.amount.abs() && absOf(stored.transferAmount) == absOf(input.transferAmount);
}

TransactionSaveResult saveTransfer(AppDatabase& db, const StepRunner& run, const TransactionSaveInput& input) {
  NewTransaction row = newTransactionOf(input);
  Decimal transferAmount = input.transferAmount.value_or(input.amount).abs();
  if (input.transferAccountId.has_value() && !keepsStoredTransferAmount(input) &&
      inStep<bool>(run, [&](TransactionContext& tx) {
        return accountsShareCurrency(db, tx, input.accountId, *input.transferAccountId);
      })) {
    transferAmount = input.amount.abs();
  }
  row.categoryId = resolveRef(db, run, input.category, &getOrCreateCategory);
  // A transfer never creates a payee by name.
  if (const auto* kept = std::get_if<KeepRef>(&input.payee)) {
    row.payeeId = kept->id;
  } else if (input.existing.has_value()) {
    row.payeeId = input.existing->payeeId;
  }
  row.state = input.sourceState.value_or(input.state);
  row.transferAccountId = input.transferAccountId;
  row.transferAmount = transferAmount;
  return TransactionSaved{
      inStep<qint64>(run, [&](TransactionContext& tx) { return writeTransaction(db, tx, input, row, {}); })};
}

TransactionSaveResult save(AppDatabase& db, const StepRunner& run, const TransactionSaveInput& input,
                           const TransactionSaveOptions& options) {
  if (input.type == TransactionType::transfer) return saveTransfer(db, run, input);
  return saveSplitOrPlain(db, run, input, options);
}

}  // namespace

TransactionSaveInput TransactionSaveInput::fromExisting(const Transaction& row, qint64 viewingAccountId) {
  const TransactionType type = fromCode<TransactionType>(static_cast<int>(row.type));
  const bool receivingSide = type == TransactionType::transfer && viewingAccountId != row.accountId;
  const TransactionState sourceSide = fromCode<TransactionState>(static_cast<int>(row.state));
  return TransactionSaveInput{
      .existing = row,
      .accountId = row.accountId,
      .date = row.date,
      .type = type,
      .amount = row.amount.abs(),
      .number = row.number,
      .comment = row.comment,
      .state = receivingSide ? fromCode<TransactionState>(static_cast<int>(row.transferState.value_or(0))) : sourceSide,
      .sourceState = receivingSide ? std::optional<TransactionState>(sourceSide) : std::nullopt,
      .transferAccountId = row.transferAccountId,
      .transferAmount = absOf(row.transferAmount),
      .payee = KeepRef{row.payeeId},
      .category = KeepRef{row.categoryId},
  };
}

TransactionSaveInput TransactionSaveInput::copyWith(const TransactionSaveChanges& changes) const {
  TransactionSaveInput copy = *this;
  if (changes.date) copy.date = *changes.date;
  if (changes.amount) copy.amount = *changes.amount;
  if (changes.number) copy.number = *changes.number;
  if (changes.comment) copy.comment = *changes.comment;
  if (changes.state) copy.state = *changes.state;
  if (changes.payee) copy.payee = *changes.payee;
  if (changes.category) copy.category = *changes.category;
  return copy;
}

QString textFormOf(TransactionSaveProblem problem) {
  switch (problem) {
    case TransactionSaveProblem::splitLineAmount:
      return QStringLiteral("TransactionSaveProblem.splitLineAmount");
    case TransactionSaveProblem::noSplitLines:
      return QStringLiteral("TransactionSaveProblem.noSplitLines");
    case TransactionSaveProblem::splitTotal:
      return QStringLiteral("TransactionSaveProblem.splitTotal");
  }
  return {};
}

QString TransactionSaveRefused::message() const {
  switch (problem) {
    case TransactionSaveProblem::splitLineAmount:
      return QStringLiteral("Every split line needs a valid, non-zero amount.");
    case TransactionSaveProblem::noSplitLines:
      return QStringLiteral("Add at least one split line.");
    case TransactionSaveProblem::splitTotal:
      return QStringLiteral("Split lines total ") + totalText + QStringLiteral(" but the amount is ") + amountText +
             QLatin1Char('.');
  }
  return {};
}

TransactionSaveResult saveTransaction(AppDatabase& db, TransactionContext& tx, const TransactionSaveInput& input,
                                      const TransactionSaveOptions& options) {
  return save(
      db, [&tx](const std::function<void(TransactionContext&)>& step) { tx.transaction(step); }, input, options);
}

QFuture<TransactionSaveResult> saveTransaction(AppDatabase& db, TransactionSaveInput input,
                                               TransactionSaveOptions options) {
  // One task: the steps' transactions follow one another with nothing of
  // other callers between them, so names resolve without the in-flight map.
  return db.run<TransactionSaveResult>(
      [&db, input = std::move(input), options](Connection& connection) -> TransactionSaveResult {
        return save(
            db,
            [&db, &connection](const std::function<void(TransactionContext&)>& step) {
              db.runInTransaction<void>(connection, step);
            },
            input, options);
      });
}

}  // namespace pv
