#include "ui/lists/categories/category_dialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/preferences/number_format_preference.h"
#include "app/state/state_container.h"
#include "core/amount_parsing.h"
#include "core/money.h"
#include "core/validation.h"
#include "database/values/accounts/account_money_style.h"
#include "investments/state/money_styles_state.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/inputs/amount_messages.h"
#include "ui/foundation/inputs/evaluate_on_leave.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/understood_line.h"
#include "ui/lists/categories/monthly_amounts_section.h"

namespace pv {
namespace {

const QString kBudgetField = QStringLiteral("budget");
const QString kCategoryNameField = QStringLiteral("name");
const QString kBudgetLabel = QStringLiteral("Budget amount");
const QString kNameLabel = QStringLiteral("Name");

AmountRule budgetRule(int places) {
  return {.allowNegative = false,
          .ambiguityDecimalPlaces = places,
          .expression = true,
          .field = kBudgetField,
          .label = kBudgetLabel,
          .maxDecimalPlaces = places,
          .required = false};
}

QLabel* errorLine(const QString& key, QWidget* parent) {
  auto* label = plainLabel(parent);
  label->setObjectName(key);
  label->setForegroundRole(QPalette::BrightText);  // the theme's error colour
  label->setWordWrap(true);
  label->hide();
  return label;
}

// Shows the message under its field; true when there was none.
bool showMessage(QLabel& line, const std::optional<QString>& message) {
  line.setVisible(message.has_value());
  line.setText(message.value_or(QString()));
  return !message;
}

}  // namespace

CategoryAddDialog::CategoryAddDialog(const QString& prefix, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("category-add-dialog"));
  setWindowTitle(QStringLiteral("Add category"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  auto* field = field_ = new QLineEdit(prefix, this);
  field->setObjectName(QStringLiteral("category-add-name"));
  field->setPlaceholderText(QStringLiteral("Use \"Parent:Child\" to nest"));
  auto* nameColumn = new QVBoxLayout();
  nameColumn->addWidget(field);
  QLabel* refusal = errorLine(QStringLiteral("category-add-error"), this);
  nameColumn->addWidget(refusal);
  form->addRow(kNameLabel, nameColumn);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* cancel = buttons->addButton(literalText(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("category-add-cancel"));
  QPushButton* add = buttons->addButton(literalText(QStringLiteral("Add")), QDialogButtonBox::AcceptRole);
  add->setObjectName(QStringLiteral("category-add-confirm"));
  add->setAutoDefault(false);
  cancel->setAutoDefault(false);
  const auto take = [this, field, refusal] {
    // A blank name closes the dialog; the page then adds nothing.
    if (!showMessage(*refusal, Validate::text(field->text(), kCategoryNameField, kNameLabel, {.required = false})
                                   .messageFor(kCategoryNameField))) {
      return;
    }
    result_ = field->text();
    accept();
  };
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(add, &QPushButton::clicked, this, take);
  connect(field, &QLineEdit::returnPressed, this, take);
  layout->addWidget(buttons);
  field->setFocus();
}

// Typing goes after the prefix rather than over it.
void CategoryAddDialog::setVisible(bool visible) {
  QDialog::setVisible(visible);
  if (!visible) return;
  field_->deselect();
  field_->end(false);
}

std::vector<BudgetPeriod> budgetPeriodChoices(BudgetPeriod current) {
  std::vector<BudgetPeriod> choices{BudgetPeriod::oneWeek,     BudgetPeriod::halfMonth, BudgetPeriod::oneMonth,
                                    BudgetPeriod::threeMonths, BudgetPeriod::sixMonths, BudgetPeriod::oneYear};
  if (std::find(choices.begin(), choices.end(), current) == choices.end()) choices.push_back(current);
  std::sort(choices.begin(), choices.end(),
            [](BudgetPeriod a, BudgetPeriod b) { return code(a) < code(b); });
  return choices;
}

CategoryEditDialog::CategoryEditDialog(StateContainer& state, Category category, QWidget* parent)
    : QDialog(parent),
      state_(state),
      category_(std::move(category)),
      expense_(category_.budgetLimit <= Decimal()),
      places_(state.read(baseMoneyStyleProvider).decimalPlaces) {
  setObjectName(QStringLiteral("category-edit-dialog"));
  setWindowTitle(QStringLiteral("Edit category"));
  const NumberMarks marks = state_.read(numberMarksProvider);
  const MoneyStyle style = state_.read(baseMoneyStyleProvider);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  layout->addLayout(form);

  auto* nameColumn = new QVBoxLayout();
  name_ = new QLineEdit(category_.name, this);
  name_->setObjectName(QStringLiteral("category-name"));
  nameColumn->addWidget(name_);
  nameError_ = errorLine(QStringLiteral("category-name-error"), this);
  nameColumn->addWidget(nameError_);
  form->addRow(kNameLabel, nameColumn);

  auto* kinds = new QHBoxLayout();
  auto* group = new QButtonGroup(this);
  expenseButton_ = new QPushButton(literalText(QStringLiteral("Expense")), this);
  expenseButton_->setObjectName(QStringLiteral("category-expense"));
  incomeButton_ = new QPushButton(literalText(QStringLiteral("Income")), this);
  incomeButton_->setObjectName(QStringLiteral("category-income"));
  for (QPushButton* button : {expenseButton_, incomeButton_}) {
    button->setCheckable(true);
    button->setAutoDefault(false);
    group->addButton(button);
    kinds->addWidget(button);
  }
  kinds->addStretch(1);
  (expense_ ? expenseButton_ : incomeButton_)->setChecked(true);
  connect(expenseButton_, &QPushButton::toggled, this, [this](bool on) { expense_ = on; });
  form->addRow(QString(), kinds);

  auto* budgetColumn = new QVBoxLayout();
  auto* budgetRow = new QHBoxLayout();
  if (!style.symbol.isEmpty()) {
    auto* prefix = plainLabel(style.symbol + u' ', this);
    prefix->setObjectName(QStringLiteral("category-budget-prefix"));
    budgetRow->addWidget(prefix);
  }
  budget_ = new QLineEdit(this);
  budget_->setObjectName(QStringLiteral("category-budget"));
  budget_->setPlaceholderText(QStringLiteral("Leave blank for no budget"));
  budget_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  if (!category_.budgetLimit.isZero()) budget_->setText(amountEntryText(category_.budgetLimit.abs(), marks));
  MoneyInputFormatter filter;
  filter.allowArithmetic = true;
  filter.attachTo(*budget_);
  // The field may lose its focus while the dialog is destroyed: the
  // evaluation keeps what outlives it.
  new EvaluateOnLeave(*budget_, [&state, places = places_](const QString& text) {
    return expressionResultText(text, state.read(numberMarksProvider), {.decimalPlaces = places});
  });
  budgetRow->addWidget(budget_, 1);
  budgetColumn->addLayout(budgetRow);
  budgetColumn->addWidget(new UnderstoodAmountLine(
      *budget_, state_, {.digits = places_, .refusesAmbiguity = true, .expression = true}, this));
  budgetError_ = errorLine(QStringLiteral("category-budget-error"), this);
  budgetColumn->addWidget(budgetError_);
  form->addRow(kBudgetLabel, budgetColumn);

  period_ = new QComboBox(this);
  period_->setObjectName(QStringLiteral("category-period"));
  period_->setToolTip(QStringLiteral("How often the budget renews"));
  const BudgetPeriod current = budgetPeriodOf(category_.budgetPeriod);
  for (BudgetPeriod choice : budgetPeriodChoices(current)) {
    period_->addItem(budgetPeriodLabel(choice), code(choice));
    if (choice == current) period_->setCurrentIndex(period_->count() - 1);
  }
  form->addRow(QStringLiteral("Resets"), period_);

  auto* monthly = new MonthlyAmountsSection(state_, category_.id, [this] { return expense_; }, this);
  monthly->setObjectName(QStringLiteral("category-monthly-amounts"));
  layout->addWidget(monthly);

  auto* more = new QFormLayout();
  code_ = new QLineEdit(category_.code.value_or(QString()), this);
  code_->setObjectName(QStringLiteral("category-code"));
  more->addRow(QStringLiteral("Code"), code_);
  notes_ = new QPlainTextEdit(category_.notes.value_or(QString()), this);
  notes_->setObjectName(QStringLiteral("category-notes"));
  notes_->setTabChangesFocus(true);
  const int line = QFontMetrics(notes_->font()).lineSpacing();
  notes_->setMinimumHeight(line + 12);
  notes_->setMaximumHeight(4 * line + 12);
  more->addRow(QStringLiteral("Notes"), notes_);
  layout->addLayout(more);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* cancel = buttons->addButton(literalText(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("category-cancel"));
  QPushButton* saveButton = buttons->addButton(literalText(QStringLiteral("Save")), QDialogButtonBox::AcceptRole);
  saveButton->setObjectName(QStringLiteral("category-save"));
  saveButton->setDefault(true);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
  layout->addWidget(buttons);
  name_->setFocus();
}

void CategoryEditDialog::save() {
  const NumberMarks marks = state_.read(numberMarksProvider);
  const ValidationResult name =
      Validate::text(name_->text(), kCategoryNameField, kNameLabel);
  const ValidationResult budget = Validate::amount(budget_->text(), marks, budgetRule(places_));
  const bool nameOk = showMessage(*nameError_, name.messageFor(kCategoryNameField));
  const bool budgetOk = showMessage(*budgetError_, AmountValidationMessages::messageIn(budget, this, kBudgetField));
  if (!nameOk || !budgetOk) return;
  const QString text = budget_->text().trimmed();
  const Decimal amount =
      text.isEmpty() ? Decimal()
                     : parseAmount(text, marks, {.decimalPlaces = places_, .expression = true}).value_or(Decimal());
  edits_ = categoryEditsOf(category_, {.name = name_->text(),
                                       .expense = expense_,
                                       .amount = amount,
                                       .period = fromCode<BudgetPeriod>(period_->currentData().toInt()),
                                       .notes = notes_->toPlainText(),
                                       .code = code_->text()});
  accept();
}

}  // namespace pv
