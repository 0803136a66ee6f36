#include <gtest/gtest.h>

#include <future>

#include "core/tests/test_application.h"
#include "database/access/accounts/banks.h"
#include "database/tables/banks_table.h"
#include "qt_printing.h"
#include "stamped_document.h"
#include "thrown_by.h"
#include "watch_recording.h"

namespace pv {
namespace {

using testing::Recording;

class Banks : public testing::StampedDocument {
 protected:
  void bank(qint64 id, const char* name, const char* catalogId = nullptr,
            std::optional<qint64> deletedAt = std::nullopt) {
    exec(QStringLiteral("INSERT INTO banks (id, name, catalog_id, uid, updated_at, deleted_at) "
                        "VALUES (?, ?, ?, ?, 1, ?)"),
         {id, QString::fromUtf8(name),
          catalogId == nullptr ? SqlValue(SqlNull{}) : SqlValue(QString::fromUtf8(catalogId)),
          QStringLiteral("b%1").arg(id), nullable(deletedAt)});
  }

  void account(qint64 id, const char* name, qint64 bankId, std::optional<qint64> deletedAt = std::nullopt) {
    exec(QStringLiteral("INSERT INTO accounts (id, name, bank_id, uid, updated_at, deleted_at) "
                        "VALUES (?, ?, ?, ?, 1, ?)"),
         {id, QString::fromUtf8(name), bankId, QStringLiteral("a%1").arg(id), nullable(deletedAt)});
  }

  // id:updated_at/deleted_at of every bank, "-" for NULL.
  QString banks() {
    return text("SELECT group_concat(id || ':' || updated_at || '/' || ifnull(deleted_at, '-'), ' ') "
                "FROM (SELECT * FROM banks ORDER BY id)")
        .value_or(QString());
  }

  static constexpr const char* kColumns =
      "SELECT quote(catalog_id) || '|' || name || '|' || country || '|' || address || '|' || phone || '|' || "
      "website || '|' || quote(comment) || '|' || quote(bank_number) || '|' || quote(swift_code) || '|' || "
      "quote(transfer_code) || '|' || length(uid) || '|' || updated_at FROM banks WHERE id = ?";
};

TEST_F(Banks, FieldsAreStoredAsPassedAndTheCodesTrimmedOrNone) {
  const qint64 id = addBank(*db, BankFields{.name = QStringLiteral(" Acme "),
                                            .country = QStringLiteral("US"),
                                            .address = QStringLiteral(" 1 Main St "),
                                            .phone = QStringLiteral(""),
                                            .website = QStringLiteral("   "),
                                            .comment = QStringLiteral("   "),
                                            .bankNumber = QStringLiteral(" 021 "),
                                            .swiftCode = QStringLiteral(""),
                                            .transferCode = QStringLiteral("\tT1\n")})
                        .result();
  EXPECT_EQ(text(QString::fromLatin1(kColumns), {id}),
            QStringLiteral("NULL| Acme |US| 1 Main St ||   |NULL|'021'|NULL|'T1'|32|1000"));

  exec(QStringLiteral("UPDATE banks SET catalog_id = 'cat-1' WHERE id = ?"), {id});
  EXPECT_TRUE(updateBank(*db, id, BankFields{.name = QStringLiteral("Acme Bank"), .comment = QStringLiteral(" ok ")})
                  .result());
  EXPECT_EQ(text(QString::fromLatin1(kColumns), {id}),
            QStringLiteral("'cat-1'|Acme Bank|||||'ok'|NULL|NULL|NULL|32|1001"))
      << "the catalogue id is kept";

  EXPECT_FALSE(updateBank(*db, 99, BankFields{.name = QStringLiteral("X")}).result()) << "no such bank";
  EXPECT_EQ(integer("SELECT count(*) FROM banks"), 1);
}

TEST_F(Banks, ABankInUseIsRefusedWithItsAccountsAndNothingWritten) {
  bank(1, "Acme");
  account(2, "zeta", 1);
  account(3, "Alpha", 1);
  account(4, "Gone", 1, 7);
  const std::optional<BankInUseException> refused =
      testing::thrownBy<BankInUseException>([&] { deleteBank(*db, 1).waitForFinished(); });
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->accountIds(), (std::vector<qint64>{2, 3}));
  EXPECT_EQ(refused->accountNames(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("zeta")}));
  EXPECT_STREQ(refused->what(), "BankInUseException(2 account(s))");
  EXPECT_EQ(banks(), QStringLiteral("1:1/-"));
  EXPECT_EQ(integer("SELECT count(*) FROM accounts WHERE bank_id = 1"), 3);
}

TEST_F(Banks, ABankOnlyDeletedAccountsNameIsDetachedAndDeletedButCountsAsUsed) {
  bank(1, "Acme");
  bank(2, "Unused");
  bank(3, "Gone", nullptr, 4);
  account(2, "Old", 1, 7);
  EXPECT_EQ(unusedBankIds(*db).result(), (std::vector<qint64>{2})) << "a deleted account still uses its bank";
  EXPECT_EQ(deleteUnusedBanks(*db).result(), (std::vector<qint64>{2}));
  EXPECT_EQ(banks(), QStringLiteral("1:1/- 2:1/1000 3:1/4"));
  EXPECT_EQ(deleteUnusedBanks(*db).result(), std::vector<qint64>{});

  EXPECT_TRUE(deleteBank(*db, 1).result());
  EXPECT_EQ(text("SELECT ifnull(bank_id, '-') || '@' || updated_at FROM accounts WHERE id = 2"),
            QStringLiteral("-@1000"));
  EXPECT_EQ(banks(), QStringLiteral("1:1/1000 2:1/1000 3:1/4"));
  EXPECT_FALSE(deleteBank(*db, 99).result());
}

