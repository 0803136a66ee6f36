#include "cloud/sync/fixed_uid_records.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/keys/codec/document_uid_key_record.h"
#include "cloud/sync/tests/sync_document.h"
#include "database/access/money/base_currency_choice.h"
#include "database/engine/transaction_context.h"

namespace pv {
namespace {

const QString kDocument = QString::fromLatin1(testsupport::kTestDocumentUid);

class FixedUidRecordsTest : public testsupport::SyncDocument {
 protected:
  FixedUidRecordsTest() { db->setSetting(QString(settingKeys::kSyncDocumentUid), kDocument).waitForFinished(); }

  ApplyOutcome apply(const char* recordType, const OrderedJson& row, qint64 stampMillis) {
    const FixedUidRecord* record = fixedUidRecordOf(QString::fromLatin1(recordType));
    return db->transaction<ApplyOutcome>([=, this](TransactionContext& tx) {
        return record->apply(*db, tx, kDocument, row, stampMillis);
      }).result();
  }
  std::optional<OrderedJson> readRow(const char* recordType) {
    const FixedUidRecord* record = fixedUidRecordOf(QString::fromLatin1(recordType));
    return db->transaction<std::optional<OrderedJson>>(
                 [=, this](TransactionContext& tx) { return record->readRow(*db, tx); })
        .result();
  }
  // The member a malformed row is refused on; empty when it is not refused.
  std::string refusedMember(const char* recordType, const OrderedJson& row) {
    try {
      (void)apply(recordType, row, 5000);
    } catch (const FixedRecordMalformed& malformed) {
      return malformed.member();
    }
    return {};
  }

  void holdKey(char fill, bool confirmed) {
    DocumentUidKeyStore(*db).saveDocumentUidKey(confirmed, kDocument, DocumentUidKeyBytes(QByteArray(32, fill)))
        .waitForFinished();
  }
  std::optional<DocumentUidKeyState> heldKey() { return DocumentUidKeyStore(*db).readDocumentUidKeyState(kDocument).result(); }

