#include "ui/schedule/schedule_form_dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/document_preferences.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_streams.h"
#include "app/state/ledger_values.h"
#include "app/state/platform_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/amount_parsing.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "investments/state/money_styles_state.h"
#include "ledger/accounts/amount_function_state.h"
#include "schedule/state/schedule_state.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/inputs/name_fields.h"
#include "ui/foundation/inputs/suggestion_field.h"
#include "ui/foundation/inputs/understood_line.h"
#include "ui/foundation/inputs/week_start.h"
#include "ui/schedule/reminder_notices.h"
#include "ui/schedule/schedule_form_parts.h"

namespace pv {

namespace {

const QDate kFirstDay(1900, 1, 1);
const QDate kLastDay(2100, 1, 1);

// A new schedule without a proposed day starts today, on the schedules'
// clock.
ScheduleFormConfig opening(StateContainer& state, ScheduleFormConfig config) {
  if (!config.existing.has_value() && !config.initialDay.has_value()) {
    const std::shared_ptr<Clock> clock = state.read(scheduleClockProvider);
    config.initialDay = (clock != nullptr ? clock->now() : QDateTime::currentDateTime()).toLocalTime().date();
  }
  return config;
}

bool hasLetter(const QString& text) {
  static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
  return text.contains(letter);
}

}  // namespace

ScheduleFormDialog::ScheduleFormDialog(StateContainer& state, ScheduleFormConfig config, QWidget* parent)
    : QDialog(parent),
      container_(state),
      editor_(opening(state, std::move(config)), state.read(numberMarksProvider),
              [&state] { return state.read(amountFunctionSourceProvider); }),
      form_(editor_.fields()) {
  setObjectName(QStringLiteral("schedule-form-dialog"));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);
  setFixedWidth(kWidth + 48);
  initialPayeeText_ = form_.payeeText;
  initialCategoryText_ = form_.categoryText;
  formulaHint_ = editor_.opensWithFormula();

  const QString title = isEdit() ? QStringLiteral("Edit Scheduled Transaction")
                                 : QStringLiteral("Add Scheduled Transaction");
  setWindowTitle(title);
  auto* outer = new QVBoxLayout(this);
  title_ = plainLabel(title, this);
  title_->setObjectName(QStringLiteral("schedule-form-title"));
  QFont bold = title_->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  title_->setFont(bold);
  outer->addWidget(title_);

  scroll_ = new ScrollableReveal(this);
  scroll_->setObjectName(QStringLiteral("schedule-form-scroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFrameShape(QFrame::NoFrame);
  const QWidget* window = parent != nullptr ? parent->window() : nullptr;
  const int windowHeight = window != nullptr ? window->height() : 800;
  scroll_->setMaximumHeight(std::max(240, static_cast<int>(windowHeight * 0.7)));
  auto* body = new QWidget;
  body->setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 8, 0);
  buildForm(column);
  column->addStretch();
  scroll_->setWidget(body);
  outer->addWidget(scroll_, 1);
  // As tall as the form, up to the limit; past it the form scrolls.
  scroll_->setMinimumHeight(std::min(body->sizeHint().height(), scroll_->maximumHeight()));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("schedule-form-cancel"));
  cancel_->setAutoDefault(false);
  save_ = new QPushButton(isEdit() ? QStringLiteral("Save") : QStringLiteral("Add"), this);
  save_->setObjectName(QStringLiteral("schedule-form-save"));
  save_->setAutoDefault(false);
  save_->setMinimumWidth(80);
  auto* inSave = new QHBoxLayout(save_);
  inSave->setContentsMargins(0, 0, 0, 0);
  savingCircle_ = new SavingCircle(save_);
  inSave->addWidget(savingCircle_, 0, Qt::AlignCenter);
  savingCircle_->hide();
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  outer->addLayout(buttons);
  QObject::connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(save_, &QPushButton::clicked, this, [this] { runSave(); });

