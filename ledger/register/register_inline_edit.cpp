#include "ledger/register/register_inline_edit.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <utility>

#include "app/text/app_localizations.h"
#include "core/amount_parsing.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "core/validation.h"
#include "database/access/money/money_styles.h"
#include "database/access/schedules/schedule_posting.h"
#include "database/access/transactions/transaction_reads.h"
#include "database/access/transactions/transaction_save.h"
#include "database/database.h"
#include "database/engine/transaction_context.h"
#include "database/schema/ledger_codes.h"
#include "database/values/accounts/account_money_style.h"
#include "database/values/register/register_rows.h"
#include "schedule/editing/schedule_actions.h"

namespace pv {

namespace {

bool is(const QString& field, const char* name) { return field == QLatin1String(name); }

// The stored row, whether it has split lines, and its account's decimal places.
struct StoredRow {
  std::optional<Transaction> row;
  bool split = false;
  int places = 2;
};

Decimal magnitude(const Decimal& value) { return value.isNegative() ? Decimal() - value : value; }

QFuture<InlineCommitOutcome> settled(InlineCommitOutcome outcome) {
  QPromise<InlineCommitOutcome> promise;
  promise.start();
  promise.addResult(std::move(outcome));
  promise.finish();
  return promise.future();
}

}  // namespace

bool isInlineEditableField(const QString& field) {
  return std::any_of(inlineEditableFields.begin(), inlineEditableFields.end(),
                     [&field](const char* name) { return field == QLatin1String(name); });
}

InlineFieldNotEditable::InlineFieldNotEditable(const QString& field)
    : ArgumentError(field.toStdString(), "is not a cell that is edited in place") {}

bool editableByKind(const InlineRowKind& kind, const QString& field) {
  if (is(field, "date") || is(field, "num") || is(field, "comment")) return true;
  if (is(field, "s")) return !kind.imported;
  if (is(field, "payee")) return !kind.transfer;
  if (is(field, "category")) return !kind.split;
  if (is(field, "withdrawal")) return !kind.transfer && !kind.split && kind.withdrawal;
  if (is(field, "deposit")) return !kind.transfer && !kind.split && kind.deposit;
  return false;
}

bool isInlineEditable(const RegisterRow& row, const QString& field) {
  if (row.id < 0 || isBillRowId(row.id)) return false;
  return editableByKind({.deposit = !row.deposit.isZero(),
                         .withdrawal = !row.withdrawal.isZero(),
                         .transfer = row.isTransfer,
                         .split = row.splitTooltip.has_value(),
                         .imported = row.state == TransactionState::imported},
                        field);
}

QString inlineInitialText(const RegisterRow& row, const QString& field, const NumberMarks& marks) {
  if (is(field, "num")) return row.number;
  if (is(field, "comment")) return row.comment;
  if (is(field, "withdrawal")) return amountEntryText(row.withdrawal, marks);
  if (is(field, "deposit")) return amountEntryText(row.deposit, marks);
  if (is(field, "payee")) return row.payee;
  if (is(field, "category")) return row.category;
  return {};
}

std::optional<QString> inlineValidate(const QString& field, const QString& text, std::optional<int> ambiguityPlaces,
                                      const AppLocalizations& catalogue, const NumberMarks& marks,
                                      std::optional<int> decimalPlaces) {
  (void)catalogue;  // the validation words are the rules' own
  ValidationResult result;
  const auto textRule = [&](const char* label, int max) {
    return Validate::text(text, field, QString::fromLatin1(label), TextRule{.max = max, .required = false});
  };
  if (is(field, "num")) {
    result = textRule("Number", 40);
  } else if (is(field, "comment")) {
    result = textRule("Comment", 500);
  } else if (is(field, "payee")) {
    result = textRule("Payee", 200);
  } else if (is(field, "category")) {
    result = textRule("Category", 200);
  } else if (is(field, "withdrawal") || is(field, "deposit")) {
    result = Validate::amount(text, marks,
                              AmountRule{.allowNegative = false,
                                         .allowZero = false,
                                         .ambiguityDecimalPlaces = ambiguityPlaces,
                                         .field = QStringLiteral("amount"),
                                         .label = QStringLiteral("Amount"),
                                         .maxDecimalPlaces = decimalPlaces,
                                         .required = true});
  } else {
    return std::nullopt;
  }
  const std::optional<ValidationError> first = result.first();
  if (!first) return std::nullopt;
  return first->message();
}

QString registerFaultWords(const AppLocalizations& catalogue, const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ScheduleLinesHeldException& held) {
    return scheduleLinesHeldWords(catalogue, held.issue());
  } catch (const ScheduleChangedException&) {
    return QStringLiteral("This schedule has changed since you opened it, so nothing was saved.");
  } catch (const ScheduleAlreadyEnteredException&) {
    return QStringLiteral("This payment was already entered, so nothing was saved. You can find it in the Register.");
  } catch (...) {
    return classifyFault(error).message();
  }
}

