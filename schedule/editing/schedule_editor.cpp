#include "schedule/editing/schedule_editor.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "core/canonical_formula.h"
#include "database/access/formulas/amount_functions.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/access/transactions/transaction_reads.h"
#include "database/database.h"
#include "database/schema/schedule_children.h"
#include "database/tables/transaction_splits_table.h"

namespace pv {

namespace {

void openStored(ScheduleFormState& form, const ScheduledTransaction& row, const NumberMarks& marks) {
  const std::optional<WireChildren> children = decodeScheduleChildren(row.children);
  form.holdsLines = children.has_value() && children->s.has_value() && !children->s->empty();
  form.type = fromCode<TransactionType>(static_cast<int>(row.type));
  form.frequency = fromCode<FrequencyType>(static_cast<int>(row.frequencyCode));
  form.startDate = row.anchorDate;
  form.accountId = row.accountId;
  form.transferAccountId = row.transferAccountId;
  form.commentText = row.comment;
  form.automatic = row.automatic;
  form.leadDaysText = row.reminderLeadDays != 0 ? QString::number(row.reminderLeadDays) : QString();
  form.numbered = row.remainingPayments.has_value();
  form.countText = row.remainingPayments.value_or(0) >= 1 ? QString::number(*row.remainingPayments) : QString();
  const QString expression = row.amountExpression.value_or(QString());
  form.amountText = !expression.isEmpty() ? formulaTextForField(expression, marks).value_or(expression)
                                          : amountEntryText(row.amount, marks);
  const QString transferExpression = row.transferAmountExpression.value_or(QString());
  if (!transferExpression.isEmpty()) {
    form.transferAmountText = formulaTextForField(transferExpression, marks).value_or(transferExpression);
  } else if (row.transferAmount.has_value() && !scheduleHasFormula(row)) {
    form.transferAmountText = amountEntryText(row.transferAmount->abs(), marks);
  }
  form.openedAmount = row.amount;
}

void openPrefilled(ScheduleFormState& form, const SchedulePrefill& prefill, const NumberMarks& marks) {
  form.accountId = prefill.accountId;
  form.type = prefill.type;
  if (prefill.date.isValid()) form.startDate = prefill.date;
  form.payeeText = prefill.payeeName;
  form.categoryText = prefill.categoryName;
  form.amountText = amountEntryText(prefill.amount, marks);
  form.commentText = prefill.comment;
  if (prefill.type == TransactionType::transfer) {
    form.transferAccountId = prefill.transferAccountId;
    form.transferAmountText =
        prefill.transferAmount.has_value() ? amountEntryText(*prefill.transferAmount, marks) : QString();
  }
  form.openedAmount = prefill.amount;
}

// A lead-days text as a number; none unless whole.
std::optional<qlonglong> leadDaysOf(const QString& text) {
  bool whole = false;
  const qlonglong days = text.trimmed().toLongLong(&whole);
  return whole ? std::optional<qlonglong>(days) : std::nullopt;
}

}  // namespace

ScheduleEditor::ScheduleEditor(const ScheduleFormConfig& config, const NumberMarks& marks, FunctionSource functions)
    : functionSource_(std::move(functions)) {
  const auto resolverFor = [this](bool transfer) {
    return [this, transfer]() -> std::shared_ptr<AmountFunctionResolver> {
      const std::optional<qint64> id = transfer ? form_.transferAccountId : form_.accountId;
      if (!id.has_value() || !functionSource_) return nullptr;
      const std::shared_ptr<AmountFunctionSource> source = functionSource_();
      return source != nullptr ? source->forSchedule(*id, dueDay(), false) : nullptr;
    };
  };
  fx_ = std::make_unique<LazyAmountFunctions>(resolverFor(false));
  transferFx_ = std::make_unique<LazyAmountFunctions>(resolverFor(true));
  form_.existing = config.existing;
  form_.prefill = config.existing.has_value() ? std::nullopt : config.prefill;
  if (form_.existing.has_value()) {
    openStored(form_, *form_.existing, marks);
    opensWithFormula_ = scheduleHasFormula(*form_.existing);
  } else {
    form_.holdsLines = form_.prefill.has_value() && !form_.prefill->lines.empty();
    form_.startDate = config.initialDay.value_or(QDate());
    if (form_.prefill.has_value()) openPrefilled(form_, *form_.prefill, marks);
  }
  form_.openedNumbered = form_.numbered;
  form_.openedCountText = form_.countText;
  form_.openedType = form_.type;
  form_.openedTransferAccountId = form_.transferAccountId;
}

ScheduleEditor::~ScheduleEditor() = default;

QDate ScheduleEditor::dueDay() const { return form_.existing.has_value() ? form_.existing->nextDate : form_.startDate; }

AmountFunctionResolver* ScheduleEditor::amountFunctions() const noexcept { return fx_.get(); }

AmountFunctionResolver* ScheduleEditor::transferFunctions() const noexcept { return transferFx_.get(); }

void ScheduleEditor::takeFirstAccount(std::span<const Account> accounts) {
  if (!form_.accountId.has_value() && !accounts.empty()) form_.accountId = accounts.front().id;
}

bool ScheduleEditor::chooseTransferAccount(std::optional<qint64> id) {
  if (id == form_.transferAccountId) return false;
  form_.transferAccountId = id;
  form_.transferAmountText.clear();
  return true;
}

ScheduleSaveContext ScheduleEditor::withFunctions(const ScheduleSaveContext& context) const {
  ScheduleSaveContext full = context;
  if (!full.functionSource) full.functionSource = functionSource_;
  return full;
}

std::optional<QString> ScheduleEditor::validate(const ScheduleSaveContext& context) const {
  return scheduleFormRefusal(form_, withFunctions(context));
}

QFuture<ScheduleSaveOutcome> ScheduleEditor::save(const ScheduleSaveContext& context) {
  return saveScheduleForm(form_, withFunctions(context));
}

bool ScheduleEditor::settle(const ScheduleSaveOutcome& outcome) { return settleScheduleSave(form_, outcome); }

bool leadDaysTurnReminderOff(const QString& text) {
  if (text.trimmed().isEmpty()) return false;
  const std::optional<qlonglong> days = leadDaysOf(text);
  return !days.has_value() || *days < 1;
}

bool leadDaysAskForReminder(const QString& text) {
  return !text.trimmed().isEmpty() && !leadDaysTurnReminderOff(text);
}

std::vector<Account> transferTargets(std::span<const Account> accounts, std::optional<qint64> accountId,
                                     std::optional<qint64> transferAccountId) {
  std::vector<Account> targets;
  for (const Account& account : accounts) {
    if (account.id == accountId && account.id != transferAccountId) continue;
    targets.push_back(account);
  }
  return targets;
}

std::optional<QString> payeeDefaultCategory(const QString& payeeName, std::span<const Payee> payees,
                                            std::span<const Category> categories) {
  const auto payee =
      std::find_if(payees.begin(), payees.end(), [&](const Payee& row) { return row.name == payeeName; });
  if (payee == payees.end() || !payee->defaultCategoryId.has_value()) return std::nullopt;
  const auto category = std::find_if(categories.begin(), categories.end(),
                                     [&](const Category& row) { return row.id == *payee->defaultCategoryId; });
  if (category == categories.end()) return std::nullopt;
  return category->name;
}

QFuture<std::optional<SchedulePrefill>> readSchedulePrefill(AppDatabase& db, qint64 transactionId,
                                                            const QDateTime& now) {
  return db.transaction<std::optional<SchedulePrefill>>([&db, transactionId, now](TransactionContext& tx) {
    std::optional<SchedulePrefill> found;
    std::optional<HydratedTransaction> row = readTransactionForEdit(db, tx, transactionId);
    if (!row.has_value()) return found;
    std::vector<SplitDraft> lines;
    for (const TransactionSplit& split : splitsForTransaction(db, tx, transactionId)) {
      lines.push_back({.categoryId = split.categoryId,
                       .transferAccountId = split.transferAccountId,
                       .amount = split.amount,
                       .comment = split.comment});
    }
    std::set<qint64> tags = row->tagIds;
    found = SchedulePrefill::fromRow(*row, std::move(lines), std::move(tags), now);
    return found;
  });
}

}  // namespace pv