TEST_F(Banks, RestoringRevivesOnlyDeletedBanks) {
  bank(1, "Live");
  bank(2, "Gone", nullptr, 4);
  bank(3, "Also gone", nullptr, 6);
  restoreBanks(*db, {}).waitForFinished();
  EXPECT_EQ(banks(), QStringLiteral("1:1/- 2:1/4 3:1/6"));
  restoreBanks(*db, {1, 2, 3, 99}).waitForFinished();
  EXPECT_EQ(banks(), QStringLiteral("1:1/- 2:1000/- 3:1000/-"));
}

TEST_F(Banks, GetOrCreateLooksForTheCatalogueIdThenTheNameThenCreates) {
  bank(1, "Acme Bank");
  bank(2, " acme bank ");
  bank(3, "Zed", "cat-z");
  bank(4, "Old", "cat-o", 9);
  bank(5, "Old");
  const struct {
    const char* catalogId;
    const char* name;
    std::optional<qint64> found;  // none: a new bank
  } cases[] = {
      {nullptr, "  ACME BANK ", 1},  // no exact name: the first ignoring case
      {nullptr, "acme bank", 2},     // an exact trimmed name wins over a lower id
      {"cat-z", "Other", 3},
      {"cat-x", "zed", 3},           // unknown catalogue id: by name
      {"", "Zed", 3},                // an empty catalogue id does not count
      {"cat-o", "Old", 5},           // the deleted catalogue bank is passed over
      {nullptr, "New", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QString> catalogId =
        c.catalogId == nullptr ? std::nullopt : std::optional<QString>(QString::fromUtf8(c.catalogId));
    const qint64 before = *integer("SELECT count(*) FROM banks");
    const qint64 id = getOrCreateBank(*db, catalogId, QStringLiteral("DE"), QString::fromUtf8(c.name)).result();
    if (c.found.has_value()) {
      EXPECT_EQ(id, *c.found);
      EXPECT_EQ(integer("SELECT count(*) FROM banks"), before);
    } else {
      EXPECT_EQ(text(QString::fromLatin1(kColumns), {id}), QStringLiteral("NULL|New|DE||||NULL|NULL|NULL|NULL|32|1000"));
    }
  }
  const qint64 catalogued =
      getOrCreateBank(*db, QStringLiteral("cat-n"), QStringLiteral("FR"), QStringLiteral(" Nouvelle ")).result();
  EXPECT_EQ(text("SELECT catalog_id || '|' || name || '|' || country FROM banks WHERE id = ?", {catalogued}),
            QStringLiteral("cat-n|Nouvelle|FR"));
}

TEST_F(Banks, ANewBankIsStampedPastTheCursor) {
  // A pull moved the cursor past this device's clock: a bank inserted with
  // the current time would lie behind it and never be pushed.
  db->setSetting(QStringLiteral("sync.cursor.banks"), QStringLiteral("4000")).waitForFinished();
  const qint64 id = getOrCreateBank(*db, std::nullopt, QString(), QStringLiteral("Acme")).result();
  EXPECT_EQ(integer("SELECT updated_at FROM banks WHERE id = ?", {id}), 4001);
}

TEST_F(Banks, ConcurrentCallsForOneBankGiveOneRow) {
  std::promise<void> go;
  const std::shared_future<void> released = go.get_future().share();
  QFuture<void> hold = db->run<void>([released](Connection&) { released.wait(); });
  std::vector<QFuture<qint64>> byName;
  for (const char* name : {"Acme", " acme", "ACME "}) {
    byName.push_back(getOrCreateBank(*db, std::nullopt, QString(), QString::fromUtf8(name)));
  }
  std::vector<QFuture<qint64>> byCatalog;
  for (const char* name : {"One", "Two"}) {
    byCatalog.push_back(getOrCreateBank(*db, QStringLiteral("cat-1"), QString(), QString::fromUtf8(name)));
  }
  EXPECT_TRUE(db->inFlightCalls().pending(QStringLiteral("bank:acme")));
  EXPECT_TRUE(db->inFlightCalls().pending(QStringLiteral("bank:cat:cat-1")));
  go.set_value();
  hold.waitForFinished();
  for (const QFuture<qint64>& call : byName) EXPECT_EQ(call.result(), byName.front().result());
  for (const QFuture<qint64>& call : byCatalog) EXPECT_EQ(call.result(), byCatalog.front().result());
  EXPECT_EQ(integer("SELECT count(*) FROM banks"), 2);
}

TEST_F(Banks, TheWatchListsLiveBanksByName) {
  testsupport::ensureApplication();
  bank(1, "b");
  bank(2, "A");
  bank(3, "Gone", nullptr, 5);
  Recording<std::vector<Bank>> seen;
  WatchSubscription subscription;
  testing::subscribeAndWait(watchBanks(*db), seen, subscription);
  EXPECT_EQ(testing::idsOf(seen.values), (std::vector<std::vector<qint64>>{{2, 1}}));
  restoreBanks(*db, {3}).waitForFinished();
  ASSERT_TRUE(testsupport::spinUntil([&] { return seen.values.size() == 2; }));
  EXPECT_EQ(testing::idsOf(seen.values).back(), (std::vector<qint64>{2, 3, 1}));
}

}  // namespace
}  // namespace pv
