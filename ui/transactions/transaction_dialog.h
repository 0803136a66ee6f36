// The modal form in which one transaction is entered in full: a new one, an
// existing one read back for editing, a copy, or one occurrence of a
// scheduled transaction. Shown with open(); it answers through answer() when
// it closes, and checks it is still open after every wait. UI thread only.
#pragma once

#include <QDate>
#include <QDialog>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/state/state_subscription.h"
#include "core/enums.h"
#include "database/tables/accounts_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"
#include "ledger/accounts/accounts_ledger.h"
#include "ledger/editing/transaction_editor.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace pv {

class AmountFunctionResolver;
class AmountFunctionSource;
class AppDatabase;
class AttachmentsField;
class NameAutocompleteField;
class SplitEditor;
class StateContainer;
class TagsField;
class TransferRateFields;
class UnderstoodAmountLine;

// What the dialog reads beyond the state graph; an empty member takes the
// default named beside it.
struct TransactionDialogServices {
  TransactionEditReader readForEdit{};                          // transactionEditReaderProvider
  std::function<QFuture<QString>(qint64 accountId)> nextNumber{};  // nextNumberForAccount
  // The data of the formula functions, asked for once a letter is typed;
  // default: loadAmountFunctionSource of the active portfolio.
  std::function<QFuture<std::shared_ptr<AmountFunctionSource>>()> loadFunctions{};
};

// What the dialog opens on: the editor's setup.
using TransactionDialogConfig = TransactionEditorSetup;

class TransactionDialog final : public QDialog {
 public:
  // `state` outlives the dialog.
  TransactionDialog(StateContainer& state, TransactionDialogConfig config, TransactionDialogServices services = {},
                    QWidget* parent = nullptr);
  ~TransactionDialog() override;

  // Finishes on the UI thread when the dialog closes: what an entered
  // occurrence stored, none after Cancel or for any other transaction.
  [[nodiscard]] QFuture<std::optional<ScheduleEntered>> answer() const;

  // The form's fields, checks and save; the dialog draws what it holds.
  [[nodiscard]] const TransactionEditor& editor() const noexcept { return *editor_; }
  [[nodiscard]] bool isEdit() const noexcept { return editor_->isEdit(); }
  [[nodiscard]] qint64 sourceAccountId() const noexcept { return sourceAccountId_; }
  [[nodiscard]] bool viewedIsSource() const noexcept { return editor_->viewedIsSource(); }
  // The editor has read what it needs and the dialog shows it.
  [[nodiscard]] bool ready() const noexcept { return drawn_; }
  [[nodiscard]] QDate date() const noexcept { return fields().date; }
  [[nodiscard]] TransactionType type() const noexcept { return fields().type; }
  [[nodiscard]] TransactionState state() const noexcept { return fields().state; }
  [[nodiscard]] std::optional<TransactionState> otherSideState() const noexcept { return fields().otherSideState; }
  [[nodiscard]] bool splitMode() const noexcept { return fields().splitMode; }
  [[nodiscard]] const std::vector<SplitLineText>& lines() const noexcept { return fields().lines; }
  [[nodiscard]] const std::set<qint64>& tagIds() const noexcept { return fields().tagIds; }
  [[nodiscard]] std::optional<qint64> transferAccountId() const noexcept { return fields().transferAccountId; }
  [[nodiscard]] bool transferAmountAuto() const noexcept { return fields().transferAmountAuto; }
  [[nodiscard]] bool lettersTyped() const noexcept { return lettersTyped_; }
  [[nodiscard]] const std::optional<HydratedTransaction>& snapshot() const noexcept { return editor_->snapshot(); }
  [[nodiscard]] bool saving() const noexcept { return saving_; }
  // The id of the transaction once this dialog stored it.
  [[nodiscard]] std::optional<qint64> savedId() const noexcept { return editor_->savedId(); }
  [[nodiscard]] const std::optional<TransactionSaveRefused>& refusal() const noexcept { return refusal_; }
  [[nodiscard]] const std::optional<QString>& failure() const noexcept { return failure_; }

  // Sets the type as the type buttons do.
  void chooseType(TransactionType type);
  // Sets the day as a pick in the date picker does.
  void chooseDate(QDate day);
  // Every field's check, as Save runs it; the words show under the fields.
  bool validateFields();
  // Stores the attachments marked in the dialog for the stored transaction;
  // the save runs it. Finishes on the UI thread, failed with the first error.
  [[nodiscard]] QFuture<void> commitAttachments(qint64 transactionId);

  // What Save hands to the data layer for the fields as they are now.
  [[nodiscard]] TransactionSaveInput saveInput() const { return editor_->saveInput(); }

  // Not while a save runs: Escape and the close button wait like Cancel.
  void reject() override;

  static constexpr int kWidth = 460;
  // The days the date picker and chooseDate keep to.
  static inline const QDate kFirstDay{1900, 1, 1};
  static inline const QDate kLastDay{2100, 1, 1};

 private:
  friend class SplitEditor;
  friend class TransferRateFields;

