#include "investments/state/currency_state.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/stream_value.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/access/money/base_currency_choice.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/schema/setting_keys.h"
#include "database/tables/exchange_rates_table.h"
#include "investments/manual_rates.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

class CurrencyState : public ::testing::Test {
 protected:
  CurrencyState() { testsupport::ensureApplication(); }

  static void write(AppDatabase& database, const QString& sql, std::initializer_list<const char*> tables) {
    std::vector<QString> written;
    for (const char* table : tables) written.push_back(QString::fromLatin1(table));
    database.transaction<void>([sql, written](TransactionContext& tx) {
        tx.connection().prepare(sql).run();
        for (const QString& table : written) tx.connection().noteWritten(table);
      }).waitForFinished();
  }
  static void giveCurrencies(AppDatabase& database) {
    write(database,
          u"INSERT INTO currencies (id, code, name) VALUES (1, 'USD', 'Dollar'), (5, ' usd ', 'Dollar'), "
          "(7, 'EUR', 'Euro')"_s,
          {"currencies"});
  }
  void open(const std::shared_ptr<AppDatabase>& document, const char* name) {
    container.controller(documentManagerProvider).setSession({document, QString::fromLatin1(name)});
  }
  // "from>to:rate" with "*" for a typed one.
  QStringList latest() {
    QStringList out;
    for (const FxRate& r : *container.read(latestFxRatesProvider)) {
      out << u"%1>%2:%3%4"_s.arg(r.fromCurrencyId).arg(r.toCurrencyId).arg(r.rate.toString(), r.manual ? u"*"_s : u""_s);
    }
    return out;
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("one.pvdb");
  StateContainer container;
};

TEST_F(CurrencyState, LatestRatesFollowTheRowsAndTheTypedKeys) {
  giveCurrencies(*db);
  // The 3rd downloaded from dollar to euro, the 2nd the other way (10:00 UTC stored days).
  write(*db,
        u"INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate, uid, updated_at) VALUES "
        "(1, 1, 7, 1709460000, '0.9', 'r1', 1), (2, 7, 1, 1709373600, '1.1', 'r2', 1), "
        "(3, 7, 5, 1709373600, '1.2', 'r3', 1)"_s,
        {"exchange_rates"});
  StateSubscription rates = container.listen(latestFxRatesProvider, [](const auto*, const auto&) {});
  StateSubscription same = container.listen(sameCurrencyIdsProvider, [](const auto*, const auto&) {});
  EXPECT_TRUE(latest().isEmpty());
  open(db, "one.pvdb");
  // No same-currency map: 7 to 5 stays on its own ids.
  ASSERT_TRUE(spinUntil([&] { return latest() == QStringList{u"1>7:0.9"_s, u"7>1:1.1"_s, u"7>5:1.2"_s}; }))
      << latest().join(u' ').toStdString();
  ASSERT_TRUE(spinUntil([&] { return !container.read(sameCurrencyIdsProvider).empty(); }));
  EXPECT_EQ(container.read(sameCurrencyIdsProvider), (SameCurrencyIds{{5, 1}}));

  // A typed rate on the 1st hides both downloads of its pair.
  (void)saveManualRate(*db, ManualRate{.baseCurrencyId = 1, .date = QDate(2024, 3, 1), .fromCurrencyId = 7,
                                       .rate = Decimal(2), .toCurrencyId = 1})
      .result();
  ASSERT_TRUE(spinUntil([&] { return latest() == QStringList{u"7>5:1.2"_s, u"7>1:2*"_s}; }))
      << latest().join(u' ').toStdString();

  // A malformed set reads as none typed.
  write(*db, u"UPDATE settings SET value = '{}' WHERE key = 'fx.manualRateKeys'"_s, {"settings"});
  write(*db, u"UPDATE exchange_rates SET rate = '1.3' WHERE id = 3"_s, {"exchange_rates"});
  ASSERT_TRUE(spinUntil([&] { return latest().size() == 3 && latest().last() == u"7>5:1.3"_s; }))
      << latest().join(u' ').toStdString();
  EXPECT_EQ(latest(), (QStringList{u"1>7:0.9"_s, u"7>1:1.1"_s, u"7>5:1.3"_s}));
}

TEST_F(CurrencyState, TheDefaultCurrencyIsTheStoredChoiceElseTheLowestIdAndFollowsTheDocument) {
  giveCurrencies(*db);
  write(*db, u"INSERT INTO settings (key, value) VALUES ('document.defaultCurrencyId', '7')"_s, {"settings"});
  std::shared_ptr<AppDatabase> other = documents.open("two.pvdb");
  giveCurrencies(*other);
  write(*other, u"INSERT INTO settings (key, value) VALUES ('document.defaultCurrencyId', 'seven')"_s, {"settings"});

  StateSubscription base = container.listen(defaultCurrencyProvider, [](const auto*, const auto&) {});
  EXPECT_EQ(container.read(defaultCurrencyProvider), std::nullopt);
  open(db, "one.pvdb");
  EXPECT_EQ(container.read(defaultCurrencyProvider), std::nullopt) << "none until the load completes";
  ASSERT_TRUE(spinUntil([&] { return container.read(defaultCurrencyProvider) == 7; }));

  open(other, "two.pvdb");
  EXPECT_EQ(container.read(defaultCurrencyProvider), std::nullopt) << "no value of the document before";
  ASSERT_TRUE(spinUntil([&] { return container.read(defaultCurrencyProvider) == 1; })) << "not an integer text";

  // The state changes before the setting is written, and the choice is stored.
  QFuture<void> stored = container.controller(defaultCurrencyProvider).set(5);
  EXPECT_EQ(container.read(defaultCurrencyProvider), 5);
  stored.waitForFinished();
  EXPECT_EQ(other->getSetting(QString(settingKeys::kDefaultCurrencyId)).result(), u"5"_s);

  // A choice from another device arrives with a notice.
  adoptBaseCurrency(*other, 7, 4102444800).waitForFinished();
  ASSERT_TRUE(spinUntil([&] { return container.read(defaultCurrencyProvider) == 7; }));
}

}  // namespace
}  // namespace pv
