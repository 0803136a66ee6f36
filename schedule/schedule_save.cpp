#include "schedule/schedule_save.h"

#include <QPromise>

#include <exception>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "app/text/app_localizations.h"
#include "app/text/app_localizations_en.h"
#include "core/amount_parsing.h"
#include "core/canonical_formula.h"
#include "core/future_watch.h"
#include "core/validation.h"
#include "database/access/formulas/amount_functions.h"
#include "database/access/lists/payees_and_categories.h"
#include "database/access/schedules/schedule_lines.h"
#include "database/access/schedules/schedules.h"
#include "database/database.h"
#include "schedule/internal/form_amount_words.h"
#include "schedule/next_date_for_edit.h"
#include "schedule/schedule_form_state.h"

namespace pv {

namespace {

const QString kEnterPositive = QStringLiteral("Enter a positive amount.");
const QString kSelectAccount = QStringLiteral("Select an account.");
const QString kWholeCount = QStringLiteral("Enter a whole number of 1 or more.");
const QString kLinesHeld =
    QStringLiteral("This schedule has split lines, so its amount, type and transfer account can't be changed.");

// A check's refusal, thrown from inside the checks and caught by the save.
struct Refusal {
  QString words;
};

QString failureWords(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("The schedule could not be saved.");
  }
}

QFuture<ScheduleSaveOutcome> finishedSave(ScheduleSaveOutcome outcome) {
  QPromise<ScheduleSaveOutcome> promise;
  promise.start();
  promise.addResult(std::move(outcome));
  promise.finish();
  return promise.future();
}

QString currencyKey(const MoneyStyle& style) { return style.code.trimmed().toUpper(); }

// The formula functions of one account as of the due day, asked of the
// app-wide source on first use only.
class DueDayFunctions {
 public:
  DueDayFunctions(const ScheduleSaveContext& context, std::optional<qint64> accountId, QDate dueDay)
      : context_(context), accountId_(accountId), dueDay_(dueDay) {
    if (accountId_) {
      lazy_ = std::make_unique<LazyAmountFunctions>([this] { return resolver(); });
    }
  }
  // The resolver points back at this object.
  DueDayFunctions(const DueDayFunctions&) = delete;
  DueDayFunctions& operator=(const DueDayFunctions&) = delete;

  // None for a form without that account.
  [[nodiscard]] AmountFunctionResolver* get() const { return lazy_.get(); }

 private:
  std::shared_ptr<AmountFunctionResolver> resolver() {
    if (!asked_) {
      asked_ = true;
      const std::shared_ptr<AmountFunctionSource> source =
          context_.functionSource ? context_.functionSource() : nullptr;
      if (source) real_ = source->forSchedule(*accountId_, dueDay_, false);
    }
    return real_;
  }

