#include "ui/home/goals/goal_form_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/document_preferences.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_values.h"
#include "app/state/platform_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/amount_parsing.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/future_watch.h"
#include "core/money.h"
#include "core/resilience.h"
#include "core/validation.h"
#include "database/access/money/budgets_and_goals.h"
#include "schedule/home/home_clock.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/inputs/amount_messages.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/understood_line.h"
#include "ui/home/goals/goal_progress.h"

namespace pv {
namespace {

const QString kGoalAmountField = QStringLiteral("targetAmount");

AmountRule goalTargetRule() {
  return {.allowNegative = false,
          .allowZero = false,
          .field = kGoalAmountField,
          .label = QStringLiteral("Target amount"),
          .required = true};
}

QString goalAmountLabelFor(GoalType type) {
  return type == GoalType::debtPayoff ? QStringLiteral("Starting balance owed")
                                      : QStringLiteral("Target amount (saving toward)");
}

}  // namespace

GoalFormDialog::GoalFormDialog(StateContainer& container, std::optional<Goal> goal, QWidget* parent)
    : QDialog(parent), container_(container), goal_(std::move(goal)) {
  setObjectName(QStringLiteral("goal-dialog"));
  setWindowTitle(goal_ ? QStringLiteral("Edit goal") : QStringLiteral("Add goal"));
  setFixedWidth(420);
  const NumberMarks marks = container_.read(numberMarksProvider);
  if (goal_) {
    type_ = goalTypeOf(*goal_);
    linkedAccountId_ = goal_->linkedAccountId;
    if (goal_->targetDate) targetDate_ = goal_->targetDate->startOfDay();
  }

  auto* layout = new QVBoxLayout(this);
  auto* title = plainLabel(windowTitle(), this);
  title->setObjectName(QStringLiteral("goal-title"));
  QFont large = title->font();
  large.setPointSizeF(large.pointSizeF() * 1.3);
  title->setFont(large);
  layout->addWidget(title);
  auto* form = new QFormLayout();
  layout->addLayout(form);

  auto* nameColumn = new QVBoxLayout();
  name_ = new QLineEdit(goal_ ? goal_->name : QString(), this);
  name_->setObjectName(QStringLiteral("goal-name"));
  nameColumn->addWidget(name_);
  nameError_ = errorLine(QStringLiteral("goal-name-error"), this);
  nameColumn->addWidget(nameError_);
  form->addRow(QStringLiteral("Goal name"), nameColumn);

  typeBox_ = new QComboBox(this);
  typeBox_->setObjectName(QStringLiteral("goal-type"));
  typeBox_->addItem(QStringLiteral("Savings target"), code(GoalType::savings));
  typeBox_->addItem(QStringLiteral("Debt payoff"), code(GoalType::debtPayoff));
  typeBox_->setCurrentIndex(type_ == GoalType::debtPayoff ? 1 : 0);
  // A goal keeps its kind once it exists.
  typeBox_->setEnabled(!goal_);
  connect(typeBox_, &QComboBox::currentIndexChanged, this, [this] { typeChosen(); });
  form->addRow(QStringLiteral("Goal type"), typeBox_);

  account_ = new QComboBox(this);
  account_->setObjectName(QStringLiteral("goal-account"));
  account_->setPlaceholderText(QStringLiteral("Account"));
  connect(account_, &QComboBox::currentIndexChanged, this, [this](int index) {
    const QVariant id = account_->itemData(index);
    linkedAccountId_ = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
  });
  form->addRow(QStringLiteral("Account"), account_);

  auto* amountColumn = new QVBoxLayout();
  amount_ = new QLineEdit(goal_ ? amountEntryText(goal_->targetAmount, marks) : QString(), this);
  amount_->setObjectName(QStringLiteral("goal-amount"));
  amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  MoneyInputFormatter plain;  // digits and the two marks only
  plain.attachTo(*amount_);
  amountColumn->addWidget(amount_);
  amountColumn->addWidget(
      new UnderstoodAmountLine(*amount_, container_, {.refusesAmbiguity = true, .expression = false}, this));
  amountError_ = errorLine(QStringLiteral("goal-amount-error"), this);
  amountColumn->addWidget(amountError_);
  amountLabel_ = plainLabel(goalAmountLabelFor(type_), this);
  amountLabel_->setObjectName(QStringLiteral("goal-amount-label"));
  form->addRow(amountLabel_, amountColumn);

  auto* dateRow = new QHBoxLayout();
  date_ = plainLabel(this);
  date_->setObjectName(QStringLiteral("goal-date"));
  dateRow->addWidget(date_, 1);
  auto* pickDate = new QPushButton(QStringLiteral("Pick date"), this);
  pickDate->setObjectName(QStringLiteral("goal-pick-date"));
  connect(pickDate, &QPushButton::clicked, this, [this] { this->pickDate(); });
  dateRow->addWidget(pickDate);
  clearDate_ = new QToolButton(this);
  clearDate_->setObjectName(QStringLiteral("goal-clear-date"));
  clearDate_->setIcon(appIcon(AppIcon::close, QPalette::ButtonText));
  clearDate_->setAccessibleName(QStringLiteral("Clear"));
  clearDate_->setToolTip(QStringLiteral("Clear"));
  connect(clearDate_, &QToolButton::clicked, this, [this] {
    targetDate_.reset();
    showDate();
  });
  dateRow->addWidget(clearDate_);
  layout->addLayout(dateRow);

  error_ = errorLine(QStringLiteral("goal-error"), this);
  layout->addWidget(error_);

  auto* buttons = new QDialogButtonBox(this);
  cancel_ = buttons->addButton(literalText(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
  cancel_->setObjectName(QStringLiteral("goal-cancel"));
  save_ = buttons->addButton(goal_ ? QStringLiteral("Save") : QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
  save_->setObjectName(QStringLiteral("goal-save"));
  save_->setDefault(true);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  layout->addWidget(buttons);

  container_.observe(this, scopedAccountsProvider,
                     [this](const AsyncValue<std::vector<Account>>& accounts) {
                       setAccounts(accounts.hasData() ? accounts.value() : std::vector<Account>{});
                     });
  showDate();
  name_->setFocus();
}

void GoalFormDialog::setAccounts(const std::vector<Account>& accounts) {
  // Refilling the list is no choice of the user's.
  const QSignalBlocker quiet(account_);
  account_->clear();
  for (const Account& account : accounts) account_->addItem(account.name, account.id);
  // The choice stays while its account is listed.
  const int index = linkedAccountId_ ? account_->findData(*linkedAccountId_) : -1;
  account_->setCurrentIndex(index);
}

void GoalFormDialog::typeChosen() {
  type_ = fromCodeOrNull<GoalType>(typeBox_->currentData().toInt()).value_or(GoalType::savings);
  amountLabel_->setText(goalAmountLabelFor(type_));
}

void GoalFormDialog::showDate() {
  const LoftdeskDateFormat format = container_.read(loftdeskDateFormatProvider);
  date_->setText(targetDate_ ? container_.read(liveCatalogueProvider)->goalsTargetDate(
                                   format.named(targetDate_->toLocalTime().date()))
                             : QStringLiteral("No target date"));
  clearDate_->setVisible(targetDate_.has_value());
}

void GoalFormDialog::pickDate() {
  const QDate today = container_.read(homeClockProvider)->now().toLocalTime().date();
  const QDate initial = targetDate_ ? targetDate_->toLocalTime().date() : today;
  const QPointer<GoalFormDialog> self(this);
  const std::optional<QDate> picked =
      showLoftdeskDatePicker(this, container_, {QDate(2000, 1, 1), initial, QDate(2100, 1, 1)});
  if (self.isNull() || !picked) return;
  pick(*picked);
}

void GoalFormDialog::pick(const QDate& day) {
  targetDate_ = pickedDay(day, targetDate_);
  showDate();
}

void GoalFormDialog::showError(const QString& text) {
  error_->setText(text);
  error_->setVisible(!text.isEmpty());
}

bool GoalFormDialog::validateFields() {
  bool valid = true;
  const bool blank = name_->text().trimmed().isEmpty();
  const std::optional<QString> nameWords =
      blank ? std::optional<QString>(QStringLiteral("Required"))
            : Validate::text(name_->text(), QStringLiteral("name"), QStringLiteral("Goal name"))
                  .messageFor(QStringLiteral("name"));
  nameError_->setText(nameWords.value_or(QString()));
  nameError_->setVisible(nameWords.has_value());
  valid = valid && !nameWords.has_value();
  const std::optional<QString> amountWords = AmountValidationMessages::messageIn(
      Validate::amount(amount_->text(), container_.read(numberMarksProvider), goalTargetRule()), this, kGoalAmountField);
  amountError_->setText(amountWords.value_or(QString()));
  amountError_->setVisible(amountWords.has_value());
  return valid && !amountWords.has_value();
}

void GoalFormDialog::setSaving(bool saving) {
  saving_ = saving;
  cancel_->setEnabled(!saving);
  save_->setEnabled(!saving);
}

void GoalFormDialog::reject() {
  if (!saving_) QDialog::reject();
}

void GoalFormDialog::save() {
  if (saving_) return;
  showError(QString());
  if (!validateFields()) return;
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) {
    showError(QStringLiteral("Name is required."));
    return;
  }
  if (!linkedAccountId_) {
    showError(QStringLiteral("Choose an account."));
    return;
  }
  const std::optional<Decimal> amount = parseAmount(amount_->text(), container_.read(numberMarksProvider));
  if (!amount || *amount <= Decimal()) {
    showError(QStringLiteral("Target amount must be a positive number."));
    return;
  }
  const std::shared_ptr<AppDatabase> db = container_.read(documentManagerProvider).database;
  const std::optional<QDate> day =
      targetDate_ ? std::optional<QDate>(targetDate_->toLocalTime().date()) : std::nullopt;
  setSaving(true);
  try {
    if (!db) throw Error("no document is open");
    if (goal_) {
      GoalsCompanion changes;
      changes.name = name;
      changes.type = code(type_);
      changes.linkedAccountId = *linkedAccountId_;
      changes.targetAmount = *amount;
      changes.targetDate = day;
      settle(db, updateGoal(*db, goal_->id, std::move(changes)));
    } else {
      GoalsCompanion rest;
      rest.portfolioId = container_.read(activePortfolioProvider);
      rest.targetDate = day;
      settle(db, addGoal(*db, GoalsCompanion::insert(name, code(type_), *linkedAccountId_, *amount, std::move(rest))));
    }
  } catch (...) {
    failed(std::current_exception());
  }
}

void GoalFormDialog::failed(const std::exception_ptr& error) {
  setSaving(false);
  showError(container_.read(liveCatalogueProvider)->goalsSaveFailed(errorText(error)));
}

template <class T>
void GoalFormDialog::settle(std::shared_ptr<AppDatabase> db, QFuture<T> written) {
  // The database is held until the write ends, whatever becomes of the
  // dialog; a dialog already gone hears nothing.
  whenFinished(this, std::move(written), [this, db](const QFuture<T>& done) {
    try {
      QFuture<T> ended = done;
      rethrowIfFailed(ended);
    } catch (...) {
      failed(std::current_exception());
      return;
    }
    accept();
  });
}

namespace {

QFuture<void> showGoalDialog(StateContainer& container, QWidget* context, std::optional<Goal> goal) {
  auto* dialog = new GoalFormDialog(container, std::move(goal), context);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QObject::connect(dialog, &QDialog::finished, dialog, [promise](int) { promise->finish(); });
  QObject::connect(dialog, &QObject::destroyed, [promise] {
    if (!promise->future().isFinished()) promise->finish();
  });
  dialog->open();
  return promise->future();
}

}  // namespace

QFuture<void> showAddGoalDialog(StateContainer& container, QWidget* context) {
  return showGoalDialog(container, context, std::nullopt);
}

QFuture<void> showEditGoalDialog(StateContainer& container, QWidget* context, const Goal& goal) {
  return showGoalDialog(container, context, goal);
}

}  // namespace pv
