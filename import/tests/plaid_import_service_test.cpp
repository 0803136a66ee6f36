#include "import/feeds/aggregator/plaid_import_service.h"

#include <gmock/gmock.h>

#include "database/engine/transaction_context.h"
#include "database/tests/qt_printing.h"
#include "import/statements/bank_feed_import_service.h"
#include "import/tests/plaid_ledger.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using ::testing::ElementsAre;
using testsupport::awaitedValue;
using testsupport::failureTextOf;
using testsupport::plaidTxn;

class PlaidApply : public ::testing::Test, protected testsupport::PlaidLedger {
 protected:
  ~PlaidApply() override { testing::expectSoundDocument(*db); }

  PlaidApplyReport apply(QList<PlaidTxn> txns, std::set<QString> modified = {},
                         std::optional<QDateTime> createdAt = std::nullopt, qint64 account = 1) {
    return awaitedValue(service.apply(account, std::move(txns), createdAt, std::move(modified), kSalt, {kAlternate}, seen));
  }
  [[nodiscard]] QString uidOf(qint64 id) const {
    return rows(u"SELECT uid FROM transactions WHERE id = %1"_s.arg(id)).value(0).remove(u'\'');
  }

  const QString kSalt = u"doc-cloud"_s;
  const QString kAlternate = u"doc-own"_s;
  BankFeedImportService writer{*db};
  PlaidImportService service{*db, writer};
  std::shared_ptr<PlaidSeenIds> seen = std::make_shared<PlaidSeenIds>();
};

TEST_F(PlaidApply, NewTransactionsCarryTheirIdAndDerivedUidAndTheSameBatchTwiceAddsNothing) {
  const QList<PlaidTxn> batch{plaidTxn(u"t1"_s, "-12.5"), plaidTxn(u"t2"_s, "40", u"Employer"_s),
                              plaidTxn(u"t1"_s, "-12.5")};
  EXPECT_EQ(apply(batch), (PlaidApplyReport{.added = 2, .skipped = 1}));
  EXPECT_THAT(ledger(), ElementsAre(u"1|3|'12.5'|'Shop'|''|'t1'|0"_s, u"1|3|'40'|'Employer'|''|'t2'|0"_s));
  EXPECT_EQ(uidOf(1), plaidRowUid(kSalt, u"t1"_s));
  EXPECT_EQ(uidOf(2), plaidRowUid(kSalt, u"t2"_s));
  EXPECT_EQ(*seen, (PlaidSeenIds{u"t1"_s, u"t2"_s}));

  EXPECT_EQ(apply(batch), (PlaidApplyReport{.skipped = 3}));
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM transactions"_s), 2);
}

TEST_F(PlaidApply, APostedTransactionTakesOverItsPendingForm) {
  // In one batch only the posted form counts; its uid follows the pending id.
  EXPECT_EQ(apply({plaidTxn(u"p1"_s, "-5"), plaidTxn(u"t1"_s, "-6", u"Shop"_s, u"acc-1"_s, u"p1"_s)}),
            (PlaidApplyReport{.added = 1, .skipped = 1}));
  EXPECT_THAT(ledger(), ElementsAre(u"1|3|'6'|'Shop'|''|'t1'|0"_s));
  EXPECT_EQ(uidOf(1), plaidRowUid(kSalt, u"p1"_s));

  // A pending row in the ledger is restated: payee and state stay; a
  // reconciled one only changes its id.
  store(10, 1, u"p2"_s, 0);
  store(11, 1, u"p3"_s, 2);
  EXPECT_EQ(apply({plaidTxn(u"t2"_s, "-7", u"Other"_s, u"acc-1"_s, u"p2"_s),
                   plaidTxn(u"t3"_s, "-8", u"Other"_s, u"acc-1"_s, u"p3"_s)}),
            (PlaidApplyReport{.restated = 2}));
  EXPECT_THAT(ledger(), ElementsAre(u"1|3|'6'|'Shop'|''|'t1'|0"_s, u"1|0|'7'|'Kept Payee'|''|'t2'|0"_s,
                                    u"1|2|'40'|'Kept Payee'|''|'t3'|0"_s));
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM transactions WHERE id IN (10, 11) AND updated_at > 100"_s), 2);
}

