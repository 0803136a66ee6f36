#include "ui/investments/investment_transaction_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/entity_streams.h"
#include "app/state/platform_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/amount_parsing.h"
#include "core/date_format.h"
#include "core/exchange.h"
#include "core/future_watch.h"
#include "core/investment_calc.h"
#include "core/money.h"
#include "core/resilience.h"
#include "core/validation.h"
#include "database/access/accounts/account_money_style.h"
#include "database/tables/accounts_table.h"
#include "database/tables/currencies_table.h"
#include "database/tables/investments_table.h"
#include "investments/document_currencies.h"
#include "investments/investment_service.h"
#include "investments/money_styles.h"
#include "investments/state/currency_state.h"
#include "investments/state/investment_state.h"
#include "investments/state/money_styles_state.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/foundation/inputs/amount_messages.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/understood_line.h"

namespace pv {

// The currencies of a cross-currency choice, read when needed.
struct TradeCurrencies {
  QString symbol;
  qint64 securityCurrencyId = 0;
  qint64 accountCurrencyId = 0;
  MoneyStyle securityStyle;
  MoneyStyle accountStyle;
  std::shared_ptr<const std::vector<FxRate>> rates;
  std::optional<qint64> baseCurrencyId;  // canonical
  std::optional<QString> baseCode;
};

namespace {

constexpr int kRatePlaces = 6;
const QColor kErrorColour(0xB3, 0x26, 0x1E);

constexpr InvestmentTransactionType kTransactionTypes[] = {
    InvestmentTransactionType::buy,
    InvestmentTransactionType::sell,
    InvestmentTransactionType::dividend,
    InvestmentTransactionType::reinvest,
    InvestmentTransactionType::add,
    InvestmentTransactionType::remove,
    InvestmentTransactionType::shortTermCapitalGain,
    InvestmentTransactionType::longTermCapitalGain,
    InvestmentTransactionType::reinvestShortTermCapitalGain,
    InvestmentTransactionType::reinvestLongTermCapitalGain,
};

// A copy: the state container hands out values, not references.
template <class T>
std::vector<T> loadedOrEmpty(const AsyncValue<std::vector<T>>& value) {
  return value.hasData() ? value.value() : std::vector<T>();
}

QLabel* coloured(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

QLabel* muted(QLabel* label) {
  QFont small = label->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  label->setFont(small);
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setWordWrap(true);
  return label;
}

QString typeLabel(InvestmentTransactionType type) {
  const std::string_view name = enumName(type);
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

InvestmentTransactionDialog::InvestmentTransactionDialog(StateContainer& container,
                                                         std::optional<qint64> investmentId, QWidget* parent)
    : QDialog(parent), container_(container), investmentId_(investmentId), date_(QDate::currentDate()) {
  setObjectName(QStringLiteral("investment-transaction-dialog"));
  setWindowTitle(QStringLiteral("Add investment transaction"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedWidth(420 + 48);
  auto* outer = new QVBoxLayout(this);
  auto* title = plainLabel(windowTitle(), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  outer->addWidget(title);
  auto* scroll = new ScrollableReveal(this);
  scroll->setObjectName(QStringLiteral("trade-scroll"));
  // Sized to its content after every redraw, so wrapped lines are never squeezed.
  scroll->setWidgetResizable(false);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setMinimumHeight(440);
  if (parent != nullptr && parent->window() != nullptr) {
    scroll->setMaximumHeight(std::max(200, static_cast<int>(parent->window()->height() * 0.7)));
  }
  auto* body = new QWidget;
  body_ = body;
  body->setFixedWidth(404);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);

  const auto combo = [&](const QString& name, const QString& label) {
    auto* box = new QComboBox(body);
    box->setObjectName(name);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    box->setAccessibleName(label);
    column->addWidget(plainLabel(label, body));
    column->addWidget(box);
    return box;
  };
  investment_ = combo(QStringLiteral("trade-investment"), QStringLiteral("Investment"));
  account_ = combo(QStringLiteral("trade-account"), QStringLiteral("Account"));
  typeBox_ = combo(QStringLiteral("trade-type"), QStringLiteral("Type"));
  for (const InvestmentTransactionType type : kTransactionTypes) typeBox_->addItem(typeLabel(type), code(type));
  dateButton_ = new QPushButton(body);
  dateButton_->setObjectName(QStringLiteral("trade-date"));
  dateButton_->setFlat(true);
  dateButton_->setAutoDefault(false);
  column->addWidget(dateButton_);

  sharesRow_ = new QWidget(body);
  auto* sharesLayout = new QHBoxLayout(sharesRow_);
  sharesLayout->setContentsMargins(0, 0, 0, 0);
  shares_ = numberField(QStringLiteral("trade-shares"), QStringLiteral("Shares"), sharesRow_);
  price_ = numberField(QStringLiteral("trade-price"), QStringLiteral("Price/share"), sharesRow_);
  sharesLayout->addWidget(shares_.box, 1);
  sharesLayout->addWidget(price_.box, 1);
  column->addWidget(sharesRow_);
  auto* costRow = new QHBoxLayout;
  commission_ = numberField(QStringLiteral("trade-commission"), QStringLiteral("Commission"), body);
  dividend_ = numberField(QStringLiteral("trade-dividend"), QStringLiteral("Dividend"), body);
  costRow->addWidget(commission_.box, 1);
  costRow->addWidget(dividend_.box, 1);
  column->addLayout(costRow);

  cashSection_ = new QWidget(body);
  cashSection_->setObjectName(QStringLiteral("trade-cash-section"));
  auto* cash = new QVBoxLayout(cashSection_);
  cash->setContentsMargins(0, 0, 0, 0);
  const auto line = [&](const QString& name) {
    auto* label = plainLabel(cashSection_);
    label->setObjectName(name);
    label->setWordWrap(true);
    cash->addWidget(label);
    return label;
  };
  pricedIn_ = muted(line(QStringLiteral("trade-priced-in")));
  enterIn_ = muted(line(QStringLiteral("trade-enter-in-security-currency")));
  total_ = line(QStringLiteral("trade-total"));
  cashLabel_ = line(QStringLiteral("trade-cash-label"));
  cash_ = numberField(QStringLiteral("trade-cash"), QString(), cashSection_);
  cash->addWidget(cash_.box);
  noRate_ = muted(line(QStringLiteral("trade-cash-no-rate")));
  enter_ = muted(line(QStringLiteral("trade-cash-enter")));
  rateNote_ = muted(line(QStringLiteral("trade-cash-rate-note")));
  column->addWidget(cashSection_);

  error_ = coloured(plainLabel(body), kErrorColour);
  error_->setObjectName(QStringLiteral("trade-error"));
  error_->setWordWrap(true);
  error_->hide();
  column->addWidget(error_);
  column->addStretch();
  scroll->setWidget(body);
  outer->addWidget(scroll);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("trade-cancel"));
  add_ = new QPushButton(QStringLiteral("Add"), this);
  add_->setObjectName(QStringLiteral("trade-add"));
  cancel_->setAutoDefault(false);
  add_->setAutoDefault(false);
  buttons->addWidget(cancel_);
  buttons->addWidget(add_);
  outer->addLayout(buttons);

  QObject::connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(add_, &QPushButton::clicked, this, [this] { save(); });
  QObject::connect(investment_, &QComboBox::activated, this, [this](int index) {
    investmentId_ = investment_->itemData(index).toLongLong();
    refreshCashPrefill();
  });
  QObject::connect(account_, &QComboBox::activated, this, [this](int index) {
    accountId_ = account_->itemData(index).toLongLong();
    refreshCashPrefill();
  });
  QObject::connect(typeBox_, &QComboBox::activated, this, [this](int index) {
    type_ = fromCode<InvestmentTransactionType>(typeBox_->itemData(index).toInt());
    refreshCashPrefill();
  });
  QObject::connect(dateButton_, &QPushButton::clicked, this, [this] {
    if (const std::optional<QDate> picked =
            showLoftdeskDatePicker(this, container_, DatePickerParts{QDate(1900, 1, 1), date_, QDate(2100, 1, 1)})) {
      chooseDate(*picked);
    }
  });
  for (const NumberField* field : {&shares_, &price_, &commission_, &dividend_}) {
    QObject::connect(field->edit, &QLineEdit::textChanged, this, [this] { refreshCashPrefill(); });
  }
  // Only the user's typing stops the prefill: the dialog's own setText is not typing.
  QObject::connect(cash_.edit, &QLineEdit::textEdited, this, [this] { cashFollowsPrefill_ = false; });
  QObject::connect(cash_.edit, &QLineEdit::textChanged, this, [this] { redraw(); });

  const auto choicesChanged = [this](const auto&) {
    if (observing_) redrawSoon();
  };
  container_.observe(this, investmentsStreamProvider, choicesChanged);
  container_.observe(this, accountsStreamProvider, choicesChanged);
  const auto changed = [this](const auto&) {
    if (observing_) redrawSoon();
  };
  container_.observe(this, currenciesStreamProvider, changed);
  container_.observe(this, latestFxRatesProvider, changed);
  container_.observe(this, currencyStylesProvider, changed);
  container_.observe(this, accountMoneyStylesProvider, changed);
  container_.observe(this, sameCurrencyIdsProvider, changed);
  container_.observe(this, defaultCurrencyProvider, changed);
  container_.observe(this, usdCurrencyIdProvider, changed);
  container_.observe(this, numberMarksProvider, changed);
  container_.observe(this, loftdeskDateFormatProvider, changed);
  observing_ = true;
  fillChoices();
  redraw();
}

InvestmentTransactionDialog::~InvestmentTransactionDialog() = default;

InvestmentTransactionDialog::NumberField InvestmentTransactionDialog::numberField(const QString& name,
                                                                                  const QString& label,
                                                                                  QWidget* parent) {
  NumberField field;
  field.box = new QWidget(parent);
  auto* layout = new QVBoxLayout(field.box);
  layout->setContentsMargins(0, 0, 0, 0);
  if (!label.isEmpty()) layout->addWidget(plainLabel(label, field.box));
  field.edit = new QLineEdit(name == QStringLiteral("trade-cash") ? QString() : QStringLiteral("0"), field.box);
  field.edit->setObjectName(name);
  field.edit->setAccessibleName(label);
  field.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  field.edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  MoneyInputFormatter().attachTo(*field.edit);
  auto* entry = new QHBoxLayout;
  field.prefix = plainLabel(field.box);
  field.prefix->setObjectName(name + QStringLiteral("-prefix"));
  entry->addWidget(field.prefix);
  entry->addWidget(field.edit, 1);
  layout->addLayout(entry);
  auto* echo = new UnderstoodAmountLine(*field.edit, container_, UnderstoodAmountParts{}, field.box);
  echo->setObjectName(name + QStringLiteral("-understood"));
  layout->addWidget(echo);
  field.error = coloured(plainLabel(field.box), kErrorColour);
  field.error->setObjectName(name + QStringLiteral("-error"));
  field.error->setWordWrap(true);
  field.error->hide();
  layout->addWidget(field.error);
  return field;
}

void InvestmentTransactionDialog::chooseDate(QDate day) {
  date_ = day;
  redraw();  // a new date leaves the cash field as it is
}

void InvestmentTransactionDialog::fillChoices() {
  investment_->clear();
  for (const Investment& investment : loadedOrEmpty(container_.read(investmentsStreamProvider))) {
    investment_->addItem(investment.symbol, investment.id);
  }
  investment_->setCurrentIndex(investmentId_ ? investment_->findData(*investmentId_) : -1);
  account_->clear();
  for (const Account& account : loadedOrEmpty(container_.read(accountsStreamProvider))) {
    account_->addItem(account.name, account.id);
  }
  account_->setCurrentIndex(accountId_ ? account_->findData(*accountId_) : -1);
}

bool InvestmentTransactionDialog::needsDividend() const {
  using T = InvestmentTransactionType;
  return type_ == T::dividend || type_ == T::reinvest || type_ == T::shortTermCapitalGain ||
         type_ == T::longTermCapitalGain || type_ == T::reinvestShortTermCapitalGain ||
         type_ == T::reinvestLongTermCapitalGain;
}

bool InvestmentTransactionDialog::showsShares() const {
  using T = InvestmentTransactionType;
  return type_ != T::dividend && type_ != T::shortTermCapitalGain && type_ != T::longTermCapitalGain;
}

std::optional<TradeCurrencies> InvestmentTransactionDialog::currencies() const {
  if (!investmentId_ || !accountId_) return std::nullopt;
  const std::vector<Investment> investments = loadedOrEmpty(container_.read(investmentsStreamProvider));
  const std::vector<Account> accounts = loadedOrEmpty(container_.read(accountsStreamProvider));
  const auto investment = std::find_if(investments.begin(), investments.end(),
                                       [this](const Investment& row) { return row.id == *investmentId_; });
  const auto account =
      std::find_if(accounts.begin(), accounts.end(), [this](const Account& row) { return row.id == *accountId_; });
  if (investment == investments.end() || account == accounts.end()) return std::nullopt;
  const SameCurrencyIds same = container_.read(sameCurrencyIdsProvider);
  const std::optional<qint64> usd = container_.read(usdCurrencyIdProvider);
  const std::optional<qint64> base = container_.read(defaultCurrencyProvider);
  if (!isCrossCurrency(account->currencyId, base, usd, same, investment->currencyId)) return std::nullopt;
  TradeCurrencies trade;
  trade.symbol = investment->symbol;
  trade.securityCurrencyId = *effectiveSecurityCurrencyId(account->currencyId, base, usd, same, investment->currencyId);
  trade.accountCurrencyId = *effectiveAccountCurrencyId(account->currencyId, base, usd, same);
  trade.securityStyle = styleOfCurrency(container_.read(currencyStylesProvider), trade.securityCurrencyId,
                                        container_.read(moneyStyleFallbackProvider));
  const std::map<qint64, MoneyStyle> accountStyles = container_.read(accountMoneyStylesProvider);
  const auto style = accountStyles.find(account->id);
  trade.accountStyle = style != accountStyles.end() ? style->second : container_.read(moneyStyleFallbackProvider);
  trade.rates = container_.read(latestFxRatesProvider);
  if (trade.rates == nullptr) trade.rates = std::make_shared<const std::vector<FxRate>>();
  if (base) {
    trade.baseCurrencyId = sameCurrencyId(same, *base);
    for (const Currency& currency : loadedOrEmpty(container_.read(currenciesStreamProvider))) {
      if (currency.id == *base) trade.baseCode = currency.code;
    }
  }
  return trade;
}

Decimal InvestmentTransactionDialog::visibleEffect() const {
  const NumberMarks marks = container_.read(numberMarksProvider);
  const auto valueOf = [&marks](const NumberField& field) {
    return parseAmount(field.edit->text().trimmed(), marks).value_or(Decimal());
  };
  const bool shares = showsShares();
  return investmentCashEffect(valueOf(commission_), shares ? valueOf(shares_) : Decimal(),
                              needsDividend() ? valueOf(dividend_) : Decimal(), shares ? valueOf(price_) : Decimal(),
                              type_);
}

std::optional<QString> InvestmentTransactionDialog::ambiguityOf(const NumberField& field) const {
  return ambiguityMessage(this, field.edit->text().trimmed(), container_.read(numberMarksProvider));
}

std::optional<QString> InvestmentTransactionDialog::cashProblem(const TradeCurrencies& trade) const {
  AmountRule rule;
  rule.allowNegative = false;
  rule.allowZero = false;
  rule.field = QStringLiteral("cash");
  rule.maxDecimalPlaces = trade.accountStyle.decimalPlaces;
  const ValidationResult result = Validate::amount(cash_.edit->text(), container_.read(numberMarksProvider), rule);
  if (result.isValid()) return std::nullopt;
  return AmountValidationMessages::messageIn(result, this, QStringLiteral("cash")).value_or(QString());
}

void InvestmentTransactionDialog::refreshCashPrefill() {
  if (!cashFollowsPrefill_ && !cash_.edit->text().trimmed().isEmpty()) {
    redraw();
    return;
  }
  const std::optional<TradeCurrencies> trade = currencies();
  const Decimal effect = visibleEffect();
  QString text;
  if (trade && !effect.isZero()) {
    const int places = trade->accountStyle.decimalPlaces;
    const std::optional<Decimal> converted =
        convertCashAtLatestRate(effect.abs(), trade->baseCurrencyId, places, trade->securityCurrencyId,
                                *trade->rates, trade->accountCurrencyId);
    if (converted) text = amountEntryText(*converted, container_.read(numberMarksProvider), places);
  }
  cash_.edit->setText(text);
  cashFollowsPrefill_ = true;
  redraw();
}

void InvestmentTransactionDialog::redraw() {
  const std::shared_ptr<const AppLocalizations> l10n = container_.read(liveCatalogueProvider);
  dateButton_->setText(l10n->portfolioTradeDate(container_.read(loftdeskDateFormatProvider).shortDate(date_)));
  const bool shares = showsShares();
  sharesRow_->setVisible(shares);
  dividend_.box->setVisible(needsDividend());
  bool blocked = saving_;
  for (const NumberField* field : {&shares_, &price_, &commission_, &dividend_}) {
    const bool shown = field == &dividend_ ? needsDividend() : (field == &commission_ || shares);
    const std::optional<QString> message = shown ? ambiguityOf(*field) : std::nullopt;
    field->error->setText(message.value_or(QString()));
    field->error->setVisible(message.has_value());
    blocked = blocked || message.has_value();
  }

  const std::optional<TradeCurrencies> trade = currencies();
  const Decimal effect = visibleEffect();
  const bool section = trade.has_value() && !effect.isZero();
  // Amounts the user types are in the security's currency: its symbol leads them.
  const QString securityPrefix =
      trade ? (trade->securityStyle.isPending() ? QString() : trade->securityStyle.prefix()) : QString();
  for (const NumberField* field : {&price_, &commission_, &dividend_}) field->prefix->setText(securityPrefix);
  cashSection_->setVisible(section);
  if (section) {
    const QString from = trade->securityStyle.code;
    const QString to = trade->accountStyle.code;
    pricedIn_->setText(l10n->tradePricedIn(trade->symbol, from, to));
    enterIn_->setText(l10n->tradeEnterInSecurityCurrency(from));
    const MoneyStyle& style = trade->securityStyle;
    total_->setText(l10n->tradeTotal(
        style.isPending() ? QString() : formatAmount(effect.abs(), style.decimalPlaces, style.marks, style.symbol)));
    const bool debited = effect.signum() < 0;
    cashLabel_->setText(debited ? l10n->tradeCashDebitedLabel(to) : l10n->tradeCashReceivedLabel(to));
    cash_.prefix->setText(trade->accountStyle.isPending() ? QString() : trade->accountStyle.prefix());
    const FxLookup lookup =
        findRateThroughBase(*trade->rates, trade->securityCurrencyId, trade->accountCurrencyId, trade->baseCurrencyId);
    const bool noRate = lookup.source == FxRateSource::fallback;
    noRate_->setVisible(noRate);
    enter_->setVisible(noRate);
    rateNote_->setVisible(!noRate);
    if (noRate) {
      noRate_->setText(l10n->tradeCashNoRate(from, to));
      enter_->setText(debited ? QStringLiteral("Enter the amount debited.")
                              : QStringLiteral("Enter the amount received."));
    } else {
      const QString rate = withDecimalMark(lookup.rate.rounded(kRatePlaces).toString(), style.marks);
      QString note = l10n->tradeCashRateNote(from, rate, to);
      if (lookup.source == FxRateSource::viaBase && trade->baseCode) {
        note = l10n->registerExchangeRateViaBase(note, *trade->baseCode);
      }
      rateNote_->setText(note);
    }
    const std::optional<QString> problem = cashProblem(*trade);
    const bool typed = !cash_.edit->text().trimmed().isEmpty();
    cash_.error->setText(typed ? problem.value_or(QString()) : QString());
    cash_.error->setVisible(typed && problem && !problem->isEmpty());
    blocked = blocked || problem.has_value();
  }
  add_->setEnabled(!blocked);
  cancel_->setEnabled(!saving_);
  body_->adjustSize();
}

void InvestmentTransactionDialog::redrawSoon() {
  if (std::exchange(redrawQueued_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        redrawQueued_ = false;
        fillChoices();
        redraw();
      },
      Qt::QueuedConnection);
}

void InvestmentTransactionDialog::setSaving(bool saving) {
  saving_ = saving;
  redraw();
}

void InvestmentTransactionDialog::fail(const QString& words) {
  error_->setText(words);
  error_->show();
}

void InvestmentTransactionDialog::save() {
  if (saving_) return;
  if (!investmentId_) return fail(QStringLiteral("Choose an investment."));
  if (!accountId_) return fail(QStringLiteral("Choose an account."));
  const bool shares = showsShares();
  std::vector<const NumberField*> read;
  if (shares) read = {&shares_, &price_};
  read.push_back(&commission_);
  if (needsDividend()) read.push_back(&dividend_);
  for (const NumberField* field : read) {
    if (const std::optional<QString> message = ambiguityOf(*field)) return fail(*message);
  }
  const NumberMarks marks = container_.read(numberMarksProvider);
  TradeFigures figures;
  for (const NumberField* field : read) {
    const std::optional<Decimal> value = parseAmount(field->edit->text().trimmed(), marks);
    if (!value) return fail(QStringLiteral("Enter valid numbers."));
    if (field == &shares_) figures.count = *value;
    if (field == &price_) figures.price = *value;
    if (field == &commission_) figures.commission = *value;
    if (field == &dividend_) figures.dividend = *value;
  }
  const std::optional<TradeCurrencies> trade = currencies();
  if (trade && !visibleEffect().isZero()) {
    const QString text = cash_.edit->text().trimmed();
    const std::optional<Decimal> cash = text.isEmpty() ? std::nullopt : parseAmount(text, marks);
    if (!cash || cash->signum() <= 0) return fail(QStringLiteral("Enter valid numbers."));
    figures.cashAmount = *cash;
  }
  const std::shared_ptr<InvestmentService> service = container_.read(investmentServiceProvider);
  if (service == nullptr) return fail(classifyFault(std::make_exception_ptr(Error("no open document"))).message());
  error_->hide();
  setSaving(true);
  QString label;
  for (const Investment& investment : loadedOrEmpty(container_.read(investmentsStreamProvider))) {
    if (investment.id == *investmentId_) label = investment.symbol;
  }
  // A dialog closed meanwhile drops the outcome: the watch ends with it.
  whenFinished(this,
               service->addInvestmentTransaction(*accountId_, date_, *investmentId_, label, type_, std::move(figures)),
               [this](const QFuture<qint64>& booked) {
                 if (const std::exception_ptr failure = failureOf(booked)) {
                   fail(classifyFault(failure).message());
                   setSaving(false);
                   return;
                 }
                 accept();
               });
}

}  // namespace pv
