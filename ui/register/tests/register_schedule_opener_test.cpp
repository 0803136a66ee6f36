#include <gtest/gtest.h>

#include <QTimeZone>
#include <QWidget>

#include <memory>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/tests/test_documents.h"
#include "core/enums.h"
#include "core/tests/test_application.h"
#include "core/tests/test_values.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "ui/register/page/register_schedule_form_opener.h"
#include "ui/schedule/schedule_form_dialog.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::dec;
using testsupport::spinUntil;

// Without a stand-in, "Add to schedule…" opens the schedule form itself,
// prefilled from the transaction.
TEST(RegisterScheduleFormOpener, TheDefaultOpensTheScheduleFormOnThePrefill) {
  testsupport::ensureApplication();
  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("opener.pvdb");
  db->run<void>([](Connection& c) {
      c.execute(u"INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"_s);
      c.execute(u"INSERT INTO accounts (id, name, uid, portfolio_id, sort_order, initial_balance, is_closed, "
                "updated_at) VALUES (1, 'Checking', 'a1', 1, 0, '0', 0, 1)"_s);
    }).waitForFinished();
  StateContainer container;
  container.controller(documentManagerProvider).setSession({db, u"opener.pvdb"_s});
  QWidget over;
  over.show();

  HydratedTransaction row;
  row.transaction.accountId = 1;
  row.transaction.type = code(TransactionType::deposit);
  row.transaction.amount = dec("-42.5");
  row.transaction.date = QDate(2025, 1, 31);
  row.transaction.comment = u"Rent"_s;
  row.payeeName = u"Landlord"_s;
  const QFuture<void> closed = container.read(registerScheduleFormOpenerProvider)
                                   ->openFromRow(&over, row, {}, {},
                                                 QDateTime(QDate(2025, 3, 10), QTime(12, 0), QTimeZone::utc()));
  ScheduleFormDialog* form = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (form = over.findChild<ScheduleFormDialog*>()) != nullptr && form->isVisible(); }));
  EXPECT_FALSE(form->isEdit());
  const ScheduleFormState state = form->form();
  ASSERT_TRUE(state.prefill.has_value());
  EXPECT_EQ(state.accountId, std::optional<qint64>(1));
  EXPECT_EQ(state.type, TransactionType::deposit);
  EXPECT_EQ(state.amountText, u"42.5"_s);
  EXPECT_EQ(state.payeeText, u"Landlord"_s);
  EXPECT_EQ(state.commentText, u"Rent"_s);
  EXPECT_EQ(state.startDate, QDate(2025, 3, 31));
  EXPECT_FALSE(closed.isFinished());
  form->reject();
  EXPECT_TRUE(spinUntil([&] { return closed.isFinished(); }));
}

}  // namespace
}  // namespace pv
