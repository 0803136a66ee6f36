#include "investments/editing/trade_editor.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/text/amount_error_words.h"
#include "app/text/app_localizations.h"
#include "core/amount_parsing.h"
#include "core/error.h"
#include "core/future_watch.h"
#include "core/investment_calc.h"
#include "core/resilience.h"
#include "core/validation.h"
#include "database/database.h"
#include "database/engine/transaction_context.h"
#include "investments/investment_service.h"
#include "investments/money_styles.h"

namespace pv {
namespace {

TradeRefused refusedWith(const std::exception_ptr& failure) { return TradeRefused{classifyFault(failure).message()}; }

TradeRefused noDocument() { return refusedWith(std::make_exception_ptr(Error("no open document"))); }

}  // namespace

TradeEditor::TradeEditor(std::optional<qint64> investmentId, QDate date, std::function<AppDatabase*()> database)
    : database_(std::move(database)), guard_(std::make_unique<QObject>()) {
  fields_.investmentId = investmentId;
  fields_.date = date;
}

TradeEditor::~TradeEditor() = default;

void TradeEditor::setDocument(TradeDocument document) { document_ = std::move(document); }

const AppLocalizations& TradeEditor::catalogue() const {
  return document_.catalogue != nullptr ? *document_.catalogue : *l10nOf(nullptr);
}

bool TradeEditor::needsDividend() const {
  using T = InvestmentTransactionType;
  const T type = fields_.type;
  return type == T::dividend || type == T::reinvest || type == T::shortTermCapitalGain ||
         type == T::longTermCapitalGain || type == T::reinvestShortTermCapitalGain ||
         type == T::reinvestLongTermCapitalGain;
}

bool TradeEditor::showsShares() const {
  using T = InvestmentTransactionType;
  const T type = fields_.type;
  return type != T::dividend && type != T::shortTermCapitalGain && type != T::longTermCapitalGain;
}

std::optional<TradeCurrencies> TradeEditor::currencies() const {
  if (!fields_.investmentId || !fields_.accountId) return std::nullopt;
  const std::vector<Investment>& investments = document_.investments;
  const std::vector<Account>& accounts = document_.accounts;
  const auto investment = std::find_if(investments.begin(), investments.end(),
                                       [this](const Investment& row) { return row.id == *fields_.investmentId; });
  const auto account = std::find_if(accounts.begin(), accounts.end(),
                                    [this](const Account& row) { return row.id == *fields_.accountId; });
  if (investment == investments.end() || account == accounts.end()) return std::nullopt;
  const SameCurrencyIds& same = document_.same;
  const std::optional<qint64> usd = document_.usdCurrencyId;
  const std::optional<qint64> base = document_.baseCurrencyId;
  if (!isCrossCurrency(account->currencyId, base, usd, same, investment->currencyId)) return std::nullopt;
  TradeCurrencies trade;
  trade.symbol = investment->symbol;
  trade.securityCurrencyId = *effectiveSecurityCurrencyId(account->currencyId, base, usd, same, investment->currencyId);
  trade.accountCurrencyId = *effectiveAccountCurrencyId(account->currencyId, base, usd, same);
  trade.securityStyle = styleOfCurrency(document_.currencyStyles, trade.securityCurrencyId, document_.fallbackStyle);
  const auto style = document_.accountStyles.find(account->id);
  trade.accountStyle = style != document_.accountStyles.end() ? style->second : document_.fallbackStyle;
  trade.rates = document_.rates != nullptr ? document_.rates : std::make_shared<const std::vector<FxRate>>();
  if (base) {
    trade.baseCurrencyId = sameCurrencyId(same, *base);
    for (const Currency& currency : document_.currencies) {
      if (currency.id == *base) trade.baseCode = currency.code;
    }
  }
  return trade;
}

Decimal TradeEditor::cashEffect() const {
  const auto valueOf = [this](const QString& text) {
    return parseAmount(text.trimmed(), document_.marks).value_or(Decimal());
  };
  const bool shares = showsShares();
  return investmentCashEffect(valueOf(fields_.commission), shares ? valueOf(fields_.shares) : Decimal(),
                              needsDividend() ? valueOf(fields_.dividend) : Decimal(),
                              shares ? valueOf(fields_.price) : Decimal(), fields_.type);
}

bool TradeEditor::needsCash() const { return currencies().has_value() && !cashEffect().isZero(); }

void TradeEditor::typeCash(const QString& text) {
  fields_.cash = text;
  cashFollowsPrefill_ = false;
}

bool TradeEditor::prefillCash() {
  if (!cashFollowsPrefill_ && !fields_.cash.trimmed().isEmpty()) return false;
  cashFollowsPrefill_ = true;
  const std::optional<TradeCurrencies> trade = currencies();
  const Decimal effect = cashEffect();
  QString text;
  if (trade && !effect.isZero()) {
    const int places = trade->accountStyle.decimalPlaces;
    const std::optional<Decimal> converted = convertCashAtLatestRate(
        effect.abs(), trade->baseCurrencyId, places, trade->securityCurrencyId, *trade->rates, trade->accountCurrencyId);
    if (converted) text = amountEntryText(*converted, document_.marks, places);
  }
  return std::exchange(fields_.cash, text) != text;
}

std::optional<QString> TradeEditor::ambiguityOf(const QString& text) const {
  const std::optional<AmountAmbiguity> ambiguity = amountAmbiguity(text.trimmed(), document_.marks, std::nullopt);
  if (!ambiguity) return std::nullopt;
  return catalogue().amountTwoReadingsMessage(ambiguity->typed, ambiguity->decimalReading, ambiguity->wholeReading);
}

std::optional<QString> TradeEditor::cashProblem(const TradeCurrencies& trade) const {
  AmountRule rule;
  rule.allowNegative = false;
  rule.allowZero = false;
  rule.field = QStringLiteral("cash");
  rule.maxDecimalPlaces = trade.accountStyle.decimalPlaces;
  const ValidationResult result = Validate::amount(fields_.cash, document_.marks, rule);
  if (result.isValid()) return std::nullopt;
  return amountErrorWords(result, QStringLiteral("cash"), catalogue()).value_or(QString());
}

TradeFieldErrors TradeEditor::fieldErrors() const {
  TradeFieldErrors errors;
  const bool shares = showsShares();
  if (shares) {
    errors.shares = ambiguityOf(fields_.shares);
    errors.price = ambiguityOf(fields_.price);
  }
  errors.commission = ambiguityOf(fields_.commission);
  if (needsDividend()) errors.dividend = ambiguityOf(fields_.dividend);
  errors.blocked = errors.shares || errors.price || errors.commission || errors.dividend;
  if (const std::optional<TradeCurrencies> trade = currencies(); trade && !cashEffect().isZero()) {
    const std::optional<QString> problem = cashProblem(*trade);
    if (problem && !problem->isEmpty() && !fields_.cash.trimmed().isEmpty()) errors.cash = problem;
    errors.blocked = errors.blocked || problem.has_value();
  }
  return errors;
}

std::optional<QString> TradeEditor::validate() const {
  if (!fields_.investmentId) return QStringLiteral("Choose an investment.");
  if (!fields_.accountId) return QStringLiteral("Choose an account.");
  std::vector<const QString*> read;
  if (showsShares()) read = {&fields_.shares, &fields_.price};
  read.push_back(&fields_.commission);
  if (needsDividend()) read.push_back(&fields_.dividend);
  for (const QString* text : read) {
    if (std::optional<QString> message = ambiguityOf(*text)) return message;
  }
  const QString invalid = QStringLiteral("Enter valid numbers.");
  for (const QString* text : read) {
    if (!parseAmount(text->trimmed(), document_.marks)) return invalid;
  }
  if (needsCash()) {
    const QString text = fields_.cash.trimmed();
    const std::optional<Decimal> cash = text.isEmpty() ? std::nullopt : parseAmount(text, document_.marks);
    if (!cash || cash->signum() <= 0) return invalid;
  }
  return std::nullopt;
}

QFuture<TradeEditResult> TradeEditor::save() {
  if (const std::optional<QString> words = validate()) {
    return QtFuture::makeReadyFuture<TradeEditResult>(TradeRefused{*words});
  }
  AppDatabase* const db = database_ ? database_() : nullptr;
  if (db == nullptr) return QtFuture::makeReadyFuture<TradeEditResult>(noDocument());

  const auto valueOf = [this](const QString& text) { return *parseAmount(text.trimmed(), document_.marks); };
  TradeFigures figures;
  if (showsShares()) {
    figures.count = valueOf(fields_.shares);
    figures.price = valueOf(fields_.price);
  }
  figures.commission = valueOf(fields_.commission);
  if (needsDividend()) figures.dividend = valueOf(fields_.dividend);
  if (needsCash()) figures.cashAmount = valueOf(fields_.cash);
  QString label;
  for (const Investment& investment : document_.investments) {
    if (investment.id == *fields_.investmentId) label = investment.symbol;
  }

  // The trade and its cash entry are booked together.
  QFuture<qint64> booked = db->transaction<qint64>(
      [db, accountId = *fields_.accountId, date = fields_.date, investmentId = *fields_.investmentId,
       label = std::move(label), type = fields_.type, figures = std::move(figures)](TransactionContext& tx) {
        return InvestmentService(*db).addInvestmentTransaction(tx, accountId, date, investmentId, label, type,
                                                               figures);
      });
  return continueOn(guard_.get(), std::move(booked), [](const QFuture<qint64>& done) -> TradeEditResult {
    if (const std::exception_ptr failure = failureOf(done)) return refusedWith(failure);
    // A write dropped with its document booked nothing.
    if (!holdsValue(done)) return noDocument();
    return TradeSaved{done.result()};
  });
}

}  // namespace pv
