#include "database/migration/seeding.h"

#include <gtest/gtest.h>

#include <QFuture>

#include <mutex>
#include <stdexcept>

#include "core/uid.h"
#include "database/migration/bank_catalog.h"
#include "database/migration/uid_repairs.h"
#include "database_doubles.h"
#include "repair_test_support.h"
#include "database/tests/thrown_by.h"

namespace pv {
namespace {

using testing::DatabaseFixture;
using testing::execute;
using testing::integerOf;
using testing::textOf;

// Stand-ins for the steps of other units: each notes its name and what the
// document held when it ran, so the order shows.
class RecordedSteps {
 public:
  explicit RecordedSteps(DatesCorrectionResult dates) : dates_(dates) {}

  SeedingSteps steps() {
    return {.correctDatesAtOpen =
                [this](AppDatabase& db) {
                  note(db, "dates");
                  return QtFuture::makeReadyFuture(dates_);
                },
            .mergeDuplicateCurrencies =
                [this](AppDatabase& db) {
                  note(db, "merge");
                  if (failMerge) throw std::runtime_error("merge failed");
                  return QtFuture::makeReadyFuture();
                },
            .keepOneSurvivorPerNaturalKeyOf =
                [this](AppDatabase& db) {
                  note(db, "survivors");
                  return QtFuture::makeReadyFuture();
                }};
  }
  [[nodiscard]] std::vector<QString> seen() const {
    const std::lock_guard lock(mutex_);
    return seen_;
  }

  bool failMerge = false;

 private:
  // name: currencies/portfolios/document uid present, and whether a
  // non-opaque uid is still there.
  void note(AppDatabase& db, const char* name) {
    const qint64 seeded = integerOf(db, QStringLiteral("SELECT (SELECT count(*) FROM currencies) || (SELECT count(*) "
                                                       "FROM portfolios) || (SELECT count(*) FROM settings WHERE key = "
                                                       "'document.uid')"));
    const bool nonOpaque = hasNonOpaqueUids(db).result();
    const std::lock_guard lock(mutex_);
    seen_.push_back(QStringLiteral("%1 %2%3").arg(QLatin1String(name)).arg(seeded).arg(nonOpaque ? " x" : ""));
  }

  DatesCorrectionResult dates_;
  mutable std::mutex mutex_;
  std::vector<QString> seen_;
};

class SeedingTest : public ::testing::Test {
 protected:
  DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(QStringLiteral("doc.pvdb")), f.services());
};

TEST_F(SeedingTest, SeedsAnEmptyDocumentOnceAndRepeatsSafely) {
  RecordedSteps recorded(DatesCorrectionResult::nothingToDo);
  ensureSeeded(*db, recorded.steps()).waitForFinished();
  const std::optional<QString> documentUid = db->documentUid().result();
  ensureSeeded(*db, recorded.steps()).waitForFinished();

  EXPECT_EQ(textOf(*db, QStringLiteral("SELECT group_concat(code || ' ' || name || ' ' || symbol || ' ' || "
                                       "decimal_places, ';') FROM currencies")),
            QStringLiteral("USD US Dollar $ 2"));
  EXPECT_EQ(textOf(*db, QStringLiteral("SELECT group_concat(name, ';') FROM portfolios")), QStringLiteral("Main"));
  ASSERT_TRUE(documentUid.has_value());
  EXPECT_EQ(documentUid->size(), 32);
  EXPECT_EQ(db->documentUid().result(), documentUid);
}

TEST_F(SeedingTest, LeavesWhatTheDocumentAlreadyHas) {
  execute(*db, QStringLiteral("INSERT INTO currencies (code, name) VALUES ('EUR', 'Euro');"
                              "UPDATE portfolios SET name = 'Old', deleted_at = 100;"
                              "UPDATE settings SET value = 'kept' WHERE key = 'document.uid';"));
  RecordedSteps recorded(DatesCorrectionResult::corrected);
  ensureSeeded(*db, recorded.steps()).waitForFinished();

  EXPECT_EQ(textOf(*db, QStringLiteral("SELECT group_concat(code, ';') FROM currencies")), QStringLiteral("EUR"));
  EXPECT_EQ(textOf(*db, QStringLiteral("SELECT group_concat(name, ';') FROM portfolios")), QStringLiteral("Old"));
  EXPECT_EQ(db->documentUid().result(), QStringLiteral("kept"));
}

TEST_F(SeedingTest, RunsItsStepsInOrderAndChoosesSurvivorsOnlyAfterACleanDatesCorrection) {
  struct Case {
    DatesCorrectionResult dates;
    bool survivors;
  };
  const Case cases[] = {{DatesCorrectionResult::nothingToDo, true},     {DatesCorrectionResult::corrected, true},
                        {DatesCorrectionResult::noBackupMethod, false}, {DatesCorrectionResult::noBackup, false},
                        {DatesCorrectionResult::closed, false},         {DatesCorrectionResult::failed, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.dates));
    DatabaseFixture fresh;
    auto doc = AppDatabase::forFile(fresh.file(QStringLiteral("doc.pvdb")), fresh.services());
    execute(*doc, QStringLiteral("INSERT INTO tags (name, uid) VALUES ('t', 'TAG');"));
    RecordedSteps recorded(c.dates);

    ensureSeeded(*doc, recorded.steps()).waitForFinished();

    std::vector<QString> expected{QStringLiteral("dates 11 x"), QStringLiteral("merge 111 x")};
    if (c.survivors) expected.push_back(QStringLiteral("survivors 111 x"));
    EXPECT_EQ(recorded.seen(), expected);
    EXPECT_FALSE(hasNonOpaqueUids(*doc).result());  // the uid repair ran last
  }
}

