#include "ledger/editing/transaction_editor.h"

#include <QPromise>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "app/preferences/document_preferences.h"
#include "app/text/amount_error_words.h"
#include "app/text/app_localizations.h"
#include "app/text/transaction_save_words.h"
#include "core/amount_parsing.h"
#include "core/future_watch.h"
#include "core/validation.h"
#include "database/access/formulas/amount_function_load.h"
#include "database/access/formulas/amount_functions.h"
#include "database/access/lists/tags.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/access/schedules/schedule_posting.h"
#include "database/access/transactions/check_number.h"
#include "database/access/transactions/transaction_reads.h"
#include "database/database.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tables/transaction_splits_table.h"

namespace pv {

namespace {

// What a save's worker task leaves for the UI thread.
struct Written {
  std::optional<DuplicateNumberQuestion> question{};
  std::optional<TransactionSaveRefused> refused{};
  std::optional<TransactionEditSaved> saved{};
};

// One amount field's rule: the places in force, none past them unless the
// text still reads as the stored value (a stored amount of more places
// stays savable untouched).
AmountRule amountRule(const QString& field, const QString& label, int places, AmountFunctionResolver* functions,
                      std::optional<int> maxPlaces) {
  AmountRule rule;
  rule.allowNegative = false;
  rule.allowZero = false;
  rule.ambiguityDecimalPlaces = places;
  rule.expression = true;
  rule.field = field;
  rule.functions = functions;
  rule.label = label;
  rule.maxDecimalPlaces = maxPlaces;
  return rule;
}

std::optional<QString> nameWords(const QString& text, const QString& field, const QString& label, TextRule rule) {
  return Validate::text(text, field, label, rule).messageFor(field);
}

}  // namespace

std::optional<TransactionEditorSetup> scheduleEntrySetup(const ScheduledTransaction& schedule,
                                                        const QString& categoryName, const QString& payeeName,
                                                        std::vector<HydratedSplitLine> lines, std::set<qint64> tagIds,
                                                        const ScheduleWorkedOut& workedOut) {
  if (!workedOut.amount.has_value()) return std::nullopt;
  TransactionEditorSetup setup;
  setup.accountId = schedule.accountId;
  setup.prefill = TransactionPrefill::ofSchedule(schedule, categoryName, payeeName, std::move(lines),
                                                 std::move(tagIds), workedOut);
  setup.scheduleEntry = ScheduleEntryRequest{schedule.id, schedule.payeeId, schedule.categoryId, schedule.nextDate};
  return setup;
}

bool TransactionFieldErrors::ok() const {
  const std::optional<QString>* const single[] = {&amount, &destination, &transferAmount, &payee,
                                                  &category, &number, &comment};
  return std::none_of(std::begin(single), std::end(single), [](const auto* words) { return words->has_value(); }) &&
         std::none_of(lines.begin(), lines.end(), [](const auto& words) { return words.has_value(); });
}

TransactionEditor::TransactionEditor(TransactionEditorSetup setup, TransactionEditorServices services, QDate today)
    : setup_(std::move(setup)), services_(std::move(services)), guard_(std::make_unique<QObject>()) {
  if (!services_.nextNumber) {
    services_.nextNumber = [database = services_.database](qint64 accountId) -> QFuture<QString> {
      AppDatabase* const db = database();
      if (db == nullptr) return QtFuture::makeReadyFuture(QString());
      return nextNumberForAccount(*db, accountId);
    };
  }
  if (!services_.loadFunctions) {
    services_.loadFunctions = [database = services_.database,
                               portfolio = services_.portfolio]() -> QFuture<std::shared_ptr<AmountFunctionSource>> {
      AppDatabase* const db = database();
      if (db == nullptr) return QtFuture::makeReadyFuture(std::shared_ptr<AmountFunctionSource>());
      return loadAmountFunctionSource(*db, portfolio());
    };
  }
  // Looked up at each call: the destination changes with the form.
  sourceFunctions_ = std::make_unique<LazyAmountFunctions>([this]() -> std::shared_ptr<AmountFunctionResolver> {
    return functionSource_ != nullptr ? functionSource_->forField(sourceAccountId()) : nullptr;
  });
  destFunctions_ = std::make_unique<LazyAmountFunctions>([this]() -> std::shared_ptr<AmountFunctionResolver> {
    if (functionSource_ == nullptr || !fields_.transferAccountId.has_value()) return nullptr;
    return functionSource_->forField(*fields_.transferAccountId);
  });
  if (setup_.existing.has_value()) {
    fields_.date = setup_.existing->date;
    fields_.type = fromCode<TransactionType>(static_cast<int>(setup_.existing->type));
    applyStates(*setup_.existing, false);
    ready_ = false;
    return;
  }
  fields_.date = today;
  if (setup_.prefill.has_value()) applyPrefill(*setup_.prefill);
}

TransactionEditor::~TransactionEditor() = default;

qint64 TransactionEditor::sourceAccountId() const noexcept {
  return setup_.existing.has_value() ? setup_.existing->accountId : setup_.accountId;
}

bool TransactionEditor::viewedIsSource() const noexcept {
  return !setup_.existing.has_value() || setup_.existing->accountId == setup_.accountId;
}

const Transaction* TransactionEditor::storedRow() const {
  if (snapshot_.has_value()) return &snapshot_->transaction;
  return setup_.existing.has_value() ? &*setup_.existing : nullptr;
}

void TransactionEditor::applyStates(const Transaction& row, bool clearOtherSide) {
  const bool transfer = fromCode<TransactionType>(static_cast<int>(row.type)) == TransactionType::transfer;
  if (!transfer || viewedIsSource()) {
    fields_.state = fromCode<TransactionState>(static_cast<int>(row.state));
    if (clearOtherSide) fields_.otherSideState.reset();
  } else {
    fields_.otherSideState = fromCode<TransactionState>(static_cast<int>(row.state));
    fields_.state = fromCode<TransactionState>(static_cast<int>(row.transferState.value_or(0)));
  }
}

void TransactionEditor::applyPrefill(const TransactionPrefill& prefill) {
  fields_.type = prefill.type;
  if (prefill.date.has_value()) fields_.date = *prefill.date;
  if (prefill.number.has_value() && !prefill.number->isEmpty()) fields_.number = *prefill.number;
  fields_.amount = entryText(prefill.amount);
  startPayee_ = prefill.payeeName;
  startCategory_ = prefill.categoryName;
  fields_.payee = prefill.payeeName;
  fields_.category = prefill.categoryName;
  fields_.comment = prefill.comment.value_or(QString());
  fields_.transferAccountId = prefill.transferAccountId;
  fields_.transferAmount = prefill.transferAmount.has_value() ? entryText(*prefill.transferAmount) : QString();
  fields_.splitMode = !prefill.lines.empty();
  fields_.lines.clear();
  for (const HydratedSplitLine& line : prefill.lines) {
    fields_.lines.push_back({line.categoryName, entryText(line.amount), line.transferAccountId, line.comment});
  }
  fields_.tagIds = prefill.tagIds;
}

void TransactionEditor::applySnapshot(const HydratedTransaction& hydrated) {
  const Transaction& row = hydrated.transaction;
  snapshot_ = hydrated;
  fields_.date = row.date;
  fields_.type = fromCode<TransactionType>(static_cast<int>(row.type));
  applyStates(row, true);
  fields_.showImported = fields_.state == TransactionState::imported;
  fields_.amount = entryText(row.amount.abs());
  fields_.number = row.number;
  fields_.comment = row.comment;
  fields_.transferAccountId = row.transferAccountId;
  fields_.transferAmount = row.transferAmount.has_value() ? entryText(row.transferAmount->abs()) : QString();
  fields_.transferAmountAuto = false;
  startPayee_ = hydrated.payeeName;
  startCategory_ = hydrated.categoryName;
  fields_.payee = hydrated.payeeName;
  fields_.category = hydrated.categoryName;
  fields_.splitMode = !hydrated.lines.empty();
  fields_.lines.clear();
  for (const HydratedSplitLine& line : hydrated.lines) {
    fields_.lines.push_back({line.categoryName, entryText(line.amount), line.transferAccountId, line.comment});
  }
  fields_.tagIds = hydrated.tagIds;
  ready_ = true;
}

bool TransactionEditor::chooseType(TransactionType type) {
  fields_.type = type;
  if (type != TransactionType::transfer || !fields_.transferAmount.trimmed().isEmpty()) return false;
  fields_.transferAmount = amountCopyText();
  fields_.transferAmountAuto = true;
  return true;
}

void TransactionEditor::setSplitMode(bool on) {
  fields_.splitMode = on;
  if (on && fields_.lines.empty()) fields_.lines.push_back({QString(), entryText(amountValue()), std::nullopt, QString()});
}

QFuture<bool> TransactionEditor::hydrate() {
  if (!setup_.existing.has_value()) return QtFuture::makeReadyFuture(true);
  return thenOn(guard_.get(), services_.readForEdit(setup_.existing->id),
                [this](const std::optional<HydratedTransaction>& hydrated) {
    if (!hydrated.has_value()) return false;
                  applySnapshot(*hydrated);
                  return true;
                });
}

QFuture<std::optional<QString>> TransactionEditor::suggestNumber() {
  return continueOn(guard_.get(), services_.nextNumber(setup_.accountId),
                    [this](const QFuture<QString>& done) -> std::optional<QString> {
                      // A failed read leaves the number as it is.
                      if (!holdsValue(done) || !fields_.number.isEmpty()) return std::nullopt;
                      fields_.number = done.result();
                      return fields_.number;
                    });
}

std::optional<int> TransactionEditor::placesUnlessStored(const QString& text, const std::optional<Decimal>& stored,
                                                         int places, AmountFunctionResolver* functions) const {
  if (!stored.has_value()) return places;
  const std::optional<Decimal> read = readAmount(text, places, functions);
  return read.has_value() && *read == *stored ? std::nullopt : std::optional<int>(places);
}

TransactionFieldErrors TransactionEditor::validate() const {
  const TransactionAmountReading how = reading();
  const std::shared_ptr<const AppLocalizations> catalogue = services_.catalogue();
  const Transaction* stored = storedRow();
  TransactionFieldErrors errors;
  const auto check = [&](const QString& text, const AmountRule& rule) {
    return amountErrorWords(Validate::amount(text, how.marks, rule), rule.field, *catalogue);
  };
  errors.amount = check(
      fields_.amount,
      amountRule(QStringLiteral("amount"), QStringLiteral("Amount"), how.sourcePlaces, sourceFunctions(),
                 placesUnlessStored(fields_.amount,
                                    stored != nullptr ? std::optional<Decimal>(stored->amount.abs()) : std::nullopt,
                                    how.sourcePlaces, sourceFunctions())));
  const bool transfer = fields_.type == TransactionType::transfer;
  if (transfer) {
    errors.destination =
        Validate::transfer(fields_.transferAccountId, sourceAccountId()).messageFor(QStringLiteral("dest"));
    const bool sameDestination = stored != nullptr && stored->transferAccountId.has_value() &&
                                 stored->transferAccountId == fields_.transferAccountId;
    AmountRule received = amountRule(
        QStringLiteral("tamount"), QStringLiteral("Transfer amount"), how.destPlaces, destFunctions(),
        placesUnlessStored(fields_.transferAmount,
                           sameDestination && stored->transferAmount.has_value()
                               ? std::optional<Decimal>(stored->transferAmount->abs())
                               : std::nullopt,
                           how.destPlaces, destFunctions()));
    received.required = how.crossCurrency;
    errors.transferAmount = check(fields_.transferAmount, received);
  } else {
    errors.payee = nameWords(fields_.payee, QStringLiteral("payee"), QStringLiteral("Payee"), {.required = false});
  }
  if (transfer || !fields_.splitMode) {
    errors.category =
        nameWords(fields_.category, QStringLiteral("category"), QStringLiteral("Category"), {.required = false});
  } else {
    const std::vector<HydratedSplitLine>* storedLines = snapshot_.has_value() ? &snapshot_->lines : nullptr;
    for (std::size_t i = 0; i < fields_.lines.size(); ++i) {
      const SplitLineText& line = fields_.lines[i];
      AmountRule rule = amountRule(
          QStringLiteral("split"), QStringLiteral("Split amount"), how.sourcePlaces, sourceFunctions(),
          placesUnlessStored(line.amount,
                             storedLines != nullptr && i < storedLines->size()
                                 ? std::optional<Decimal>((*storedLines)[i].amount)
                                 : std::nullopt,
                             how.sourcePlaces, sourceFunctions()));
      rule.allowNegative = true;
      rule.required = false;
      std::optional<QString> words = amountErrorWords(Validate::amount(line.amount, how.marks, rule), std::nullopt,
                                                      *catalogue);
      // A line's category is made from its text when the transaction is saved.
      if (!words && !line.transferAccountId) {
        words = nameWords(line.cat, QStringLiteral("category"), QStringLiteral("Category"), {.required = false});
      }
      errors.lines.push_back(std::move(words));
    }
  }
  errors.number = nameWords(fields_.number, QStringLiteral("number"), QStringLiteral("Number"), TextRule{40, false});
  errors.comment =
      nameWords(fields_.comment, QStringLiteral("comment"), QStringLiteral("Comment"), TextRule{500, false});
  return errors;
}

bool TransactionEditor::settleAmounts() {
  const TransactionAmountReading how = reading();
  auto settle = [&how](QString& text, int places, AmountFunctionResolver* functions) {
    const std::optional<QString> worked =
        expressionResultText(text, how.marks, ExpressionResultOptions{false, places, functions});
    if (!worked.has_value() || *worked == text) return false;
    text = *worked;
    return true;
  };
  bool changed = settle(fields_.amount, how.sourcePlaces, sourceFunctions());
  changed = settle(fields_.transferAmount, how.destPlaces, destFunctions()) || changed;
  for (SplitLineText& line : fields_.lines) {
    changed = settle(line.amount, how.sourcePlaces, sourceFunctions()) || changed;
  }
  return changed;
}

RefChoice TransactionEditor::refChoice(const QString& text, const QString& startName, std::optional<qint64> storedId,
                                       std::optional<qint64> requestId) const {
  const bool unchanged = text == startName.trimmed();
  if (isEdit()) return unchanged ? RefChoice(KeepRef{storedId}) : RefChoice(NamedRef{text});
  if (!setup_.scheduleEntry.has_value()) return NamedRef{text};
  return unchanged ? RefChoice(KeepRef{requestId}) : RefChoice(NamedRef{text});
}

SplitsChange TransactionEditor::splitsChange() const {
  const Transaction* row = isEdit() ? storedRow() : nullptr;
  const bool hadLines = snapshot_.has_value() && !snapshot_->lines.empty();
  const bool clears = row == nullptr || hadLines;
  if (fields_.type == TransactionType::transfer || !fields_.splitMode) {
    return clears ? SplitsChange(ClearSplits{}) : SplitsChange(KeepSplits{});
  }
  const TransactionAmountReading how = reading();
  const SplitAmountReader readLine = [this, &how](const QString& text) {
    return readAmount(text, how.sourcePlaces, sourceFunctions());
  };
  if (row != nullptr && hadLines && splitsUnchanged(fields_.lines, snapshot_->lines, readLine) &&
      amountValue() == row->amount.abs() && code(fields_.type) == static_cast<int>(row->type)) {
    return KeepSplits{};
  }
  ReplaceSplits replace;
  for (const SplitLineText& line : fields_.lines) {
    replace.lines.push_back(SplitLineInput{line.cat, line.amount, line.transferAccountId, line.comment});
  }
  return replace;
}

TransactionSaveInput TransactionEditor::saveInput() const {
  const TransactionAmountReading how = reading();
  const Transaction* row = isEdit() ? storedRow() : nullptr;
  TransactionSaveInput input;
  if (row != nullptr) input.existing = *row;
  input.accountId = sourceAccountId();
  input.date = fields_.date;
  input.type = fields_.type;
  input.amount = amountValue();
  input.number = fields_.number.trimmed();
  input.comment = fields_.comment.trimmed();
  input.state = fields_.state;
  input.sourceState = fields_.otherSideState;
  input.transferAccountId = fields_.transferAccountId;
  if (const std::optional<Decimal> received = readAmount(fields_.transferAmount, how.destPlaces, destFunctions())) {
    input.transferAmount = received->abs();
  }
  const std::optional<ScheduleEntryRequest>& request = setup_.scheduleEntry;
  input.payee = refChoice(fields_.payee.trimmed(), startPayee_, row != nullptr ? row->payeeId : std::nullopt,
                          request.has_value() ? request->payeeId : std::nullopt);
  input.category = refChoice(fields_.category.trimmed(), startCategory_,
                             row != nullptr ? row->categoryId : std::nullopt,
                             request.has_value() ? request->categoryId : std::nullopt);
  input.splits = splitsChange();
  const bool tagsUnchanged = row != nullptr && snapshot_.has_value() && fields_.tagIds == snapshot_->tagIds;
  if (!tagsUnchanged) input.tagIds = fields_.tagIds;
  return input;
}

QFuture<TransactionEditResult> TransactionEditor::save(TransactionSaveAnswers answers) {
  if (saved_.has_value()) return QtFuture::makeReadyFuture(TransactionEditResult(*saved_));
  TransactionFieldErrors errors = validate();
  if (!errors.ok()) return QtFuture::makeReadyFuture(TransactionEditResult(TransactionEditRefused{std::move(errors)}));
  AppDatabase* const db = services_.database();
  if (db == nullptr) {
    return QtFuture::makeExceptionalFuture<TransactionEditResult>(
        std::make_exception_ptr(std::runtime_error("No document is open.")));
  }
  const TransactionSaveInput input = saveInput();
  const TransactionSaveOptions options{reading().marks};
  const Transaction* row = isEdit() ? storedRow() : nullptr;
  const std::optional<qint64> leaveOut = row != nullptr ? std::optional<qint64>(row->id) : std::nullopt;
  const QString previous = row != nullptr ? row->number : QString();
  const bool ask = !answers.numberConfirmed;
  const std::optional<ScheduleEntryRequest> entry =
      setup_.scheduleEntry.has_value() && !isEdit() ? setup_.scheduleEntry : std::nullopt;
  // The worker works only from the values taken here and never waits.
  QFuture<Written> written = db->transaction<Written>([db, input, options, leaveOut, previous, ask,
                                                       entry](TransactionContext& tx) {
    Written out;
    if (ask && duplicateCheckWarningEnabled(*db, tx) &&
        shouldAskDuplicateCheckNumber(*db, tx, input.accountId, leaveOut, input.number, previous)) {
      out.question = DuplicateNumberQuestion{input.number};
      return out;
    }
    if (!entry.has_value()) {
      const TransactionSaveResult result = saveTransaction(*db, tx, input, options);
      if (const auto* refused = std::get_if<TransactionSaveRefused>(&result)) {
        out.refused = *refused;
      } else {
        out.saved = TransactionEditSaved{std::get<TransactionSaved>(result).id};
      }
      return out;
    }
    // The booking runs inside the entering, in the same transaction.
    OccurrenceBooking booking = [db, &input, &options, &out](TransactionContext& inner,
                                                            const std::optional<QString>& uid) -> std::optional<qint64> {
      TransactionSaveInput entered = input;
      entered.uid = uid;
      const TransactionSaveResult result = saveTransaction(*db, inner, entered, options);
      if (const auto* refused = std::get_if<TransactionSaveRefused>(&result)) {
        out.refused = *refused;
        return std::nullopt;
      }
      return std::get<TransactionSaved>(result).id;
    };
    const std::optional<EnteredOccurrence> occurrence =
        enterScheduledOccurrence(*db, tx, entry->scheduleId, entry->date, booking);
    if (!occurrence.has_value()) {
      if (out.refused.has_value()) return out;
      throw std::runtime_error("Nothing was entered.");
    }
    ScheduleEntered entered;
    entered.transactionId = occurrence->transactionId;
    entered.finished = occurrence->ended;
    entered.type = input.type;
    entered.amount = input.amount;
    if (input.type == TransactionType::transfer) {
      const std::optional<HydratedTransaction> read = readTransactionForEdit(*db, tx, occurrence->transactionId);
      const std::optional<Decimal> stored = read.has_value() ? read->transaction.transferAmount : std::nullopt;
      entered.transferAmount = stored.has_value() ? stored->abs() : input.amount;
      entered.transferAccountId = input.transferAccountId;
    }
    for (const TransactionSplit& split : splitsForTransaction(*db, tx, occurrence->transactionId)) {
      entered.lines.push_back({split.categoryId, split.transferAccountId, split.amount, split.comment});
    }
    out.saved = TransactionEditSaved{occurrence->transactionId, std::move(entered)};
    return out;
  });
  return thenOn(guard_.get(), written, [this](const Written& out) -> TransactionEditResult {
    if (out.question.has_value()) return *out.question;
    if (out.refused.has_value()) {
      return TransactionEditRefused{{}, out.refused, wordsIn(*out.refused, *services_.catalogue())};
    }
    saved_ = out.saved;
    return *saved_;
  });
}

std::optional<Decimal> TransactionEditor::readAmount(const QString& text, int places,
                                                     AmountFunctionResolver* functions) const {
  return parseAmount(text, reading().marks, AmountParseOptions{places, true, functions});
}

Decimal TransactionEditor::amountValue() const {
  const TransactionAmountReading how = reading();
  const std::optional<Decimal> read = readAmount(fields_.amount, how.sourcePlaces, sourceFunctions());
  return read.has_value() ? read->abs() : Decimal();
}

QString TransactionEditor::entryText(const Decimal& value) const { return amountEntryText(value, reading().marks); }

QString TransactionEditor::amountCopyText() const {
  const TransactionAmountReading how = reading();
  const std::optional<QString> worked = expressionResultText(
      fields_.amount, how.marks, ExpressionResultOptions{false, how.sourcePlaces, sourceFunctions()});
  return worked.value_or(fields_.amount.trimmed());
}

AmountFunctionResolver* TransactionEditor::sourceFunctions() const noexcept { return sourceFunctions_.get(); }

AmountFunctionResolver* TransactionEditor::destFunctions() const noexcept { return destFunctions_.get(); }

QFuture<qint64> TransactionEditor::tagNamed(const QString& name) const {
  AppDatabase* const db = services_.database();
  if (db != nullptr) return getOrCreateTag(*db, name);
  QPromise<qint64> none;
  none.start();
  none.future().cancel();
  none.finish();
  return none.future();
}

QFuture<void> TransactionEditor::loadFunctions() {
  return continueOn(guard_.get(), services_.loadFunctions(),
                    [this](const QFuture<std::shared_ptr<AmountFunctionSource>>& done) {
                      functionSource_ = holdsValue(done) ? done.result() : nullptr;
                    });
}

bool TransactionEditor::typedALetter() const {
  static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
  if (fields_.amount.contains(letter) || fields_.transferAmount.contains(letter)) return true;
  return std::any_of(fields_.lines.begin(), fields_.lines.end(),
                     [](const SplitLineText& line) { return line.amount.contains(letter); });
}

}  // namespace pv