TEST_F(PlaidApply, ChangedTransactionsUpdateTheirRowsUnlessConfirmedEditedOrTheSame) {
  const QDateTime created = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
  store(1, 1, u"m-open"_s, 3);
  store(2, 1, u"m-cleared"_s, 1);
  store(3, 1, u"m-edited"_s, 3);
  exec(u"UPDATE transactions SET updated_at = 2000 WHERE id = 3"_s);
  store(4, 1, u"m-same"_s, 3, "40");
  exec(u"UPDATE transactions SET date = %1 WHERE id = 4"_s.arg(day(QDate(2026, 3, 10))));
  store(5, 1, u"not-modified"_s, 3);
  const std::set<QString> modified{u"m-open"_s, u"m-cleared"_s, u"m-edited"_s, u"m-same"_s};
  PlaidTxn renamed = plaidTxn(u"m-open"_s, "-41", u"New Payee"_s);
  renamed.info.memo = u"note"_s;
  EXPECT_EQ(apply({renamed, plaidTxn(u"m-cleared"_s, "-1"), plaidTxn(u"m-edited"_s, "-1"),
                   plaidTxn(u"m-same"_s, "-40", u"  "_s), plaidTxn(u"not-modified"_s, "-1")},
                  modified, created),
            (PlaidApplyReport{.skipped = 2, .modified = 1, .keptConfirmed = 1, .keptEdited = 1}));
  EXPECT_THAT(ledger(), ElementsAre(u"1|3|'41'|'New Payee'|'note'|'m-open'|0"_s, u"1|1|'40'|'Kept Payee'|''|'m-cleared'|0"_s,
                                    u"1|3|'40'|'Kept Payee'|''|'m-edited'|0"_s, u"1|3|'40'|'Kept Payee'|''|'m-same'|0"_s,
                                    u"1|3|'40'|'Kept Payee'|''|'not-modified'|0"_s));
  EXPECT_EQ(count(u"SELECT updated_at FROM transactions WHERE id = 4"_s), 100) << "unchanged, not written";

  // Changed by an earlier batch of the same drain, the edit check is off.
  seen->insert(u"m-edited"_s);
  EXPECT_EQ(apply({plaidTxn(u"m-edited"_s, "-2", u""_s)}, modified, created), (PlaidApplyReport{.modified = 1}));
  EXPECT_EQ(ledger().at(2), u"1|3|'2'|'Kept Payee'|''|'m-edited'|0"_s);
}

TEST_F(PlaidApply, RowsUnderTheDerivedUidAreNotAddedAgainButAWithdrawnOneIsRevived) {
  // The user deleted the row; another salt of this document made one.
  store(1, 1, u"t-deleted"_s, 3, "40", plaidRowUid(kSalt, u"t-deleted"_s), true);
  store(2, 2, u"t-elsewhere"_s, 3, "40", plaidRowUid(kAlternate, u"t-elsewhere"_s));
  // Withdrawn while pending, in the other account.
  store(3, 2, u"removed:p9"_s, 0, "9", plaidRowUid(kSalt, u"p9"_s), true);
  EXPECT_EQ(apply({plaidTxn(u"t-deleted"_s, "-1"), plaidTxn(u"t-elsewhere"_s, "-1"),
                   plaidTxn(u"t9"_s, "-10", u"Shop"_s, u"acc-1"_s, u"p9"_s)}),
            (PlaidApplyReport{.skipped = 2, .revived = 1}));
  EXPECT_THAT(ledger(), ElementsAre(u"1|3|'40'|'Kept Payee'|''|'t-deleted'|1"_s, u"2|3|'40'|'Kept Payee'|''|'t-elsewhere'|0"_s,
                                    u"1|3|'10'|'Kept Payee'|''|'t9'|0"_s));
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM transactions WHERE id = 3 AND updated_at > 100"_s), 1);
}