  [[nodiscard]] const TransactionFields& fields() const noexcept { return editor_->fields(); }
  [[nodiscard]] TransactionFields& fields() noexcept { return editor_->fields(); }
  [[nodiscard]] TransactionEditorServices editorServices(TransactionDialogServices services);
  [[nodiscard]] TransactionAmountReading amountReading() const;
  void hydrate();
  void applySnapshot();
  void suggestNumber();
  void drawFields();
  void showReady();
  void fitScroll();
  void buildForm(QVBoxLayout* column);
  void buildPayeeField();
  void buildCategoryField();
  [[nodiscard]] NameAutocompleteField* buildNameField(QWidget* slot, const QString& label, const QString& name,
                                                      const QStringList& names, QString TransactionFields::*held,
                                                      std::function<void(const QString&)> onSelected);
  void fillDestinations();
  void fillStates();
  void showType();
  void showMoneyStyle();
  void setSplitMode(bool on);
  void applyPayeeDefault(const QString& name);
  void noteLetters();
  void watchFunctions();
  void openDatePicker();
  void showDate();
  void runSave();
  void store(TransactionSaveAnswers answers);
  void saved(const TransactionEditResult& result);
  void askNumber(const QString& number);
  void stored(qint64 id);
  void failSave(const std::exception_ptr& error);
  void refuseSave(const TransactionEditRefused& refused);
  void lockStoredFields();
  void showSaving();
  void showErrors(const TransactionFieldErrors& errors);
  // Brings the first field the check refused into view, with the focus.
  void revealFirstRefusal();
  void closeWith(std::optional<ScheduleEntered> entered);
  [[nodiscard]] AmountFunctionResolver* fx() const noexcept { return editor_->sourceFunctions(); }
  [[nodiscard]] AmountFunctionResolver* destFx() const noexcept { return editor_->destFunctions(); }
  [[nodiscard]] int sourcePlaces() const;
  [[nodiscard]] int destPlaces() const;
  [[nodiscard]] std::optional<Decimal> readAmount(const QString& text, int places,
                                                  AmountFunctionResolver* functions) const {
    return editor_->readAmount(text, places, functions);
  }
  [[nodiscard]] Decimal amountValue() const { return editor_->amountValue(); }
  [[nodiscard]] QString entryText(const Decimal& value) const { return editor_->entryText(value); }
  [[nodiscard]] QString amountCopyText() const { return editor_->amountCopyText(); }
  [[nodiscard]] const Transaction* storedRow() const { return editor_->storedRow(); }
  [[nodiscard]] bool crossCurrency() const;
  void showFieldError(QLabel* label, const std::optional<QString>& words);

  StateContainer& container_;
  const qint64 sourceAccountId_;
  std::unique_ptr<TransactionEditor> editor_;
  struct Answer;
  std::shared_ptr<Answer> answer_;
  bool watchingFunctions_ = false;
  StateSubscription styleWatch_;

  bool saving_ = false;
  bool drawn_ = false;  // the editor's fields are on screen
  bool lettersTyped_ = false;
  std::optional<QString> failure_;
  std::optional<TransactionSaveRefused> refusal_;
  std::optional<ScheduleEntered> entered_;
  TagsField* tagsField_ = nullptr;
  AttachmentsField* attachmentsField_ = nullptr;
  std::vector<Payee> payees_;
  std::vector<Category> categories_;
  std::vector<Account> accounts_;
  AccountSortBy sortBy_{};

  QLabel* title_ = nullptr;
  QWidget* loading_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QLabel* failureLine_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* dateButton_ = nullptr;
  QButtonGroup* types_ = nullptr;
  QLabel* amountSymbol_ = nullptr;
  QLineEdit* amount_ = nullptr;
  QLabel* amountError_ = nullptr;
  UnderstoodAmountLine* amountUnderstood_ = nullptr;
  QVBoxLayout* amountColumn_ = nullptr;
  QWidget* transferBox_ = nullptr;
  QLabel* destinationLabel_ = nullptr;
  QComboBox* destination_ = nullptr;
  QLabel* destinationError_ = nullptr;
  QLabel* transferSymbol_ = nullptr;
  QLineEdit* transferAmount_ = nullptr;
  QLabel* transferError_ = nullptr;
  UnderstoodAmountLine* transferUnderstood_ = nullptr;
  QVBoxLayout* transferColumn_ = nullptr;
  QWidget* payeeSlot_ = nullptr;
  NameAutocompleteField* payeeField_ = nullptr;
  QLabel* payeeError_ = nullptr;
  QCheckBox* split_ = nullptr;
  QWidget* categorySlot_ = nullptr;
  NameAutocompleteField* categoryField_ = nullptr;
  QLabel* categoryError_ = nullptr;
  QWidget* splitEditor_ = nullptr;
  QLineEdit* number_ = nullptr;
  QLabel* numberError_ = nullptr;
  QLabel* stateLabel_ = nullptr;
  QComboBox* stateBox_ = nullptr;
  QLineEdit* comment_ = nullptr;
  QLabel* commentError_ = nullptr;
  SplitEditor* splitLines_ = nullptr;
  TransferRateFields* transferRates_ = nullptr;
};

}  // namespace pv
