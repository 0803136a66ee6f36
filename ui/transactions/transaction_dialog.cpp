#include "ui/transactions/transaction_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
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
#include "core/clock.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "ledger/accounts/accounts_ledger.h"
#include "ledger/accounts/accounts_view_prefs.h"
#include "ledger/register/account_money_style_state.h"
#include "ledger/register/register_inline_edit.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/inputs/name_fields.h"
#include "ui/foundation/inputs/suggestion_field.h"
#include "ui/foundation/inputs/understood_line.h"
#include "ui/transactions/attachments_field.h"
#include "ui/transactions/duplicate_check_number.h"
#include "ui/transactions/split_editor.h"
#include "ui/transactions/tags_field.h"
#include "ui/transactions/transfer_rate_fields.h"

namespace pv {

struct TransactionDialog::Answer {
  QPromise<std::optional<ScheduleEntered>> promise;
  bool settled = false;
};

TransactionDialog::TransactionDialog(StateContainer& state, TransactionDialogConfig config,
                                     TransactionDialogServices services, QWidget* parent)
    : QDialog(parent),
      container_(state),
      sourceAccountId_(config.existing.has_value() ? config.existing->accountId : config.accountId),
      answer_(std::make_shared<Answer>()) {
  setObjectName(QStringLiteral("transaction-dialog"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedWidth(kWidth + 48);
  // It grows once the stored transaction is read: centred again then.
  centreOnWindow(*this);
  answer_->promise.start();
  const std::shared_ptr<Clock> clock = container_.read(registerClockProvider);
  const QDate today = (clock != nullptr ? clock->now() : QDateTime::currentDateTimeUtc()).toLocalTime().date();
  editor_ = std::make_unique<TransactionEditor>(std::move(config), editorServices(std::move(services)), today);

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

  drawFields();
  if (!editor_->ready()) {
    hydrate();
  } else {
    // After this turn of the event loop, so that a prefilled number wins.
    QTimer::singleShot(0, this, [this] { suggestNumber(); });
  }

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

TransactionEditorServices TransactionDialog::editorServices(TransactionDialogServices services) {
  TransactionEditorServices out;
  out.database = [this] { return container_.read(databaseProvider); };
  out.readForEdit =
      services.readForEdit ? std::move(services.readForEdit) : container_.read(transactionEditReaderProvider);
  out.nextNumber = std::move(services.nextNumber);
  out.reading = [this] { return amountReading(); };
  out.catalogue = [this] { return l10nOf(this); };
  out.loadFunctions = std::move(services.loadFunctions);
  out.portfolio = [this] { return container_.read(activePortfolioProvider); };
  return out;
}

TransactionAmountReading TransactionDialog::amountReading() const {
  return TransactionAmountReading{container_.read(numberMarksProvider), sourcePlaces(), destPlaces(), crossCurrency()};
}

// The line fields as the editor holds them; a field already showing its
// text keeps its cursor.
void TransactionDialog::drawFields() {
  const std::pair<QLineEdit*, const QString*> lines[] = {{amount_, &fields().amount},
                                                         {transferAmount_, &fields().transferAmount},
                                                         {number_, &fields().number},
                                                         {comment_, &fields().comment}};
  for (const auto& [field, text] : lines) {
    if (field->text() != *text) field->setText(*text);
  }
}

void TransactionDialog::suggestNumber() {
  QPointer<TransactionDialog> self = this;
  whenFinished(this, editor_->suggestNumber(), [self](const QFuture<std::optional<QString>>& done) {
    TransactionDialog* const dialog = self.data();
    if (dialog == nullptr || dialog->answer_->settled || !holdsValue(done) || !done.result().has_value()) return;
    dialog->drawFields();
  });
}

void TransactionDialog::hydrate() {
  QPointer<TransactionDialog> self = this;
  whenFinished(this, editor_->hydrate(), [self](const QFuture<bool>& done) {
    TransactionDialog* const dialog = self.data();
    if (dialog == nullptr || dialog->answer_->settled) return;
    if (!holdsValue(done)) {
      std::exception_ptr failure = failureOf(done);
      if (!failure) failure = std::make_exception_ptr(std::runtime_error("The work was cancelled."));
      dialog->failure_ = classifyFault(failure).message();
      dialog->showReady();
      return;
    }
    // Deleted meanwhile (on another device, say): close without a word.
    if (!done.result()) return dialog->reject();
    dialog->applySnapshot();
  });
}

void TransactionDialog::applySnapshot() {
  drawFields();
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
                        : editor_->setup().scheduleEntry.has_value() ? QStringLiteral("Enter into register")
                                                            : QStringLiteral("New transaction");
  setWindowTitle(title);
  title_->setText(title);
  const bool read = editor_->ready();
  loading_->setVisible(!read);
  scroll_->setVisible(read);
  failureLine_->setText(failure_.value_or(QString()));
  failureLine_->setVisible(failure_.has_value());
  save_->setEnabled(read && !saving_);
  cancel_->setEnabled(!saving_);
  if (!read) return;
  drawn_ = true;  // the rest below runs before anything reads it
  split_->setChecked(fields().splitMode);
  tagsField_->setSelected(fields().tagIds);
  showDate();
  fillStates();
  showType();
  showMoneyStyle();
}

void TransactionDialog::chooseType(TransactionType type) {
  if (editor_->chooseType(type)) {
    drawFields();
    transferRates_->refill();
  }
  showType();
  showMoneyStyle();
}

void TransactionDialog::chooseDate(QDate day) {
  if (!day.isValid() || day < kFirstDay || day > kLastDay) return;
  fields().date = day;
  showDate();
}

void TransactionDialog::setSplitMode(bool on) {
  editor_->setSplitMode(on);
  showType();
}

void TransactionDialog::applyPayeeDefault(const QString& name) {
  if (fields().splitMode) return;
  const auto payee = std::find_if(payees_.begin(), payees_.end(), [&](const Payee& row) { return row.name == name; });
  if (payee == payees_.end() || !payee->defaultCategoryId.has_value()) return;
  const auto category = std::find_if(categories_.begin(), categories_.end(),
                                     [&](const Category& row) { return row.id == *payee->defaultCategoryId; });
  if (category == categories_.end()) return;
  if (categoryField_ == nullptr || !categoryField_->field().text().trimmed().isEmpty()) return;
  categoryField_->field().setText(category->name);
}

void TransactionDialog::noteLetters() {
  if (!lettersTyped_ && editor_->typedALetter()) lettersTyped_ = true;
  if (lettersTyped_) watchFunctions();
}

// The formula data is asked for only once a letter shows a function is in
// use: plain numbers never load it.
void TransactionDialog::watchFunctions() {
  if (std::exchange(watchingFunctions_, true)) return;
  QPointer<TransactionDialog> self = this;
  whenFinished(this, editor_->loadFunctions(), [self](const QFuture<void>&) {
    TransactionDialog* const dialog = self.data();
    if (dialog == nullptr) return;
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
  // Asked for while the editor starts, before it holds any destination.
  if (editor_ == nullptr || !fields().transferAccountId.has_value()) return sourcePlaces();
  const std::optional<MoneyStyle> style = container_.read(registerAccountMoneyStyleProvider, *fields().transferAccountId);
  return style.has_value() ? style->decimalPlaces : 2;
}

bool TransactionDialog::crossCurrency() const {
  if (editor_ == nullptr || fields().type != TransactionType::transfer || !fields().transferAccountId.has_value()) {
    return false;
  }
  const std::optional<MoneyStyle> source = container_.read(registerAccountMoneyStyleProvider, sourceAccountId());
  const std::optional<MoneyStyle> dest = container_.read(registerAccountMoneyStyleProvider, *fields().transferAccountId);
  const QString from = source.has_value() ? source->code.trimmed().toUpper() : QString();
  const QString to = dest.has_value() ? dest->code.trimmed().toUpper() : QString();
  return from != to;
}

bool TransactionDialog::validateFields() {
  const TransactionFieldErrors errors = editor_->validate();
  showErrors(errors);
  return errors.ok();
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
  save_->setEnabled(ready() && !saving_);
  cancel_->setEnabled(!saving_);
  if (scroll_->widget() != nullptr) fitScroll();
}

void TransactionDialog::runSave() {
  if (saving_ || !ready()) return;
  failure_.reset();
  showSaving();
  if (!validateFields()) return revealFirstRefusal();
  if (editor_->settleAmounts()) {
    drawFields();
    splitLines_->refresh();
  }
  store({});
}

void TransactionDialog::store(TransactionSaveAnswers answers) {
  saving_ = true;
  showSaving();
  QPointer<TransactionDialog> self = this;
  whenFinished(this, editor_->save(answers), [self](const QFuture<TransactionEditResult>& done) {
    TransactionDialog* const dialog = self.data();
    if (dialog == nullptr || dialog->answer_->settled) return;
    if (const std::exception_ptr failure = failureOf(done)) return dialog->failSave(failure);
    if (!holdsValue(done)) {
      return dialog->failSave(std::make_exception_ptr(std::runtime_error("The save was cancelled.")));
    }
    dialog->saved(done.result());
  });
}

void TransactionDialog::saved(const TransactionEditResult& result) {
  if (const auto* question = std::get_if<DuplicateNumberQuestion>(&result)) return askNumber(question->number);
  refusal_.reset();
  splitLines_->showRefusal(std::nullopt);
  if (const auto* refused = std::get_if<TransactionEditRefused>(&result)) return refuseSave(*refused);
  const auto& stored = std::get<TransactionEditSaved>(result);
  entered_ = stored.entered;
  this->stored(stored.id);
}

// Yes saves again, the question answered; No leaves the form as it is.
void TransactionDialog::askNumber(const QString& number) {
  QPointer<TransactionDialog> self = this;
  whenFinished(this, askDuplicateCheckNumber(this, container_, number), [self](const QFuture<bool>& done) {
    TransactionDialog* const dialog = self.data();
    if (dialog == nullptr || dialog->answer_->settled) return;
    if (holdsValue(done) && done.result()) return dialog->store({.numberConfirmed = true});
    dialog->saving_ = false;
    dialog->showSaving();
  });
}

void TransactionDialog::refuseSave(const TransactionEditRefused& refused) {
  saving_ = false;
  if (!refused.fields.ok()) {
    showErrors(refused.fields);
    showSaving();
    return revealFirstRefusal();
  }
  refusal_ = refused.refused;
  splitLines_->showRefusal(refused.words);
  showSaving();
}

// From here on the transaction is stored: a later Save only commits the
// attachments, so the other fields can no longer be changed.
void TransactionDialog::stored(qint64 id) {
  lockStoredFields();
  QPointer<TransactionDialog> self = this;
  whenFinished(this, commitAttachments(id), [self](const QFuture<void>& done) {
    TransactionDialog* const dialog = self.data();
    if (dialog == nullptr || dialog->answer_->settled) return;
    if (const std::exception_ptr failure = failureOf(done)) return dialog->failSave(failure);
    dialog->closeWith(dialog->entered_);
  });
}

void TransactionDialog::failSave(const std::exception_ptr& error) {
  saving_ = false;
  QString words = registerFaultWords(*l10nOf(this), error);
  if (savedId().has_value()) {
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