TEST_F(PlaidApply, WithdrawalsRemoveRowsThatAreNotClearedOrReconciled) {
  store(1, 1, u"open"_s, 0);
  store(2, 1, u"imported"_s, 3);
  store(3, 1, u"reconciled"_s, 2);
  store(4, 2, u"gone"_s, 0, "40", {}, true);
  EXPECT_EQ(awaitedValue(service.applyRemovals({})), (PlaidRemovalCounts{}));
  EXPECT_EQ(awaitedValue(service.applyRemovals({u"open"_s, u"reconciled"_s, u"open"_s, u"gone"_s, u"unknown"_s,
                                                u"imported"_s})),
            (PlaidRemovalCounts{.keptConfirmed = 1, .removed = 2}));
  EXPECT_THAT(ledger(), ElementsAre(u"1|0|'40'|'Kept Payee'|''|'removed:open'|1"_s,
                                    u"1|3|'40'|'Kept Payee'|''|'removed:imported'|1"_s,
                                    u"1|2|'40'|'Kept Payee'|''|'reconciled'|0"_s, u"2|0|'40'|'Kept Payee'|''|'gone'|1"_s));
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM transactions WHERE id IN (1, 2) AND deleted_at = updated_at AND "
                  "updated_at > 100"_s),
            2);
  EXPECT_EQ(count(u"SELECT updated_at FROM transactions WHERE id = 3"_s), 100);

  EXPECT_EQ(awaitedValue(service.knownPlaidIds({u"open"_s, u"reconciled"_s, u"gone"_s, u"never"_s})),
            (std::set<QString>{u"open"_s, u"reconciled"_s, u"gone"_s}));
  EXPECT_EQ(awaitedValue(service.knownPlaidIds({})), std::set<QString>());

  // Two live rows with one id fail the call; what came before stays.
  store(5, 1, u"first"_s, 0);
  store(6, 1, u"twice"_s, 0);
  store(7, 2, u"twice"_s, 0);
  EXPECT_EQ(failureTextOf(service.applyRemovals({u"first"_s, u"twice"_s})),
            "two live transactions carry the aggregator id twice");
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM transactions WHERE plaid_transaction_id = 'removed:first'"_s), 1);
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM transactions WHERE plaid_transaction_id = 'twice'"_s), 2);
}

TEST_F(PlaidApply, TheUidSaltIsTheCloudUidThenTheDocumentsOwn) {
  struct Case {
    const char* name;
    std::optional<QString> cloud;
    std::optional<QString> own;
    QString salt;  // empty: refused
    QStringList alternates;
  };
  const Case cases[] = {
      {"both", u"cloud"_s, u"own"_s, u"cloud"_s, {u"own"_s}},
      {"the same", u"own"_s, u"own"_s, u"own"_s, {}},
      {"an empty cloud uid", u""_s, u"own"_s, u"own"_s, {}},
      {"the cloud uid only", u"cloud"_s, std::nullopt, u"cloud"_s, {}},
      {"none", std::nullopt, u""_s, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec(u"DELETE FROM settings WHERE key IN ('sync.documentUid', 'document.uid')"_s);
    if (c.cloud) db->setSetting(u"sync.documentUid"_s, *c.cloud).waitForFinished();
    if (c.own) db->setSetting(u"document.uid"_s, *c.own).waitForFinished();
    QFuture<QStringList> read = db->transaction<QStringList>([this](TransactionContext& tx) {
      return QStringList{plaidUidSalt(*db, tx)} + plaidAlternateUidSalts(*db, tx);
    });
    if (c.salt.isEmpty()) {
      EXPECT_EQ(failureTextOf(read), kPlaidNoUidSalt);
    } else {
      EXPECT_EQ(awaitedValue(read), QStringList{c.salt} + c.alternates);
    }
  }
}

}  // namespace
}  // namespace pv
