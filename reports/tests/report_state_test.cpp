#include "app/state/state_container.h"
#include "reports/state/report_state.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/navigation/shell_inputs.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/database.h"

namespace pv {
namespace {

class ReportState : public ::testing::Test {
 protected:
  ReportState() { testsupport::ensureApplication(); }

  void show(const std::shared_ptr<AppDatabase>& db, const char* path) {
    container.controller(documentManagerProvider).setSession({db, QString::fromLatin1(path)});
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> first = documents.open("first.pvdb");
  std::shared_ptr<AppDatabase> second = documents.open("second.pvdb");
  StateContainer container;
};

TEST_F(ReportState, StartsOnCategorySpendingOverAnUnchosenCurrentYear) {
  const ReportCriteria start = container.read(reportCriteriaProvider);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(*start, *startCriteria());
  EXPECT_EQ(start->period, Period(PeriodType::currentYear));
  EXPECT_FALSE(start->periodChosen);
  EXPECT_EQ(container.read(selectedReportProvider), ReportKind::category);
  EXPECT_FALSE(container.read(reportConsolidatedProvider));
  EXPECT_EQ(container.read(reportsPrintRequestProvider), 0);
  EXPECT_EQ(container.read(reportsAddFavoriteRequestProvider), 0);
}

TEST_F(ReportState, AnotherDocumentResetsTheCriteriaButKeepsTheKindAndTheScope) {
  show(first, "first.pvdb");
  const ReportCriteria narrowed = container.read(reportCriteriaProvider)
                                      ->copyWith({.period = Period(PeriodType::previousMonth),
                                                  .usePayeesFilter = true,
                                                  .payeeIds = std::set<qint64>{3},
                                                  .text = QStringLiteral("rent")});
  container.controller(reportCriteriaProvider).set(narrowed);
  container.set(selectedReportProvider, ReportKind::budgetCategory);
  container.set(reportConsolidatedProvider, true);
  EXPECT_EQ(container.read(reportCriteriaProvider), narrowed);

  // The same document under another name changes nothing.
  show(first, "renamed.pvdb");
  EXPECT_EQ(container.read(reportCriteriaProvider), narrowed);

  show(second, "second.pvdb");
  EXPECT_EQ(*container.read(reportCriteriaProvider), *startCriteria());
  EXPECT_EQ(container.read(selectedReportProvider), ReportKind::budgetCategory);
  EXPECT_TRUE(container.read(reportConsolidatedProvider));
}

}  // namespace
}  // namespace pv
