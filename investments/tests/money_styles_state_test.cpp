#include "investments/state/money_styles_state.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/stream_value.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "investments/state/currency_state.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

void writeCurrencies(AppDatabase& database, const char* sql) {
  database.transaction<void>([sql = QString::fromLatin1(sql)](TransactionContext& tx) {
      tx.connection().prepare(sql).run();
      for (const char* table : {"currencies", "accounts", "settings"}) {
        tx.connection().noteWritten(QString::fromLatin1(table));
      }
    }).waitForFinished();
}

class MoneyStylesState : public ::testing::Test {
 protected:
  MoneyStylesState() {
    testsupport::ensureApplication();
    writeCurrencies(*one, "INSERT INTO currencies (id, code, name, symbol) VALUES (1, ' usd', 'Dollar', ''), "
                "(2, 'CAD', 'Dollar', '$'), (3, 'USD', 'Dollar', '')");
    writeCurrencies(*one, "INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    writeCurrencies(*one,
                    "INSERT INTO accounts (id, name, uid, currency_id, updated_at) VALUES (1, 'Cad', 'a1', 2, 1), "
                    "(2, 'None', 'a2', NULL, 1)");
    writeCurrencies(*one, "INSERT INTO settings (key, value) VALUES ('document.defaultCurrencyId', '2')");
    writeCurrencies(*two, "INSERT INTO currencies (id, code, name, symbol) VALUES (1, 'EUR', 'Euro', '')");
    writeCurrencies(*two, "INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    writeCurrencies(*two,
                    "INSERT INTO accounts (id, name, uid, currency_id, updated_at) VALUES (1, 'Euro', 'a1', 1, 1)");
  }
  void open(const std::shared_ptr<AppDatabase>& document, const char* name) {
    container.controller(documentManagerProvider).setSession({document, QString::fromLatin1(name)});
  }
  std::map<qint64, QString> accountSymbols() {
    std::map<qint64, QString> out;
    for (const auto& [id, style] : container.read(accountMoneyStylesProvider)) {
      out.emplace(id, style.isPending() ? u"pending"_s : style.symbol);
    }
    return out;
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> one = documents.open("one.pvdb");
  std::shared_ptr<AppDatabase> two = documents.open("two.pvdb");
  StateContainer container;
};

TEST_F(MoneyStylesState, PendingUntilTheCurrenciesLoadThenPerDocument) {
  std::vector<StateSubscription> held;
  held.push_back(container.listen(baseMoneyStyleProvider, [](const auto*, const auto&) {}));
  held.push_back(container.listen(accountMoneyStylesProvider, [](const auto*, const auto&) {}));
  held.push_back(container.listen(moneyStyleFallbackProvider, [](const auto*, const auto&) {}));
  held.push_back(container.listen(usdCurrencyIdProvider, [](const auto*, const auto&) {}));
  EXPECT_TRUE(container.read(baseMoneyStyleProvider).isPending());
  EXPECT_EQ(container.read(moneyStyleFallbackProvider).format(Decimal(5)), QString());

  open(one, "one.pvdb");
  ASSERT_TRUE(spinUntil([&] {
    return container.read(defaultCurrencyProvider) == 2 && accountSymbols().size() == 2 &&
           container.read(usdCurrencyIdProvider).has_value();
  }));
  // Base CAD typed "$": CAD shows "$"; the dollar rows (the lowest of the trimmed code is 1) US$.
  EXPECT_EQ(container.read(baseMoneyStyleProvider).symbol, u"$"_s);
  EXPECT_EQ(accountSymbols(), (std::map<qint64, QString>{{1, u"$"_s}, {2, u"US$"_s}}));
  EXPECT_EQ(container.read(moneyStyleFallbackProvider).code, u" usd"_s);
  EXPECT_EQ(container.read(usdCurrencyIdProvider), 3) << "the exact code, not the trimmed one";

  open(two, "two.pvdb");
  EXPECT_TRUE(container.read(baseMoneyStyleProvider).isPending()) << "never the other document's styles";
  EXPECT_TRUE(accountSymbols().empty());
  ASSERT_TRUE(spinUntil([&] { return accountSymbols() == std::map<qint64, QString>{{1, u"\u20AC"_s}}; }));
  EXPECT_EQ(container.read(usdCurrencyIdProvider), std::nullopt);
  EXPECT_EQ(container.read(moneyStyleFallbackProvider).symbol, u"$"_s);  // the built-in dollar, no rule for EUR
}

TEST_F(MoneyStylesState, TheStyleOfOneAccountOrOfNone) {
  const std::optional<qint64> keys[] = {1, 2, 99, std::nullopt};
  std::vector<StateSubscription> held;
  for (const std::optional<qint64>& key : keys) {
    held.push_back(container.listen(accountMoneyStyleProvider, key, [](const auto*, const auto&) {}));
  }
  const auto codes = [&] {
    std::vector<QString> out;
    for (const std::optional<qint64>& key : keys) {
      const MoneyStyle style = container.read(accountMoneyStyleProvider, key);
      out.push_back(style.isPending() ? u"pending"_s : style.code + u" "_s + style.symbol);
    }
    return out;
  };
  EXPECT_EQ(codes(), std::vector<QString>(4, u"pending"_s));
  open(one, "one.pvdb");
  // CAD as the base keeps "$"; no currency, an unknown account and none
  // have the style of amounts without a currency: the lowest dollar row.
  const std::vector<QString> first = {u"CAD $"_s, u" usd US$"_s, u" usd US$"_s, u" usd US$"_s};
  ASSERT_TRUE(spinUntil([&] { return codes() == first; })) << codes()[0].toStdString();
  open(two, "two.pvdb");
  EXPECT_EQ(codes(), std::vector<QString>(4, u"pending"_s)) << "never the other document's styles";
  const std::vector<QString> second = {u"EUR \u20AC"_s, u"USD $"_s, u"USD $"_s, u"USD $"_s};
  ASSERT_TRUE(spinUntil([&] { return codes() == second; })) << codes()[0].toStdString();
}

}  // namespace
}  // namespace pv
