#include "import/feeds/aggregator/plaid_connections.h"

#include <gmock/gmock.h>

#include "cloud/testing/fake_cloud_functions.h"
#include "database/access/transactions/bank_feed_links.h"
#include "database/tests/qt_printing.h"
#include "import/feeds/aggregator/plaid_inbox_drain.h"
#include "import/feeds/aggregator/plaid_link_service.h"
#include "import/tests/plaid_fake_inbox.h"
#include "import/tests/plaid_ledger.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::FakeCloudFunctions;
using testsupport::awaitedValue;
using testsupport::failureTextOf;
using testsupport::FakeInbox;
using testsupport::Leases;

PlaidInboxItem item(const QString& status, const QString& institutionId = u"ins_1"_s, bool keyMismatch = false) {
  PlaidInboxItem made;
  made.itemId = u"item-1"_s;
  made.institutionName = u"First Bank"_s;
  made.institutionId = institutionId;
  made.status = status;
  made.keyMismatch = keyMismatch;
  made.accounts = {{u"acc-1"_s, u"Checking"_s, u"1234"_s}, {u"acc-2"_s, u"Savings"_s, {}}};
  return made;
}

TEST(PlaidConnections, TheChipAndTheReconnectFollowTheStatusAndTheKey) {
  struct Case {
    PlaidInboxItem item;
    PlaidConnectionChip chip;
    bool offered;
    bool enabled;
  };
  const Case cases[] = {
      {item(u"active"_s), PlaidConnectionChip::connected, false, false},
      {item(u"active"_s, u"ins_1"_s, true), PlaidConnectionChip::error, false, false},
      {item(u"ITEM_LOGIN_REQUIRED"_s), PlaidConnectionChip::needsSignIn, true, true},
      {item(u"ITEM_LOGIN_REQUIRED"_s, {}), PlaidConnectionChip::needsSignIn, true, false},
      {item(u"ITEM_LOGIN_REQUIRED"_s, u"ins_1"_s, true), PlaidConnectionChip::error, false, false},
      {item(u"ERROR"_s), PlaidConnectionChip::error, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.status.toStdString());
    EXPECT_EQ(plaidConnectionChipForItem(c.item), c.chip);
    EXPECT_EQ(plaidReconnectOffered(c.item), c.offered);
    EXPECT_EQ(plaidReconnectEnabled(c.item), c.enabled);
  }
  EXPECT_EQ(plaidAccountsLine(item(u"active"_s)), u"Checking \u2022\u20221234, Savings"_s);
}

class PlaidConnectionOps : public ::testing::Test, protected testsupport::PlaidLedger {
 protected:
  PlaidConnectionOps() {
    functions.servePlaid([](const std::string& token) -> std::optional<std::string> {
      return token == "fresh" ? std::optional<std::string>("u1") : std::nullopt;
    });
    setBankFeedLink(*db, u"a1"_s, {}, u"acc-1"_s, u"item-1"_s, u"doc-own"_s).waitForFinished();
  }
  [[nodiscard]] PlaidDisconnectParts parts() {
    PlaidLinkServiceSetup setup;
    setup.freshIdToken = [] { return QtFuture::makeReadyFuture(std::optional<QString>(u"fresh"_s)); };
    setup.forceFreshIdToken = [] { return QtFuture::makeReadyFuture(std::optional<QString>(u"fresh"_s)); };
    setup.functions = PlaidFunctionsBase{functions.url(""), true};
    return PlaidDisconnectParts{db, drain, inbox, leases.resolver(),
                                std::make_shared<const PlaidLinkService>(std::move(setup))};
  }
  [[nodiscard]] qint64 liveLinks() const {
    return count(u"SELECT COUNT(*) FROM bank_feed_links WHERE deleted_at IS NULL"_s);
  }

  FakeCloudFunctions functions;
  std::shared_ptr<FakeInbox> inbox = std::make_shared<FakeInbox>();
  Leases leases;
  std::shared_ptr<PlaidInboxDrain> drain = std::make_shared<PlaidInboxDrain>(db, inbox, leases.resolver());
};

