#include "ui/portfolio/trades_list_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

TradeLine line(qint64 id, const QString& subtitle = u"1 sh @ $1.00"_s) {
  return {id, u"AAPL \u2014 buy"_s, subtitle, u"01/05/2026"_s};
}

// The rows keep their place while the keys keep theirs; Qt's tester checks
// every change the model makes.
TEST(KeyedRowsModel, TheSameKeysChangeOnlyTheRowsThatDifferOtherKeysReset) {
  TradesListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

  model.setRows({line(3), line(2), line(1)});
  ASSERT_EQ(reset.count(), 1);
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.index(0).data(TradesListModel::tradeIdRole).toLongLong(), 3);

  model.setRows({line(3), line(2, u"Bonus lot"_s), line(1)});
  EXPECT_EQ(reset.count(), 1);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
  EXPECT_EQ(model.index(1).data(TradesListModel::subtitleRole).toString(), u"Bonus lot"_s);

  // A deleted trade: the other keys stand elsewhere.
  model.setRows({line(3), line(1)});
  EXPECT_EQ(reset.count(), 2);
  EXPECT_EQ(model.indexOfKey(1).row(), 1);
  EXPECT_FALSE(model.indexOfKey(2).isValid());
  model.setRows({});
  EXPECT_EQ(model.rowCount(), 0);
}

}  // namespace
}  // namespace pv
