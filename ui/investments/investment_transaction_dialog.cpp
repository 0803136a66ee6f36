#include "ui/investments/investment_transaction_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>
#include <variant>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/platform_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/date_format.h"
#include "core/exchange.h"
#include "core/future_watch.h"
#include "core/money.h"
#include "database/tables/accounts_table.h"
#include "database/tables/investments_table.h"
#include "investments/editing/trade_editor.h"
#include "investments/state/currency_state.h"
#include "investments/state/investment_state.h"
#include "investments/state/money_styles_state.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/understood_line.h"

namespace pv {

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
    : QDialog(parent),
      container_(container),
      editor_(std::make_unique<TradeEditor>(investmentId, QDate::currentDate(),
                                            [&container] { return container.read(databaseProvider); })) {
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
    editor_->fields().investmentId = investment_->itemData(index).toLongLong();
    refreshCashPrefill();
  });
  QObject::connect(account_, &QComboBox::activated, this, [this](int index) {
    editor_->fields().accountId = account_->itemData(index).toLongLong();
    refreshCashPrefill();
  });
  QObject::connect(typeBox_, &QComboBox::activated, this, [this](int index) {
    editor_->fields().type = fromCode<InvestmentTransactionType>(typeBox_->itemData(index).toInt());
    refreshCashPrefill();
  });
  QObject::connect(dateButton_, &QPushButton::clicked, this, [this] {
    if (const std::optional<QDate> picked =
            showLoftdeskDatePicker(this, container_, DatePickerParts{QDate(1900, 1, 1), date(), QDate(2100, 1, 1)})) {
      chooseDate(*picked);
    }
  });
  const auto typed = [this](const NumberField& field, QString TradeFields::*text) {
    QObject::connect(field.edit, &QLineEdit::textChanged, this, [this, text](const QString& now) {
      editor_->fields().*text = now;
      refreshCashPrefill();
    });
  };
  typed(shares_, &TradeFields::shares);
  typed(price_, &TradeFields::price);
  typed(commission_, &TradeFields::commission);
  typed(dividend_, &TradeFields::dividend);
  // Only the user's typing stops the prefill: the dialog's own setText is not typing.
  QObject::connect(cash_.edit, &QLineEdit::textEdited, this, [this](const QString& now) { editor_->typeCash(now); });
  QObject::connect(cash_.edit, &QLineEdit::textChanged, this, [this](const QString& now) {
    editor_->fields().cash = now;
    redraw();
  });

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

std::optional<qint64> InvestmentTransactionDialog::chosenInvestment() const noexcept {
  return editor_->fields().investmentId;
}

std::optional<qint64> InvestmentTransactionDialog::chosenAccount() const noexcept {
  return editor_->fields().accountId;
}

QDate InvestmentTransactionDialog::date() const noexcept { return editor_->fields().date; }

InvestmentTransactionType InvestmentTransactionDialog::type() const noexcept { return editor_->fields().type; }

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
  editor_->fields().date = day;
  redraw();  // a new date leaves the cash field as it is
}

void InvestmentTransactionDialog::fillChoices() {
  const TradeFields& fields = editor_->fields();
  investment_->clear();
  for (const Investment& investment : loadedOrEmpty(container_.read(investmentsStreamProvider))) {
    investment_->addItem(investment.symbol, investment.id);
  }
  investment_->setCurrentIndex(fields.investmentId ? investment_->findData(*fields.investmentId) : -1);
  account_->clear();
  for (const Account& account : loadedOrEmpty(container_.read(accountsStreamProvider))) {
    account_->addItem(account.name, account.id);
  }
  account_->setCurrentIndex(fields.accountId ? account_->findData(*fields.accountId) : -1);
}

void InvestmentTransactionDialog::readDocument() {
  TradeDocument document;
  document.investments = loadedOrEmpty(container_.read(investmentsStreamProvider));
  document.accounts = loadedOrEmpty(container_.read(accountsStreamProvider));
  document.currencies = loadedOrEmpty(container_.read(currenciesStreamProvider));
  document.same = container_.read(sameCurrencyIdsProvider);
  document.usdCurrencyId = container_.read(usdCurrencyIdProvider);
  document.baseCurrencyId = container_.read(defaultCurrencyProvider);
  document.currencyStyles = container_.read(currencyStylesProvider);
  document.accountStyles = container_.read(accountMoneyStylesProvider);
  document.fallbackStyle = container_.read(moneyStyleFallbackProvider);
  document.rates = container_.read(latestFxRatesProvider);
  document.marks = container_.read(numberMarksProvider);
  document.catalogue = l10nOf(this);
  editor_->setDocument(std::move(document));
}

void InvestmentTransactionDialog::refreshCashPrefill() {
  readDocument();
  // A rewritten text redraws through the field's own signal.
  if (editor_->prefillCash()) cash_.edit->setText(editor_->fields().cash);
  redraw();
}

void InvestmentTransactionDialog::redraw() {
  readDocument();
  const TradeFields& fields = editor_->fields();
  const std::shared_ptr<const AppLocalizations> l10n = container_.read(liveCatalogueProvider);
  dateButton_->setText(l10n->portfolioTradeDate(container_.read(loftdeskDateFormatProvider).shortDate(fields.date)));
  sharesRow_->setVisible(editor_->showsShares());
  dividend_.box->setVisible(editor_->needsDividend());
  const TradeFieldErrors errors = editor_->fieldErrors();
  const auto show = [](const NumberField& field, const std::optional<QString>& words) {
    field.error->setText(words.value_or(QString()));
    field.error->setVisible(words.has_value());
  };
  show(shares_, errors.shares);
  show(price_, errors.price);
  show(commission_, errors.commission);
  show(dividend_, errors.dividend);

  const std::optional<TradeCurrencies> trade = editor_->currencies();
  const Decimal effect = editor_->cashEffect();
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
    show(cash_, errors.cash);
  }
  add_->setEnabled(!saving_ && !errors.blocked);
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
  readDocument();
  if (const std::optional<QString> words = editor_->validate()) return fail(*words);
  QFuture<TradeEditResult> saved = editor_->save();
  if (saved.isFinished()) {
    // Refused before writing: the form stays as it is.
    const TradeEditResult result = saved.result();
    if (const auto* refused = std::get_if<TradeRefused>(&result)) return fail(refused->words);
  }
  error_->hide();
  setSaving(true);
  // A dialog closed meanwhile drops the outcome: the watch ends with it.
  whenFinished(this, std::move(saved), [this](const QFuture<TradeEditResult>& done) {
    const TradeEditResult result = done.result();
    if (const auto* refused = std::get_if<TradeRefused>(&result)) {
      fail(refused->words);
      setSaving(false);
      return;
    }
    accept();
  });
}

}  // namespace pv
