// The trade form without its widgets: one investment transaction's fields
// as typed texts, the rules that follow its type (which figures apply, the
// cash it moves), the cash a cross-currency trade prefills from the latest
// stored rate until the user types an amount, the checks in the words the
// form shows, and the booking of the trade with its cash entry in one
// database transaction. UI thread only; the save's future finishes on the
// thread the editor was made on.
#pragma once

#include <QDate>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/decimal.h"
#include "core/enums.h"
#include "core/exchange.h"
#include "core/money.h"
#include "database/tables/accounts_table.h"
#include "database/tables/currencies_table.h"
#include "database/tables/investments_table.h"
#include "database/values/accounts/account_money_style.h"
#include "investments/document_currencies.h"

namespace pv {

class AppDatabase;
class AppLocalizations;

// What the form reads from the open document; handed over again whenever
// one of them changes.
struct TradeDocument {
  std::vector<Investment> investments{};
  std::vector<Account> accounts{};
  std::vector<Currency> currencies{};
  SameCurrencyIds same{};
  std::optional<qint64> usdCurrencyId{};
  std::optional<qint64> baseCurrencyId{};
  std::map<qint64, MoneyStyle> currencyStyles{};
  std::map<qint64, MoneyStyle> accountStyles{};
  MoneyStyle fallbackStyle{};
  std::shared_ptr<const std::vector<FxRate>> rates{};  // null: none loaded
  NumberMarks marks{};
  std::shared_ptr<const AppLocalizations> catalogue{};  // null: English
};

// The currencies of a cross-currency choice.
struct TradeCurrencies {
  QString symbol{};
  qint64 securityCurrencyId = 0;
  qint64 accountCurrencyId = 0;
  MoneyStyle securityStyle{};
  MoneyStyle accountStyle{};
  std::shared_ptr<const std::vector<FxRate>> rates{};  // never null
  std::optional<qint64> baseCurrencyId{};              // canonical
  std::optional<QString> baseCode{};
};

struct TradeFields {
  std::optional<qint64> investmentId{};
  std::optional<qint64> accountId{};
  QDate date{};
  InvestmentTransactionType type = InvestmentTransactionType::buy;
  QString shares = QStringLiteral("0");
  QString price = QStringLiteral("0");
  QString commission = QStringLiteral("0");
  QString dividend = QStringLiteral("0");
  QString cash{};  // in the account's currency; read only for a cross-currency trade that moves cash
};

// The words under each field while the user types; none where it passes.
struct TradeFieldErrors {
  std::optional<QString> shares{};
  std::optional<QString> price{};
  std::optional<QString> commission{};
  std::optional<QString> dividend{};
  // Shown only once something is typed; an empty field fails silently.
  std::optional<QString> cash{};
  // A field fails, shown or not: the form cannot book.
  bool blocked = false;
};

struct TradeSaved {
  qint64 id = 0;
};

// Nothing was written; `words` say why.
struct TradeRefused {
  QString words{};
};

using TradeEditResult = std::variant<TradeSaved, TradeRefused>;

class TradeEditor {
 public:
  // `database` gives the open document, null for none.
  TradeEditor(std::optional<qint64> investmentId, QDate date, std::function<AppDatabase*()> database);
  ~TradeEditor();
  TradeEditor(const TradeEditor&) = delete;
  TradeEditor& operator=(const TradeEditor&) = delete;

  [[nodiscard]] TradeFields& fields() noexcept { return fields_; }
  [[nodiscard]] const TradeFields& fields() const noexcept { return fields_; }
  void setDocument(TradeDocument document);

  // Shares and price apply but for a plain dividend or capital gain; the
  // dividend field for those and the reinvestments.
  [[nodiscard]] bool showsShares() const;
  [[nodiscard]] bool needsDividend() const;
  // None unless the chosen security is priced in another currency than the
  // chosen account.
  [[nodiscard]] std::optional<TradeCurrencies> currencies() const;
  // The cash the applicable figures move, in the security's currency;
  // below zero when debited. A figure that does not read counts as zero.
  [[nodiscard]] Decimal cashEffect() const;
  // True when the trade moves cash across currencies: the cash field applies.
  [[nodiscard]] bool needsCash() const;

  // The user typed into the cash field: the prefill stops following.
  void typeCash(const QString& text);
  // Unless the user typed an amount that is still there, the cash field
  // follows the trade at the latest stored rate (empty without one).
  // True when it rewrote the cash text.
  bool prefillCash();

  [[nodiscard]] TradeFieldErrors fieldErrors() const;
  // The words a save refuses with before it writes anything; none when the
  // trade can be booked.
  [[nodiscard]] std::optional<QString> validate() const;
  // Checks the fields, then books the trade and its cash entry in one
  // transaction. Never fails; finishes on the editor's thread.
  [[nodiscard]] QFuture<TradeEditResult> save();

 private:
  [[nodiscard]] const AppLocalizations& catalogue() const;
  [[nodiscard]] std::optional<QString> ambiguityOf(const QString& text) const;
  [[nodiscard]] std::optional<QString> cashProblem(const TradeCurrencies& trade) const;

  std::function<AppDatabase*()> database_;
  TradeFields fields_;
  TradeDocument document_;
  bool cashFollowsPrefill_ = true;
  // Continuations end with the editor.
  std::unique_ptr<QObject> guard_;
};

}  // namespace pv
