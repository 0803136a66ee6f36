#include "cloud/sync/sync_fk_registry.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "cloud/sync/apply_outcome.h"
#include "cloud/sync/tests/sync_document.h"
#include "core/error.h"
#include "database/engine/transaction_context.h"

namespace pv {
namespace {

class SyncFkRegistryTest : public testsupport::SyncDocument {
 protected:
  std::shared_ptr<const SyncFkRegistry> registry() {
    return db->run<std::shared_ptr<const SyncFkRegistry>>([this](Connection& c) { return syncFkRegistry(*db, c); })
        .result();
  }
  static QStringList texts(const std::vector<FkColumn>& columns) {
    QStringList made;
    for (const FkColumn& column : columns) made << column.toString();
    return made;
  }
};

TEST_F(SyncFkRegistryTest, EverySyncedTableMapsToItsReferencesWithTheirKinds) {
  const std::shared_ptr<const SyncFkRegistry> derived = registry();
  EXPECT_EQ(derived->size(), 26U);
  EXPECT_TRUE(derived->at(QStringLiteral("tags")).empty());
  EXPECT_EQ(texts(derived->at(QStringLiteral("transactions"))).filter(QStringLiteral("(account_id ")),
            QStringList{QStringLiteral("FkColumn(account_id -> accounts, FkKind.uid, NOT NULL)")});
  EXPECT_TRUE(texts(derived->at(QStringLiteral("accounts")))
                  .contains(QStringLiteral("FkColumn(currency_id -> currencies, FkKind.currency)")));
  EXPECT_TRUE(texts(derived->at(QStringLiteral("exchange_rates")))
                  .contains(QStringLiteral("FkColumn(from_currency_id -> currencies, FkKind.currency, NOT NULL)")));
  for (const auto& [table, columns] : *derived) {
    for (const FkColumn& column : columns) EXPECT_NE(column.kind, FkKind::unsupported) << column.toString().toStdString();
  }
  EXPECT_EQ(registry(), derived);  // kept with the database
}

TEST_F(SyncFkRegistryTest, EachOpenDatabaseDerivesItsOwn) {
  const std::shared_ptr<const SyncFkRegistry> first = registry();
  QTemporaryDir otherFolder;
  std::unique_ptr<AppDatabase> other = AppDatabase::forEncryptedFile(
      QDir(otherFolder.path()).filePath(QStringLiteral("other.pvdb")), QByteArray(32, '\x33'),
      DatabaseServices{clock, backups, scrub, tables.clientDefaults(), tables.computerClock()});
  const auto second =
      other->run<std::shared_ptr<const SyncFkRegistry>>([&](Connection& c) { return syncFkRegistry(*other, c); })
          .result();
  EXPECT_NE(second, first);
  EXPECT_EQ(*second, *first);
  other->close().waitForFinished();
}

TEST_F(SyncFkRegistryTest, AReferenceThatCannotTravelFailsEveryCallAndIsNotCached) {
  exec("ALTER TABLE tags ADD COLUMN segment_uid TEXT REFERENCES segments(uid)");
  exec("ALTER TABLE payees ADD COLUMN note_key TEXT REFERENCES settings(key)");
  const char* expected =
      "The sync wire has no rule for foreign key(s) payees.note_key, tags.segment_uid: their parent table is "
      "neither syncable nor currencies. Give the parent a uid and make it syncable, or add the rule in "
      "sync_fk_registry.";
  for (int call = 0; call < 2; ++call) {
    try {
      (void)registry();
      ADD_FAILURE() << "no error";
    } catch (const SyncFkRegistryError& error) {
      EXPECT_STREQ(error.what(), expected);
    }
  }
  const SyncFkRegistry unchecked = db->run<SyncFkRegistry>([](Connection& c) { return deriveSyncFkRegistry(c); }).result();
  EXPECT_EQ(unchecked.at(QStringLiteral("tags")).back().toString(),
            QStringLiteral("FkColumn(segment_uid -> segments, FkKind.unsupported)"));
}

TEST(ApplyOutcomeTest, TextFormsAndResends) {
  struct Case {
    ApplyOutcome outcome;
    const char* text;
  };
  const Case cases[] = {
      {ApplyOutcome::applied(1700), "ApplyOutcome(ApplyKind.applied, stamp: 1700)"},
      {ApplyOutcome::noop(NoopReason::tombstoneOfNothing), "ApplyOutcome(ApplyKind.noop, NoopReason.tombstoneOfNothing)"},
      {ApplyOutcome::parked(QStringLiteral("missingParent")), "ApplyOutcome(ApplyKind.parked, missingParent)"},
      {ApplyOutcome::noop(NoopReason::lwwLost).withResend(true, 42), "ApplyOutcome(ApplyKind.noop, NoopReason.lwwLost)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.outcome.toString(), QString::fromLatin1(c.text));

  const ApplyOutcome plain = ApplyOutcome::noop(NoopReason::lwwLost);
  EXPECT_FALSE(plain.resend());
  EXPECT_FALSE(plain.deleted());
  EXPECT_FALSE(plain.stampSecs().has_value());
  const ApplyOutcome resent = plain.withResend(true, 42);
  EXPECT_EQ(resent.kind(), ApplyKind::noop);
  EXPECT_EQ(resent.reason(), NoopReason::lwwLost);
  EXPECT_TRUE(resent.resend());
  EXPECT_TRUE(resent.deleted());
  EXPECT_EQ(resent.stampSecs(), 42);
  EXPECT_FALSE(ApplyOutcome::applied(1).withResend().deleted());
}

TEST_F(SyncFkRegistryTest, LocalIdsOfUidsInSyncedTablesOnly) {
  const auto idOf = [this](const char* table, const char* uid) {
    return db->run<std::optional<qint64>>([=](Connection& c) {
        return localIdOfUid(c, QString::fromLatin1(table), QString::fromLatin1(uid));
      }).result();
  };
  EXPECT_EQ(idOf("accounts", "a1"), 1);
  EXPECT_FALSE(idOf("accounts", "nobody").has_value());
  EXPECT_THROW((void)idOf("settings", "a1"), ArgumentError);
  EXPECT_THROW((void)idOf("accounts; DROP TABLE accounts", "a1"), ArgumentError);
}

TEST_F(SyncFkRegistryTest, APlainWriteIsToldToTheListenersOfItsTable) {
  std::mutex mutex;
  std::set<QString> told;
  const TablesChangedSubscription listening = db->listenToTablesChanged([&](const std::set<QString>& written) {
    const std::lock_guard lock(mutex);
    told.insert(written.begin(), written.end());
  });
  db->transaction<void>([this](TransactionContext& tx) {
      tx.connection().execute("UPDATE tags SET name = name");
      notifyTableWrite(*db, tx.connection(), QStringLiteral("tags"));
    }).waitForFinished();
  {
    const std::lock_guard lock(mutex);
    EXPECT_EQ(told, std::set<QString>{QStringLiteral("tags")});
  }
  EXPECT_THROW(db->run<void>([this](Connection& c) { notifyTableWrite(*db, c, QStringLiteral("nothing")); })
                   .waitForFinished(),
               ArgumentError);
}

}  // namespace
}  // namespace pv
