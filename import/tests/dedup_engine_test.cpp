#include "import/statements/dedup_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <string_view>

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

ExistingTransaction stored(qint64 id, QDate date, const char* amount, int type, const QString& payee = {},
                           const QString& number = {}, const QString& fitid = {}, int state = 0) {
  return ExistingTransaction{.id = id,
                             .date = date,
                             .amount = Decimal::parse(std::string_view(amount)).value(),
                             .type = type,
                             .number = number,
                             .fitid = fitid,
                             .payeeName = payee,
                             .state = state};
}

ExistingTransaction incoming(ExistingTransaction row) {
  row.incoming = true;
  return row;
}

TransactionInfo statement(QDate date, const char* amount, const QString& payee = {}, const QString& number = {},
                          const QString& fitid = {}, bool transfer = false) {
  TransactionInfo info;
  info.date = date;
  info.amount = Decimal::parse(std::string_view(amount)).value();
  info.payee = payee;
  info.checkNumber = number;
  info.fitId = fitid;
  info.isTransfer = transfer;
  if (transfer) info.transferAccount = u"Savings"_s;
  return info;
}

const QDate kMarch10(2026, 3, 10);

TEST(DedupEngine, MatchesByAmountTypeDaysNumbersFitidsAndPayees) {
  struct Case {
    const char* what;
    ExistingTransaction row;
    TransactionInfo info;
    bool duplicate;
  };
  const Case cases[] = {
      {"two days apart", stored(1, kMarch10, "45.00", 2, u"Shop"_s), statement(kMarch10.addDays(2), "-45.00", u"shop"_s),
       true},
      {"three days apart", stored(1, kMarch10, "45.00", 2, u"Shop"_s),
       statement(kMarch10.addDays(3), "-45.00", u"Shop"_s), false},
      {"two days before", stored(1, kMarch10, "45", 2), statement(kMarch10.addDays(-2), "-45"), true},
      {"numbers alike, 14 days", stored(1, kMarch10, "10", 2, {}, u"1001"_s),
       statement(kMarch10.addDays(14), "-10", {}, u"1001"_s), true},
      {"numbers alike, 15 days", stored(1, kMarch10, "10", 2, {}, u"1001"_s),
       statement(kMarch10.addDays(-15), "-10", {}, u"1001"_s), false},
      {"numbers differ", stored(1, kMarch10, "10", 2, {}, u"1001"_s), statement(kMarch10, "-10", {}, u"1002"_s), false},
      {"numbers differ in case only", stored(1, kMarch10, "10", 2, {}, u"a1"_s), statement(kMarch10, "-10", {}, u"A1"_s),
       true},
      {"stored without number: 2 days", stored(1, kMarch10, "10", 2), statement(kMarch10.addDays(2), "-10", {}, u"1001"_s),
       true},
      {"stored without number: not 3 days", stored(1, kMarch10, "10", 2),
       statement(kMarch10.addDays(3), "-10", {}, u"1001"_s), false},
      {"fitids differ", stored(1, kMarch10, "10", 2, {}, {}, u"A1"_s), statement(kMarch10, "-10", {}, {}, u"A2"_s), false},
      {"stored fitid empty", stored(1, kMarch10, "10", 2), statement(kMarch10, "-10", {}, {}, u"A2"_s), true},
      {"payee contained", stored(1, kMarch10, "10", 2, u"Amazon"_s), statement(kMarch10, "-10", u"AMAZON MKTPLACE PMTS"_s),
       true},
      {"payees differ", stored(1, kMarch10, "10", 2, u"Shell"_s), statement(kMarch10, "-10", u"Texaco"_s), false},
      {"non-Latin payee", stored(1, kMarch10, "10", 2, u"Shell"_s), statement(kMarch10, "-10", u"\u0448\u0435\u043b\u043b"_s),
       true},
      {"amount differs", stored(1, kMarch10, "10.01", 2), statement(kMarch10, "-10"), false},
      {"type differs", stored(1, kMarch10, "10", 1), statement(kMarch10, "-10"), false},
      {"zero deposit", stored(1, kMarch10, "0", 1), statement(kMarch10, "0.00"), true},
      {"transfer against withdrawal", stored(1, kMarch10, "10", 2), statement(kMarch10, "-10", {}, {}, {}, true), false},
      {"transfer against transfer", stored(1, kMarch10, "10", 3), statement(kMarch10, "-10", {}, {}, {}, true), true},
      {"transfer against deposit", stored(1, kMarch10, "10", 3), statement(kMarch10, "10"), false},
      {"transfer in against transfer out", stored(1, kMarch10, "10", 3), statement(kMarch10, "10", {}, {}, {}, true),
       false},
      {"transfer in against transfer in", incoming(stored(1, kMarch10, "10", 3)),
       statement(kMarch10, "10", {}, {}, {}, true), true},
      {"transfer out against transfer in", incoming(stored(1, kMarch10, "10", 3)),
       statement(kMarch10, "-10", {}, {}, {}, true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DedupEngine engine({c.row});
    EXPECT_EQ(engine.check(c.info).isDuplicate, c.duplicate);
  }
}

TEST(DedupEngine, AMatchIsUsedUpAndOnlyAnUnclearedOneIsUpgraded) {
  DedupEngine engine({stored(7, kMarch10, "5", 2, u"Cafe"_s)});
  const TransactionInfo coffee = statement(kMarch10, "-5", u"Cafe"_s);
  EXPECT_EQ(engine.check(coffee), (DedupResult{true, 7, 7}));
  EXPECT_EQ(engine.check(coffee), kNotDuplicate);

  for (const int state : {1, 2, 3}) {
    DedupEngine settled({stored(8, kMarch10, "5", 2, {}, {}, {}, state)});
    EXPECT_EQ(settled.check(coffee), (DedupResult{true, 8, std::nullopt})) << state;
  }
  DedupEngine odd({stored(9, kMarch10, "5", 2, {}, {}, {}, 7)});
  EXPECT_EQ(odd.check(coffee), (DedupResult{true, 9, 9}));
}

TEST(DedupEngine, TheFirstPassingRowInListOrderWins) {
  // The later row is on the exact day, the earlier one a day off: no scoring.
  DedupEngine engine({stored(3, kMarch10.addDays(1), "5", 2), stored(4, kMarch10, "5", 2)});
  EXPECT_EQ(engine.check(statement(kMarch10, "-5")).matchedId, 3);
  EXPECT_EQ(engine.check(statement(kMarch10, "-5")).matchedId, 4);
}

// The check as written: every stored row in list order.
DedupResult walk(const std::vector<ExistingTransaction>& rows, std::set<qint64>& matched, const TransactionInfo& info) {
  const Decimal magnitude = info.amount.abs();
  const int type = statementTypeCode(info);
  for (const ExistingTransaction& row : rows) {
    if (matched.contains(row.id) || row.amount != magnitude || row.type != type) continue;
    if (type == 3 && row.incoming != (info.amount.signum() > 0)) continue;
    const bool bothNumbered = !info.checkNumber.isEmpty() && !row.number.isEmpty();
    const qint64 distance = std::abs(row.date.daysTo(info.date));
    if (distance > (bothNumbered ? 14 : 2)) continue;
    if (bothNumbered && row.number.compare(info.checkNumber, Qt::CaseInsensitive) != 0) continue;
    if (!info.fitId.isEmpty() && !row.fitid.isEmpty() && row.fitid != info.fitId) continue;
    if (!payeesCompatible(info.payee, row.payeeName)) continue;
    matched.insert(row.id);
    const bool settled = row.state == 1 || row.state == 2 || row.state == 3;
    return DedupResult{true, row.id, settled ? std::nullopt : std::optional(row.id)};
  }
  return kNotDuplicate;
}

TEST(DedupEngine, AgreesWithTheWalkOverEveryStoredRowOnRandomTables) {
  const QStringList payees{{}, u"Shop"_s, u"SHOP 12"_s, u"Cafe"_s, u"cafe shop"_s, u"Bank"_s};
  const QStringList numbers{{}, {}, u"1001"_s, u"1002"_s, u"a7"_s, u"A7"_s};
  const QStringList fitids{{}, {}, u"F1"_s, u"F2"_s};
  const char* amounts[] = {"1", "1.00", "2.5", "0", "3"};
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 random(seed);
    const auto pick = [&random](auto size) { return static_cast<qsizetype>(random() % static_cast<std::uint32_t>(size)); };
    std::vector<ExistingTransaction> rows;
    const int count = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      // Ids out of order now and then: the list order decides, not the id.
      const qint64 id = seed % 5 == 0 ? count - i : i + 1;
      rows.push_back(stored(id, kMarch10.addDays(pick(40) - 20), amounts[pick(5)], 1 + static_cast<int>(pick(3)),
                            payees[pick(payees.size())], numbers[pick(numbers.size())], fitids[pick(fitids.size())],
                            static_cast<int>(pick(4))));
      rows.back().incoming = rows.back().type == 3 && pick(2) == 0;
    }
    DedupEngine engine(rows);
    std::set<qint64> matched;
    for (int i = 0; i < 60; ++i) {
      TransactionInfo info = statement(kMarch10.addDays(pick(40) - 20), amounts[pick(5)], payees[pick(payees.size())],
                                       numbers[pick(numbers.size())], fitids[pick(fitids.size())], pick(4) == 0);
      if (pick(2) == 0) info.amount = -info.amount;
      ASSERT_EQ(engine.check(info), walk(rows, matched, info)) << "seed " << seed << " check " << i;
    }
  }
}

}  // namespace
}  // namespace pv