  const ScheduleSaveContext& context_;
  std::optional<qint64> accountId_;
  QDate dueDay_;
  bool asked_ = false;
  std::shared_ptr<AmountFunctionResolver> real_;
  std::unique_ptr<LazyAmountFunctions> lazy_;
};

// The whole count the text names, saturated to 64 bits; none unless whole.
std::optional<qint64> countOf(const QString& text, const NumberMarks& marks) {
  const std::optional<Decimal> value = parseAmount(text, marks);
  if (!value || !value->isInteger()) return std::nullopt;
  if (const std::optional<std::int64_t> fits = value->toInt64()) return *fits;
  return value->isNegative() ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

qint64 leadDaysOf(const QString& text) {
  bool ok = false;
  const qint64 days = text.trimmed().toLongLong(&ok);
  return ok ? days : 0;
}

// What the checks hand to the write: every value it stores.
struct ScheduleWrite {
  std::optional<ScheduledTransaction> existing;
  std::optional<SchedulePrefill> prefill;
  qint64 portfolioId = 1;
  qint64 accountId = 0;
  TransactionType type = TransactionType::withdrawal;
  Decimal amount;
  std::optional<qint64> transferAccountId;
  std::optional<Decimal> transferAmount;
  std::optional<QString> amountExpression;
  std::optional<QString> transferAmountExpression;
  QString payeeName;
  QString categoryName;
  QString comment;
  FrequencyType frequency = FrequencyType::oneMonth;
  QDate startDay;
  std::optional<qint64> remainingPayments;
  bool countUntouched = false;
  bool automatic = false;
  qint64 leadDays = 0;
  LoftdeskDateFormat dateFormat;
};

class FormChecks {
 public:
  FormChecks(ScheduleFormState& form, const ScheduleSaveContext& context)
      : form_(form),
        context_(context),
        marks_(context.marks),
        amountPlaces_(context.accountStyle.decimalPlaces),
        transferPlaces_(context.transferStyle.decimalPlaces),
        transfer_(form.type == TransactionType::transfer),
        dueDay_(form.existing ? form.existing->nextDate : form.startDate),
        fx_(context, form.accountId, dueDay_),
        transferFx_(context, form.transferAccountId, dueDay_) {}

  // Throws Refusal with the words of the first check that fails.
  ScheduleWrite run() {
    const CanonicalFormula amountFormula = formulaIn(form_.amountText, amountPlaces_);
    const CanonicalFormula transferFormula =
        transfer_ ? formulaIn(form_.transferAmountText, transferPlaces_) : CanonicalFormula{};

    if (amountFormula.fault) refuseField(false);
    if (transferFormula.fault) refuseField(true);

    ScheduleWrite write;
    const bool formula = amountFormula.text || transferFormula.text;
    const bool transferTyped = transfer_ && !form_.transferAmountText.trimmed().isEmpty();
    std::optional<Decimal> stored;
    if (formula) {
      const std::optional<Decimal> amount = worked(amountFormula, form_.amountText, amountPlaces_, fx_);
      const std::optional<Decimal> transferValue =
          transferTyped ? worked(transferFormula, form_.transferAmountText, transferPlaces_, transferFx_)
                        : std::optional<Decimal>(Decimal());
      if (!amount || amount->isNegative()) refuseField(false);
      if (!transferValue || transferValue->isNegative()) refuseField(true);
      write.amountExpression = amountFormula.text ? *amountFormula.text : amount->toString();
      if (transferTyped) {
        write.transferAmountExpression = transferFormula.text ? *transferFormula.text : transferValue->toString();
      }
      stored = Decimal();
    } else {
      settleAmounts();
      stored = parseAmount(form_.amountText, marks_, {.decimalPlaces = amountPlaces_, .expression = true});
      if (!stored && !form_.amountText.trimmed().isEmpty()) {
        refuseWith(amountCheckWords(
            Validate::amount(form_.amountText, marks_, {.expression = true, .maxDecimalPlaces = amountPlaces_}),
            *context_.l10n));
      }
      if (!stored || stored->signum() <= 0) throw Refusal{kEnterPositive};
    }

    if (!form_.accountId) throw Refusal{kSelectAccount};
    const std::optional<qint64> count = countOf(form_.countText, marks_);
    const bool countOk = !form_.numbered || form_.frequency == FrequencyType::once || (count && *count >= 1);
    if (!countOk) throw Refusal{kWholeCount};
    if (form_.holdsLines &&
        (!form_.openedAmount || *stored != *form_.openedAmount || form_.type != form_.openedType ||
         (transfer_ && form_.transferAccountId != form_.openedTransferAccountId))) {
      throw Refusal{kLinesHeld};
    }
    if (!formula) checkAmountWords(*stored);
    if (transfer_) {
      refuseWith(Validate::transfer(form_.transferAccountId, *form_.accountId).messageFor(QStringLiteral("dest")));
    }
    if (!formula && transferTyped) {
      refuseWith(amountCheckWords(Validate::amount(form_.transferAmountText, marks_,
                                                   {.expression = true,
                                                    .label = QStringLiteral("Transfer amount"),
                                                    .maxDecimalPlaces = transferPlaces_}),
                                  *context_.l10n));
    }

    // The names that the save would make a payee and a category of.
    if (!transfer_) {
      refuseWith(Validate::text(form_.payeeText, QStringLiteral("payee"), QStringLiteral("Payee"),
                                TextRule{.required = false})
                     .messageFor(QStringLiteral("payee")));
    }
    if (!form_.holdsLines) {
      refuseWith(Validate::text(form_.categoryText, QStringLiteral("category"), QStringLiteral("Category"),
                                TextRule{.required = false})
                     .messageFor(QStringLiteral("category")));
    }

    write.existing = form_.existing;
    write.prefill = form_.prefill;
    write.portfolioId = context_.portfolioId;
    write.accountId = *form_.accountId;
    write.type = form_.type;
    write.amount = *stored;
    write.transferAccountId = transfer_ ? form_.transferAccountId : std::nullopt;
    write.transferAmount = transferAmountToStore(formula, *stored);
    write.payeeName = transfer_ ? QString() : form_.payeeText.trimmed();
    write.categoryName = form_.holdsLines ? QString() : form_.categoryText.trimmed();
    write.comment = form_.commentText.trimmed();
    write.frequency = form_.frequency;
    write.startDay = form_.startDate;
    if (form_.numbered && form_.frequency != FrequencyType::once) write.remainingPayments = count;
    write.countUntouched = form_.existing && form_.numbered == form_.openedNumbered &&
                           form_.countText == form_.openedCountText;
    write.automatic = form_.automatic;
    write.leadDays = leadDaysOf(form_.leadDaysText);
    write.dateFormat = context_.dateFormat;
    return write;
  }

 private:
  CanonicalFormula formulaIn(const QString& text, int places) const {
    const LoftdeskDateFormat dates = context_.dateFormat;
    const AmountDateCheck isoDateText = [dates](const QString& date) -> std::optional<QString> {
      if (const std::optional<QDate> day = dates.tryParse(date)) return LoftdeskDateFormat::iso(*day);
      return isoDayOrNull(date);
    };
    return canonicalAmountFormula(text, isoDateText, marks_, places);
  }

  std::optional<Decimal> worked(const CanonicalFormula& formula, const QString& text, int places,
                                const DueDayFunctions& functions) const {
    if (formula.text) {
      const AmountExpressionResult result = evaluateCanonicalFormula(*formula.text, places, functions.get());
      if (const auto* value = std::get_if<Decimal>(&result)) return *value;
      return std::nullopt;
    }
    return parseAmount(text, marks_, {.decimalPlaces = places, .expression = true});
  }

  // The words of the amount check of one field under its own account's
  // functions, or the plain request for a positive amount.
  [[noreturn]] void refuseField(bool transferField) const {
    const QString& text = transferField ? form_.transferAmountText : form_.amountText;
    AmountFunctionResolver* functions = transferField ? transferFx_.get() : fx_.get();
    const std::optional<QString> words = amountCheckWords(
        Validate::amount(text, marks_, {.expression = true, .functions = functions}), *context_.l10n);
    throw Refusal{words.value_or(kEnterPositive)};
  }

  static void refuseWith(const std::optional<QString>& words) {
    if (words) throw Refusal{*words};
  }

  // Arithmetic typed as a fixed amount becomes its result in the field.
  void settleAmounts() {
    if (const std::optional<QString> settled =
            expressionResultText(form_.amountText, marks_, {.decimalPlaces = amountPlaces_})) {
      form_.amountText = *settled;
    }
    if (!transfer_) return;
    if (const std::optional<QString> settled =
            expressionResultText(form_.transferAmountText, marks_, {.decimalPlaces = transferPlaces_})) {
      form_.transferAmountText = *settled;
    }
  }

  // An edit that keeps the stored account and amount is held only to the
  // two-readings check: a stored amount with more decimals than the
  // currency has must not block the save.
  void checkAmountWords(const Decimal& stored) const {
    const bool keepsStored = form_.existing && *form_.accountId == form_.existing->accountId &&
                             stored == form_.existing->amount;
    if (keepsStored) {
      refuseWith(amountAmbiguityWords(form_.amountText, marks_, amountPlaces_, true, *context_.l10n));
      return;
    }
    refuseWith(amountCheckWords(
        Validate::amount(form_.amountText, marks_, {.expression = true, .maxDecimalPlaces = amountPlaces_}),
        *context_.l10n));
  }

  std::optional<Decimal> transferAmountToStore(bool formula, const Decimal& stored) const {
    if (formula) return transfer_ ? std::optional<Decimal>(Decimal()) : std::nullopt;
    if (!transfer_) return std::nullopt;
    const bool shareCurrency =
        form_.transferAccountId && currencyKey(context_.accountStyle) == currencyKey(context_.transferStyle);
    if (shareCurrency) return stored;
    const std::optional<Decimal> typed =
        parseAmount(form_.transferAmountText, marks_, {.decimalPlaces = transferPlaces_, .expression = true});
    return typed ? typed->abs() : stored;
  }

  ScheduleFormState& form_;
  const ScheduleSaveContext& context_;
  const NumberMarks& marks_;
  int amountPlaces_;
  int transferPlaces_;
  bool transfer_;
  QDate dueDay_;
  DueDayFunctions fx_;
  DueDayFunctions transferFx_;
};

// What the transaction gives back: the schedule's id, or the next date's
// refusal (then nothing was written).
struct Written {
  qint64 scheduleId = 0;
  std::optional<NextDateRefused> refused;
};

Written writeSchedule(AppDatabase& db, TransactionContext& tx, const ScheduleWrite& write) {
  std::optional<NextDateForEdit> next;
  if (write.existing) {
    const ScheduledTransaction fresh = getScheduledTransaction(db, tx, write.existing->id);
    next = nextDateForEdit(write.dateFormat, fresh, write.startDay, write.frequency, db.computerClock());
    if (const auto* refused = std::get_if<NextDateRefused>(&*next)) return Written{0, *refused};
  }
  const std::optional<qint64> payeeId =
      write.payeeName.isEmpty() ? std::nullopt : std::optional<qint64>(getOrCreatePayee(db, tx, write.payeeName));
  const std::optional<qint64> categoryId =
      write.categoryName.isEmpty() ? std::nullopt
                                   : std::optional<qint64>(getOrCreateCategory(db, tx, write.categoryName));

  ScheduledTransactionsCompanion row{
      .accountId = write.accountId,
      .type = qint64{code(write.type)},
      .amount = write.amount,
      .payeeId = payeeId,
      .categoryId = categoryId,
      .transferAccountId = write.transferAccountId,
      .transferAmount = write.transferAmount,
      .comment = write.comment,
      .frequencyCode = qint64{code(write.frequency)},
      .automatic = write.automatic,
      .reminderLeadDays = write.leadDays,
      .amountExpression = write.amountExpression,
      .transferAmountExpression = write.transferAmountExpression,
  };

  if (!write.existing) {
    std::optional<QString> children;
    if (write.prefill) {
      const std::vector<qint64> tagIds(write.prefill->tagIds.begin(), write.prefill->tagIds.end());
      children = encodeScheduleLines(db, tx, write.prefill->lines, tagIds);
    }
    row.portfolioId = write.portfolioId;
    row.anchorDate = write.startDay;
    row.nextDate = write.startDay;
    row.remainingPayments = write.remainingPayments;
    row.children = children;
    return Written{addScheduledTransaction(db, tx, row), std::nullopt};
  }

  if (const auto* computed = std::get_if<NextDateComputed>(&*next)) {
    row.anchorDate = write.startDay;
    row.nextDate = computed->nextDate;
  }
  if (write.frequency != FrequencyType::once && !write.countUntouched) {
    row.remainingPayments = write.remainingPayments;
  }
  updateScheduledTransaction(db, tx, write.existing->id, row);
  return Written{write.existing->id, std::nullopt};
}

ScheduleSaveContext withWords(const ScheduleSaveContext& given) {
  ScheduleSaveContext context = given;
  if (!context.l10n) context.l10n = std::make_shared<AppLocalizationsEn>();
  return context;
}

}  // namespace

std::optional<QString> scheduleFormRefusal(ScheduleFormState form, const ScheduleSaveContext& given) {
  const ScheduleSaveContext context = withWords(given);
  try {
    (void)FormChecks(form, context).run();
  } catch (const Refusal& refusal) {
    return refusal.words;
  } catch (...) {
    return failureWords(std::current_exception());
  }
  return std::nullopt;
}

QFuture<ScheduleSaveOutcome> saveScheduleForm(ScheduleFormState& form, const ScheduleSaveContext& given) {
  const ScheduleSaveContext context = withWords(given);
  ScheduleWrite write;
  try {
    write = FormChecks(form, context).run();
  } catch (const Refusal& refusal) {
    form.errorText = refusal.words;
    form.saving = false;
    return finishedSave(ScheduleSaveRefused{refusal.words});
  } catch (...) {
    const QString words = failureWords(std::current_exception());
    form.errorText = words;
    form.saving = false;
    return finishedSave(ScheduleSaveFailed{words});
  }

  form.saving = true;
  form.errorText.reset();

  if (context.database == nullptr) return finishedSave(ScheduleSaveFailed{QStringLiteral("No document is open.")});
  AppDatabase& db = *context.database;
  auto answer = std::make_shared<QPromise<ScheduleSaveOutcome>>();
  answer->start();
  QFuture<ScheduleSaveOutcome> outcome = answer->future();
  std::shared_ptr<const AppLocalizations> l10n = context.l10n;
  (void)db.transaction<Written>(
      [&db, write = std::move(write)](TransactionContext& tx) { return writeSchedule(db, tx, write); },
      [answer, l10n](const QFuture<Written>& done) {
        ScheduleSaveOutcome settled = ScheduleSaveFailed{QStringLiteral("The schedule could not be saved.")};
        try {
          if (const std::exception_ptr failure = failureOf(done)) {
            settled = ScheduleSaveFailed{failureWords(failure)};
          } else if (done.resultCount() > 0) {
            const Written written = done.result();
            if (written.refused) {
              settled = ScheduleSaveRefused{written.refused->reasonIn(*l10n)};
            } else {
              settled = ScheduleSaved{written.scheduleId};
            }
          }
        } catch (...) {
          settled = ScheduleSaveFailed{failureWords(std::current_exception())};
        }
        answer->addResult(std::move(settled));
        answer->finish();
      });
  return outcome;
}

bool settleScheduleSave(ScheduleFormState& form, const ScheduleSaveOutcome& outcome) {
  form.saving = false;
  if (const auto* refused = std::get_if<ScheduleSaveRefused>(&outcome)) {
    form.errorText = refused->words;
  } else if (const auto* failed = std::get_if<ScheduleSaveFailed>(&outcome)) {
    form.errorText = failed->words;
  }
  return std::holds_alternative<ScheduleSaved>(outcome);
}

}  // namespace pv