  // The values are kept as they come and the dialog is drawn from them.
  container_.observe(this, scopedAccountsProvider, [this](const AsyncValue<std::vector<Account>>& accounts) {
    accounts_ = accounts.hasData() ? accounts.value() : std::vector<Account>();
    redraw();
  });
  container_.observe(this, scopedPayeesProvider, [this](const AsyncValue<std::vector<Payee>>& payees) {
    payees_ = payees.hasData() ? payees.value() : std::vector<Payee>();
    buildPayeeField();
  });
  container_.observe(this, scopedCategoriesProvider, [this](const AsyncValue<std::vector<Category>>& categories) {
    categories_ = categories.hasData() ? categories.value() : std::vector<Category>();
    buildCategoryField();
  });
  if (editor_.isEdit()) {
    // The row's names among every payee and category of the document; a
    // field the user already typed into keeps its text.
    container_.observe(this, payeesStreamProvider, [this](const AsyncValue<std::vector<Payee>>& all) {
      if (!all.hasData() || !form_.existing->payeeId.has_value()) return;
      const auto found = std::find_if(all.value().begin(), all.value().end(),
                                      [&](const Payee& p) { return p.id == *form_.existing->payeeId; });
      const QString name = found != all.value().end() ? found->name : QString();
      if (name == initialPayeeText_) return;
      if (payeeField_ != nullptr && payeeField_->field().text() == initialPayeeText_) {
        payeeField_->field().setText(name);
      }
      initialPayeeText_ = name;
    });
    container_.observe(this, categoriesStreamProvider, [this](const AsyncValue<std::vector<Category>>& all) {
      if (!all.hasData() || !form_.existing->categoryId.has_value()) return;
      const auto found = std::find_if(all.value().begin(), all.value().end(),
                                      [&](const Category& c) { return c.id == *form_.existing->categoryId; });
      const QString name = found != all.value().end() ? found->name : QString();
      if (name == initialCategoryText_) return;
      if (categoryField_ != nullptr && categoryField_->field().text() == initialCategoryText_) {
        categoryField_->field().setText(name);
      }
      initialCategoryText_ = name;
    });
  }
  container_.observe(this, accountMoneyStylesProvider, [this](const std::map<qint64, MoneyStyle>& styles) {
    styles_ = styles;
    redraw();
  });
  container_.observe(this, loftdeskDateFormatProvider, [this](const auto&) { redraw(); });
  if (formulaHint_) noteLetters();
  redraw();
  amount_->setFocus();
}

ScheduleFormDialog::~ScheduleFormDialog() {
  // Hidden while the formula functions still live: the focused field works
  // its formula out as it loses the focus.
  hide();
}

QString ScheduleFormDialog::payeeTextNow() const {
  if (payeeField_ != nullptr) return payeeField_->field().text();
  return rememberedPayeeText_.value_or(initialPayeeText_);
}

QString ScheduleFormDialog::categoryTextNow() const {
  if (categoryField_ != nullptr) return categoryField_->field().text();
  return rememberedCategoryText_.value_or(initialCategoryText_);
}

// Whatever changed, the dialog is drawn again from the form.
void ScheduleFormDialog::redraw() {
  editor_.takeFirstAccount(accounts_);
  fillAccounts();
  if (QAbstractButton* button = types_->button(code(form_.type))) button->setChecked(true);
  const bool transfer = form_.type == TransactionType::transfer;
  transferBox_->setVisible(transfer);
  payeeSlot_->setVisible(!transfer);
  fillTransferAccounts();
  const bool once = form_.frequency == FrequencyType::once;
  countBox_->setVisible(!once);
  if (QAbstractButton* mode = countMode_->button(form_.numbered ? 1 : 0)) mode->setChecked(true);
  countField_->setVisible(!once && form_.numbered);
  const std::shared_ptr<const AppLocalizations> words = container_.read(liveCatalogueProvider);
  startDate_->setText(words->scheduleStartDate(container_.read(loftdeskDateFormatProvider).shortDate(form_.startDate)));
  amountHint_->setVisible(formulaHint_);
  showMoneyStyles();
  showLeadDaysNotice();
  showError();
  showSaving();
}

void ScheduleFormDialog::fillAccounts() {
  const QSignalBlocker quiet(account_);
  account_->clear();
  for (const Account& account : accounts_) account_->addItem(account.name, account.id);
  account_->setCurrentIndex(form_.accountId.has_value() ? account_->findData(QVariant::fromValue(*form_.accountId))
                                                        : -1);
}

