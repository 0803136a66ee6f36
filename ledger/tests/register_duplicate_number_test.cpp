#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <memory>
#include <optional>

#include "app/preferences/document_preferences.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "ledger/register/register_duplicate_number.h"

namespace pv {
namespace {

using testsupport::spinUntil;

// Checking holds numbers 100 (live), 101 and 102 (102 deleted); Savings 200.
class DuplicateNumberTest : public ::testing::Test {
 protected:
  DuplicateNumberTest() {
    testsupport::ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec("INSERT INTO accounts (id, name, uid, portfolio_id, initial_balance, updated_at) VALUES "
         "(2, 'Checking', 'a2', 1, '0', 1), (3, 'Savings', 'a3', 1, '0', 1)");
    const qint64 day = QDateTime(QDate(2024, 1, 5), QTime(10, 0), QTimeZone::utc()).toSecsSinceEpoch();
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, state, amount, number, deleted_at, "
                        "updated_at) VALUES (1, 2, %1, 2, 0, '5', '100', NULL, 1), (2, 2, %1, 2, 0, '5', '101', "
                        "NULL, 1), (3, 2, %1, 2, 0, '5', '102', 9, 1), (4, 3, %1, 2, 0, '5', '200', NULL, 1)")
             .arg(day));
  }
  void exec(const QString& sql) {
    db->run<void>([sql](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }
  void exec(const char* sql) { exec(QString::fromLatin1(sql)); }
  std::optional<QString> ask(qint64 id, const char* typed) {
    QFuture<std::optional<QString>> answer = duplicateNumberToAsk(*db, id, QString::fromUtf8(typed));
    EXPECT_TRUE(spinUntil([&] { return answer.isFinished(); }));
    return answer.result();
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("numbers.pvdb");
};

TEST_F(DuplicateNumberTest, OnlyADigitNumberUsedElsewhereInTheAccountIsAskedAbout) {
  struct RegisterDuplicateNumberCase {
    qint64 id;
    const char* typed;
    std::optional<QString> asked;
  };
  const RegisterDuplicateNumberCase cases[] = {
      {2, " 100 ", QStringLiteral("100")},  // trimmed, used by another live line
      {2, "101", std::nullopt},             // its own number
      {2, "102", std::nullopt},             // used only by a deleted line
      {2, "200", std::nullopt},             // used in another account
      {2, "100a", std::nullopt},            // not a check number
      {2, "", std::nullopt},
      {3, "100", std::nullopt},             // the edited line is deleted
      {99, "100", std::nullopt},            // no such line
  };
  for (const RegisterDuplicateNumberCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << " " << c.typed);
    EXPECT_EQ(ask(c.id, c.typed), c.asked);
  }
  // With the warning off nothing is asked.
  exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('%1', 'false')")
           .arg(QString::fromLatin1(kDuplicateCheckWarningSetting)));
  EXPECT_EQ(ask(2, "100"), std::nullopt);
}

}  // namespace
}  // namespace pv
