#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/enums.h"
#include "core/tests/test_values.h"
#include "database/access/register/register_rows.h"
#include "database/access/register/register_update.h"
#include "database/tests/database_test_values.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;
using testing::kChecking;
using testing::kSavings;

Transaction ledgerLine(qint64 id, const char* on, TransactionType type, const char* amount,
                TransactionState state = TransactionState::uncleared) {
  return Transaction{.id = id, .accountId = kChecking, .date = day(on), .type = code(type), .state = code(state),
                     .payeeId = id % 3, .amount = dec(amount), .comment = QStringLiteral("line %1").arg(id)};
}

std::vector<Transaction> updateLedger() {
  Transaction transfer = ledgerLine(6, "2024-01-04", TransactionType::transfer, "7");
  transfer.accountId = kSavings;
  transfer.transferAccountId = kChecking;
  transfer.transferState = code(TransactionState::cleared);
  return {ledgerLine(1, "2024-01-01", TransactionType::deposit, "100"),
          ledgerLine(2, "2024-01-02", TransactionType::withdrawal, "10", TransactionState::reconciled),
          ledgerLine(3, "2024-01-03", TransactionType::withdrawal, "20", TransactionState::cleared),
          ledgerLine(4, "2024-01-03", TransactionType::deposit, "5", TransactionState::imported),
          ledgerLine(5, "2024-01-05", TransactionType::withdrawal, "1", TransactionState::reconciled),
          transfer,
          ledgerLine(7, "2024-01-09", TransactionType::withdrawal, "3")};
}

RegisterInputs updateInputs(bool hideReconciled) {
  RegisterInputs in;
  in.payeeNames = {{0, "Zero"}, {1, "One"}, {2, "Two"}};
  in.accountNames = {{kSavings, "Savings"}};
  in.tagsByTransaction = {{4, {8}}};
  in.tagNameById = {{8, "trip"}};
  in.hideReconciled = hideReconciled;
  in.bills = {BillOccurrence{.scheduleId = 3, .date = day("2024-02-01"), .withdrawal = dec("4")}};
  return in;
}

void expectSameRows(const std::vector<RegisterRow>& got, const std::vector<RegisterRow>& want, const char* name) {
  ASSERT_EQ(got.size(), want.size()) << name;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const RegisterRow& a = got[i];
    const RegisterRow& b = want[i];
    EXPECT_TRUE(a.id == b.id && a.date == b.date && a.payee == b.payee && a.category == b.category &&
                a.state == b.state && a.withdrawal == b.withdrawal && a.deposit == b.deposit &&
                a.balance == b.balance && a.comment == b.comment && a.isTransfer == b.isTransfer &&
                a.incoming == b.incoming && a.otherAccountName == b.otherAccountName && a.payeeId == b.payeeId &&
                a.categoryId == b.categoryId && a.otherAccountId == b.otherAccountId && a.tagIds == b.tagIds &&
                a.tagsText == b.tagsText && a.tags == b.tags && a.isBill == b.isBill)
        << name << " line " << i << " id " << a.id << " balance " << a.balance.toString().toStdString() << " want "
        << b.id << " " << b.balance.toString().toStdString();
  }
}