TEST_F(PlaidConnectionOps, UnmatchedBankAccountsAreThoseWithoutALiveLedgerAccount) {
  PlaidInboxItem other = item(u"active"_s);
  other.itemId = u"item-2"_s;
  other.institutionName.clear();
  const QList<PlaidUnmappedAccount> unmapped = awaitedValue(plaidUnmappedAccounts(*db, {item(u"active"_s), other}));
  ASSERT_EQ(unmapped.size(), 3);
  EXPECT_EQ(plaidUnmappedAccountLabel(unmapped[0]), u"First Bank · Savings"_s);
  EXPECT_EQ(plaidUnmappedAccountLabel(unmapped[1]), u"Checking \u2022\u20221234"_s);
  EXPECT_EQ(unmapped[1].itemId, u"item-2"_s);

  // Linked to Savings; Checking's account deleted, its link no longer counts.
  const PlaidSalts salts = awaitedValue(plaidSaltsOf(*db));
  EXPECT_EQ(salts.salt, u"doc-own"_s);
  awaitedValue(thenOn(QCoreApplication::instance(), linkPlaidAccounts(*db, salts, unmapped, {{0, u"a2"_s}}),
                      [] { return 0; }));
  exec(u"UPDATE accounts SET deleted_at = 5 WHERE id = 1"_s);
  const QList<PlaidUnmappedAccount> after = awaitedValue(plaidUnmappedAccounts(*db, {item(u"active"_s)}));
  ASSERT_EQ(after.size(), 1);
  EXPECT_EQ(after[0].account.accountId, u"acc-1"_s);
}

TEST_F(PlaidConnectionOps, DisconnectingDrainsFirstWarnsWhileBatchesWaitAndThenUnlinks) {
  inbox->batchesByItem[u"item-1"_s] = {
      testsupport::batchInState(u"b0"_s, PlaidBatchState::unopenable),
      testsupport::openedBatch(u"b1"_s, 1000, {testsupport::plaidTxn(u"x1"_s, "-1", u"A"_s, u"acc-9"_s)})};
  EXPECT_EQ(awaitedValue(plaidDisconnect(parts(), u"u1"_s, u"item-1"_s, false)),
            (PlaidDisconnectOutcome{.kind = PlaidDisconnectOutcome::Kind::waiting, .batches = 2, .unopenable = 1}));
  EXPECT_EQ(functions.calls(FakeCloudFunctions::kPlaidUnlinkPath).size(), 0U);
  EXPECT_EQ(liveLinks(), 1);

  // Forced, it drains once more and unlinks without listing again.
  EXPECT_EQ(awaitedValue(plaidDisconnect(parts(), u"u1"_s, u"item-1"_s, true)), PlaidDisconnectOutcome{});
  EXPECT_EQ(functions.calls(FakeCloudFunctions::kPlaidUnlinkPath).size(), 1U);
  EXPECT_EQ(liveLinks(), 0);
  EXPECT_EQ(leases.released, leases.opened);
}

TEST_F(PlaidConnectionOps, AFailedDrainOrARefusedUnlinkUnlinksNothing) {
  leases.fail = true;
  EXPECT_EQ(awaitedValue(plaidDisconnect(parts(), u"u1"_s, u"item-1"_s, false)),
            (PlaidDisconnectOutcome{.kind = PlaidDisconnectOutcome::Kind::drainFailed,
                                    .drainSentence = u"Couldn't finish syncing your bank feed. Try again in a moment."_s}));
  leases.fail = false;
  functions.scriptPlaid(FakeCloudFunctions::kPlaidUnlinkPath, {{500, R"({"error":"The bank is busy."})"}});
  EXPECT_EQ(failureTextOf(plaidDisconnect(parts(), u"u1"_s, u"item-1"_s, false)),
            "PlaidLinkException(The bank is busy.)");
  EXPECT_EQ(liveLinks(), 1);
  EXPECT_EQ(leases.released, leases.opened);
}

}  // namespace
}  // namespace pv