QFuture<InlineCommitOutcome> commitInlineEdit(AppDatabase& db, const QString& field, const InlineValue& value,
                                              std::shared_ptr<const AppLocalizations> catalogue,
                                              const NumberMarks& marks, qint64 transactionId,
                                              qint64 registerAccountId) {
  QFuture<StoredRow> read = db.transaction<StoredRow>([&db, transactionId, marks](TransactionContext& tx) {
    StoredRow stored;
    const std::optional<HydratedTransaction> hydrated = readTransactionForEdit(db, tx, transactionId);
    if (!hydrated) return stored;
    stored.row = hydrated->transaction;
    stored.split = !hydrated->lines.empty();
    stored.places = accountMoneyStyleOf(db, tx, stored.row->accountId, marks).decimalPlaces;
    return stored;
  });
  std::shared_ptr<const AppLocalizations> words = std::move(catalogue);
  AppDatabase* database = &db;
  return continueOn(
      QCoreApplication::instance(), read,
      [database, field, value, words, marks, registerAccountId](const QFuture<StoredRow>& done)
          -> QFuture<InlineCommitOutcome> {
        const StoredRow stored = done.result();  // a failed read fails the commit
        if (!stored.row || stored.row->deletedAt) return settled(InlineRowGone{});
        if (!isInlineEditableField(field)) throw InlineFieldNotEditable(field);
        const Transaction& row = *stored.row;
        const qint64 type = row.type;
        const InlineRowKind kind{.deposit = type == 1,
                                 .withdrawal = type == 2,
                                 .transfer = type == 3,
                                 .split = stored.split,
                                 .imported = row.state == 3};
        if (!editableByKind(kind, field)) return settled(InlineNotEditable{});

        const bool amountField = is(field, "withdrawal") || is(field, "deposit");
        std::optional<Decimal> typedAmount;
        if (value.text) {
          bool unchanged = false;
          if (amountField) {
            typedAmount = magnitude(parseAmount(*value.text, marks).value_or(Decimal()));
            unchanged = *typedAmount == magnitude(row.amount);
          }
          const std::optional<QString> refused =
              inlineValidate(field, *value.text, stored.places, *words, marks,
                             amountField && unchanged ? std::nullopt : std::optional<int>(stored.places));
          if (refused) return settled(InlineRefused{*refused});
        }

        const TransactionSaveInput base = TransactionSaveInput::fromExisting(row, registerAccountId);
        TransactionSaveChanges change;
        const QString trimmed = value.text.value_or(QString()).trimmed();
        if (is(field, "date")) {
          if (!value.date || *value.date == row.date) return settled(InlineCommitted{});
          change.date = *value.date;
        } else if (is(field, "num")) {
          if (trimmed == row.number) return settled(InlineCommitted{});
          change.number = trimmed;
        } else if (is(field, "comment")) {
          if (trimmed == row.comment) return settled(InlineCommitted{});
          change.comment = trimmed;
        } else if (is(field, "s")) {
          if (!value.state || *value.state == base.state) return settled(InlineCommitted{});
          change.state = *value.state;
        } else if (amountField) {
          if (!typedAmount || *typedAmount == magnitude(row.amount)) return settled(InlineCommitted{});
          change.amount = *typedAmount;
        } else if (is(field, "payee")) {
          change.payee = NamedRef{trimmed};
        } else if (is(field, "category")) {
          change.category = NamedRef{trimmed};
        }
        return continueOn(QCoreApplication::instance(),
                          saveTransaction(*database, base.copyWith(change), TransactionSaveOptions{.marks = marks}),
                          [words](const QFuture<TransactionSaveResult>& saved) -> InlineCommitOutcome {
                            if (const std::exception_ptr failure = failureOf(saved)) {
                              return InlineRefused{registerFaultWords(*words, failure)};
                            }
                            const TransactionSaveResult result = saved.result();
                            if (const auto* refused = std::get_if<TransactionSaveRefused>(&result)) {
                              return InlineRefused{refused->message()};
                            }
                            return InlineCommitted{};
                          });
      });
}

}  // namespace pv
