#include "ui/transactions/transfer_rate_fields.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/preferences/number_format_preference.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "core/amount_parsing.h"
#include "investments/money_styles.h"
#include "investments/state/currency_state.h"
#include "investments/state/money_styles_state.h"
#include "ledger/register/account_money_style_state.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/transactions/transaction_dialog.h"
#include "ui/transactions/transfer_rates.h"

namespace pv {

namespace {

const QString kFollowsAmount = QStringLiteral("Defaults to the amount; differs only for multi-currency");

const std::vector<FxRate>& ratesOr(const std::shared_ptr<const std::vector<FxRate>>& rates) {
  static const std::vector<FxRate> none;
  return rates != nullptr ? *rates : none;
}

QString upperCode(const std::optional<MoneyStyle>& style) {
  return style.has_value() ? style->code.trimmed().toUpper() : QString();
}

}  // namespace

TransferRateFields::TransferRateFields(TransactionDialog& dialog) : QObject(&dialog), dialog_(dialog) {
  QWidget* box = dialog_.transferBox_;
  hint_ = plainLabel(box);
  hint_->setObjectName(QStringLiteral("transaction-transfer-amount-hint"));
  hint_->setWordWrap(true);
  QFont small = hint_->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  hint_->setFont(small);
  hint_->setMaximumHeight(hint_->fontMetrics().lineSpacing() * 2 + 2);
  // Under the field's echo and words.
  dialog_.transferColumn_->insertWidget(dialog_.transferColumn_->indexOf(dialog_.transferError_) + 1, hint_);

  rateBox_ = new QWidget(box);
  rateBox_->setObjectName(QStringLiteral("transaction-exchange-rate-box"));
  auto* rate = new QVBoxLayout(rateBox_);
  rate->setContentsMargins(0, 0, 0, 0);
  rate->addWidget(new QLabel(QStringLiteral("Exchange rate"), rateBox_));
  rateLine_ = plainLabel(rateBox_);
  rateLine_->setObjectName(QStringLiteral("transaction-exchange-rate"));
  rateLine_->setWordWrap(true);
  rate->addWidget(rateLine_);
  rateBox_->hide();
  dialog_.transferColumn_->addWidget(rateBox_);

  QObject::connect(dialog_.amount_, &QLineEdit::textChanged, this, [this] {
    if (dialog_.fields().type != TransactionType::transfer) return;
    if (oneCurrency() || (crossCurrency() && dialog_.fields().transferAmountAuto)) {
      refill();
    } else {
      redraw();
    }
  });
  QObject::connect(dialog_.transferAmount_, &QLineEdit::textChanged, this, [this] { redraw(); });
  // After the dialog has taken the new destination.
  QObject::connect(dialog_.destination_, &QComboBox::activated, this, [this] { refill(); });

  // Values are read again only after the change has settled.
  StateContainer& state = dialog_.container_;
  state.observe(this, currencyStyleSourceProvider, [this](const auto&) { redrawSoon(); });
  state.observe(this, currencyStylesReadyProvider, [this](const auto&) { redrawSoon(); });
  state.observe(this, usdCurrencyIdProvider, [this](const auto&) { redrawSoon(); });
  state.observe(this, latestFxRatesProvider, [this](const auto&) { redrawSoon(); });
  state.observe(this, defaultCurrencyProvider, [this](const auto&) { redrawSoon(); });
  if (dialog_.isEdit()) state.observe(this, exchangeRatesStreamProvider, [this](const auto&) { redrawSoon(); });
}

void TransferRateFields::redrawSoon() {
  if (std::exchange(redrawQueued_, true)) return;
  QTimer::singleShot(0, this, [this] {
    redrawQueued_ = false;
    redraw();
  });
}

bool TransferRateFields::crossCurrency() const { return dialog_.crossCurrency(); }

bool TransferRateFields::oneCurrency() const {
  return dialog_.fields().type == TransactionType::transfer && dialog_.fields().transferAccountId.has_value() &&
         dialog_.container_.read(currencyStylesReadyProvider) && !crossCurrency();
}

QString TransferRateFields::oneCurrencyText() const {
  return oneCurrencyTransferText(dialog_.storedRow(),
                                 dialog_.readAmount(dialog_.amount_->text(), dialog_.sourcePlaces(), dialog_.fx()),
                                 dialog_.sourceAccountId(), dialog_.fields().transferAccountId, dialog_.amountCopyText(),
                                 dialog_.container_.read(numberMarksProvider));
}

std::optional<qint64> TransferRateFields::currencyIdOf(qint64 accountId) const {
  const AsyncValue<CurrencyStyleSource> source = dialog_.container_.read(currencyStyleSourceProvider);
  return transferCurrencyIdOf(source.hasData() ? &source.value() : nullptr, accountId,
                              dialog_.container_.read(usdCurrencyIdProvider));
}

std::optional<TransferRateFields::PairRate> TransferRateFields::pairRate() const {
  if (!dialog_.fields().transferAccountId.has_value()) return std::nullopt;
  const std::optional<qint64> from = currencyIdOf(dialog_.sourceAccountId());
  const std::optional<qint64> to = currencyIdOf(*dialog_.fields().transferAccountId);
  if (!from.has_value() || !to.has_value()) return std::nullopt;
  const AsyncValue<CurrencyStyleSource> source = dialog_.container_.read(currencyStyleSourceProvider);
  const std::vector<Currency> none;
  const std::vector<Currency>& currencies = source.hasData() ? source.value().currencies : none;
  const std::optional<qint64> base = dialog_.container_.read(defaultCurrencyProvider);
  PairRate pair;
  pair.lookup = tableRate(*from, *to, ratesOr(dialog_.container_.read(latestFxRatesProvider)), base, currencies);
  if (base.has_value()) {
    for (const Currency& currency : currencies) {
      if (currency.id == *base) pair.baseCode = currency.code.trimmed();
    }
  }
  return pair;
}

QString TransferRateFields::convertedText() const {
  const std::optional<Decimal> amount =
      dialog_.readAmount(dialog_.amount_->text(), dialog_.sourcePlaces(), dialog_.fx());
  if (!amount.has_value() || amount->abs().signum() <= 0) return {};
  const std::optional<PairRate> pair = pairRate();
  if (!pair.has_value()) return {};
  const int places = dialog_.destPlaces();
  const std::optional<Decimal> converted = convertedTransferAmount(amount->abs(), pair->lookup, places);
  if (!converted.has_value()) return {};
  return amountEntryText(*converted, dialog_.container_.read(numberMarksProvider), places);
}

void TransferRateFields::refill() {
  TransferRefillFacts facts;
  facts.transfer = dialog_.fields().type == TransactionType::transfer;
  facts.oneCurrency = oneCurrency();
  facts.crossCurrency = crossCurrency();
  facts.autoFilled = dialog_.fields().transferAmountAuto;
  facts.transferText = dialog_.transferAmount_->text();
  if (facts.oneCurrency) facts.oneCurrencyText = oneCurrencyText();
  if (facts.transfer && !facts.oneCurrency) facts.amountCopy = dialog_.amountCopyText();
  if (facts.crossCurrency) facts.convertedText = convertedText();
  if (const std::optional<QString> text = refilledTransferText(facts)) {
    dialog_.transferAmount_->setText(*text);
    dialog_.fields().transferAmountAuto = true;
  }
  redraw();
}

QString TransferRateFields::destinationCode() const {
  if (!dialog_.fields().transferAccountId.has_value()) return {};
  const std::optional<MoneyStyle> dest =
      dialog_.container_.read(registerAccountMoneyStyleProvider, *dialog_.fields().transferAccountId);
  return dest.has_value() ? dest->code.trimmed() : QString();
}

QString TransferRateFields::rateLine() const {
  const std::optional<PairRate> pair = pairRate();
  if (!pair.has_value()) return {};
  RateLineFacts facts;
  facts.fromCode = upperCode(dialog_.container_.read(registerAccountMoneyStyleProvider, dialog_.sourceAccountId()));
  facts.toCode = destinationCode().toUpper();
  facts.typed = !dialog_.fields().transferAmountAuto && !dialog_.transferAmount_->text().trimmed().isEmpty();
  facts.amount = dialog_.readAmount(dialog_.amount_->text(), dialog_.sourcePlaces(), dialog_.fx());
  facts.received =
      dialog_.readAmount(dialog_.transferAmount_->text(), dialog_.destPlaces(), dialog_.destFx());
  facts.stored = pair->lookup;
  facts.baseCode = pair->baseCode;
  facts.marks = dialog_.container_.read(numberMarksProvider);
  return exchangeRateLineText(facts, *l10nOf(rateLine_));
}

void TransferRateFields::redraw() {
  const bool one = oneCurrency();
  const bool cross = crossCurrency();
  dialog_.transferAmount_->setReadOnly(one);
  if (cross) {
    const std::shared_ptr<const AppLocalizations> l10n = l10nOf(hint_);
    // Named from the accounts, not the list: shown from the receiving side,
    // the list holds the other account.
    std::optional<QString> named;
    for (const Account& account : dialog_.accounts_) {
      if (account.id == *dialog_.fields().transferAccountId && account.id != dialog_.sourceAccountId()) named = account.name;
    }
    hint_->setText(named.has_value() ? l10n->registerTransferAmountRequiredNamed(*named, destinationCode())
                                     : l10n->registerTransferAmountRequiredUnnamed(destinationCode()));
  } else {
    hint_->setText(kFollowsAmount);
  }
  const QString line = cross ? rateLine() : QString();
  rateLine_->setText(line);
  rateBox_->setVisible(!line.isEmpty());

  // A one-currency transfer always shows what it will store.
  if (one && !catchUpQueued_ && dialog_.transferAmount_->text().trimmed() != oneCurrencyText()) {
    catchUpQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      catchUpQueued_ = false;
      if (!oneCurrency()) return;
      const QString text = oneCurrencyText();
      if (dialog_.transferAmount_->text().trimmed() == text) return;
      dialog_.transferAmount_->setText(text);
      dialog_.fields().transferAmountAuto = true;
    });
  }
  checkOnce();
  if (dialog_.scroll_->widget() != nullptr) dialog_.fitScroll();  // not while the form is being laid out
}

// An edited transfer stored without its received amount gets one once the
// styles and the rates are known.
void TransferRateFields::checkOnce() {
  if (checked_ || !dialog_.isEdit() || !dialog_.ready()) return;
  if (!dialog_.container_.read(currencyStyleSourceProvider).hasData() ||
      !dialog_.container_.read(exchangeRatesStreamProvider).hasData()) {
    return;
  }
  checked_ = true;
  if (!dialog_.transferAmount_->text().trimmed().isEmpty()) return;
  QTimer::singleShot(0, this, [this] {
    if (dialog_.fields().type == TransactionType::transfer) refill();
  });
}

}  // namespace pv