TEST_F(SeedingTest, AFailingStepEndsTheSequenceAndKeepsWhatWasDone) {
  execute(*db, QStringLiteral("INSERT INTO tags (name, uid) VALUES ('t', 'TAG');"));
  RecordedSteps recorded(DatesCorrectionResult::nothingToDo);
  recorded.failMerge = true;

  EXPECT_THROW(ensureSeeded(*db, recorded.steps()).waitForFinished(), std::runtime_error);

  EXPECT_EQ(recorded.seen(), (std::vector<QString>{QStringLiteral("dates 11 x"), QStringLiteral("merge 111 x")}));
  EXPECT_TRUE(hasNonOpaqueUids(*db).result());
  EXPECT_EQ(integerOf(*db, QStringLiteral("SELECT count(*) FROM currencies")), 1);
}

// The real steps: two live prices of one investment and day are cut to one
// only after a clean dates correction; a day stored at a writer's midnight
// with no backup action leaves the correction undone and both prices live.
TEST_F(SeedingTest, TheRealStepsKeepSurvivorsOnlyAfterACleanCorrection) {
  const qint64 day = 1704103200;  // 2024-01-01 10:00 UTC
  for (const bool legacyDay : {false, true}) {
    SCOPED_TRACE(legacyDay);
    DatabaseFixture fresh;
    auto doc = AppDatabase::forFile(fresh.file(QStringLiteral("doc.pvdb")), fresh.services());
    execute(*doc, QStringLiteral("INSERT INTO investments (id, symbol, uid) VALUES (1, 'X', '%1');"
                                 "INSERT INTO investment_prices (investment_id, date, price, uid, updated_at) "
                                 "VALUES (1, %2, '1.5', '%3', 100), (1, %2, '1.6', '%4', 200);")
                      .arg(newUid())
                      .arg(day)
                      .arg(newUid(), newUid()));
    if (legacyDay) {
      execute(*doc, QStringLiteral("INSERT INTO accounts (id, name) VALUES (1, 'Cash');"
                                   "INSERT INTO transactions (account_id, date, type, amount) VALUES (1, %1, 1, '2');")
                        .arg(day - 10 * 3600 + 5 * 3600));
    }

    ensureSeeded(*doc).waitForFinished();

    EXPECT_EQ(doc->datesCorrection().lastResult(),
              legacyDay ? DatesCorrectionResult::noBackupMethod : DatesCorrectionResult::nothingToDo);
    EXPECT_EQ(integerOf(*doc, QStringLiteral("SELECT count(*) FROM investment_prices WHERE deleted_at IS NULL")),
              legacyDay ? 2 : 1);
    EXPECT_EQ(textOf(*doc, QStringLiteral("SELECT group_concat(code, ';') FROM currencies")), QStringLiteral("USD"));
  }
}

