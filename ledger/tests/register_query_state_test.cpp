#include <gtest/gtest.h>

#include "app/state/state_container.h"
#include "app/tests/app_state_graph.h"
#include "ledger/register/register_query_state.h"

namespace pv {
namespace {

TEST_F(AppStateGraph, RegisterQueriesStayPerAccountUntilAnotherDocument) {
  show(first, "first.pvdb");
  RegisterQuery rent;
  rent.text = QStringLiteral("rent");
  container.controller(registerQueryProvider, qint64{1}).set(rent);
  EXPECT_EQ(container.read(registerQueryProvider, qint64{1}), rent) << "kept with nothing listening";
  EXPECT_TRUE(container.read(registerQueryProvider, qint64{2}).isEmpty());
  show(first, "renamed.pvdb");
  EXPECT_EQ(container.read(registerQueryProvider, qint64{1}), rent) << "the same database";
  show(second, "second.pvdb");
  EXPECT_EQ(container.read(registerQueryProvider, qint64{1}), RegisterQuery{});
}

}  // namespace
}  // namespace pv
