#include "investments/currency_settings.h"

#include <exception>
#include <utility>

#include "core/error.h"
#include "core/resilience.h"
#include "database/access/money/currencies_and_rates.h"
#include "database/access/money/manual_rate_keys.h"
#include "database/edit_write.h"
#include "database/tables/currencies_table.h"

namespace pv {

using namespace Qt::Literals::StringLiterals;

QFuture<qint64> currencyForBase(AppDatabase& db, QString code) { return findOrCreateCurrency(db, std::move(code)); }

CustomCurrencyChecks checkCustomCurrency(const QString& code, const QString& name,
                                         const std::vector<Currency>& currencies) {
  std::set<QString> taken;
  for (const Currency& currency : currencies) taken.insert(currency.code.trimmed().toUpper());
  const QString normalised = code.trimmed().toUpper();
  CustomCurrencyChecks checks;
  if (const std::optional<CustomCurrencyProblem> problem = customCurrencyCodeProblemKind(normalised, taken)) {
    checks.code = customCurrencyProblemWords(*problem, normalised);
  }
  if (name.trimmed().isEmpty()) checks.name = customCurrencyProblemWords(CustomCurrencyProblem::nameRequired, normalised);
  return checks;
}

QFuture<CustomCurrencyAdded> addCustomCurrency(AppDatabase& db, QString code, int decimalPlaces, QString name,
                                               QString symbol) {
  return writeOrRefuse<CustomCurrencyAdded>(
      db,
      [&db, code = std::move(code), decimalPlaces, name = std::move(name),
       symbol = std::move(symbol)](TransactionContext& tx) {
        return CustomCurrencyAdded{.id = createCustomCurrency(db, tx, code, decimalPlaces, name, symbol)};
      },
      [](const std::exception_ptr& failure) {
        try {
          std::rethrow_exception(failure);
        } catch (const CustomCurrencyException& refused) {
          return CustomCurrencyAdded{.refused = customCurrencyProblemWords(refused.problem(), refused.code())};
        } catch (const ArgumentError& refused) {
          return CustomCurrencyAdded{.refused = QString::fromStdString(refused.rule())};
        } catch (...) {
          return CustomCurrencyAdded{.refused = u"Could not add this currency: %1"_s.arg(errorText(failure))};
        }
      });
}

bool isCustomCurrency(const QString& code) { return isCustomCurrencyCode(code); }

bool isTypedRate(const std::set<QString>& manualKeys, qint64 fromCurrencyId, qint64 toCurrencyId, QDate day) {
  return manualKeys.contains(manualRateKey(fromCurrencyId, toCurrencyId, day));
}

}  // namespace pv