void ScheduleFormDialog::fillTransferAccounts() {
  const QSignalBlocker quiet(transferAccount_);
  transferAccount_->clear();
  for (const Account& account : transferTargets(accounts_, form_.accountId, form_.transferAccountId)) {
    transferAccount_->addItem(account.name, account.id);
  }
  transferAccount_->setCurrentIndex(
      form_.transferAccountId.has_value() ? transferAccount_->findData(QVariant::fromValue(*form_.transferAccountId))
                                          : -1);
}

int ScheduleFormDialog::placesOf(std::optional<qint64> accountId) const {
  if (!accountId.has_value()) return 2;
  const auto found = styles_.find(*accountId);
  return found != styles_.end() ? found->second.decimalPlaces : 2;
}

QString ScheduleFormDialog::prefixOf(std::optional<qint64> accountId) const {
  if (!accountId.has_value()) return {};
  const auto found = styles_.find(*accountId);
  if (found == styles_.end() || found->second.isPending() || found->second.symbol.isEmpty()) return {};
  return found->second.symbol + QLatin1Char(' ');
}

QString ScheduleFormDialog::entryText(const Decimal& value) const {
  return amountEntryText(value, container_.read(numberMarksProvider));
}

// The prefixes and the echo lines follow the accounts, their places and the
// formula functions.
void ScheduleFormDialog::showMoneyStyles() {
  if (amount_ == nullptr) return;
  amountPrefix_->setText(prefixOf(form_.accountId));
  amountPrefix_->setVisible(!amountPrefix_->text().isEmpty());
  const std::optional<qint64> target = form_.transferAccountId.has_value() ? form_.transferAccountId : form_.accountId;
  transferPrefix_->setText(prefixOf(target));
  transferPrefix_->setVisible(!transferPrefix_->text().isEmpty());
  delete amountUnderstood_;
  amountUnderstood_ = new UnderstoodAmountLine(
      *amount_, container_,
      UnderstoodAmountParts{placesOf(form_.accountId), true, true, false,
                            form_.accountId.has_value() ? editor_.amountFunctions() : nullptr},
      amount_->parentWidget());
  amountUnderstood_->setObjectName(QStringLiteral("schedule-form-amount-understood"));
  amountColumn_->insertWidget(2, amountUnderstood_);
  delete transferUnderstood_;
  transferUnderstood_ = new UnderstoodAmountLine(
      *transferAmount_, container_,
      UnderstoodAmountParts{placesOf(form_.transferAccountId), true, true, false,
                            form_.transferAccountId.has_value() ? editor_.transferFunctions() : nullptr},
      transferBox_);
  transferUnderstood_->setObjectName(QStringLiteral("schedule-form-transfer-amount-understood"));
  transferColumn_->insertWidget(4, transferUnderstood_);
}

void ScheduleFormDialog::showLeadDaysNotice() {
  leadDaysOff_->setVisible(leadDaysTurnReminderOff(leadDays_->text()));
  wontFire_->parentWidget()->setVisible(leadDaysAskForReminder(leadDays_->text()));
}

void ScheduleFormDialog::showError() {
  error_->setText(form_.errorText.value_or(QString()));
  error_->setVisible(form_.errorText.has_value());
}

void ScheduleFormDialog::showSaving() {
  save_->setEnabled(!form_.saving);
  cancel_->setEnabled(!form_.saving);
  savingCircle_->setVisible(form_.saving);
  save_->setText(form_.saving ? QString() : (isEdit() ? QStringLiteral("Save") : QStringLiteral("Add")));
}

void ScheduleFormDialog::chooseType(TransactionType type) {
  rememberedPayeeText_ = payeeTextNow();
  rememberedCategoryText_ = categoryTextNow();
  form_.type = type;
  redraw();
}

void ScheduleFormDialog::chooseTransferAccount(std::optional<qint64> id) {
  if (editor_.chooseTransferAccount(id)) transferAmount_->clear();
  redraw();
}

void ScheduleFormDialog::applyPayeeDefault(const QString& name) {
  if (!categoryTextNow().trimmed().isEmpty() || categoryField_ == nullptr) return;
  const std::optional<QString> category = payeeDefaultCategory(name, payees_, categories_);
  if (!category.has_value()) return;
  categoryField_->field().setText(*category);
  categoryField_->field().deselect();
}