  void currency(qint64 id, const char* code) {
    exec("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (?, ?, ?, '', 2)",
         {id, QString::fromLatin1(code), QString::fromLatin1(code)});
  }
  void chooseLocally(qint64 currencyId, qint64 stampSecs) { adoptBaseCurrency(*db, currencyId, stampSecs).waitForFinished(); }
  std::optional<QString> baseCode() {
    return db->run<std::optional<QString>>([](Connection& c) -> std::optional<QString> {
        Statement s = c.prepare(
            "SELECT code FROM currencies WHERE id = (SELECT CAST(value AS INTEGER) FROM settings WHERE key = "
            "'document.defaultCurrencyId')");
        if (!s.step()) return std::nullopt;
        return s.row().text(0);
      }).result();
  }
  static OrderedJson currencyRow(const char* code, int decimals = 2) {
    return OrderedJson{{"$w", 2}, {"code", code}, {"name", std::string(code) + " money"}, {"symbol", "$"},
                       {"decimals", decimals}};
  }
};

TEST_F(FixedUidRecordsTest, OnlyTheTwoFixedTypesHaveRecords) {
  EXPECT_EQ(fixedUidRecordOf(QStringLiteral("DocumentUidKey"))->recordUid(),
            QStringLiteral("fa5b9a4497c2219b7c7a7c9fb38d5ed0"));
  EXPECT_EQ(fixedUidRecordOf(QStringLiteral("BaseCurrency"))->recordUid(),
            QStringLiteral("d4ebf478d00bdeb1b7c349b8e680de8f"));
  EXPECT_EQ(fixedUidRecordOf(QStringLiteral("Account")), nullptr);
}

TEST_F(FixedUidRecordsTest, AMalformedUidKeyRowIsRefusedOnKAndChangesNothing) {
  holdKey('\x05', false);
  const QByteArray key31(31, '\x01');
  const OrderedJson rows[] = {
      OrderedJson{{"$w", 2}, {"k", QByteArray(32, '\x01').toBase64().toStdString()}, {"v", 2}},
      OrderedJson{{"$w", 2}, {"k", key31.toBase64().toStdString()}, {"v", 1}},
      OrderedJson{{"$w", 2}, {"k", "not base64!"}, {"v", 1}},
      OrderedJson{{"$w", 2}, {"v", 1}},
      OrderedJson{{"$w", 2}, {"k", 7}, {"v", 1}},
      OrderedJson::array(),
  };
  for (const OrderedJson& row : rows) {
    SCOPED_TRACE(dumpJson(row));
    EXPECT_EQ(refusedMember("DocumentUidKey", row), "k");
  }
  const std::optional<DocumentUidKeyState> held = heldKey();
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->key.bytes(), QByteArray(32, '\x05'));
  EXPECT_FALSE(held->confirmed);
}

TEST_F(FixedUidRecordsTest, DevicesSettleOnTheSmallestKeyAndConfirmItWhenItComesBack) {
  const OrderedJson keyA = documentUidKeyRow(QByteArray(32, '\x01'));
  const OrderedJson keyB = documentUidKeyRow(QByteArray(32, '\x02'));
  EXPECT_EQ(parseDocumentUidKeyRow(keyA), QByteArray(32, '\x01'));

  // Device B takes A's smaller key.
  holdKey('\x02', false);
  EXPECT_EQ(apply("DocumentUidKey", keyA, 7'999), ApplyOutcome::applied(7));
  EXPECT_EQ(heldKey()->key.bytes(), QByteArray(32, '\x01'));
  EXPECT_TRUE(heldKey()->confirmed);

  // Device A keeps its key, unconfirmed, and sends it again.
  holdKey('\x01', true);
  const ApplyOutcome kept = apply("DocumentUidKey", keyB, 8'000);
  EXPECT_EQ(kept.reason(), NoopReason::tieKeptLocal);
  EXPECT_TRUE(kept.resend());
  EXPECT_EQ(heldKey()->key.bytes(), QByteArray(32, '\x01'));
  EXPECT_FALSE(heldKey()->confirmed);
  // ...and confirms it when it reads it back.
  EXPECT_EQ(apply("DocumentUidKey", keyA, 9'000), ApplyOutcome::noop(NoopReason::identical));
  EXPECT_TRUE(heldKey()->confirmed);
  EXPECT_EQ(readRow("DocumentUidKey"), std::optional(keyA));
}

TEST_F(FixedUidRecordsTest, AFirstIncomingKeyIsStoredConfirmed) {
  EXPECT_FALSE(readRow("DocumentUidKey").has_value());
  EXPECT_EQ(apply("DocumentUidKey", documentUidKeyRow(QByteArray(32, '\x09')), 1'500), ApplyOutcome::applied(1));
  EXPECT_TRUE(heldKey()->confirmed);
}

TEST_F(FixedUidRecordsTest, AMalformedBaseCurrencyRowNamesTheFirstMemberThatBreaksItsRule) {
  currency(1, "USD");
  chooseLocally(1, 10);
  struct Case {
    OrderedJson row;
    const char* member;  // empty: accepted
  };
  OrderedJson noSymbol = currencyRow("JPY", 0);
  noSymbol.erase("symbol");
  OrderedJson nullSymbol = currencyRow("JPY", 0);
  nullSymbol["symbol"] = nullptr;
  OrderedJson numberSymbol = currencyRow("JPY", 0);
  numberSymbol["symbol"] = 3;
  OrderedJson noName = currencyRow("JPY");
  noName.erase("name");
  OrderedJson textDecimals = currencyRow("JPY");
  textDecimals["decimals"] = "2";
  OrderedJson fractionDecimals = currencyRow("JPY");
  fractionDecimals["decimals"] = 2.5;
  const Case cases[] = {
      {currencyRow("ABCDEFGHI"), "code"}, {currencyRow(""), "code"},       {OrderedJson{{"code", 5}}, "code"},
      {noName, "name"},                   {numberSymbol, "name"},          {currencyRow("JPY", 5), "decimals"},
      {currencyRow("JPY", -1), "decimals"}, {textDecimals, "decimals"},    {fractionDecimals, "decimals"},
      {currencyRow("ABCDEFGH", 4), ""},   {noSymbol, ""},                  {nullSymbol, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(dumpJson(c.row));
    if (*c.member != '\0') {
      EXPECT_EQ(refusedMember("BaseCurrency", c.row), c.member);
      EXPECT_EQ(baseCode(), QStringLiteral("USD"));
    } else {
      EXPECT_EQ(checkBaseCurrencyRow(c.row).symbol, c.row.value("symbol", OrderedJson()).is_string() ? "$" : "");
    }
  }
}

TEST_F(FixedUidRecordsTest, TheLaterChoiceWinsAndATieGoesToTheCodeThatSortsFirst) {
  currency(1, "EUR");
  currency(2, "USD");
  struct Case {
    const char* local;
    qint64 localStamp;
    const char* incoming;
    qint64 incomingMillis;
    ApplyOutcome outcome;
    const char* baseAfter;
    bool queuedAtLocal;
  };
  const Case cases[] = {
      {"USD", 100, "EUR", 99'999, ApplyOutcome::noop(NoopReason::lwwLost), "USD", true},
      {"EUR", 100, "USD", 100'500, ApplyOutcome::noop(NoopReason::tieKeptLocal), "EUR", true},
      {"USD", 100, "EUR", 100'999, ApplyOutcome::applied(100), "EUR", false},
      {"USD", 100, "USD", 100'000, ApplyOutcome::noop(NoopReason::identical), "USD", false},
      {"USD", 100, "EUR", 101'000, ApplyOutcome::applied(101), "EUR", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.local) + " vs " + c.incoming + " at " + std::to_string(c.incomingMillis));
    exec("DELETE FROM pending_changes");
    chooseLocally(QString::fromLatin1(c.local) == QLatin1String("EUR") ? 1 : 2, c.localStamp);
    EXPECT_EQ(apply("BaseCurrency", currencyRow(c.incoming), c.incomingMillis), c.outcome);
    EXPECT_EQ(baseCode(), QString::fromLatin1(c.baseAfter));
    EXPECT_EQ(queued(QString::fromLatin1(kBaseCurrencyRecordUid)),
              c.queuedAtLocal ? std::optional(std::pair{c.localStamp, false}) : std::nullopt);
  }
  EXPECT_EQ(integer("SELECT COUNT(*) FROM currencies"), 2);
}

TEST_F(FixedUidRecordsTest, AnUnknownIncomingCodeBecomesANewBaseCurrency) {
  EXPECT_FALSE(readRow("BaseCurrency").has_value());  // no explicit choice yet
  EXPECT_EQ(apply("BaseCurrency", currencyRow("CHF", 3), 2'000), ApplyOutcome::applied(2));
  EXPECT_EQ(baseCode(), QStringLiteral("CHF"));
  EXPECT_EQ(integer("SELECT decimal_places FROM currencies WHERE code = 'CHF'"), 3);
  const std::optional<OrderedJson> row = readRow("BaseCurrency");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(dumpJson(*row), R"({"$w":2,"code":"CHF","name":"CHF money","symbol":"$","decimals":3})");
}

}  // namespace
}  // namespace pv
