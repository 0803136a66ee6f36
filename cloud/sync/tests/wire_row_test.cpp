#include "cloud/sync/wire_row.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/sync/tests/sync_document.h"
#include "database/access/money/manual_rate_keys.h"
#include "database/access/transactions/transactions.h"
#include "database/engine/transaction_context.h"

namespace pv {
namespace {

OrderedJson json(const char* text) { return OrderedJson::parse(text); }

class WireRowTest : public testsupport::SyncDocument {
 protected:
  WireRowTest() {
    exec("INSERT INTO categories (id, name, uid, updated_at) VALUES (7, 'Food', 'c7', 1)");
    exec("INSERT INTO tags (id, name, uid, updated_at) VALUES (3, 'trip', 'g3', 1)");
    exec("INSERT INTO transactions (id, account_id, date, type, amount, uid, updated_at) "
         "VALUES (10, 1, 1711879200, 0, '-12.50', 't10', 100)");
  }

  std::optional<OrderedJson> read(const char* type, const char* uid, bool forMeasure = false) {
    return db->transaction<std::optional<OrderedJson>>([=, this](TransactionContext& tx) {
        return readRowForPush(*db, tx, QString::fromLatin1(type), QString::fromLatin1(uid), forMeasure);
      }).result();
  }
  // The error text of reading the row; empty when it reads.
  std::string refusal(const char* type, const char* uid) {
    try {
      (void)read(type, uid);
    } catch (const WireParentUnavailable& unavailable) {
      return unavailable.what();
    }
    return {};
  }
};

TEST_F(WireRowTest, ATransactionCarriesItsColumnsItsAccountUidAndItsLines) {
  exec("INSERT INTO transaction_splits (id, transaction_id, category_id, amount, comment, uid, updated_at) "
       "VALUES (21, 10, 7, '-10', 'lunch', 's21', 90)");
  exec("INSERT INTO transaction_splits (id, transaction_id, amount, comment, uid) VALUES (20, 10, '-2.50', '', 's20')");
  const std::optional<OrderedJson> row = read("Transaction", "t10");
  ASSERT_TRUE(row.has_value());
  EXPECT_FALSE(row->contains("id"));
  EXPECT_FALSE(row->contains("account_id"));
  EXPECT_FALSE(row->contains("payee_id"));  // a null reference is left out
  EXPECT_TRUE(row->contains("transfer_amount") && row->at("transfer_amount").is_null());
  EXPECT_EQ(row->at("amount"), "-12.50");
  EXPECT_EQ(row->at("date"), 1711879200);
  EXPECT_EQ(row->at("uid"), "t10");
  EXPECT_EQ(row->at("$refs"), json(R"({"account_id": "a1"})"));
  // In split id order; "u" only when stamped, "c" only when not empty.
  EXPECT_EQ(row->at("$children"), json(R"({"s": [{"a": "-2.50"}, {"a": "-10", "k": "c7", "c": "lunch", "u": 90}]})"));
  EXPECT_EQ(row->at("$w"), 2);
  EXPECT_FALSE(row->contains("$wellKnown"));
}

TEST_F(WireRowTest, ChildrenAreToldOnlyWhenHeldOrClearedSincePushed) {
  EXPECT_FALSE(read("Transaction", "t10")->contains("$children"));
  exec("INSERT INTO transaction_tags (transaction_id, tag_id, uid) VALUES (10, 3, 'l1')");
  EXPECT_EQ(read("Transaction", "t10")->at("$children"), json(R"({"t": ["g3"]})"));
  exec("DELETE FROM transaction_tags");
  db->transaction<void>([this](TransactionContext& tx) {
      markChildrenCleared(*db, tx, 10, QString::fromLatin1(kTagsCleared));
    }).waitForFinished();
  EXPECT_EQ(read("Transaction", "t10")->at("$children"), json(R"({"t": []})"));
}

TEST_F(WireRowTest, AParentWithoutUidRefusesTheRecordNamingTheColumn) {
  struct Case {
    const char* setUp;
    const char* text;
  };
  const Case cases[] = {
      {"UPDATE accounts SET uid = NULL WHERE id = 1", "WireParentUnavailable: transactions.account_id points at a row with no uid yet"},
      {"INSERT INTO transaction_splits (transaction_id, category_id, transfer_account_id, amount) VALUES (10, 8, 9, '1')",
       "WireParentUnavailable: transaction_splits.category_id points at a row with no uid yet"},
      {"INSERT INTO transaction_splits (transaction_id, transfer_account_id, amount) VALUES (10, 9, '1')",
       "WireParentUnavailable: transaction_splits.transfer_account_id points at a row with no uid yet"},
      {"INSERT INTO transaction_tags (transaction_id, tag_id, uid) VALUES (10, 4, 'l2')",
       "WireParentUnavailable: transaction_tags.tag_id points at a row with no uid yet"},
  };
  exec("INSERT INTO categories (id, name, uid) VALUES (8, 'New', NULL)");
  exec("INSERT INTO accounts (id, name, uid, initial_balance) VALUES (9, 'New', NULL, '0')");
  exec("INSERT INTO tags (id, name, uid) VALUES (4, 'new', NULL)");
  for (const Case& c : cases) {
    exec("DELETE FROM transaction_splits");
    exec("DELETE FROM transaction_tags");
    exec("UPDATE accounts SET uid = 'a1' WHERE id = 1");
    exec(QString::fromLatin1(c.setUp));
    EXPECT_EQ(refusal("Transaction", "t10"), c.text) << c.setUp;
  }
}

TEST_F(WireRowTest, PortfoliosAndRatesCarryTheirMarksAndCurrencyDescriptors) {
  exec("INSERT INTO portfolios (id, name, uid, updated_at) VALUES (2, 'Other', 'p2', 1)");
  EXPECT_EQ(read("Portfolio", "p1")->at("$wellKnown"), "portfolio.main");
  EXPECT_FALSE(read("Portfolio", "p2")->contains("$wellKnown"));

  exec("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (40, 'EUR', 'Euro', 'E', 2)");
  exec("PRAGMA foreign_keys = OFF");  // a rate whose currency row has gone
  exec("INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate, uid, updated_at) "
       "VALUES (1, 40, 999, 1704103200, '1.1', 'r1', 5)");
  std::optional<OrderedJson> rate = read("ExchangeRate", "r1");
  ASSERT_TRUE(rate.has_value());
  // The missing currency 999 is dropped; the rate was never typed.
  EXPECT_EQ(rate->at("$refs"), json(R"({"from_currency_id": {"code": "EUR", "name": "Euro", "symbol": "E", "decimals": 2}})"));
  EXPECT_EQ(rate->at("$typed"), false);
  db->transaction<void>([this](TransactionContext& tx) {
      setRateTyped(*db, tx, 40, 999, QDate(2024, 1, 1), true);
    }).waitForFinished();
  EXPECT_EQ(read("ExchangeRate", "r1")->at("$typed"), true);
  db->setSetting(manualRateKeysSettingKey(), QStringLiteral("{not json")).waitForFinished();
  EXPECT_FALSE(read("ExchangeRate", "r1")->contains("$typed"));
}

TEST_F(WireRowTest, RowsThatCannotBeReadGiveNoneAndDeletionsGoAsTombstones) {
  EXPECT_FALSE(read("Transaction", "gone").has_value());
  EXPECT_FALSE(read("NoSuchType", "t10").has_value());
  EXPECT_FALSE(read("BaseCurrency", "t10").has_value());  // not the fixed uid
  EXPECT_EQ(wireTombstoneRow(QStringLiteral("t10")), json(R"({"uid": "t10", "$w": 2})"));
}

TEST_F(WireRowTest, TheDoctorMeasuresQueuedRowsThroughTheCloudWire) {
  const QString longComment(9000, QLatin1Char('x'));
  exec("UPDATE transactions SET comment = ? WHERE id = 10", {longComment});
  exec("INSERT INTO transactions (id, account_id, date, type, amount, uid, updated_at) "
       "VALUES (11, 1, 1711879200, 0, '1', 't11', 100)");
  exec("INSERT INTO pending_changes (record_uid, record_type, updated_at, deleted_at) VALUES "
       "('t10', 'Transaction', 100, 0), ('t11', 'Transaction', 100, 0)");
  const std::vector<OversizeSyncRecord> oversize = findOversizeSyncRecords(*db, makeCloudSyncRecordWire(*db)).result();
  ASSERT_EQ(oversize.size(), 1U);
  EXPECT_EQ(oversize[0].recordType, QStringLiteral("Transaction"));
  EXPECT_EQ(oversize[0].transactionId, 10);
  EXPECT_EQ(oversize[0].longestField, QStringLiteral("comment"));
}

}  // namespace
}  // namespace pv
