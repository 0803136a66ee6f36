#include "ui/transactions/transaction_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/document_preferences.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_streams.h"
#include "app/state/ledger_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "core/amount_parsing.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "core/validation.h"
#include "database/access/formulas/amount_function_load.h"
#include "database/access/formulas/amount_functions.h"
#include "database/access/schedules/schedule_posting.h"
#include "database/access/transactions/check_number.h"
#include "database/access/transactions/transaction_reads.h"
#include "database/access/transactions/transaction_save.h"
#include "database/tables/accounts_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/transaction_splits_table.h"
#include "ledger/accounts/accounts_ledger.h"
#include "ledger/accounts/accounts_view_prefs.h"
#include "ledger/register/account_money_style_state.h"
#include "ledger/register/register_inline_edit.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/inputs/amount_messages.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/inputs/evaluate_on_leave.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/name_fields.h"
#include "ui/foundation/inputs/suggestion_field.h"
#include "ui/foundation/inputs/understood_line.h"
#include "ui/foundation/inputs/week_start.h"
#include "ui/transactions/attachments_field.h"
#include "ui/transactions/duplicate_check_number.h"
#include "ui/transactions/split_editor.h"
#include "ui/transactions/tags_field.h"
#include "ui/transactions/transfer_rate_fields.h"

