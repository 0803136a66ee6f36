#include "ui/lists/payees/payee_tidy_preview.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <numeric>

#include "core/tests/test_application.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/lists/payees/expandable_row.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

PayeeTidyGroup group(const QString& name, PayeeTidyReason reason, std::vector<qint64> ids, qint64 transactions) {
  PayeeTidyGroup made(name, reason, QString());
  made.payeeIds = std::move(ids);
  made.transactionCount = transactions;
  made.keepPayeeId = made.payeeIds.empty() ? 0 : made.payeeIds.front();
  return made;
}

// Ids first .. first + count - 1.
std::vector<qint64> ids(qint64 first, qint64 count) {
  std::vector<qint64> made(static_cast<std::size_t>(count));
  std::iota(made.begin(), made.end(), first);
  return made;
}

std::vector<QString> texts(const QWidget& row) {
  std::vector<QString> lines;
  if (const QWidget* body = row.findChild<QWidget*>(u"row-lines"_s)) {
    for (const QLabel* label : body->findChildren<QLabel*>()) lines.push_back(label->text());
  }
  return lines;
}

class PayeeTidyPreviewTest : public ::testing::Test {
 protected:
  PayeeTidyPreviewTest() { testsupport::ensureApplication(); }

  std::unique_ptr<PayeeTidyPreviewList> list(const PayeeTidyPlan& plan, std::map<qint64, QString> names = {},
                                             NumberMarks marks = {}) {
    auto made = std::make_unique<PayeeTidyPreviewList>(plan, std::move(names), kTidyGroupLimit, marks);
    made->setPalette(AppTheme::fromAccent(QColor(0x00796B), Brightness::light, false).palette());
    made->resize(600, 500);
    made->show();
    return made;
  }
  static ExpandableRow* row(QWidget& list, qint64 kept) {
    return list.findChild<ExpandableRow*>(u"tidy-group-"_s + QString::number(kept));
  }
};

TEST_F(PayeeTidyPreviewTest, ListsMergesAndRenamesByMemberCountKeepingThePlansOrderOfEqualOnes) {
  PayeeTidyPlan plan;
  plan.groups = {group(u"Library"_s, PayeeTidyReason::unchanged, {1}, 4),
                 group(u"Cafe"_s, PayeeTidyReason::normalized, {2, 3}, 2),
                 group(u"Bakery"_s, PayeeTidyReason::normalized, {4}, 0),
                 group(u"Shop"_s, PayeeTidyReason::unchanged, {5, 6, 7}, 9),
                 group(u"Deli"_s, PayeeTidyReason::rule, {8, 9}, 1)};
  std::vector<QString> names;
  for (const PayeeTidyGroup& g : previewGroups(plan)) names.push_back(g.name());
  EXPECT_EQ(names, (std::vector<QString>{u"Shop"_s, u"Cafe"_s, u"Deli"_s, u"Bakery"_s}));
}

TEST_F(PayeeTidyPreviewTest, SinglePayeesThatKeepTheirNamesLeaveNothingToTidy) {
  PayeeTidyPlan plan;
  plan.groups = {group(u"Library"_s, PayeeTidyReason::unchanged, {1}, 4)};
  const auto shown = list(plan);
  ASSERT_NE(shown->findChild<QLabel*>(u"tidy-nothing"_s), nullptr);
  EXPECT_EQ(shown->findChild<QLabel*>(u"tidy-nothing"_s)->text(),
            u"Nothing to tidy: your payee names are already clean."_s);
  EXPECT_TRUE(shown->listed().empty());
}

