#include "core/natural_key_uid.h"

#include <gtest/gtest.h>

#include "core/decimal.h"
#include "core/uid.h"

namespace pv {
namespace {

QByteArray testKey() {
  QByteArray key(32, '\0');
  for (int i = 0; i < 32; ++i) key[i] = static_cast<char>(i);
  return key;
}

const QString kInvestment = QStringLiteral("3f2a9c0e5b7d41e8a6c2f0b9d8e7a615");

TEST(NaturalKeyUidMessage, IsLengthPrefixedFieldsAfterTheLabel) {
  // "Zürich" has 6 characters but 7 UTF-8 bytes; an empty text is 4 zero bytes.
  const QByteArray expected = QByteArray::fromHex(
      "0000001c"
      "70656e6e7976616e652f6e61747572616c2d6b65792d7569642f7631"
      "00000004"
      "72617465"
      "00000007"
      "5ac3bc72696368"
      "00000000");
  EXPECT_EQ(
      buildNaturalKeyUidMessage(QStringLiteral("rate"), {QStringLiteral("Zürich"), QString()}),
      expected);
}

// Expected values are HMAC-SHA-512 computed independently over the message.
TEST(NaturalKeyUid, KindsKeyTheirFieldsInOrder) {
  const QByteArray key = testKey();
  const QDate day(2024, 3, 7);
  EXPECT_EQ(priceUid(key, day, kInvestment), QLatin1String("6d65973c9a5c570863621c581a0174fc"));
  EXPECT_EQ(rateUid(key, day, QStringLiteral("USD"), QStringLiteral("EUR")),
            QLatin1String("cab5e022d73f2c50aa964c91e587101f"));
  EXPECT_EQ(reconciliationUid(key, QStringLiteral("acc1"), day, *Decimal::parse("-1250.50")),
            QLatin1String("f97458f2b87a80bd41f3f27c81cd943f"));
  EXPECT_EQ(budgetMonthUid(key, QStringLiteral("cat1"), QDate(2024, 3, 31)),
            QLatin1String("68353fe964ca4ddd5f051a0fda1f9f0f"));
  EXPECT_EQ(
      priceUid(key, day, kInvestment),
      naturalKeyUid({kInvestment, QStringLiteral("2024-03-07")}, QStringLiteral("price"), key));
}

TEST(NaturalKeyUid, AnotherKeyGivesAnotherUid) {
  const QDate day(2024, 3, 7);
  EXPECT_EQ(priceUid(QByteArray(32, '\xff'), day, kInvestment),
            QLatin1String("4e901db5a3bf56991955f45235b77c91"));
  const QByteArray minted = mintDocumentUidKey();
  EXPECT_EQ(minted.size(), 32);
  EXPECT_NE(minted, mintDocumentUidKey());
  EXPECT_NE(priceUid(minted, day, kInvestment), priceUid(testKey(), day, kInvestment));
}

TEST(NaturalKeyUid, RefusesAKeyThatIsNot32Bytes) {
  const QDate day(2024, 3, 7);
  for (const qsizetype length : {0, 31, 33, 64}) {
    SCOPED_TRACE(length);
    const QByteArray key(length, 'k');
    const auto expectRefused = [&](auto&& call) {
      try {
        (void)call();
        ADD_FAILURE() << "no refusal";
      } catch (const ArgumentValueError& e) {
        EXPECT_EQ(e.field(), "uidKey");
        EXPECT_EQ(e.rule(), "must be 32 bytes");
        EXPECT_EQ(e.value(), std::to_string(length));
      }
    };
    expectRefused([&] { return naturalKeyUid({}, QStringLiteral("price"), key); });
    expectRefused([&] { return priceUid(key, day, kInvestment); });
    expectRefused([&] { return rateUid(key, day, QStringLiteral("USD"), QStringLiteral("EUR")); });
    expectRefused([&] { return reconciliationUid(key, QStringLiteral("a"), day, Decimal(3)); });
    expectRefused([&] { return budgetMonthUid(key, QStringLiteral("c"), day); });
  }
}

TEST(NaturalKeyDay, PadsYearMonthAndDay) {
  EXPECT_EQ(naturalKeyDay(QDate(2024, 3, 7)), QLatin1String("2024-03-07"));
  EXPECT_EQ(naturalKeyDay(QDate(999, 12, 31)), QLatin1String("0999-12-31"));
  EXPECT_EQ(naturalKeyDay(QDate(12345, 1, 2)), QLatin1String("12345-01-02"));
  EXPECT_EQ(naturalKeyMonth(QDate(2024, 3, 31)), QLatin1String("2024-03"));
  EXPECT_EQ(naturalKeyMonth(QDate(5, 11, 1)), QLatin1String("0005-11"));
  EXPECT_THROW((void)naturalKeyDay(QDate()), ArgumentError);
}

TEST(CompareDocumentUidKeys, OrdersUnsignedBytesThenLength) {
  const auto bytes = [](std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
  };
  struct Case {
    QByteArray a, b;
    int expected;
  };
  const Case cases[] = {
      {bytes({1, 2}), bytes({1, 2, 0}), -1}, {bytes({1, 2, 0}), bytes({1, 2}), 1},
      {bytes({255}), bytes({1, 0}), 1},      {bytes({0x7f}), bytes({0x80}), -1},
      {bytes({3, 4}), bytes({3, 4}), 0},     {QByteArray(), QByteArray(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a.toHex().toStdString() + " vs " + c.b.toHex().toStdString());
    EXPECT_EQ(compareDocumentUidKeys(c.a, c.b), c.expected);
  }
}

}  // namespace
}  // namespace pv
