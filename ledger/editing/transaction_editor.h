// The transaction form without its widgets: the fields of one transaction
// (a new one, a stored one read back, a copy, or one occurrence of a
// schedule), their checks in the words the form shows, and the save, which
// writes everything in one database transaction. A screen sets the fields
// as its widgets change and draws what the editor holds. UI thread only;
// each future says on which thread it finishes.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "core/money.h"
#include "database/access/transactions/transaction_save.h"
#include "database/tables/transactions_table.h"
#include "ledger/accounts/transaction_edit_reader.h"
#include "ledger/editing/attachment_marks.h"
#include "ledger/editing/transaction_fields.h"
#include "ledger/editing/transaction_prefill.h"

namespace pv {

class AmountFunctionResolver;
class AmountFunctionSource;
class AppDatabase;
class AppLocalizations;
class LazyAmountFunctions;
struct ScheduledTransaction;
struct ScheduleWorkedOut;

// What the editor starts from.
struct TransactionEditorSetup {
  qint64 accountId = 0;                     // the register the form was opened from
  std::optional<Transaction> existing{};    // present: edit mode
  std::optional<TransactionPrefill> prefill{};
  std::optional<ScheduleEntryRequest> scheduleEntry{};
};

// The setup that enters one occurrence of `schedule` with its worked-out
// amounts and the names and lines read for it; none when the amount could
// not be worked out, so that nothing can be entered.
[[nodiscard]] std::optional<TransactionEditorSetup> scheduleEntrySetup(const ScheduledTransaction& schedule,
                                                                       const QString& categoryName,
                                                                       const QString& payeeName,
                                                                       std::vector<HydratedSplitLine> lines,
                                                                       std::set<qint64> tagIds,
                                                                       const ScheduleWorkedOut& workedOut);

// How the amounts are read as things stand; asked for at every reading.
struct TransactionAmountReading {
  NumberMarks marks{};
  int sourcePlaces = 2;
  int destPlaces = 2;          // the transfer's destination
  bool crossCurrency = false;  // a destination in another currency is chosen
};

// What the editor reads and writes through; an empty member takes the
// default named beside it, the others are required.
struct TransactionEditorServices {
  std::function<AppDatabase*()> database{};  // the open document; null for none
  TransactionEditReader readForEdit{};
  // May finish on any thread; default: nextNumberForAccount of database().
  std::function<QFuture<QString>(qint64 accountId)> nextNumber{};
  std::function<TransactionAmountReading()> reading{};
  std::function<std::shared_ptr<const AppLocalizations>()> catalogue{};
  // The data of the formula functions; may finish on any thread. Default:
  // loadAmountFunctionSource of database() for portfolio().
  std::function<QFuture<std::shared_ptr<AmountFunctionSource>>()> loadFunctions{};
  std::function<qint64()> portfolio{};  // needed only by the default loadFunctions
};

// The words under each field after a check; none where the field passes.
struct TransactionFieldErrors {
  std::optional<QString> amount{};
  std::optional<QString> destination{};
  std::optional<QString> transferAmount{};
  std::optional<QString> payee{};
  std::optional<QString> category{};
  std::vector<std::optional<QString>> lines{};  // one per split line; empty when the lines are not checked
  std::optional<QString> number{};
  std::optional<QString> comment{};

  [[nodiscard]] bool ok() const;
  friend bool operator==(const TransactionFieldErrors&, const TransactionFieldErrors&) = default;
};

// The transaction is stored; `entered` is set when it entered a schedule's
// occurrence.
struct TransactionEditSaved {
  qint64 id = 0;
  std::optional<ScheduleEntered> entered{};
};

// Nothing was written: the fields failed their checks, or the data layer
// refused the lines. `words` is the refusal's sentence (empty for field
// errors, whose words are in `fields`).
struct TransactionEditRefused {
  TransactionFieldErrors fields{};
  std::optional<TransactionSaveRefused> refused{};
  QString words{};
};

// The number is already used in the account: the screen asks, and saves
// again with `numberConfirmed` on Yes. Nothing was written.
struct DuplicateNumberQuestion {
  QString number{};
};

using TransactionEditResult = std::variant<TransactionEditSaved, TransactionEditRefused, DuplicateNumberQuestion>;

// The answers a screen gives to the editor's questions.
struct TransactionSaveAnswers {
  bool numberConfirmed = false;
};

class TransactionEditor {
 public:
  // `today` is the day a new transaction starts on.
  TransactionEditor(TransactionEditorSetup setup, TransactionEditorServices services, QDate today);
  ~TransactionEditor();
  TransactionEditor(const TransactionEditor&) = delete;
  TransactionEditor& operator=(const TransactionEditor&) = delete;