TEST(UpdateRegister, EqualsAFullBuildAfterEachEdit) {
  struct Case {
    const char* name;
    bool hideReconciled;
    std::vector<RegisterChange> changes;
  };
  const std::vector<Transaction> base = updateLedger();
  const auto edited = [&base](qint64 id, auto change) {
    Transaction after = *std::find_if(base.begin(), base.end(), [id](const Transaction& t) { return t.id == id; });
    const Transaction before = after;
    change(after);
    return RegisterChange{before, after};
  };
  const auto at = [&base](qint64 id) {
    return *std::find_if(base.begin(), base.end(), [id](const Transaction& t) { return t.id == id; });
  };
  std::vector<Case> cases;
  for (const bool hide : {false, true}) {
    cases.push_back({"amount", hide, {edited(3, [](Transaction& t) { t.amount = dec("25"); })}});
    cases.push_back({"date later", hide, {edited(1, [](Transaction& t) { t.date = day("2024-01-08"); })}});
    cases.push_back({"date earlier", hide, {edited(7, [](Transaction& t) { t.date = day("2023-12-31"); })}});
    cases.push_back({"reconciled", hide,
                     {edited(4, [](Transaction& t) { t.state = code(TransactionState::reconciled); })}});
    cases.push_back({"unreconciled", hide,
                     {edited(2, [](Transaction& t) { t.state = code(TransactionState::cleared); })}});
    cases.push_back({"hidden amount", hide, {edited(5, [](Transaction& t) { t.amount = dec("9"); })}});
    cases.push_back({"transfer side state", hide,
                     {edited(6, [](Transaction& t) { t.transferState = code(TransactionState::reconciled); })}});
    cases.push_back({"insert", hide,
                     {RegisterChange{std::nullopt, ledgerLine(8, "2024-01-02", TransactionType::deposit, "2")}}});
    cases.push_back({"insert last", hide,
                     {RegisterChange{std::nullopt, ledgerLine(9, "2024-03-01", TransactionType::deposit, "2")}}});
    cases.push_back({"delete", hide, {RegisterChange{at(3), std::nullopt}}});
    cases.push_back({"delete hidden", hide, {RegisterChange{at(2), std::nullopt}}});
    cases.push_back({"text only", hide, {edited(4, [](Transaction& t) { t.comment = "new"; })}});
    cases.push_back({"several", hide,
                     {edited(7, [](Transaction& t) { t.amount = dec("30"); }), RegisterChange{at(1), std::nullopt},
                      RegisterChange{std::nullopt, ledgerLine(10, "2024-01-03", TransactionType::withdrawal, "1")}}});
  }
  for (const Case& c : cases) {
    const RegisterInputs in = updateInputs(c.hideReconciled);
    const RegisterData last = buildRegister(dec("50"), base, kChecking, in);
    std::vector<Transaction> now = base;
    for (const RegisterChange& change : c.changes) {
      if (change.before.has_value()) {
        std::erase_if(now, [&change](const Transaction& t) { return t.id == change.before->id; });
      }
      if (change.after.has_value()) now.push_back(*change.after);
    }
    const RegisterData full = buildRegister(dec("50"), now, kChecking, in);
    const RegisterData updated = updateRegister(last, dec("50"), c.changes, kChecking, in);
    expectSameRows(*updated.rows, *full.rows, c.name);
    expectSameRows(*updated.bills, *full.bills, c.name);
    EXPECT_EQ(updated.summary, full.summary) << c.name;
  }
}

TEST(UpdateRegister, KeepsTheLinesBeforeTheChangeAndTheListWhenNothingChanged) {
  const RegisterInputs in = updateInputs(false);
  const std::vector<Transaction> base = updateLedger();
  const RegisterData last = buildRegister(dec("50"), base, kChecking, in);
  const RegisterData same = updateRegister(last, dec("50"), {}, kChecking, in);
  EXPECT_EQ(same.rows, last.rows);
  EXPECT_EQ(same.bills, last.bills);

  Transaction before = base[6];
  Transaction after = before;
  after.comment = "changed";
  const RegisterData updated = updateRegister(last, dec("50"), {{before, after}}, kChecking, in);
  // Texts of the untouched lines are shared, not made again (a full build
  // joins the tag names afresh).
  const auto tagged = [](const RegisterData& data) {
    return *std::find_if(data.rows->begin(), data.rows->end(), [](const RegisterRow& r) { return r.id == 4; });
  };
  EXPECT_FALSE(tagged(buildRegister(dec("50"), base, kChecking, in)).tagsText.isSharedWith(tagged(last).tagsText));
  EXPECT_TRUE(tagged(updated).tagsText.isSharedWith(tagged(last).tagsText));
  EXPECT_EQ(updated.rows->front().balance, last.rows->front().balance);
  EXPECT_EQ(updated.rows->back().comment, "changed");
  EXPECT_EQ(updated.bills, last.bills);  // the balance did not move
}

