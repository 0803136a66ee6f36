#include "ui/settings/currency/custom_currency_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>

#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "app/state/async_value.h"
#include "core/error.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/tables/currencies_table.h"
#include "investments/currency_settings.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/settings/currency/currency_rates.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

QLabel* hintLine(const QString& text, QWidget* parent) {
  QLabel* line = plainLabel(text, parent);
  QFont small = line->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  line->setFont(small);
  line->setForegroundRole(QPalette::PlaceholderText);
  return line;
}

void say(QLabel& line, const QString& words) {
  line.setText(words);
  line.setVisible(!words.isEmpty());
}

}  // namespace

QValidator::State CustomCodeValidator::validate(QString& input, int& pos) const {
  const QString kept = customCodeText(input);
  if (kept != input) {
    // The caret stays after the same kept letters.
    pos = static_cast<int>(customCodeText(input.left(pos)).size());
    input = kept;
  }
  return input.size() >= 2 ? Acceptable : Intermediate;
}

CustomCurrencyDialog::CustomCurrencyDialog(StateContainer& container, QWidget* parent)
    : QDialog(parent), container_(container) {
  setObjectName(u"CustomCurrencyDialog"_s);
  setWindowTitle(u"Add custom currency"_s);
  setModal(true);
  setFixedWidth(380);

  auto* column = new QVBoxLayout(this);
  auto* codeLabel = plainLabel(u"Code"_s, this);
  code_ = new QLineEdit(this);
  code_->setObjectName(u"custom-code"_s);
  code_->setMaxLength(5);
  code_->setValidator(new CustomCodeValidator(code_));
  code_->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
  codeLabel->setBuddy(code_);
  column->addWidget(codeLabel);
  column->addWidget(code_);
  column->addWidget(hintLine(u"2 to 5 capital letters"_s, this));
  codeError_ = errorLine(u"custom-code-error"_s, this);
  column->addWidget(codeError_);

  auto* nameLabel = plainLabel(u"Name"_s, this);
  name_ = new QLineEdit(this);
  name_->setObjectName(u"custom-name"_s);
  nameLabel->setBuddy(name_);
  column->addWidget(nameLabel);
  column->addWidget(name_);
  nameError_ = errorLine(u"custom-name-error"_s, this);
  column->addWidget(nameError_);

  auto* row = new QGridLayout;
  auto* symbolLabel = plainLabel(u"Symbol (optional)"_s, this);
  symbol_ = new QLineEdit(this);
  symbol_->setObjectName(u"custom-symbol"_s);
  symbol_->setMaxLength(5);
  symbolLabel->setBuddy(symbol_);
  auto* placesLabel = plainLabel(u"Decimal places"_s, this);
  places_ = new QComboBox(this);
  places_->setObjectName(u"custom-decimal-places"_s);
  for (int places = 0; places <= 4; ++places) places_->addItem(QString::number(places), places);
  places_->setCurrentIndex(2);
  placesLabel->setBuddy(places_);
  row->addWidget(symbolLabel, 0, 0);
  row->addWidget(placesLabel, 0, 1);
  row->addWidget(symbol_, 1, 0);
  row->addWidget(places_, 1, 1);
  row->addWidget(hintLine(u"Left blank, amounts show the code"_s, this), 2, 0);
  column->addLayout(row);

  message_ = errorLine(u"custom-message"_s, this);
  column->addWidget(message_);

  auto* buttons = new QDialogButtonBox(this);
  cancel_ = buttons->addButton(u"Cancel"_s, QDialogButtonBox::RejectRole);
  cancel_->setObjectName(u"custom-cancel"_s);
  add_ = buttons->addButton(u"Add"_s, QDialogButtonBox::AcceptRole);
  add_->setObjectName(u"custom-add"_s);
  add_->setDefault(true);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(add_, &QPushButton::clicked, this, [this] { save(); });
  column->addWidget(buttons);
  code_->setFocus();
}

CustomCurrencyDialog::~CustomCurrencyDialog() = default;

bool CustomCurrencyDialog::check() {
  const auto* currencies = container_.read(currenciesStreamProvider).dataOrNull();
  const CustomCurrencyChecks checks =
      checkCustomCurrency(code_->text(), name_->text(), currencies ? *currencies : std::vector<Currency>());
  say(*codeError_, checks.code.value_or(QString()));
  say(*nameError_, checks.name.value_or(QString()));
  return checks.passed();
}

void CustomCurrencyDialog::setBusy(bool busy) {
  cancel_->setEnabled(!busy);
  add_->setEnabled(!busy);
}

void CustomCurrencyDialog::showMessage(const QString& words) { say(*message_, words); }

void CustomCurrencyDialog::save() {
  if (!check()) return;
  AppDatabase* const db = container_.read(databaseProvider);
  if (db == nullptr) return;
  setBusy(true);
  showMessage(QString());
  whenFinished(this,
               addCustomCurrency(*db, code_->text(), places_->currentData().toInt(), name_->text(), symbol_->text()),
               [this](const QFuture<CustomCurrencyAdded>& done) {
                 // The dialog stays with what was typed when nothing was added.
                 const std::optional<QString> refused =
                     holdsValue(done) ? done.result().refused
                                      : u"Could not add this currency: %1"_s.arg(errorText(failureOf(done)));
                 if (refused) {
                   setBusy(false);
                   showMessage(*refused);
                   return;
                 }
                 accept();
               });
}

}  // namespace pv
