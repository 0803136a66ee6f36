// The register's batch actions below the page: which of the state and trash
// batches ask first, in which words, with nothing written until confirmed.
#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "app/text/app_localizations_en.h"
#include "core/enums.h"
#include "core/tests/stored_day.h"
#include "ledger/register/register_batch_actions.h"
#include "ledger/tests/ledger_document_test.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

// Checking (2) holds 1 uncleared, 2 cleared and 3 reconciled.
class RegisterBatchActionsTest : public testsupport::LedgerDocumentTest {
 public:
  RegisterBatchActionsTest() {
    exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"_s);
    exec(QStringLiteral("INSERT INTO accounts (id, name, uid, portfolio_id, account_type, sort_order, "
                        "initial_balance, is_closed, updated_at) VALUES (2, 'Checking', 'a2', 1, %1, 0, '0', 0, 1)")
             .arg(code(AccountType::checking)));
    const TransactionState states[] = {TransactionState::uncleared, TransactionState::cleared,
                                       TransactionState::reconciled};
    for (int id = 1; id <= 3; ++id) {
      exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, updated_at) "
                          "VALUES (%1, 2, %2, %3, %4, '5', 1)")
               .arg(id)
               .arg(testsupport::storedDay("2024-01-05"))
               .arg(code(TransactionType::withdrawal))
               .arg(code(states[id - 1])));
    }
  }
  RegisterBatchActions actions() const { return {*db, std::make_shared<AppLocalizationsEn>(), 2}; }
  QString states() { return cells(u"SELECT state FROM transactions ORDER BY id"_s); }
  QString live() { return cells(u"SELECT id FROM transactions WHERE deleted_at IS NULL ORDER BY id"_s); }
};

TEST_F(RegisterBatchActionsTest, SeveralMarkedRowsAreAskedAboutFirstAndWrittenOnlyConfirmed) {
  const QString initially = QStringLiteral("%1,%2,%3")
                                .arg(code(TransactionState::uncleared))
                                .arg(code(TransactionState::cleared))
                                .arg(code(TransactionState::reconciled));
  struct Case {
    const char* name;
    std::function<QFuture<RegisterBatchResult>(const RegisterBatchActions&)> run;
    QString question;  // empty: written at once
    std::function<QString(RegisterBatchActionsTest&)> read;
    QString before, after;
  };
  const auto deleting = [](std::vector<qint64> ids, bool confirmed) {
    return [ids, confirmed](const RegisterBatchActions& a) { return a.remove(ids, confirmed); };
  };
  const auto stating = [](std::vector<qint64> ids, TransactionState state, bool confirmed) {
    return [ids, state, confirmed](const RegisterBatchActions& a) { return a.setState(ids, state, false, confirmed); };
  };
  const auto live = [](RegisterBatchActionsTest& t) { return t.live(); };
  const auto states = [](RegisterBatchActionsTest& t) { return t.states(); };
  const QString unc = QString::number(code(TransactionState::uncleared));
  const QString rec = QString::number(code(TransactionState::reconciled));
  const Case cases[] = {
      {"a cleared one among several", deleting({1, 2}, false),
       u"1 of the 2 selected transactions is marked as Reconciled or Cleared, and deleting is not recommended. "
       "Delete anyway?"_s,
       live, u"1,2,3"_s, u"1,2,3"_s},
      {"confirmed", deleting({1, 2, 3}, true), {}, live, u"1,2,3"_s, {}},
      {"one row alone", deleting({3}, false), {}, live, u"1,2,3"_s, u"1,2"_s},
      {"none marked", deleting({1, 1}, false), {}, live, u"1,2,3"_s, u"2,3"_s},
      {"leaving reconciled", stating({1, 2, 3}, TransactionState::uncleared, false),
       u"1 of the 3 selected transactions is marked as Reconciled, and modifications are not recommended. "
       "Change anyway?"_s,
       states, initially, initially},
      {"into reconciled", stating({1, 3}, TransactionState::reconciled, false), {}, states, initially,
       rec + u","_s + QString::number(code(TransactionState::cleared)) + u","_s + rec},
      {"leaving reconciled, one row", stating({3}, TransactionState::uncleared, false), {}, states, initially,
       initially.left(initially.lastIndexOf(u',') + 1) + unc},
      {"leaving reconciled, confirmed", stating({2, 3}, TransactionState::uncleared, true), {}, states, initially,
       unc + u","_s + unc + u","_s + unc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec(QStringLiteral("UPDATE transactions SET deleted_at = NULL, state = CASE id WHEN 1 THEN %1 WHEN 2 THEN %2 "
                        "ELSE %3 END")
             .arg(code(TransactionState::uncleared))
             .arg(code(TransactionState::cleared))
             .arg(code(TransactionState::reconciled)));
    ASSERT_EQ(c.read(*this), c.before);
    const RegisterBatchResult result = c.run(actions()).result();
    if (c.question.isEmpty()) {
      ASSERT_TRUE(std::holds_alternative<BatchOutcome>(result));
      EXPECT_FALSE(std::get<BatchOutcome>(result).changed.empty());
    } else {
      ASSERT_TRUE(std::holds_alternative<ListQuestion>(result));
      EXPECT_EQ(std::get<ListQuestion>(result).words, c.question);
    }
    EXPECT_EQ(c.read(*this), c.after);
  }
}

}  // namespace
}  // namespace pv