// Long enough to be worked in parts: every line, its balance and its texts
// as a walk through the sorted list makes them, before and after changes.
TEST(UpdateRegister, LongListsWorkedInPartsMatchALineByLineWalk) {
  constexpr qint64 kLines = 40000;
  std::vector<Transaction> base;
  base.reserve(kLines);
  const QDate start = day("2020-01-01");
  for (qint64 id = 1; id <= kLines; ++id) {
    const auto type = id % 3 == 0 ? TransactionType::deposit : TransactionType::withdrawal;
    const auto state = static_cast<TransactionState>(id % 4);
    Transaction line = ledgerLine(id, "2020-01-01", type, "1", state);
    line.date = start.addDays((id * 7919) % 3000);  // out of order, several a day
    line.amount = Decimal::fromUnscaled(id % 997, static_cast<int>(id % 3));
    base.push_back(line);
  }
  RegisterInputs inputs = updateInputs(false);
  inputs.tagsByTransaction.clear();
  for (qint64 id = 5; id <= kLines; id += 5) inputs.tagsByTransaction[id] = {8};
  const auto walk = [&inputs](std::vector<Transaction> lines, const RegisterData& data, const char* name) {
    std::sort(lines.begin(), lines.end(), [](const Transaction& a, const Transaction& b) {
      return a.date < b.date || (a.date == b.date && a.id < b.id);
    });
    Decimal running = dec("50");
    if (inputs.hideReconciled) {
      for (const Transaction& line : lines) {
        if (line.state == code(TransactionState::reconciled)) running += lineAmountsOf(line, kChecking).deposit -
                                                                          lineAmountsOf(line, kChecking).withdrawal;
      }
    }
    std::size_t at = 0;
    for (const Transaction& line : lines) {
      if (inputs.hideReconciled && line.state == code(TransactionState::reconciled)) continue;
      const LineAmounts amounts = lineAmountsOf(line, kChecking);
      running += amounts.deposit;
      running -= amounts.withdrawal;
      ASSERT_LT(at, data.rows->size()) << name;
      const RegisterRow& row = (*data.rows)[at++];
      ASSERT_EQ(row.id, line.id) << name << " line " << at;
      ASSERT_EQ(row.balance, running) << name << " line " << at;
      ASSERT_EQ(row.payee, inputs.payeeNames.at(line.id % 3)) << name << " line " << at;
      ASSERT_EQ(row.tagsText, line.id % 5 == 0 ? QStringLiteral("trip") : QString()) << name << " line " << at;
    }
    EXPECT_EQ(at, data.rows->size()) << name;
  };
  for (const bool hide : {false, true}) {
    inputs.hideReconciled = hide;
    const RegisterData last = buildRegister(dec("50"), base, kChecking, inputs);
    walk(base, last, hide ? "built, reconciled hidden" : "built");

    std::vector<Transaction> now = base;
    std::vector<RegisterChange> changes;
    const auto earliest = std::min_element(now.begin(), now.end(), [](const Transaction& a, const Transaction& b) {
      return a.date < b.date || (a.date == b.date && a.id < b.id);
    });
    Transaction edited = *earliest;
    edited.amount = dec("123.45");
    edited.state = code(TransactionState::reconciled);
    changes.push_back({*earliest, edited});
    *earliest = edited;
    changes.push_back({now[100], std::nullopt});
    now.erase(now.begin() + 100);
    const Transaction added = ledgerLine(kLines + 1, "2021-06-01", TransactionType::deposit, "7");
    changes.push_back({std::nullopt, added});
    now.push_back(added);
    const RegisterData updated = updateRegister(last, dec("50"), changes, kChecking, inputs);
    walk(now, updated, hide ? "updated, reconciled hidden" : "updated");
    EXPECT_EQ(updated.summary, buildRegister(dec("50"), now, kChecking, inputs).summary);
  }
}

}  // namespace
}  // namespace pv
