#include "import/feeds/feed_match_account.h"

#include <gtest/gtest.h>

#include "import/tests/plaid_ledger.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

class FeedMatchAccountTest : public ::testing::Test, protected testsupport::PlaidLedger {};

TEST_F(FeedMatchAccountTest, TheNewAccountComesBackWithTheIdAndUidItWasWrittenWith) {
  const FeedMatchAccount made = testsupport::awaitedValue(addFeedMatchAccount(*db, u"Travel card"_s));
  ASSERT_TRUE(made.uid.has_value());
  EXPECT_EQ(rows(u"SELECT id, name, uid FROM accounts WHERE id NOT IN (1, 2)"_s),
            QStringList{u"%1|'Travel card'|'%2'"_s.arg(made.id).arg(*made.uid)});
  const FeedMatchAccount second = testsupport::awaitedValue(addFeedMatchAccount(*db, u"Travel card"_s));
  EXPECT_NE(second.uid, made.uid) << "each is an account of its own";
}

}  // namespace
}  // namespace pv