TEST_F(PayeeTidyPreviewTest, SubtitlesCountMembersAndGroupedTransactionsAndFlagLargeMerges) {
  PayeeTidyPlan plan;
  plan.groups = {group(u"Twenty one"_s, PayeeTidyReason::normalized, ids(100, 21), 12345),
                 group(u"Twenty"_s, PayeeTidyReason::normalized, ids(200, 20), 1),
                 group(u"Renamed"_s, PayeeTidyReason::normalized, {300}, 0)};
  const NumberMarks dots{u","_s, u"."_s};
  const auto shown = list(plan, {}, dots);
  ASSERT_NE(row(*shown, 100), nullptr);
  EXPECT_EQ(row(*shown, 100)->subtitle().text(), u"21 payees · 12.345 transactions · large merge: check it"_s);
  EXPECT_EQ(row(*shown, 100)->subtitle().foregroundRole(), QPalette::BrightText);
  EXPECT_EQ(row(*shown, 200)->subtitle().text(), u"20 payees · 1 transaction"_s);
  EXPECT_NE(row(*shown, 200)->subtitle().foregroundRole(), QPalette::BrightText);
  EXPECT_EQ(row(*shown, 300)->subtitle().text(), u"1 payee · 0 transactions"_s);
  EXPECT_EQ(row(*shown, 300)->title().fullText(), u"Renamed"_s);
}

TEST_F(PayeeTidyPreviewTest, AnOpenRowNamesEightMembersThenCountsTheRest) {
  PayeeTidyPlan plan;
  plan.groups = {group(u"Nine"_s, PayeeTidyReason::normalized, ids(1, 9), 9),
                 group(u"Eight"_s, PayeeTidyReason::normalized, ids(20, 8), 8)};
  std::map<qint64, QString> names;
  for (qint64 id = 1; id <= 27; ++id) names.emplace(id, u"Payee %1"_s.arg(id));
  names.erase(21);  // no longer a payee row
  const auto shown = list(plan, names);

  ExpandableRow* nine = row(*shown, 1);
  ASSERT_NE(nine, nullptr);
  EXPECT_TRUE(texts(*nine).empty());  // lines are made when the row opens
  nine->setExpanded(true);
  const std::vector<QString> nineLines = texts(*nine);
  ASSERT_EQ(nineLines.size(), 9u);
  EXPECT_EQ(nineLines.front(), u"Payee 1"_s);
  EXPECT_EQ(nineLines[7], u"Payee 8"_s);
  EXPECT_EQ(nineLines.back(), u"…and 1 more"_s);

  ExpandableRow* eight = row(*shown, 20);
  eight->setExpanded(true);
  const std::vector<QString> eightLines = texts(*eight);
  ASSERT_EQ(eightLines.size(), 8u);
  EXPECT_EQ(eightLines[1], u"#21"_s);
  EXPECT_EQ(eightLines.back(), u"Payee 27"_s);
  testsupport::saveScreenshot(*shown, u"payee_tidy_preview"_s);

  eight->setExpanded(false);
  EXPECT_FALSE(eight->findChild<QWidget*>(u"row-lines"_s)->isVisible());
}

TEST_F(PayeeTidyPreviewTest, PastTheLimitOneLineCountsTheGroupsLeftOut) {
  PayeeTidyPlan plan;
  for (qint64 i = 1; i <= 101; ++i) plan.groups.push_back(group(u"G%1"_s.arg(i), PayeeTidyReason::normalized, {i}, 1));
  const auto shown = list(plan);
  EXPECT_EQ(shown->listed().size(), 100u);
  // Found by name: without a meta-object of their own, rows are just widgets to findChildren.
  EXPECT_EQ(shown->findChildren<QWidget*>(QRegularExpression(u"^tidy-group-"_s)).size(), 100);
  EXPECT_EQ(row(*shown, 101), nullptr);
  ASSERT_NE(shown->findChild<QLabel*>(u"tidy-more-groups"_s), nullptr);
  EXPECT_EQ(shown->findChild<QLabel*>(u"tidy-more-groups"_s)->text(), u"…and 1 more payees change."_s);

  plan.groups.pop_back();
  EXPECT_EQ(list(plan)->findChild<QLabel*>(u"tidy-more-groups"_s), nullptr);
}

}  // namespace
}  // namespace pv