TEST_F(SeedingTest, RefusesAMissingStep) {
  RecordedSteps recorded(DatesCorrectionResult::nothingToDo);
  SeedingSteps steps = recorded.steps();
  steps.keepOneSurvivorPerNaturalKeyOf = nullptr;
  const std::optional<ArgumentError> error = pv::testing::thrownBy<ArgumentError>([&] {
    (void)ensureSeeded(*db, steps);
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->field(), "steps.keepOneSurvivorPerNaturalKeyOf");
  EXPECT_TRUE(recorded.seen().empty());
}

const std::vector<BankCatalogEntry> kBanks = {
    {QStringLiteral("b-1"), QStringLiteral("Alpha Bank"), QStringLiteral("US")},
    {QStringLiteral("b-2"), QStringLiteral("Beta Bank"), QStringLiteral("GB")},
    {QStringLiteral("b-3"), QStringLiteral("Gamma Bank"), QStringLiteral("DE")}};

QString seededBanks(AppDatabase& db) {
  return textOf(db, QStringLiteral("SELECT group_concat(catalog_id || ' ' || name || ' ' || country || ' ' || uid || "
                                   "' ' || updated_at, ';') FROM (SELECT * FROM banks ORDER BY id)"))
      .value_or(QString());
}

TEST_F(SeedingTest, SeedsAnEmptyBankListOnly) {
  ensureSeededBanks(*db, kBanks).waitForFinished();
  ensureSeededBanks(*db, kBanks).waitForFinished();

  QStringList expected;
  for (const BankCatalogEntry& bank : kBanks) {
    expected << QStringLiteral("%1 %2 %3 %4 0")
                    .arg(bank.id, bank.name, bank.country, derivedUid(QStringLiteral("bank:catalog"), {bank.id}));
  }
  EXPECT_EQ(seededBanks(*db), expected.join(QLatin1Char(';')));

  // A list whose banks are all soft-deleted is not empty.
  execute(*db, QStringLiteral("DELETE FROM banks WHERE id > 1; UPDATE banks SET deleted_at = 5;"));
  ensureSeededBanks(*db, kBanks).waitForFinished();
  EXPECT_EQ(integerOf(*db, QStringLiteral("SELECT count(*) FROM banks")), 1);
}

// Seeding one row at a time left a partial list that no later open completed.
TEST_F(SeedingTest, ABankSeedThatFailsHalfWayLeavesTheListEmptyForTheNextTry) {
  execute(*db, QStringLiteral("CREATE TEMP TRIGGER refuse_b3 BEFORE INSERT ON banks WHEN NEW.catalog_id = 'b-3' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  EXPECT_ANY_THROW(ensureSeededBanks(*db, kBanks).waitForFinished());
  EXPECT_EQ(integerOf(*db, QStringLiteral("SELECT count(*) FROM banks")), 0);

  execute(*db, QStringLiteral("DROP TRIGGER temp.refuse_b3;"));
  ensureSeededBanks(*db, kBanks).waitForFinished();
  EXPECT_EQ(integerOf(*db, QStringLiteral("SELECT count(*) FROM banks")), 3);
}

TEST_F(SeedingTest, IntegrityRepairsAddUpAndAnUnreadableCountStartsAgain) {
  EXPECT_EQ(integrityRepairCount(*db).result(), 0);
  addIntegrityRepairs(*db, 3).waitForFinished();
  EXPECT_EQ(db->getSetting(QStringLiteral("sync.integrityRepairs")).result(), QStringLiteral("3"));
  addIntegrityRepairs(*db, 2).waitForFinished();
  EXPECT_EQ(integrityRepairCount(*db).result(), 5);

  db->setSetting(QStringLiteral("sync.integrityRepairs"), QStringLiteral("lots")).waitForFinished();
  EXPECT_EQ(integrityRepairCount(*db).result(), 0);
  addIntegrityRepairs(*db, 4).waitForFinished();
  EXPECT_EQ(db->getSetting(QStringLiteral("sync.integrityRepairs")).result(), QStringLiteral("4"));
}

}  // namespace
}  // namespace pv