  [[nodiscard]] const TransactionEditorSetup& setup() const noexcept { return setup_; }
  [[nodiscard]] bool isEdit() const noexcept { return setup_.existing.has_value(); }
  // The stored row's account when editing, else the register's.
  [[nodiscard]] qint64 sourceAccountId() const noexcept;
  // False for a stored transfer viewed from its receiving account.
  [[nodiscard]] bool viewedIsSource() const noexcept;
  // False until a stored transaction has been read back.
  [[nodiscard]] bool ready() const noexcept { return ready_; }
  [[nodiscard]] const std::optional<HydratedTransaction>& snapshot() const noexcept { return snapshot_; }
  // The stored row the form edits, read back or as given; none for a new one.
  [[nodiscard]] const Transaction* storedRow() const;
  // What the form started from for the payee and category, to tell a kept
  // reference from a typed name.
  [[nodiscard]] const QString& startPayee() const noexcept { return startPayee_; }
  [[nodiscard]] const QString& startCategory() const noexcept { return startCategory_; }
  // The id once this editor stored the transaction; from then on a save
  // writes nothing and answers that id again.
  [[nodiscard]] std::optional<qint64> savedId() const noexcept { return saved_ ? std::optional(saved_->id) : std::nullopt; }

  [[nodiscard]] const TransactionFields& fields() const noexcept { return fields_; }
  // Set by the screen as its widgets change.
  [[nodiscard]] TransactionFields& fields() noexcept { return fields_; }

  // The attachments marked to add and remove, stored once the transaction is.
  [[nodiscard]] AttachmentMarks& attachments() noexcept { return attachments_; }
  [[nodiscard]] const AttachmentMarks& attachments() const noexcept { return attachments_; }

  // The type as chosen: a transfer whose received amount is blank takes a
  // copy of the amount, written by the form; true when it did.
  bool chooseType(TransactionType type);
  // Split mode on starts with one line of the whole amount.
  void setSplitMode(bool on);

  // Reads the stored transaction back (edit mode). Finishes on the UI
  // thread: true once the fields hold it, false when it no longer exists;
  // a failed read fails the future.
  [[nodiscard]] QFuture<bool> hydrate();
  // The account's next number, once it is known and while the number is
  // still empty, is written into the fields and given; none otherwise (a
  // failed read too). Finishes on the UI thread.
  [[nodiscard]] QFuture<std::optional<QString>> suggestNumber();

  // Every field's check as a save runs it.
  [[nodiscard]] TransactionFieldErrors validate() const;
  // A formula becomes its result at the field's places; true when a field
  // changed.
  bool settleAmounts();
  // Checks the fields, then writes the transaction, its splits and tags (and
  // enters the occurrence) in one database transaction. Finishes on the UI
  // thread; a database fault fails the future, and so does a closed document.
  [[nodiscard]] QFuture<TransactionEditResult> save(TransactionSaveAnswers answers = {});

  // What the save hands to the data layer for the fields as they are now.
  [[nodiscard]] TransactionSaveInput saveInput() const;

  // The amount field read at the source places, its magnitude; zero when
  // it cannot be read.
  [[nodiscard]] Decimal amountValue() const;
  // The amount as typed or worked out, for a copy into the transfer amount.
  [[nodiscard]] QString amountCopyText() const;
  [[nodiscard]] std::optional<Decimal> readAmount(const QString& text, int places,
                                                  AmountFunctionResolver* functions) const;
  [[nodiscard]] QString entryText(const Decimal& value) const;
  // Any amount field holds a letter, as a formula function does.
  [[nodiscard]] bool typedALetter() const;

  // The formula functions (Balance, Interest) of the source account and of
  // the destination chosen at each call; they answer nothing until the data
  // is loaded. Valid while the editor lives.
  [[nodiscard]] AmountFunctionResolver* sourceFunctions() const noexcept;
  [[nodiscard]] AmountFunctionResolver* destFunctions() const noexcept;
  // The id of the tag of the trimmed `name`, made when there is none, in its
  // own transaction. Finishes on the database worker thread; cancelled
  // while no document is open.
  [[nodiscard]] QFuture<qint64> tagNamed(const QString& name) const;

  // Loads the formula data, asked for only once a formula is in use.
  // Finishes on the UI thread once it is in place; a failed load leaves the
  // functions answering nothing.
  [[nodiscard]] QFuture<void> loadFunctions();

 private:
  void applyPrefill(const TransactionPrefill& prefill);
  void applySnapshot(const HydratedTransaction& hydrated);
  void applyStates(const Transaction& row, bool clearOtherSide);
  [[nodiscard]] RefChoice refChoice(const QString& text, const QString& startName, std::optional<qint64> storedId,
                                    std::optional<qint64> requestId) const;
  [[nodiscard]] SplitsChange splitsChange() const;
  [[nodiscard]] std::optional<int> placesUnlessStored(const QString& text, const std::optional<Decimal>& stored,
                                                      int places, AmountFunctionResolver* functions) const;
  [[nodiscard]] TransactionAmountReading reading() const { return services_.reading(); }

  TransactionEditorSetup setup_;
  TransactionEditorServices services_;
  TransactionFields fields_;
  QString startPayee_;
  QString startCategory_;
  bool ready_ = true;
  std::optional<HydratedTransaction> snapshot_;
  std::optional<TransactionEditSaved> saved_;
  AttachmentMarks attachments_;
  std::shared_ptr<AmountFunctionSource> functionSource_;
  std::unique_ptr<LazyAmountFunctions> sourceFunctions_;
  std::unique_ptr<LazyAmountFunctions> destFunctions_;
  // Continuations end with the editor.
  std::unique_ptr<QObject> guard_;
};

}  // namespace pv
