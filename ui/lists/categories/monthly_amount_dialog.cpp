#include "ui/lists/categories/monthly_amount_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/preferences/number_format_preference.h"
#include "app/state/state_container.h"
#include "core/amount_parsing.h"
#include "core/money.h"
#include "core/validation.h"
#include "investments/state/money_styles_state.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/inputs/amount_messages.h"
#include "ui/foundation/inputs/evaluate_on_leave.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/understood_line.h"

namespace pv {
namespace {

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2100;
const QString kField = QStringLiteral("budget");

AmountRule monthlyAmountRule(int places) {
  return {.allowNegative = false,
          .ambiguityDecimalPlaces = places,
          .expression = true,
          .field = kField,
          .label = QStringLiteral("Budget amount"),
          .maxDecimalPlaces = places,
          .required = false};
}

}  // namespace

MonthlyAmountDialog::MonthlyAmountDialog(StateContainer& state, MonthlyAmountDialogParts parts, QWidget* parent)
    : QDialog(parent), state_(state), parts_(std::move(parts)), style_(state.read(baseMoneyStyleProvider)) {
  setObjectName(QStringLiteral("monthly-amount-dialog"));
  setWindowTitle(QStringLiteral("Monthly amount"));
  const NumberMarks marks = state_.read(numberMarksProvider);
  const QDate shown = parts_.row ? parts_.row->month : parts_.today;
  const int places = style_.decimalPlaces;

  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  layout->addLayout(form);

  // Qt has no locale skeletons: the full month names stand for "MMMM".
  month_ = new QComboBox(this);
  month_->setObjectName(QStringLiteral("monthly-month"));
  for (int m = 1; m <= 12; ++m) month_->addItem(QLocale().standaloneMonthName(m, QLocale::LongFormat), m);
  month_->setCurrentIndex(shown.isValid() ? shown.month() - 1 : 0);
  form->addRow(QStringLiteral("Month"), month_);

  year_ = new QComboBox(this);
  year_->setObjectName(QStringLiteral("monthly-year"));
  for (int y = kFirstYear; y <= kLastYear; ++y) year_->addItem(QString::number(y), y);
  const int year = std::clamp(shown.isValid() ? shown.year() : kFirstYear, kFirstYear, kLastYear);
  year_->setCurrentIndex(year - kFirstYear);
  form->addRow(QStringLiteral("Year"), year_);
  // Editing changes only the amount.
  month_->setEnabled(!parts_.row);
  year_->setEnabled(!parts_.row);

  auto* amountColumn = new QVBoxLayout();
  auto* amountRow = new QHBoxLayout();
  const QString prefix = style_.symbol.isEmpty() ? QString() : style_.symbol + u' ';
  if (!prefix.isEmpty()) {
    auto* prefixLabel = plainLabel(prefix, this);
    prefixLabel->setObjectName(QStringLiteral("monthly-amount-prefix"));
    amountRow->addWidget(prefixLabel);
  }
  amount_ = new QLineEdit(this);
  amount_->setObjectName(QStringLiteral("monthly-amount"));
  amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  if (parts_.row && !parts_.row->limit.isZero()) amount_->setText(amountEntryText(parts_.row->limit.abs(), marks));
  MoneyInputFormatter filter;
  filter.allowArithmetic = true;
  filter.attachTo(*amount_);
  // The field may lose its focus while the dialog is destroyed: the
  // evaluation keeps what outlives it.
  new EvaluateOnLeave(*amount_, [&state, places](const QString& text) {
    return expressionResultText(text, state.read(numberMarksProvider), {.decimalPlaces = places});
  });
  amountRow->addWidget(amount_, 1);
  amountColumn->addLayout(amountRow);
  amountColumn->addWidget(
      new UnderstoodAmountLine(*amount_, state_, {.digits = places, .refusesAmbiguity = true, .expression = true},
                               this));
  error_ = plainLabel(this);
  error_->setObjectName(QStringLiteral("monthly-amount-error"));
  error_->setForegroundRole(QPalette::BrightText);  // the theme's error colour
  error_->setWordWrap(true);
  error_->hide();
  amountColumn->addWidget(error_);
  form->addRow(QStringLiteral("Budget amount"), amountColumn);

  replaces_ = new QLabel(QStringLiteral("This month already has an amount. Saving replaces it."), this);
  replaces_->setObjectName(QStringLiteral("monthly-replaces"));
  replaces_->setWordWrap(true);
  layout->addWidget(replaces_);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* cancel = buttons->addButton(literalText(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("monthly-cancel"));
  QPushButton* saveButton = buttons->addButton(literalText(QStringLiteral("Save")), QDialogButtonBox::AcceptRole);
  saveButton->setObjectName(QStringLiteral("monthly-save"));
  saveButton->setDefault(true);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
  layout->addWidget(buttons);

  connect(month_, &QComboBox::currentIndexChanged, this, [this] { followChoice(); });
  connect(year_, &QComboBox::currentIndexChanged, this, [this] { followChoice(); });
  followChoice();
  amount_->setFocus();
}

bool MonthlyAmountDialog::monthHasRecord() const {
  const int month = month_->currentData().toInt();
  const int year = year_->currentData().toInt();
  return std::any_of(parts_.rows.begin(), parts_.rows.end(), [&](const BudgetLimitHistoryData& row) {
    return row.month.year() == year && row.month.month() == month;
  });
}

void MonthlyAmountDialog::followChoice() { replaces_->setVisible(!parts_.row && monthHasRecord()); }

void MonthlyAmountDialog::save() {
  const NumberMarks marks = state_.read(numberMarksProvider);
  const int places = style_.decimalPlaces;
  const QString text = amount_->text();
  const ValidationResult checked = Validate::amount(text, marks, monthlyAmountRule(places));
  if (const std::optional<QString> message = AmountValidationMessages::messageIn(checked, this, kField)) {
    error_->setText(*message);
    error_->show();
    adjustSize();
    return;
  }
  error_->hide();
  Decimal amount = parseAmount(text, marks, {.decimalPlaces = places, .expression = true}).value_or(Decimal());
  if (parts_.expense) amount = -amount;
  result_ = MonthlyAmount{QDate(year_->currentData().toInt(), month_->currentData().toInt(), 1), amount};
  accept();
}

}  // namespace pv
