#include "import/legacy/legacy_doctor_plan.h"

#include <gmock/gmock.h>

#include "app/state/state_container.h"
#include "database/access/transactions/attachments.h"
#include "database/tests/database_doubles.h"
#include "database/tests/repair_test_support.h"
#include "documents/doctor/doctor_service.h"
#include "documents/doctor/doctor_state.h"
#include "documents/doctor/legacy_schedules.h"
#include "import/import_overrides.h"
#include "import/tests/mapping_test_support.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using ::testing::IsEmpty;

class NoFolder final : public AttachmentService {
 public:
  [[nodiscard]] QString directory() const override { return u"/nonexistent/pv-attachments"_s; }
  QFuture<QString> copyIn(const QString&) override { return QtFuture::makeReadyFuture(QString()); }
};

// The export keeps "Rent" as a weekly deposit into Cash of 50 with a
// transfer-free formula-free amount, four payments left.
constexpr const char* kExport = R"j( {"Accounts":[{"ID":1,"Name":"Cash"}],"Tags":[{"ID":4}],
  "Bills":[{"ID":7,"AccountID":1,"Amount":50,"TransactionType":1,"Frequency":2,"NextDate":"2026-01-05",
            "Comment":"Rent","NumberOfPayments":4,"Tags":[{"TagID":4}]},
           {"ID":8,"AccountID":1,"Amount":0,"Expression":"Balance(\"Cash\")","TransactionType":3,"TransferAccountID":1}]})j";

TEST(DoctorLegacyPlan, CarriesThePlannedAccountsAndBills) {
  const std::optional<LegacyPlan> plan = legacyPlanOfKeptExport(QString::fromUtf8(kExport));
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->accounts.size(), 1u);
  EXPECT_EQ(plan->accounts[0].legacyId, 1);
  EXPECT_EQ(plan->accounts[0].name, u"Cash"_s);
  ASSERT_EQ(plan->bills.size(), 1u);  // the self-transfer is stashed
  const LegacyPlanBill& rent = plan->bills[0];
  EXPECT_EQ(rent.accountId, 1);
  EXPECT_EQ(rent.typeCode, 1);
  EXPECT_EQ(rent.frequencyCode, 2);
  EXPECT_EQ(rent.nextDate, QDate(2026, 1, 5));
  EXPECT_EQ(rent.comment, u"Rent"_s);
  EXPECT_EQ(rent.remainingPayments, 4);
  EXPECT_EQ(rent.amount, Decimal(50));
  EXPECT_EQ(rent.tagCount, 1);
  EXPECT_EQ(rent.splitLineCount, 0);

  EXPECT_EQ(legacyPlanOfKeptExport(u"<Export/>"_s), std::nullopt);
  EXPECT_EQ(legacyPlanOfKeptExport(u"{\"Accounts\": ["_s), std::nullopt);
}

// A document filled by an earlier import that made "Rent" a monthly
// withdrawal, with the export it kept.
class MisreadBill : public ::testing::Test {
 protected:
  MisreadBill() {
    exec(u"INSERT OR REPLACE INTO portfolios (id, name, uid) VALUES (1, 'Main', 'p1')"_s);
    exec(u"INSERT INTO accounts (id, name, uid) VALUES (1, 'Cash', 'a1')"_s);
    exec(
        u"INSERT INTO scheduled_transactions (id, portfolio_id, account_id, type, amount, comment, frequency_code, "
        "anchor_date, next_date, uid) VALUES (1, 1, 1, 2, '50', 'Rent', 4, 1767607200, 2051258400, 'r1')"_s);
    db->setSetting(u"legacy_import_payload_v1"_s, QString::fromUtf8(kExport)).waitForFinished();
  }
  void exec(const QString& sql) { pv::testing::execute(*db, sql); }
  std::vector<MisimportedSchedule> misimportedWith(StateContainer& container) {
    DoctorService doctor(*db, attachments, NumberMarks{}, PreRepairBackup{},
                         DoctorFinderSources{container.read(legacyPlanReaderProvider), nullptr});
    return doctor.misimportedSchedules().result();
  }

  testing::DatabaseFixture fixture;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(fixture.file(u"doc.pvdb"_s), fixture.services());
  NoFolder attachments;
};

TEST_F(MisreadBill, TheDoctorFindsItThroughTheImportsReader) {
  StateContainer installed(importOverrides());
  const std::vector<MisimportedSchedule> found = misimportedWith(installed);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].scheduleId, 1);
  EXPECT_EQ(found[0].typeCode, 2);
  EXPECT_EQ(found[0].frequencyCode, 4);
  EXPECT_EQ(found[0].legacyTypeCode, 1);
  EXPECT_EQ(found[0].legacyFrequencyCode, 2);
  EXPECT_EQ(found[0].missingPayments, 4);

  StateContainer bare;  // without the import the reader is empty
  EXPECT_FALSE(bare.read(legacyPlanReaderProvider));
  EXPECT_THAT(misimportedWith(bare), IsEmpty());
}

}  // namespace
}  // namespace pv
