#include "ui/settings/currency/rate_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/amount_parsing.h"
#include "core/date_format.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "core/validation.h"
#include "investments/manual_rates.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/inputs/amount_messages.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/inputs/evaluate_on_leave.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/understood_line.h"
#include "ui/settings/currency/currency_rates.h"
#include "ui/transactions/transfer_rates.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString kRateField = u"rate"_s;

QPushButton* segment(const QString& name, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  button->setCheckable(true);
  return button;
}

}  // namespace

RateDialog::RateDialog(StateContainer& container, Currency currency, Currency base, std::optional<ExchangeRate> row,
                       QWidget* parent)
    : QDialog(parent),
      container_(container),
      currency_(std::move(currency)),
      base_(std::move(base)),
      row_(std::move(row)),
      date_(row_ ? row_->date : QDate::currentDate()) {
  setObjectName(u"RateDialog"_s);
  setWindowTitle(row_ ? u"Edit exchange rate"_s : u"Add exchange rate"_s);
  setModal(true);
  setFixedWidth(380);
  const NumberMarks marks = container_.read(numberMarksProvider);

  auto* column = new QVBoxLayout(this);
  dateButton_ = new QPushButton(this);
  dateButton_->setObjectName(u"rate-date"_s);
  dateButton_->setIcon(symbolIcon(Symbol::dateRange, palette().color(QPalette::ButtonText)));
  connect(dateButton_, &QPushButton::clicked, this, [this] { pickDate(); });
  column->addWidget(dateButton_, 0, Qt::AlignLeft);

  auto* segments = new QHBoxLayout;
  segments->setSpacing(0);
  toBase_ = segment(u"rate-direction-to-base"_s, this);
  fromBase_ = segment(u"rate-direction-from-base"_s, this);
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  group->addButton(toBase_);
  group->addButton(fromBase_);
  connect(toBase_, &QPushButton::clicked, this, [this] { flip(true); });
  connect(fromBase_, &QPushButton::clicked, this, [this] { flip(false); });
  segments->addWidget(toBase_);
  segments->addWidget(fromBase_);
  column->addLayout(segments);

  auto* label = plainLabel(u"Rate"_s, this);
  column->addWidget(label);
  auto* field = new QHBoxLayout;
  prefix_ = plainLabel(this);
  prefix_->setObjectName(u"rate-prefix"_s);
  rate_ = new QLineEdit(this);
  rate_->setObjectName(u"rate-field"_s);
  rate_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  label->setBuddy(rate_);
  suffix_ = plainLabel(this);
  suffix_->setObjectName(u"rate-suffix"_s);
  field->addWidget(prefix_);
  field->addWidget(rate_, 1);
  field->addWidget(suffix_);
  column->addLayout(field);
  MoneyInputFormatter{.allowNegative = false, .allowArithmetic = true, .allowFormulas = false}.attachTo(*rate_);
  // The field may lose its focus while the dialog is destroyed: the
  // evaluation keeps what outlives it.
  new EvaluateOnLeave(*rate_, [&container](const QString& text) {
    return expressionResultText(text, container.read(numberMarksProvider), {.decimalPlaces = kRatePlaces});
  });
  auto* understood = new UnderstoodAmountLine(
      *rate_, container_, {.digits = kRatePlaces, .refusesAmbiguity = true, .expression = true}, this);
  understood->setObjectName(u"rate-understood"_s);
  column->addWidget(understood);
  error_ = errorLine(u"rate-error"_s, this);
  column->addWidget(error_);

  auto* buttons = new QDialogButtonBox(this);
  cancel_ = buttons->addButton(u"Cancel"_s, QDialogButtonBox::RejectRole);
  cancel_->setObjectName(u"rate-cancel"_s);
  save_ = buttons->addButton(u"Save"_s, QDialogButtonBox::AcceptRole);
  save_->setObjectName(u"rate-save"_s);
  save_->setDefault(true);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  column->addWidget(buttons);

  if (row_) rate_->setText(formatRate(unitsOfBase(*row_, currency_.id), marks));
  setDay(date_);
  showDirection();
  rate_->setFocus();
}

RateDialog::~RateDialog() = default;

void RateDialog::setDay(QDate day) {
  date_ = day;
  dateButton_->setText(u"Date: %1"_s.arg(container_.read(loftdeskDateFormatProvider).named(date_)));
}

void RateDialog::showDirection() {
  const QString& from = towardBase_ ? currency_.code : base_.code;
  const QString& to = towardBase_ ? base_.code : currency_.code;
  setLiteralText(*toBase_, u"1 %1 = … %2"_s.arg(currency_.code, base_.code));
  setLiteralText(*fromBase_, u"1 %1 = … %2"_s.arg(base_.code, currency_.code));
  toBase_->setChecked(towardBase_);
  fromBase_->setChecked(!towardBase_);
  prefix_->setText(u"1 %1 = "_s.arg(from));
  suffix_->setText(to);
}

void RateDialog::flip(bool towardBase) {
  if (towardBase == towardBase_) {
    showDirection();
    return;
  }
  const std::optional<QString> flipped = flippedRateText(rate_->text(), container_.read(numberMarksProvider));
  towardBase_ = towardBase;
  if (flipped) rate_->setText(*flipped);
  showDirection();
}

void RateDialog::pickDate() {
  const QDate today = QDate::currentDate();
  if (const std::optional<QDate> picked =
          showLoftdeskDatePicker(this, container_, {.first = QDate(1990, 1, 1), .initial = date_, .last = today.addDays(366)})) {
    setDay(*picked);
  }
}

void RateDialog::setBusy(bool busy) {
  cancel_->setEnabled(!busy);
  save_->setEnabled(!busy);
}

void RateDialog::save() {
  const NumberMarks marks = container_.read(numberMarksProvider);
  const ValidationResult checked = Validate::amount(rate_->text(), marks,
                                                    {.allowNegative = false,
                                                     .allowZero = false,
                                                     .ambiguityDecimalPlaces = kRatePlaces,
                                                     .expression = true,
                                                     .field = kRateField,
                                                     .label = u"Rate"_s,
                                                     .maxDecimalPlaces = kRatePlaces});
  if (const std::optional<QString> words = AmountValidationMessages::messageIn(checked, this, kRateField)) {
    error_->setText(*words);
    error_->setVisible(true);
    return;
  }
  const std::optional<Decimal> rate = parseAmount(rate_->text(), marks, {.decimalPlaces = kRatePlaces, .expression = true});
  AppDatabase* const db = container_.read(databaseProvider);
  if (!rate || db == nullptr) return;
  setBusy(true);
  error_->clear();
  error_->setVisible(false);
  ManualRate input{.baseCurrencyId = base_.id,
                   .date = date_,
                   .fromCurrencyId = towardBase_ ? currency_.id : base_.id,
                   .rate = *rate,
                   .toCurrencyId = towardBase_ ? base_.id : currency_.id};
  const auto failed = [this](const std::exception_ptr& error) {
    setBusy(false);
    error_->setText(u"Could not save this rate: %1"_s.arg(errorText(error)));
    error_->setVisible(true);
  };
  QFuture<ManualRateDirection> saved;
  try {
    // A refused rate or pair throws here, before anything is written.
    saved = row_ ? replaceManualRate(*db, *row_, input) : saveManualRate(*db, input);
  } catch (...) {
    failed(std::current_exception());
    return;
  }
  whenFinished(this, saved, [this, failed](QFuture<ManualRateDirection> done) {
    try {
      rethrowIfFailed(done);
    } catch (...) {
      failed(std::current_exception());
      return;
    }
    accept();
  });
}

}  // namespace pv
