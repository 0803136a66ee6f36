#include "import/feeds/aggregator/plaid_envelope.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>

#include "database/tests/qt_printing.h"
#include "import/feeds/aggregator/plaid_transaction.h"
#include "import/tests/plaid_fixtures.h"

namespace pv {
namespace {

using testsupport::EnvelopeSealer;
using testsupport::Sealing;

QByteArray openOrFailure(const FirestoreFields& envelope, const PlaidInboxOpenContext& context,
                         PlaidEnvelopeKind kind = PlaidEnvelopeKind::batch, const QString& item = QStringLiteral("item-1"),
                         const QString& batch = QStringLiteral("batch-1")) {
  try {
    return openPlaidEnvelope(envelope, kind, QStringLiteral("u1"), item, batch, context);
  } catch (const PlaidOpenException& failure) {
    return QByteArray("failed: ") + failure.what();
  }
}

FirestoreFields without(const FirestoreFields& fields, const char* name) {
  FirestoreFields kept;
  for (const FirestoreField& each : fields) {
    if (each.name != QLatin1String(name)) kept.set(each.name, each.value);
  }
  return kept;
}

class PlaidEnvelope : public ::testing::Test, protected EnvelopeSealer {};

TEST_F(PlaidEnvelope, OpensWithTheFieldsAsBytesBase64TextsOrIntegerLists) {
  const Sealing sealing;
  const FirestoreFields sealed = seal(sealing);
  EXPECT_EQ(openOrFailure(sealed, context()), sealing.content);

  FirestoreFields asText = sealed;
  FirestoreFields asList = sealed;
  for (const char* name : {"sealedKey", "nonce", "ciphertext"}) {
    const QByteArray bytes = *sealed.find(QString::fromLatin1(name))->as<QByteArray>();
    asText.set(QString::fromLatin1(name), QString::fromLatin1(bytes.toBase64()));
    FirestoreList list;
    for (const char byte : bytes) list.emplace_back(static_cast<int>(static_cast<unsigned char>(byte)));
    asList.set(QString::fromLatin1(name), list);
  }
  EXPECT_EQ(openOrFailure(asText, context()), sealing.content);
  EXPECT_EQ(openOrFailure(asList, context()), sealing.content);

  Sealing accounts;
  accounts.kind = PlaidEnvelopeKind::accounts;
  accounts.keyField4 = accounts.aadField4 = accounts.itemId;
  EXPECT_EQ(openOrFailure(seal(accounts), context(), PlaidEnvelopeKind::accounts, accounts.itemId, QStringLiteral("ignored")),
            accounts.content)
      << "an accounts envelope binds the item id twice";
}

TEST_F(PlaidEnvelope, EachFailureHasItsReasonAndDetail) {
  const Sealing plain;
  const auto with = [&](const std::function<void(Sealing&)>& change) {
    Sealing s = plain;
    change(s);
    return seal(s);
  };
  const auto edited = [&](const std::function<void(FirestoreFields&)>& change) {
    FirestoreFields fields = seal(plain);
    change(fields);
    return fields;
  };
  const EnvelopeSealer stranger;
  const struct {
    const char* name;
    FirestoreFields envelope;
    PlaidInboxOpenContext context;
    PlaidEnvelopeKind kind = PlaidEnvelopeKind::batch;
    QString item = QStringLiteral("item-1");
    const char* failure;
  } cases[] = {
      {"no format, all else valid", without(seal(plain), "format"), context(), PlaidEnvelopeKind::batch,
       QStringLiteral("item-1"), "PlaidOpenException(unformatted )"},
      {"a null format", edited([](FirestoreFields& f) { f.set(QStringLiteral("format"), FirestoreValue()); }), context(),
       PlaidEnvelopeKind::batch, QStringLiteral("item-1"), "PlaidOpenException(unformatted )"},
      {"a later format", edited([](FirestoreFields& f) { f.set(QStringLiteral("format"), "plaid-inbox-v2"); }), context(),
       PlaidEnvelopeKind::batch, QStringLiteral("item-1"), "PlaidOpenException(unknownFormat )"},
      {"the version as text", edited([](FirestoreFields& f) { f.set(QStringLiteral("accountKeyVersion"), "3"); }),
       context(), PlaidEnvelopeKind::batch, QStringLiteral("item-1"), "PlaidOpenException(versionMismatch )"},
      {"sealed to 3, holding 4", seal(plain), context(4), PlaidEnvelopeKind::batch, QStringLiteral("item-1"),
       "PlaidOpenException(versionMismatch )"},
      {"no key held", seal(plain), PlaidInboxOpenContext{QStringLiteral("u1"), sodium, nullptr},
       PlaidEnvelopeKind::batch, QStringLiteral("item-1"), "PlaidOpenException(versionMismatch )"},
      {"a nonce that is not base64", edited([](FirestoreFields& f) { f.set(QStringLiteral("nonce"), "not base64!"); }),
       context(), PlaidEnvelopeKind::batch, QStringLiteral("item-1"), "PlaidOpenException(cannotOpen fields)"},
      {"no ciphertext", edited([](FirestoreFields& f) { f.set(QStringLiteral("ciphertext"), true); }), context(),
       PlaidEnvelopeKind::batch, QStringLiteral("item-1"), "PlaidOpenException(cannotOpen fields)"},
      {"sealed to another key", seal(plain), stranger.context(), PlaidEnvelopeKind::batch, QStringLiteral("item-1"),
       "PlaidOpenException(cannotOpen seal)"},
      {"a byte after the content key", with([](Sealing& s) { s.afterKey = "x"; }), context(), PlaidEnvelopeKind::batch,
       QStringLiteral("item-1"), "PlaidOpenException(cannotOpen key length)"},
      {"accounts bound with a batch id", with([](Sealing& s) {
         s.kind = PlaidEnvelopeKind::accounts;
         s.keyField4 = s.aadField4 = QStringLiteral("batch1");  // as long as the item id
       }), context(),
       PlaidEnvelopeKind::accounts, QStringLiteral("item-1"), "PlaidOpenException(cannotOpen binding)"},
      {"a batch moved under another item", seal(plain), context(), PlaidEnvelopeKind::batch, QStringLiteral("item-2"),
       "PlaidOpenException(cannotOpen binding)"},
      {"a batch opened as accounts", seal(plain), context(), PlaidEnvelopeKind::accounts, QStringLiteral("item-1"),
       "PlaidOpenException(cannotOpen key length)"},
      {"additional data of another batch", with([](Sealing& s) { s.aadField4 = QStringLiteral("batch-2"); }), context(),
       PlaidEnvelopeKind::batch, QStringLiteral("item-1"), "PlaidOpenException(cannotOpen aead)"},
      {"a short nonce", edited([](FirestoreFields& f) { f.set(QStringLiteral("nonce"), QByteArray(12, 'n')); }),
       context(), PlaidEnvelopeKind::batch, QStringLiteral("item-1"), "PlaidOpenException(cannotOpen aead)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(openOrFailure(c.envelope, c.context, c.kind, c.item).toStdString(), std::string("failed: ") + c.failure);
  }
}

TEST_F(PlaidEnvelope, AReleasedKeyNoLongerOpens) {
  const PlaidInboxOpenContext held = context();
  held.openKey->pair.secretKey = SecretBytes();
  EXPECT_EQ(openOrFailure(seal(Sealing{}), held), "failed: PlaidOpenException(cannotOpen seal)");
}

TEST(PlaidEnvelopeContent, OnlyAJsonObjectIsContent) {
  EXPECT_TRUE(plaidContentObject(R"({"a":1})").is_object());
  for (const QByteArray& text : {QByteArray("[1]"), QByteArray("\"x\""), QByteArray("{"), QByteArray("{\"a\":\"\xff\"}")}) {
    SCOPED_TRACE(text.toStdString());
    try {
      (void)plaidContentObject(text);
      ADD_FAILURE() << "read as content";
    } catch (const PlaidOpenException& failure) {
      EXPECT_EQ(failure.reason(), PlaidOpenFailure::cannotOpen);
      EXPECT_EQ(failure.detail(), QStringLiteral("json"));
    }
  }
}

TEST(PlaidEnvelopeReaders, BytesAndMomentsOfStoreValues) {
  const struct {
    const char* name;
    FirestoreValue value;
    std::optional<QByteArray> bytes;
  } cases[] = {
      {"bytes", QByteArray("\x01\x02", 2), QByteArray("\x01\x02", 2)},
      {"integers", FirestoreList{1, 255, 0}, QByteArray("\x01\xff\x00", 3)},
      {"an integer past a byte", FirestoreList{256}, std::nullopt},
      {"a list with text", FirestoreList{1, "2"}, std::nullopt},
      {"base64", "AQI=", QByteArray("\x01\x02", 2)},
      {"not base64", "A*QI", std::nullopt},
      {"a number", 7, std::nullopt},
      {"absent", FirestoreValue(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plaidBytesOf(c.value), c.bytes);
  }
  EXPECT_EQ(plaidDateTimeOf(FirestoreTimestamp::fromMillis(1'700'000'000'123)),
            QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC));
  EXPECT_EQ(plaidDateTimeOf("2024-01-01T00:00:00Z"), std::nullopt);
  EXPECT_EQ(plaidDateTimeOf(FirestoreValue()), std::nullopt);
}

TEST(PlaidEnvelopeBinding, FiveLengthPrefixedFields) {
  EXPECT_EQ(plaidInboxBinding(QStringLiteral("L"), QStringLiteral("u"), QStringLiteral("i"), QStringLiteral("bé"), 12),
            QByteArray("\0\0\0\x01L\0\0\0\x01u\0\0\0\x01i\0\0\0\x03" "b\xc3\xa9\0\0\0\x02" "12", 28));
}

TEST(PlaidTransactionMapping, TheAggregatorsFieldsBecomeAStatementTransaction) {
  const QDateTime now(QDate(2024, 5, 6), QTime(12, 0));
  const auto map = [&](const char* json) { return mapPlaidTransaction(parseOrderedJson(json), now); };
  const auto txn = [&](const char* json) {
    const std::optional<PlaidTxn> mapped = map(json);
    EXPECT_TRUE(mapped.has_value()) << json;
    return mapped.value_or(PlaidTxn{});
  };
  EXPECT_EQ(txn(R"({"transaction_id":"t","amount":12.5})").info.amount.toString(), QStringLiteral("-12.5"));
  EXPECT_EQ(txn(R"({"transaction_id":"t","amount":-40})").info.amount.toString(), QStringLiteral("40"));
  EXPECT_EQ(txn(R"({"transaction_id":"t","amount":"7.25"})").info.amount.toString(), QStringLiteral("-7.25"));
  EXPECT_EQ(txn(R"({"transaction_id":"t","amount":"lots"})").info.amount.toString(), QStringLiteral("0"));

  const PlaidTxn both = txn(R"({"transaction_id":"t","name":"SQ *CAFE 123","merchant_name":"Cafe",
                                 "pending_transaction_id":"p","account_id":"a","check_number":"101",
                                 "date":"2024-02-29"})");
  EXPECT_EQ(both.info.payee, QStringLiteral("Cafe"));
  EXPECT_EQ(both.info.memo, QStringLiteral("SQ *CAFE 123"));
  EXPECT_EQ(both.pendingTransactionId, QStringLiteral("p"));
  EXPECT_EQ(both.accountId, QStringLiteral("a"));
  EXPECT_EQ(both.info.checkNumber, QStringLiteral("101"));
  EXPECT_EQ(both.info.date, QDate(2024, 2, 29));
  EXPECT_EQ(both.info.fitId, QStringLiteral("t"));
  EXPECT_TRUE(both.info.category.isEmpty());
  EXPECT_FALSE(both.info.isTransfer);

  EXPECT_TRUE(txn(R"({"transaction_id":"t","name":"Cafe","merchant_name":"Cafe"})").info.memo.isEmpty());
  const PlaidTxn nameOnly = txn(R"({"transaction_id":"t","name":"Cafe","pending_transaction_id":""})");
  EXPECT_EQ(nameOnly.info.payee, QStringLiteral("Cafe"));
  EXPECT_TRUE(nameOnly.info.memo.isEmpty());
  EXPECT_EQ(nameOnly.pendingTransactionId, std::nullopt);
  EXPECT_EQ(nameOnly.info.date, now.date()) << "no date: today";
  EXPECT_EQ(txn(R"({"transaction_id":"t","date":"soon"})").info.date, now.date());

  EXPECT_EQ(map(R"({"amount":1})"), std::nullopt);
  EXPECT_EQ(map(R"({"transaction_id":""})"), std::nullopt);
  EXPECT_EQ(map(R"({"transaction_id":5})"), std::nullopt);
  for (const char* wrong : {R"({"transaction_id":"t","name":5})", R"({"transaction_id":"t","date":20240101})",
                            R"({"transaction_id":"t","check_number":101})"}) {
    SCOPED_TRACE(wrong);
    EXPECT_THROW((void)map(wrong), PlaidAnswerError);
  }
}

}  // namespace
}  // namespace pv