namespace pv {

namespace {

const QDate kFirstDay(1900, 1, 1);
const QDate kLastDay(2100, 1, 1);

QLineEdit* lineField(const QString& name, const QString& label, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setPlaceholderText(label);
  field->setAccessibleName(label);
  return field;
}

// A symbol and its space in front of an amount; nothing while the style is pending.
QString prefixOf(const std::optional<MoneyStyle>& style) {
  if (!style.has_value() || style->isPending() || style->symbol.isEmpty()) return {};
  return style->symbol + QLatin1Char(' ');
}

// The future's one result; throws its failure, or for a future cancelled
// without one, a failure of its own.
template <class T>
T resultOf(const QFuture<T>& done) {
  QFuture<T> future(done);
  future.waitForFinished();
  if (future.resultCount() == 0) throw std::runtime_error("The work was cancelled.");
  return future.result();
}

}  // namespace

struct TransactionDialog::Answer {
  QPromise<std::optional<ScheduleEntered>> promise;
  bool settled = false;
};

TransactionDialog::TransactionDialog(StateContainer& state, TransactionDialogConfig config,
                                     TransactionDialogServices services, QWidget* parent)
    : QDialog(parent),
      container_(state),
      config_(std::move(config)),
      services_(std::move(services)),
      answer_(std::make_shared<Answer>()) {
  setObjectName(QStringLiteral("transaction-dialog"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedWidth(kWidth + 48);
  // It grows once the stored transaction is read: centred again then.
  centreOnWindow(*this);
  answer_->promise.start();
  if (!services_.readForEdit) services_.readForEdit = container_.read(transactionEditReaderProvider);
  if (!services_.nextNumber) {
    services_.nextNumber = [this](qint64 accountId) -> QFuture<QString> {
      AppDatabase* db = container_.read(databaseProvider);
      if (db == nullptr) return QtFuture::makeReadyFuture(QString());
      return nextNumberForAccount(*db, accountId);
    };
  }
  if (!services_.loadFunctions) {
    services_.loadFunctions = [this]() -> QFuture<std::shared_ptr<AmountFunctionSource>> {
      AppDatabase* db = container_.read(databaseProvider);
      if (db == nullptr) return QtFuture::makeReadyFuture(std::shared_ptr<AmountFunctionSource>());
      return loadAmountFunctionSource(*db, container_.read(activePortfolioProvider));
    };
  }
  // Formula functions of an account, looked up at each call.
  fx_ = std::make_unique<LazyAmountFunctions>([this]() -> std::shared_ptr<AmountFunctionResolver> {
    return functionSource_ != nullptr ? functionSource_->forField(sourceAccountId()) : nullptr;
  });
  destFx_ = std::make_unique<LazyAmountFunctions>([this]() -> std::shared_ptr<AmountFunctionResolver> {
    if (functionSource_ == nullptr || !transferAccountId_.has_value()) return nullptr;
    return functionSource_->forField(*transferAccountId_);
  });

  auto* outer = new QVBoxLayout(this);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("transaction-title"));
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  outer->addWidget(title_);

  loading_ = new QWidget(this);
  loading_->setObjectName(QStringLiteral("transaction-loading"));
  loading_->setFixedHeight(120);
  auto* spinner = new QVBoxLayout(loading_);
  spinner->addStretch();
  spinner->addWidget(busyBar(QStringLiteral("transaction-loading-bar"), loading_), 0, Qt::AlignHCenter);
  spinner->addStretch();
  outer->addWidget(loading_);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("transaction-scroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFrameShape(QFrame::NoFrame);
  if (parent != nullptr && parent->window() != nullptr) {
    scroll_->setMaximumHeight(std::max(240, static_cast<int>(parent->window()->height() * 0.7)));
  }
  auto* body = new QWidget;
  body->setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  buildForm(column);
  column->addStretch();
  scroll_->setWidget(body);
  outer->addWidget(scroll_);

  failureLine_ = errorLine(QStringLiteral("transaction-failure"), this);
  outer->addWidget(failureLine_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("transaction-cancel"));
  save_ = new QPushButton(isEdit() ? QStringLiteral("Save") : QStringLiteral("Add"), this);
  save_->setObjectName(QStringLiteral("transaction-save"));
  cancel_->setAutoDefault(false);
  save_->setAutoDefault(false);
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  outer->addLayout(buttons);
  QObject::connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(save_, &QPushButton::clicked, this, [this] { runSave(); });
  // Whatever closes the dialog answers its opener once.
  std::shared_ptr<Answer> answer = answer_;
  QObject::connect(this, &QDialog::finished, this, [answer] {
    if (std::exchange(answer->settled, true)) return;
    answer->promise.addResult(std::optional<ScheduleEntered>());
    answer->promise.finish();
  });

  start();

  // The lists are kept as they come: reading a value again from inside its
  // first listener would let the container drop it before it is watched.
  container_.observe(this, scopedPayeesProvider, [this](const AsyncValue<std::vector<Payee>>& payees) {
    payees_ = payees.hasData() ? payees.value() : std::vector<Payee>();
    buildPayeeField();
  });
  container_.observe(this, scopedCategoriesProvider, [this](const AsyncValue<std::vector<Category>>& categories) {
    categories_ = categories.hasData() ? categories.value() : std::vector<Category>();
    buildCategoryField();
  });
  container_.observe(this, scopedAccountsProvider, [this](const AsyncValue<std::vector<Account>>& accounts) {
    accounts_ = accounts.hasData() ? accounts.value() : std::vector<Account>();
    fillDestinations();
  });
  container_.observe(this, accountSortByProvider, [this](const AccountSortBy& sortBy) {
    sortBy_ = sortBy;
    fillDestinations();
  });
  container_.observe(this, loftdeskDateFormatProvider, [this](const auto&) { showDate(); });
  container_.observe(this, numberMarksProvider, [this](const auto&) { showMoneyStyle(); });
  styleWatch_ = container_.listen(registerAccountMoneyStyleProvider, sourceAccountId(),
                                  [this](const auto*, const auto&) { showMoneyStyle(); });
  showReady();
  amount_->setFocus();
}

TransactionDialog::~TransactionDialog() {
  // Hidden while the formula functions still live: the focused field works
  // its formula out with them as it loses the focus.
  hide();
  if (!std::exchange(answer_->settled, true)) {
    answer_->promise.addResult(std::optional<ScheduleEntered>());
    answer_->promise.finish();
  }
}

QFuture<std::optional<ScheduleEntered>> TransactionDialog::answer() const { return answer_->promise.future(); }

qint64 TransactionDialog::sourceAccountId() const noexcept {
  return config_.existing.has_value() ? config_.existing->accountId : config_.accountId;
}

bool TransactionDialog::viewedIsSource() const noexcept {
  return !config_.existing.has_value() || config_.existing->accountId == config_.accountId;
}

void TransactionDialog::start() {
  const std::shared_ptr<Clock> clock = container_.read(registerClockProvider);
  date_ = config_.existing.has_value() ? config_.existing->date
                                       : (clock != nullptr ? clock->now() : QDateTime::currentDateTimeUtc())
                                             .toLocalTime()
                                             .date();
  type_ = config_.existing.has_value() ? fromCode<TransactionType>(static_cast<int>(config_.existing->type))
                                       : TransactionType::withdrawal;
  if (config_.existing.has_value()) {
    applyStates(*config_.existing, false);
    ready_ = false;
    hydrate();
    return;
  }
  state_ = TransactionState::uncleared;
  if (config_.prefill.has_value()) applyPrefill(*config_.prefill);
  // After this turn of the event loop, so that a prefilled number wins.
  QTimer::singleShot(0, this, [this] { suggestNumber(); });
}

void TransactionDialog::applyStates(const Transaction& row, bool clearOtherSide) {
  const bool transfer = fromCode<TransactionType>(static_cast<int>(row.type)) == TransactionType::transfer;
  if (!transfer || viewedIsSource()) {
    state_ = fromCode<TransactionState>(static_cast<int>(row.state));
    if (clearOtherSide) otherSideState_.reset();
  } else {
    otherSideState_ = fromCode<TransactionState>(static_cast<int>(row.state));
    state_ = fromCode<TransactionState>(static_cast<int>(row.transferState.value_or(0)));
  }
}

void TransactionDialog::applyPrefill(const TransactionPrefill& prefill) {
  type_ = prefill.type;
  if (prefill.date.has_value()) date_ = *prefill.date;
  if (prefill.number.has_value() && !prefill.number->isEmpty()) number_->setText(*prefill.number);
  amount_->setText(entryText(prefill.amount));
  payeeName_ = prefill.payeeName;
  categoryName_ = prefill.categoryName;
  comment_->setText(prefill.comment.value_or(QString()));
  transferAccountId_ = prefill.transferAccountId;
  transferAmount_->setText(prefill.transferAmount.has_value() ? entryText(*prefill.transferAmount) : QString());
  splitMode_ = !prefill.lines.empty();
  lines_.clear();
  for (const HydratedSplitLine& line : prefill.lines) {
    lines_.push_back({line.categoryName, entryText(line.amount), line.transferAccountId, line.comment});
  }
  tagIds_ = prefill.tagIds;
}

void TransactionDialog::suggestNumber() {
  QPointer<TransactionDialog> self = this;
  whenFinished(this, services_.nextNumber(config_.accountId), [self](const QFuture<QString>& done) {
    QString next;
    try {
      next = resultOf(done);
    } catch (...) {
      return;  // the number field stays as it is
    }
    TransactionDialog* const dialog = self.data();
    if (dialog == nullptr || dialog->answer_->settled || !dialog->number_->text().isEmpty()) return;
    dialog->number_->setText(next);
  });
}

void TransactionDialog::hydrate() {
  QPointer<TransactionDialog> self = this;
  const qint64 id = config_.existing->id;
  whenFinished(this, services_.readForEdit(id), [self](const QFuture<std::optional<HydratedTransaction>>& done) {
    TransactionDialog* const dialog = self.data();
    if (dialog == nullptr || dialog->answer_->settled) return;
    std::optional<HydratedTransaction> read;
    try {
      read = resultOf(done);
    } catch (...) {
      dialog->failure_ = classifyFault(std::current_exception()).message();
      dialog->showReady();
      return;
    }
    // Deleted meanwhile (on another device, say): close without a word.
    if (!read.has_value()) return dialog->reject();
    dialog->applySnapshot(*read);
  });
}

void TransactionDialog::applySnapshot(const HydratedTransaction& hydrated) {
  const Transaction& row = hydrated.transaction;
  snapshot_ = hydrated;
  date_ = row.date;
  type_ = fromCode<TransactionType>(static_cast<int>(row.type));
  applyStates(row, true);
  showImported_ = state_ == TransactionState::imported;
  amount_->setText(entryText(row.amount.abs()));
  number_->setText(row.number);
  comment_->setText(row.comment);
  transferAccountId_ = row.transferAccountId;
  transferAmount_->setText(row.transferAmount.has_value() ? entryText(row.transferAmount->abs()) : QString());
  transferAmountAuto_ = false;
  payeeName_ = hydrated.payeeName;
  categoryName_ = hydrated.categoryName;
  payeeText_.reset();
  splitMode_ = !hydrated.lines.empty();
  lines_.clear();
  for (const HydratedSplitLine& line : hydrated.lines) {
    lines_.push_back({line.categoryName, entryText(line.amount), line.transferAccountId, line.comment});
  }
  tagIds_ = hydrated.tagIds;
  ready_ = true;
  // The name fields start again from what was read.
  delete std::exchange(payeeField_, nullptr);
  delete std::exchange(categoryField_, nullptr);
  buildPayeeField();
  buildCategoryField();
  fillDestinations();
  showReady();
  amount_->setFocus();
}

void TransactionDialog::showReady() {
  const QString title = isEdit()                            ? QStringLiteral("Edit transaction")
                        : config_.scheduleEntry.has_value() ? QStringLiteral("Enter into register")
                                                            : QStringLiteral("New transaction");
  setWindowTitle(title);
  title_->setText(title);
  loading_->setVisible(!ready_);
  scroll_->setVisible(ready_);
  failureLine_->setText(failure_.value_or(QString()));
  failureLine_->setVisible(failure_.has_value());
  save_->setEnabled(ready_ && !saving_);
  cancel_->setEnabled(!saving_);
  if (!ready_) return;
  split_->setChecked(splitMode_);
  tagsField_->setSelected(tagIds_);
  showDate();
  fillStates();
  showType();
  showMoneyStyle();
}

// As tall as the form, up to the limit; past it the form scrolls.
void TransactionDialog::fitScroll() {
  scroll_->setMinimumHeight(std::min(scroll_->widget()->sizeHint().height(), scroll_->maximumHeight()));
}

void TransactionDialog::buildForm(QVBoxLayout* column) {
  QWidget* body = column->parentWidget();
  dateButton_ = new QPushButton(body);
  dateButton_->setObjectName(QStringLiteral("transaction-date"));
  dateButton_->setAccessibleName(QStringLiteral("Date"));
  dateButton_->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  dateButton_->setAutoDefault(false);
  QObject::connect(dateButton_, &QPushButton::clicked, this, [this] { openDatePicker(); });
  column->addWidget(dateButton_, 0, Qt::AlignLeft);

  auto* typeRow = new QHBoxLayout;
  types_ = new QButtonGroup(this);
  types_->setExclusive(true);
  const std::pair<TransactionType, const char*> kinds[] = {{TransactionType::withdrawal, "Withdrawal"},
                                                           {TransactionType::deposit, "Deposit"},
                                                           {TransactionType::transfer, "Transfer"}};
  for (const auto& [kind, text] : kinds) {
    auto* button = new QPushButton(QString::fromLatin1(text), body);
    button->setObjectName(QStringLiteral("transaction-type-") + QString::fromLatin1(text).toLower());
    button->setCheckable(true);
    button->setAutoDefault(false);
    types_->addButton(button, code(kind));
    typeRow->addWidget(button);
  }
  QObject::connect(types_, &QButtonGroup::idClicked, this,
                   [this](int id) { chooseType(fromCode<TransactionType>(id)); });
  column->addLayout(typeRow);

  // The amount, in the source account's currency; formulas allowed.
  MoneyInputFormatter formulas;
  formulas.allowArithmetic = true;
  formulas.allowFormulas = true;
  const NumberMarks marks = container_.read(numberMarksProvider);
  amountColumn_ = new QVBoxLayout;
  auto* amountRow = new QHBoxLayout;
  amountSymbol_ = plainLabel(body);
  amountSymbol_->setObjectName(QStringLiteral("transaction-amount-symbol"));
  amount_ = lineField(QStringLiteral("transaction-amount"), QStringLiteral("Amount"), body);
  formulas.attachTo(*amount_);
  amountRow->addWidget(amountSymbol_);
  amountRow->addWidget(amount_, 1);
  amountColumn_->addWidget(new QLabel(QStringLiteral("Amount"), body));
  amountColumn_->addLayout(amountRow);
  amountError_ = errorLine(QStringLiteral("transaction-amount-error"), body);
  amountColumn_->addWidget(amountError_);
  column->addLayout(amountColumn_);
  new EvaluateOnLeave(*amount_, [this](const QString& text) {
    return expressionResultText(text, container_.read(numberMarksProvider),
                                ExpressionResultOptions{false, sourcePlaces(), fx_.get()});
  });
  QObject::connect(amount_, &QLineEdit::textChanged, this, [this] { noteLetters(); });

  // A transfer's destination and the amount it receives.
  transferBox_ = new QWidget(body);
  transferBox_->setObjectName(QStringLiteral("transaction-transfer"));
  transferColumn_ = new QVBoxLayout(transferBox_);
  transferColumn_->setContentsMargins(0, 0, 0, 0);
  destination_ = new QComboBox(transferBox_);
  destination_->setObjectName(QStringLiteral("transaction-transfer-account"));
  destinationLabel_ = new QLabel(transferBox_);
  destinationLabel_->setObjectName(QStringLiteral("transaction-transfer-account-label"));
  transferColumn_->addWidget(destinationLabel_);
  transferColumn_->addWidget(destination_);
  destinationError_ = errorLine(QStringLiteral("transaction-transfer-account-error"), transferBox_);
  transferColumn_->addWidget(destinationError_);
  QObject::connect(destination_, &QComboBox::activated, this, [this](int index) {
    const QVariant id = destination_->itemData(index);
    if (id.isValid()) transferAccountId_ = id.toLongLong();
    showMoneyStyle();
  });
  auto* transferRow = new QHBoxLayout;
  transferSymbol_ = plainLabel(transferBox_);
  transferSymbol_->setObjectName(QStringLiteral("transaction-transfer-amount-symbol"));
  transferAmount_ = lineField(QStringLiteral("transaction-transfer-amount"), QStringLiteral("Transfer amount"),
                              transferBox_);
  formulas.attachTo(*transferAmount_);
  transferRow->addWidget(transferSymbol_);
  transferRow->addWidget(transferAmount_, 1);
  transferColumn_->addWidget(new QLabel(QStringLiteral("Transfer amount"), transferBox_));
  transferColumn_->addLayout(transferRow);
  transferError_ = errorLine(QStringLiteral("transaction-transfer-amount-error"), transferBox_);
  transferColumn_->addWidget(transferError_);
  new EvaluateOnLeave(*transferAmount_, [this](const QString& text) {
    return expressionResultText(text, container_.read(numberMarksProvider),
                                ExpressionResultOptions{false, destPlaces(), destFx_.get()});
  });
  QObject::connect(transferAmount_, &QLineEdit::textEdited, this, [this] { transferAmountAuto_ = false; });
  QObject::connect(transferAmount_, &QLineEdit::textChanged, this, [this] { noteLetters(); });
  column->addWidget(transferBox_);
  transferRates_ = new TransferRateFields(*this);

  payeeSlot_ = new QWidget(body);
  payeeSlot_->setObjectName(QStringLiteral("transaction-payee-slot"));
  new QVBoxLayout(payeeSlot_);
  payeeSlot_->layout()->setContentsMargins(0, 0, 0, 0);
  payeeError_ = errorLine(QStringLiteral("transaction-payee-error"), payeeSlot_);
  payeeSlot_->layout()->addWidget(payeeError_);
  column->addWidget(payeeSlot_);

  split_ = new QCheckBox(QStringLiteral("Split into categories"), body);
  split_->setObjectName(QStringLiteral("transaction-split"));
  QObject::connect(split_, &QCheckBox::clicked, this, [this](bool on) { setSplitMode(on); });
  column->addWidget(split_);

  categorySlot_ = new QWidget(body);
  categorySlot_->setObjectName(QStringLiteral("transaction-category-slot"));
  new QVBoxLayout(categorySlot_);
  categorySlot_->layout()->setContentsMargins(0, 0, 0, 0);
  categoryError_ = errorLine(QStringLiteral("transaction-category-error"), categorySlot_);
  categorySlot_->layout()->addWidget(categoryError_);
  column->addWidget(categorySlot_);

  // The split editor takes the category's place while split mode is on.
  splitEditor_ = new QWidget(body);
  splitEditor_->setObjectName(QStringLiteral("transaction-split-editor"));
  new QVBoxLayout(splitEditor_);
  splitEditor_->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(splitEditor_);
  splitLines_ = new SplitEditor(*this, splitEditor_);

  auto* pair = new QHBoxLayout;
  auto* numberColumn = new QVBoxLayout;
  number_ = lineField(QStringLiteral("transaction-number"), QStringLiteral("Number"), body);
  numberColumn->addWidget(new QLabel(QStringLiteral("Number"), body));
  numberColumn->addWidget(number_);
  numberError_ = errorLine(QStringLiteral("transaction-number-error"), body);
  numberColumn->addWidget(numberError_);
  auto* stateColumn = new QVBoxLayout;
  stateLabel_ = new QLabel(QStringLiteral("State"), body);
  stateLabel_->setObjectName(QStringLiteral("transaction-state-label"));
  stateBox_ = new QComboBox(body);
  stateBox_->setObjectName(QStringLiteral("transaction-state"));
  stateColumn->addWidget(stateLabel_);
  stateColumn->addWidget(stateBox_);
  stateColumn->addStretch();
  QObject::connect(stateBox_, &QComboBox::activated, this, [this](int index) {
    state_ = fromCode<TransactionState>(stateBox_->itemData(index).toInt());
  });
  pair->addLayout(numberColumn, 1);
  pair->addLayout(stateColumn, 1);
  column->addLayout(pair);

  comment_ = lineField(QStringLiteral("transaction-comment"), QStringLiteral("Comment"), body);
  column->addWidget(new QLabel(QStringLiteral("Comment"), body));
  column->addWidget(comment_);
  commentError_ = errorLine(QStringLiteral("transaction-comment-error"), body);
  column->addWidget(commentError_);

  tagsField_ = new TagsField(
      container_, tagIds_,
      [this](std::set<qint64> ids) {
        tagIds_ = std::move(ids);
        tagsField_->setSelected(tagIds_);
      },
      [this] { fitScroll(); }, body);
  column->addWidget(tagsField_);
  attachmentsField_ = new AttachmentsField(
      container_, config_.existing.has_value() ? std::optional<qint64>(config_.existing->id) : std::nullopt,
      [this] { fitScroll(); }, body);
  column->addWidget(attachmentsField_);
  (void)marks;
}

void TransactionDialog::buildPayeeField() {
  if (payeeField_ != nullptr) {
    payeeText_ = payeeField_->field().text();
    delete payeeField_;
    payeeField_ = nullptr;
  }
  QStringList names;
  for (const Payee& payee : payees_) names << payee.name;
  NameAutocompleteField::Parts parts;
  parts.label = QStringLiteral("Payee");
  parts.initialText = payeeText_.value_or(payeeName_);
  parts.names = names;
  parts.onSelected = [this](const QString& name) { applyPayeeDefault(name); };
  payeeField_ = new NameAutocompleteField(std::move(parts), payeeSlot_);
  payeeField_->field().setObjectName(QStringLiteral("transaction-payee"));
  static_cast<QVBoxLayout*>(payeeSlot_->layout())->insertWidget(0, payeeField_);
  fitScroll();
}

void TransactionDialog::buildCategoryField() {
  QString text = categoryName_;
  if (categoryField_ != nullptr) {
    text = categoryField_->field().text();
    delete categoryField_;
    categoryField_ = nullptr;
  }
  QStringList names;
  for (const Category& category : categories_) names << category.name;
  NameAutocompleteField::Parts parts;
  parts.label = QStringLiteral("Category");
  parts.initialText = text;
  parts.names = names;
  categoryField_ = new NameAutocompleteField(std::move(parts), categorySlot_);
  categoryField_->field().setObjectName(QStringLiteral("transaction-category"));
  static_cast<QVBoxLayout*>(categorySlot_->layout())->insertWidget(0, categoryField_);
  fitScroll();
}

void TransactionDialog::fillDestinations() {
  destination_->clear();
  // Shown from the account it goes to, the transfer names where it comes
  // from; that side is the stored row's own account, which stays.
  const bool fromOtherSide = !viewedIsSource();
  const QString label = fromOtherSide ? QStringLiteral("Transfer from account") : QStringLiteral("Transfer to account");
  destinationLabel_->setText(label);
  destination_->setAccessibleName(label);
  destination_->setEnabled(!fromOtherSide);
  if (fromOtherSide) {
    for (const Account& account : accounts_) {
      if (account.id == sourceAccountId()) destination_->addItem(account.name, account.id);
    }
    destination_->setCurrentIndex(destination_->count() > 0 ? 0 : -1);
    return;
  }
  for (const Account& account : accountsInDisplayOrder(accounts_, sortBy_)) {
    if (account.id == sourceAccountId()) continue;
    destination_->addItem(account.name, account.id);
  }
  destination_->setCurrentIndex(
      transferAccountId_.has_value() ? destination_->findData(QVariant::fromValue(*transferAccountId_)) : -1);
}

void TransactionDialog::fillStates() {
  stateBox_->clear();
  const std::pair<TransactionState, const char*> states[] = {{TransactionState::uncleared, "Uncleared"},
                                                             {TransactionState::cleared, "Cleared"},
                                                             {TransactionState::reconciled, "Reconciled"},
                                                             {TransactionState::imported, "Imported"}};
  for (const auto& [state, text] : states) {
    if (state == TransactionState::imported && !showImported_) continue;
    stateBox_->addItem(QString::fromLatin1(text), code(state));
  }
  stateBox_->setCurrentIndex(stateBox_->findData(code(state_)));
  stateLabel_->setText(otherSideState_.has_value() ? QStringLiteral("State (this account)") : QStringLiteral("State"));
}

void TransactionDialog::showType() {
  if (QAbstractButton* button = types_->button(code(type_))) button->setChecked(true);
  const bool transfer = type_ == TransactionType::transfer;
  transferBox_->setVisible(transfer);
  payeeSlot_->setVisible(!transfer);
  split_->setVisible(!transfer);
  categorySlot_->setVisible(transfer || !splitMode_);
  splitEditor_->setVisible(!transfer && splitMode_);
  splitLines_->refresh();
  fitScroll();
}

void TransactionDialog::showMoneyStyle() {
  const std::optional<MoneyStyle> source = container_.read(registerAccountMoneyStyleProvider, sourceAccountId());
  amountSymbol_->setText(prefixOf(source));
  amountSymbol_->setVisible(!amountSymbol_->text().isEmpty());
  std::optional<MoneyStyle> dest = source;
  if (type_ == TransactionType::transfer && transferAccountId_.has_value()) {
    dest = container_.read(registerAccountMoneyStyleProvider, *transferAccountId_);
  }
  transferSymbol_->setText(prefixOf(dest));
  transferSymbol_->setVisible(!transferSymbol_->text().isEmpty());
  // The echo lines follow the places in force.
  delete amountUnderstood_;
  amountUnderstood_ = new UnderstoodAmountLine(*amount_, container_,
                                               UnderstoodAmountParts{sourcePlaces(), true, true, false, fx_.get()},
                                               amount_->parentWidget());
  amountUnderstood_->setObjectName(QStringLiteral("transaction-amount-understood"));
  amountColumn_->insertWidget(2, amountUnderstood_);
  delete transferUnderstood_;
  transferUnderstood_ = new UnderstoodAmountLine(
      *transferAmount_, container_, UnderstoodAmountParts{destPlaces(), true, true, false, destFx_.get()},
      transferBox_);
  transferUnderstood_->setObjectName(QStringLiteral("transaction-transfer-amount-understood"));
  transferColumn_->insertWidget(transferColumn_->indexOf(transferError_), transferUnderstood_);
  splitLines_->refresh();
  transferRates_->redraw();
}

void TransactionDialog::chooseType(TransactionType type) {
  if (payeeField_ != nullptr) payeeText_ = payeeField_->field().text();
  type_ = type;
  if (type == TransactionType::transfer && transferAmount_->text().trimmed().isEmpty()) {
    transferAmount_->setText(amountCopyText());
    transferAmountAuto_ = true;
    transferRates_->refill();
  }
  showType();
  showMoneyStyle();
}

void TransactionDialog::chooseDate(QDate day) {
  if (!day.isValid() || day < kFirstDay || day > kLastDay) return;
  date_ = day;
  showDate();
}

void TransactionDialog::showDate() {
  dateButton_->setText(container_.read(loftdeskDateFormatProvider).shortDate(date_));
}

void TransactionDialog::openDatePicker() {
  auto* picker = new LoftdeskDatePicker(DatePickerParts{kFirstDay, date_, kLastDay},
                                        OrderedDateDelegate(container_.read(loftdeskDateFormatProvider)),
                                        firstDayOfWeekIndexFor(container_.read(regionLocaleProvider)), this);
  picker->setObjectName(QStringLiteral("transaction-date-picker"));
  picker->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<TransactionDialog> self = this;
  QObject::connect(picker, &QDialog::accepted, this, [self, picker] {
    TransactionDialog* const dialog = self.data();
    if (dialog == nullptr) return;
    if (const std::optional<QDate> day = picker->chosen()) dialog->chooseDate(*day);
  });
  picker->open();
}

void TransactionDialog::setSplitMode(bool on) {
  splitMode_ = on;
  if (on && lines_.empty()) lines_.push_back({QString(), entryText(amountValue()), std::nullopt, QString()});
  showType();
}

void TransactionDialog::applyPayeeDefault(const QString& name) {
  if (splitMode_) return;
  const auto payee = std::find_if(payees_.begin(), payees_.end(), [&](const Payee& row) { return row.name == name; });
  if (payee == payees_.end() || !payee->defaultCategoryId.has_value()) return;
  const auto category = std::find_if(categories_.begin(), categories_.end(),
                                     [&](const Category& row) { return row.id == *payee->defaultCategoryId; });
  if (category == categories_.end()) return;
  if (categoryField_ == nullptr || !categoryField_->field().text().trimmed().isEmpty()) return;
  categoryField_->field().setText(category->name);
}

bool TransactionDialog::typedALetter() const {
  static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
  if (amount_->text().contains(letter) || transferAmount_->text().contains(letter)) return true;
  return std::any_of(lines_.begin(), lines_.end(),
                     [](const SplitLineText& line) { return line.amount.contains(letter); });
}

void TransactionDialog::noteLetters() {
  if (!lettersTyped_ && typedALetter()) lettersTyped_ = true;
  if (lettersTyped_ || typedALetter()) watchFunctions();
}

// The formula data is asked for only once a letter shows a function is in
// use: plain numbers never load it.
void TransactionDialog::watchFunctions() {
  if (std::exchange(watchingFunctions_, true)) return;
  QPointer<TransactionDialog> self = this;
  whenFinished(this, services_.loadFunctions(),
               [self](const QFuture<std::shared_ptr<AmountFunctionSource>>& done) {
                 TransactionDialog* const dialog = self.data();
                 if (dialog == nullptr) return;
                 std::shared_ptr<AmountFunctionSource> loaded;
                 try {
                   loaded = resultOf(done);
                 } catch (...) {
                   loaded.reset();
                 }
                 dialog->functionSource_ = std::move(loaded);
                 if (dialog->amountUnderstood_ != nullptr) dialog->amountUnderstood_->refresh();
                 if (dialog->transferUnderstood_ != nullptr) dialog->transferUnderstood_->refresh();
                 dialog->splitLines_->refreshEchoes();
               });
}

int TransactionDialog::sourcePlaces() const {
  const std::optional<MoneyStyle> style = container_.read(registerAccountMoneyStyleProvider, sourceAccountId());
  return style.has_value() ? style->decimalPlaces : 2;
}

int TransactionDialog::destPlaces() const {
  if (!transferAccountId_.has_value()) return sourcePlaces();
  const std::optional<MoneyStyle> style = container_.read(registerAccountMoneyStyleProvider, *transferAccountId_);
  return style.has_value() ? style->decimalPlaces : 2;
}

std::optional<Decimal> TransactionDialog::readAmount(const QString& text, int places,
                                                     AmountFunctionResolver* functions) const {
  return parseAmount(text, container_.read(numberMarksProvider), AmountParseOptions{places, true, functions});
}

std::optional<int> TransactionDialog::placesUnlessStored(const QString& text, const std::optional<Decimal>& stored,
                                                         int places, AmountFunctionResolver* functions) const {
  if (!stored.has_value()) return places;
  const std::optional<Decimal> read = readAmount(text, places, functions);
  return read.has_value() && *read == *stored ? std::nullopt : std::optional<int>(places);
}

Decimal TransactionDialog::amountValue() const {
  const std::optional<Decimal> read = readAmount(amount_->text(), sourcePlaces(), fx_.get());
  return read.has_value() ? read->abs() : Decimal();
}

QString TransactionDialog::entryText(const Decimal& value) const {
  return amountEntryText(value, container_.read(numberMarksProvider));
}

QString TransactionDialog::amountCopyText() const {
  const std::optional<QString> worked = expressionResultText(
      amount_->text(), container_.read(numberMarksProvider), ExpressionResultOptions{false, sourcePlaces(), fx_.get()});
  return worked.value_or(amount_->text().trimmed());
}

const Transaction* TransactionDialog::storedRow() const {
  if (snapshot_.has_value()) return &snapshot_->transaction;
  return config_.existing.has_value() ? &*config_.existing : nullptr;
}

bool TransactionDialog::crossCurrency() const {
  if (type_ != TransactionType::transfer || !transferAccountId_.has_value()) return false;
  const std::optional<MoneyStyle> source = container_.read(registerAccountMoneyStyleProvider, sourceAccountId());
  const std::optional<MoneyStyle> dest = container_.read(registerAccountMoneyStyleProvider, *transferAccountId_);
  const QString from = source.has_value() ? source->code.trimmed().toUpper() : QString();
  const QString to = dest.has_value() ? dest->code.trimmed().toUpper() : QString();
  return from != to;
}

void TransactionDialog::showFieldError(QLabel* label, const std::optional<QString>& words) {
  label->setText(words.value_or(QString()));
  label->setVisible(words.has_value());
}

bool TransactionDialog::validateFields() {
  const NumberMarks marks = container_.read(numberMarksProvider);
  const Transaction* stored = storedRow();
  bool ok = true;
  auto check = [&](QLabel* label, const std::optional<QString>& words) {
    showFieldError(label, words);
    ok = ok && !words.has_value();
  };
  const int places = sourcePlaces();
  AmountRule amount;
  amount.allowNegative = false;
  amount.allowZero = false;
  amount.ambiguityDecimalPlaces = places;
  amount.expression = true;
  amount.field = QStringLiteral("amount");
  amount.functions = fx_.get();
  amount.maxDecimalPlaces = placesUnlessStored(
      amount_->text(), stored != nullptr ? std::optional<Decimal>(stored->amount.abs()) : std::nullopt, places,
      fx_.get());
  check(amountError_, AmountValidationMessages::messageIn(Validate::amount(amount_->text(), marks, amount), this,
                                                          amount.field));
  const bool transfer = type_ == TransactionType::transfer;
  if (transfer) {
    check(destinationError_,
          Validate::transfer(transferAccountId_, sourceAccountId()).messageFor(QStringLiteral("dest")));
    const int dest = destPlaces();
    AmountRule received;
    received.allowNegative = false;
    received.allowZero = false;
    received.ambiguityDecimalPlaces = dest;
    received.expression = true;
    received.field = QStringLiteral("tamount");
    received.functions = destFx_.get();
    received.label = QStringLiteral("Transfer amount");
    const bool sameDestination =
        stored != nullptr && stored->transferAccountId.has_value() && stored->transferAccountId == transferAccountId_;
    received.maxDecimalPlaces = placesUnlessStored(
        transferAmount_->text(),
        sameDestination && stored->transferAmount.has_value() ? std::optional<Decimal>(stored->transferAmount->abs())
                                                              : std::nullopt,
        dest, destFx_.get());
    received.required = crossCurrency();
    check(transferError_, AmountValidationMessages::messageIn(Validate::amount(transferAmount_->text(), marks, received),
                                                              this, received.field));
  } else {
    showFieldError(destinationError_, std::nullopt);
    showFieldError(transferError_, std::nullopt);
  }
  if (!transfer && payeeField_ != nullptr) {
    check(payeeError_, Validate::text(payeeField_->field().text(), QStringLiteral("payee"), QStringLiteral("Payee"),
                                      TextRule{.required = false})
                           .messageFor(QStringLiteral("payee")));
  } else {
    showFieldError(payeeError_, std::nullopt);
  }
  if ((transfer || !splitMode_) && categoryField_ != nullptr) {
    check(categoryError_, Validate::text(categoryField_->field().text(), QStringLiteral("category"),
                                         QStringLiteral("Category"), TextRule{.required = false})
                              .messageFor(QStringLiteral("category")));
  } else {
    showFieldError(categoryError_, std::nullopt);
  }
  if (!transfer && splitMode_) {
    ok = splitLines_->validate() && ok;
  } else {
    splitLines_->clearErrors();
  }
  check(numberError_, Validate::text(number_->text(), QStringLiteral("number"), QStringLiteral("Number"),
                                     TextRule{40, false})
                          .messageFor(QStringLiteral("number")));
  check(commentError_, Validate::text(comment_->text(), QStringLiteral("comment"), QStringLiteral("Comment"),
                                      TextRule{500, false})
                           .messageFor(QStringLiteral("comment")));
  return ok;
}

QFuture<void> TransactionDialog::commitAttachments(qint64 transactionId) {
  return attachmentsField_->commit(transactionId);
}

void TransactionDialog::reject() {
  if (saving_) return;
  QDialog::reject();
}

void TransactionDialog::showSaving() {
  failureLine_->setText(failure_.value_or(QString()));
  failureLine_->setVisible(failure_.has_value());
  save_->setEnabled(ready_ && !saving_);
  cancel_->setEnabled(!saving_);
  if (scroll_->widget() != nullptr) fitScroll();
}

void TransactionDialog::runSave() {
  if (saving_ || !ready_) return;
  failure_.reset();
  showSaving();
  if (!validateFields()) return revealFirstRefusal();
  settleAmounts();
  if (savedId_.has_value()) return store();
  saving_ = true;
  showSaving();
  QPointer<TransactionDialog> self = this;
  whenFinished(this, confirmCheckNumber(), [self](const QFuture<bool>& done) {
    TransactionDialog* const dialog = self.data();
    if (dialog == nullptr || dialog->answer_->settled) return;
    if (const std::exception_ptr failure = failureOf(done)) return dialog->failSave(failure);
    if (!holdsValue(done) || !done.result()) {
      dialog->saving_ = false;
      dialog->showSaving();
      return;
    }
    dialog->store();
  });
}

// The form may be scrolled past a refused field: its words would appear
// out of sight and Save would seem to do nothing.
void TransactionDialog::revealFirstRefusal() {
  QWidget* body = scroll_->widget();
  // The words just shown are laid out first, then the scroll area takes
  // the taller form.
  QCoreApplication::sendPostedEvents(body, QEvent::LayoutRequest);
  QCoreApplication::sendPostedEvents(scroll_->viewport(), QEvent::LayoutRequest);
  QLabel* first = nullptr;
  int firstTop = 0;
  for (QLabel* words : body->findChildren<QLabel*>()) {
    if (!words->objectName().endsWith(QLatin1String("-error")) || words->text().isEmpty() ||
        !words->isVisibleTo(body)) {
      continue;
    }
    const int top = words->mapTo(body, QPoint(0, 0)).y();
    if (first == nullptr || top < firstTop) {
      first = words;
      firstTop = top;
    }
  }
  if (first == nullptr) return;
  // Each field's words are named after it.
  const QString fieldName = first->objectName().chopped(int(QLatin1String("-error").size()));
  if (auto* field = body->findChild<QWidget*>(fieldName); field != nullptr && field->isVisibleTo(body) &&
                                                            field->isEnabled()) {
    field->setFocus(Qt::OtherFocusReason);
    scroll_->ensureWidgetVisible(field);
  }
  scroll_->ensureWidgetVisible(first);
}

// A formula becomes its result at the field's places; anything else stays
// as typed.
void TransactionDialog::settleAmounts() {
  const NumberMarks marks = container_.read(numberMarksProvider);
  auto settle = [&marks](QString& text, int places, AmountFunctionResolver* functions) {
    const std::optional<QString> worked =
        expressionResultText(text, marks, ExpressionResultOptions{false, places, functions});
    if (!worked.has_value() || *worked == text) return false;
    text = *worked;
    return true;
  };
  QString amount = amount_->text();
  if (settle(amount, sourcePlaces(), fx_.get())) amount_->setText(amount);
  QString received = transferAmount_->text();
  if (settle(received, destPlaces(), destFx_.get())) transferAmount_->setText(received);
  bool linesChanged = false;
  for (SplitLineText& line : lines_) linesChanged = settle(line.amount, sourcePlaces(), fx_.get()) || linesChanged;
  if (linesChanged) splitLines_->refresh();
}

QFuture<bool> TransactionDialog::confirmCheckNumber() {
  AppDatabase* const db = container_.read(databaseProvider);
  if (db == nullptr) return QtFuture::makeReadyFuture(true);
  const Transaction* row = isEdit() ? storedRow() : nullptr;
  const std::optional<qint64> leaveOut = row != nullptr ? std::optional<qint64>(row->id) : std::nullopt;
  const QString previous = row != nullptr ? row->number : QString();
  const QString number = number_->text().trimmed();
  const qint64 account = sourceAccountId();
  QPointer<TransactionDialog> self = this;
  return continueOn(this, duplicateCheckWarningEnabled(*db),
                    [self, db, account, leaveOut, number, previous](const QFuture<bool>& enabled) -> QFuture<bool> {
                      if (!QFuture<bool>(enabled).result()) return QtFuture::makeReadyFuture(true);
                      QFuture<bool> asked = shouldAskDuplicateCheckNumber(*db, account, leaveOut, number, previous);
                      return continueOn(self.data(), asked,
                                        [self, number](const QFuture<bool>& asks) -> QFuture<bool> {
                                          TransactionDialog* const dialog = self.data();
                                          if (!QFuture<bool>(asks).result() || dialog == nullptr ||
                                              dialog->answer_->settled) {
                                            return QtFuture::makeReadyFuture(true);
                                          }
                                          return askDuplicateCheckNumber(dialog, dialog->container_, number);
                                        });
                    });
}

RefChoice TransactionDialog::refChoice(const QString& text, const QString& startName, std::optional<qint64> storedId,
                                       std::optional<qint64> requestId) const {
  const bool unchanged = text == startName.trimmed();
  if (isEdit()) return unchanged ? RefChoice(KeepRef{storedId}) : RefChoice(NamedRef{text});
  if (!config_.scheduleEntry.has_value()) return NamedRef{text};
  return unchanged ? RefChoice(KeepRef{requestId}) : RefChoice(NamedRef{text});
}

SplitsChange TransactionDialog::splitsChange() const {
  const Transaction* row = isEdit() ? storedRow() : nullptr;
  const bool hadLines = snapshot_.has_value() && !snapshot_->lines.empty();
  const bool clears = row == nullptr || hadLines;
  if (type_ == TransactionType::transfer) return clears ? SplitsChange(ClearSplits{}) : SplitsChange(KeepSplits{});
  if (!splitMode_) return clears ? SplitsChange(ClearSplits{}) : SplitsChange(KeepSplits{});
  if (row != nullptr && hadLines && splitLines_->unchangedFrom(*snapshot_) && amountValue() == row->amount.abs() &&
      code(type_) == static_cast<int>(row->type)) {
    return KeepSplits{};
  }
  ReplaceSplits replace;
  for (const SplitLineText& line : lines_) {
    replace.lines.push_back(SplitLineInput{line.cat, line.amount, line.transferAccountId, line.comment});
  }
  return replace;
}

TransactionSaveInput TransactionDialog::saveInput() const {
  const Transaction* row = isEdit() ? storedRow() : nullptr;
  TransactionSaveInput input;
  if (row != nullptr) input.existing = *row;
  input.accountId = sourceAccountId();
  input.date = date_;
  input.type = type_;
  input.amount = amountValue();
  input.number = number_->text().trimmed();
  input.comment = comment_->text().trimmed();
  input.state = state_;
  input.sourceState = otherSideState_;
  input.transferAccountId = transferAccountId_;
  if (const std::optional<Decimal> received = readAmount(transferAmount_->text(), destPlaces(), destFx_.get())) {
    input.transferAmount = received->abs();
  }
  const std::optional<ScheduleEntryRequest>& request = config_.scheduleEntry;
  const QString payee = payeeField_ != nullptr ? payeeField_->field().text().trimmed() : payeeName_.trimmed();
  input.payee = refChoice(payee, payeeName_, row != nullptr ? row->payeeId : std::nullopt,
                          request.has_value() ? request->payeeId : std::nullopt);
  const QString category =
      categoryField_ != nullptr ? categoryField_->field().text().trimmed() : categoryName_.trimmed();
  input.category = refChoice(category, categoryName_, row != nullptr ? row->categoryId : std::nullopt,
                             request.has_value() ? request->categoryId : std::nullopt);
  input.splits = splitsChange();
  const bool tagsUnchanged = row != nullptr && snapshot_.has_value() && tagIds_ == snapshot_->tagIds;
  if (!tagsUnchanged) input.tagIds = tagIds_;
  return input;
}

void TransactionDialog::store() {
  saving_ = true;
  refusal_.reset();
  splitLines_->showRefusal(std::nullopt);
  showSaving();
  if (savedId_.has_value()) return stored(*savedId_);
  AppDatabase* const db = container_.read(databaseProvider);
  if (db == nullptr) return failSave(std::make_exception_ptr(std::runtime_error("No document is open.")));
  const TransactionSaveInput input = saveInput();
  const TransactionSaveOptions options{container_.read(numberMarksProvider)};
  if (config_.scheduleEntry.has_value() && !isEdit()) return storeEntry(*db, input, options);
  QPointer<TransactionDialog> self = this;
  whenFinished(this, saveTransaction(*db, input, options), [self](const QFuture<TransactionSaveResult>& done) {
    TransactionDialog* const dialog = self.data();
    if (dialog == nullptr || dialog->answer_->settled) return;
    if (const std::exception_ptr failure = failureOf(done)) return dialog->failSave(failure);
    if (!holdsValue(done)) {
      return dialog->failSave(std::make_exception_ptr(std::runtime_error("The save was cancelled.")));
    }
    const TransactionSaveResult result = done.result();
    if (const auto* refused = std::get_if<TransactionSaveRefused>(&result)) return dialog->refuseSave(*refused);
    dialog->stored(std::get<TransactionSaved>(result).id);
  });
}

// What the booking leaves for the dialog, written on the worker before the
// entering's future finishes.
struct EntryKept {
  std::optional<TransactionSaveRefused> refusal;
  std::optional<Transaction> row;
  std::vector<TransactionSplit> splits;
};

// The booking runs on the worker inside the entering's transaction: it works
// only from values taken here and never waits on a future.
void TransactionDialog::storeEntry(AppDatabase& db, const TransactionSaveInput& input,
                                   const TransactionSaveOptions& options) {
  auto kept = std::make_shared<EntryKept>();
  AppDatabase* database = &db;
  OccurrenceBooking booking = [database, input, options, kept](
                                  TransactionContext& tx, const std::optional<QString>& uid) -> std::optional<qint64> {
    TransactionSaveInput entered = input;
    entered.uid = uid;
    const TransactionSaveResult result = saveTransaction(*database, tx, entered, options);
    if (const auto* refused = std::get_if<TransactionSaveRefused>(&result)) {
      kept->refusal = *refused;
      return std::nullopt;
    }
    const qint64 id = std::get<TransactionSaved>(result).id;
    if (std::optional<HydratedTransaction> read = readTransactionForEdit(*database, tx, id)) {
      kept->row = std::move(read->transaction);
    }
    kept->splits = splitsForTransaction(*database, tx, id);
    return id;
  };
  const ScheduleEntryRequest& request = *config_.scheduleEntry;
  const Decimal amount = input.amount;
  QPointer<TransactionDialog> self = this;
  whenFinished(this, enterScheduledOccurrence(db, request.scheduleId, request.date, std::move(booking)),
               [self, kept, amount](const QFuture<std::optional<EnteredOccurrence>>& done) {
                 TransactionDialog* const dialog = self.data();
                 if (dialog == nullptr || dialog->answer_->settled) return;
                 if (const std::exception_ptr failure = failureOf(done)) return dialog->failSave(failure);
                 const std::optional<EnteredOccurrence> occurrence =
                     holdsValue(done) ? done.result() : std::optional<EnteredOccurrence>();
                 if (!occurrence.has_value()) {
                   if (kept->refusal.has_value()) return dialog->refuseSave(*kept->refusal);
                   return dialog->failSave(std::make_exception_ptr(std::runtime_error("Nothing was entered.")));
                 }
                 ScheduleEntered entered;
                 entered.transactionId = occurrence->transactionId;
                 entered.finished = occurrence->ended;
                 entered.type = dialog->type_;
                 entered.amount = amount;
                 if (dialog->type_ == TransactionType::transfer) {
                   const std::optional<Decimal> stored =
                       kept->row.has_value() ? kept->row->transferAmount : std::nullopt;
                   entered.transferAmount = stored.has_value() ? stored->abs() : amount;
                   entered.transferAccountId = dialog->transferAccountId_;
                 }
                 for (const TransactionSplit& split : kept->splits) {
                   entered.lines.push_back({split.categoryId, split.transferAccountId, split.amount, split.comment});
                 }
                 dialog->entered_ = std::move(entered);
                 dialog->stored(occurrence->transactionId);
               });
}

void TransactionDialog::refuseSave(const TransactionSaveRefused& refused) {
  refusal_ = refused;
  splitLines_->showRefusal(refusal_);
  saving_ = false;
  showSaving();
}

// From here on the transaction is stored: a later Save only commits the
// attachments, so the other fields can no longer be changed.
void TransactionDialog::stored(qint64 id) {
  savedId_ = id;
  lockStoredFields();
  QPointer<TransactionDialog> self = this;
  whenFinished(this, commitAttachments(id), [self](const QFuture<void>& done) {
    TransactionDialog* const dialog = self.data();
    if (dialog == nullptr || dialog->answer_->settled) return;
    if (const std::exception_ptr failure = failureOf(done)) return dialog->failSave(failure);
    dialog->closeWith(dialog->entered_);
  });
}

void TransactionDialog::lockStoredFields() {
  for (QLineEdit* field : {amount_, transferAmount_, number_, comment_}) field->setReadOnly(true);
  for (QWidget* part : std::initializer_list<QWidget*>{dateButton_, destination_, payeeSlot_, split_, categorySlot_,
                                                       splitEditor_, stateBox_, tagsField_}) {
    part->setEnabled(false);
  }
  for (QAbstractButton* button : types_->buttons()) button->setEnabled(false);
}

void TransactionDialog::failSave(const std::exception_ptr& error) {
  saving_ = false;
  QString words = registerFaultWords(*l10nOf(this), error);
  if (savedId_.has_value()) {
    words += QStringLiteral(" The transaction is saved; Save now only tries the attachments again.");
  }
  failure_ = words;
  showSaving();
}

void TransactionDialog::closeWith(std::optional<ScheduleEntered> entered) {
  saving_ = false;
  if (!std::exchange(answer_->settled, true)) {
    answer_->promise.addResult(std::move(entered));
    answer_->promise.finish();
  }
  accept();
}

}  // namespace pv
