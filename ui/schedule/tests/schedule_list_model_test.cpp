#include "ui/schedule/schedule_list_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <vector>

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

ScheduleListItem scheduleItem(qint64 id, const QString& amount = u"$1.00"_s) {
  ScheduleListItem item;
  item.schedule.id = id;
  item.look.title = u"Schedule %1"_s.arg(id);
  item.look.amountText = amount;
  return item;
}

std::vector<qint64> idsOf(const ScheduleListModel& model) {
  std::vector<qint64> ids;
  for (int row = 0; row < model.rowCount(); ++row) ids.push_back(model.index(row).data(ScheduleListModel::idRole).toLongLong());
  return ids;
}

// The model is checked by Qt's own tester on every change it makes.
class ScheduleListModelTest : public ::testing::Test {
 protected:
  ScheduleListModel model;
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
  QSignalSpy changed{&model, &QAbstractItemModel::dataChanged};
  QSignalSpy reset{&model, &QAbstractItemModel::modelReset};
};

TEST_F(ScheduleListModelTest, TheSameSchedulesInTheSameOrderChangeOnlyTheRowsThatDiffer) {
  model.setItems({scheduleItem(1), scheduleItem(2), scheduleItem(3)});
  ASSERT_EQ(reset.count(), 1);
  changed.clear();

  model.setItems({scheduleItem(1), scheduleItem(2, u"$2.00"_s), scheduleItem(3)});
  EXPECT_EQ(reset.count(), 1) << "no reset: the view keeps its rows";
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
  EXPECT_EQ(model.index(1).data(ScheduleListModel::amountRole).toString(), u"$2.00"_s);

  model.setItems({scheduleItem(1), scheduleItem(2, u"$2.00"_s), scheduleItem(3)});
  EXPECT_EQ(changed.count(), 1) << "nothing changed, nothing drawn again";

  // A schedule whose next date moved stands elsewhere: the rows are reset.
  model.setItems({scheduleItem(2), scheduleItem(3), scheduleItem(1)});
  EXPECT_EQ(reset.count(), 2);
  EXPECT_EQ(idsOf(model), (std::vector<qint64>{2, 3, 1}));
  EXPECT_EQ(model.indexOf(1).row(), 2);
  EXPECT_FALSE(model.indexOf(9).isValid());
}

TEST_F(ScheduleListModelTest, ARunsFlagLastsAsLongAsItsRowAndOnlyItsOwnEndClearsIt) {
  model.setItems({scheduleItem(1), scheduleItem(2)});
  const std::optional<int> first = model.startPosting(1);
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(model.index(0).data(ScheduleListModel::postingRole).toBool());
  EXPECT_FALSE(model.startPosting(1).has_value()) << "one post at a time";
  EXPECT_FALSE(model.startSkipping(9).has_value()) << "no row, no run";
  ASSERT_TRUE(model.startSkipping(2).has_value());

  // The rows move: the flags stay with their schedules.
  model.setItems({scheduleItem(2), scheduleItem(1)});
  EXPECT_TRUE(model.posting(1));
  EXPECT_TRUE(model.index(1).data(ScheduleListModel::postingRole).toBool());
  EXPECT_TRUE(model.skipping(2));

  // Schedule 1 leaves the list and comes back: its old run ends unseen.
  model.setItems({scheduleItem(2)});
  EXPECT_FALSE(model.posting(1));
  model.setItems({scheduleItem(2), scheduleItem(1)});
  const std::optional<int> second = model.startPosting(1);
  ASSERT_TRUE(second.has_value());
  model.endPosting(1, *first);
  EXPECT_TRUE(model.posting(1)) << "the end of the run before is not this run's";
  changed.clear();
  model.endPosting(1, *second);
  EXPECT_FALSE(model.posting(1));
  ASSERT_EQ(changed.count(), 1) << "the row is drawn again without its spinner";
  EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.indexOf(1));
}

}  // namespace
}  // namespace pv