// Once a letter shows a formula, the hint stays and the echo lines follow
// the app-wide function source.
void ScheduleFormDialog::noteLetters() {
  if (!formulaHint_ && (hasLetter(amount_->text()) || hasLetter(transferAmount_->text()))) {
    formulaHint_ = true;
    amountHint_->setVisible(true);
  }
  if (!formulaHint_ || std::exchange(watchingFunctions_, true)) return;
  container_.observe(this, amountFunctionSourceProvider, [this](const auto&) {
    // The echo lines read the source again.
    if (amountUnderstood_ != nullptr) amountUnderstood_->refresh();
    if (transferUnderstood_ != nullptr) transferUnderstood_->refresh();
  });
}

void ScheduleFormDialog::openDatePicker() {
  auto* picker = new LoftdeskDatePicker(DatePickerParts{kFirstDay, form_.startDate, kLastDay},
                                        OrderedDateDelegate(container_.read(loftdeskDateFormatProvider)),
                                        firstDayOfWeekIndexFor(container_.read(regionLocaleProvider)), this);
  picker->setObjectName(QStringLiteral("schedule-form-date-picker"));
  picker->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<ScheduleFormDialog> self = this;
  QObject::connect(picker, &QDialog::accepted, this, [self, picker] {
    ScheduleFormDialog* const dialog = self.data();
    if (dialog == nullptr) return;
    if (const std::optional<QDate> day = picker->chosen()) {
      dialog->form_.startDate = *day;
      dialog->redraw();
    }
  });
  picker->open();
}

void ScheduleFormDialog::collect() {
  form_.amountText = amount_->text();
  form_.transferAmountText = transferAmount_->text();
  form_.payeeText = payeeTextNow();
  form_.categoryText = categoryTextNow();
  form_.commentText = comment_->text();
  form_.countText = count_->text();
  form_.leadDaysText = leadDays_->text();
  form_.automatic = automatic_->isChecked();
}

ScheduleFormState ScheduleFormDialog::form() const {
  ScheduleFormState now = form_;
  now.amountText = amount_->text();
  now.transferAmountText = transferAmount_->text();
  now.payeeText = payeeTextNow();
  now.categoryText = categoryTextNow();
  now.commentText = comment_->text();
  now.countText = count_->text();
  now.leadDaysText = leadDays_->text();
  now.automatic = automatic_->isChecked();
  return now;
}

void ScheduleFormDialog::runSave() {
  if (form_.saving) return;
  collect();
  ScheduleSaveContext context;
  context.database = container_.read(databaseProvider);
  context.portfolioId = container_.read(activePortfolioProvider);
  context.marks = container_.read(numberMarksProvider);
  context.dateFormat = container_.read(loftdeskDateFormatProvider);
  context.l10n = container_.read(liveCatalogueProvider);
  context.accountStyle = container_.read(accountMoneyStyleProvider, form_.accountId);
  context.transferStyle = container_.read(accountMoneyStyleProvider, form_.transferAccountId);
  QFuture<ScheduleSaveOutcome> outcome = editor_.save(context);
  // Arithmetic was replaced by its result.
  if (amount_->text() != form_.amountText) amount_->setText(form_.amountText);
  if (transferAmount_->text() != form_.transferAmountText) transferAmount_->setText(form_.transferAmountText);
  showError();
  showSaving();
  if (!form_.saving) return;
  QPointer<ScheduleFormDialog> self = this;
  whenFinished(this, outcome, [self](const QFuture<ScheduleSaveOutcome>& done) {
    ScheduleFormDialog* const dialog = self.data();
    if (dialog == nullptr) return;
    const ScheduleSaveOutcome settled =
        done.resultCount() > 0 ? done.result()
                               : ScheduleSaveOutcome(ScheduleSaveFailed{QStringLiteral("The schedule could not be saved.")});
    const bool closes = dialog->editor_.settle(settled);
    dialog->showError();
    dialog->showSaving();
    if (closes) dialog->accept();
  });
}

void ScheduleFormDialog::reject() {
  if (form_.saving) return;
  QDialog::reject();
}

}  // namespace pv
