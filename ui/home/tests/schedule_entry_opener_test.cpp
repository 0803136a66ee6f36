#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

#include "app/navigation/destination_ids.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/tests/test_documents.h"
#include "core/enums.h"
#include "core/schedule.h"
#include "core/tests/test_application.h"
#include "core/tests/test_values.h"
#include "database/access/schedules/schedules.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "ui/home/page/home_actions.h"
#include "ui/schedule/schedule_form_dialog.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::dec;
using testsupport::spinUntil;

// A tap on a dashboard schedule opens the schedules' own form on it.
TEST(ScheduleEntryOpenerDefault, OpensTheScheduleFormEditingTheSchedule) {
  testsupport::ensureApplication();
  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("entry.pvdb");
  db->run<void>([](Connection& c) {
      c.execute(u"INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)"_s);
      c.execute(u"INSERT INTO accounts (id, name, uid, portfolio_id, sort_order, initial_balance, is_closed, "
                "updated_at) VALUES (1, 'Checking', 'a1', 1, 0, '0', 0, 1)"_s);
    }).waitForFinished();
  ScheduledTransactionsCompanion insert = ScheduledTransactionsCompanion::insert(
      1, code(TransactionType::withdrawal), dec("80"), code(FrequencyType::oneMonth), QDate(2025, 4, 1),
      QDate(2025, 4, 1));
  insert.portfolioId = 1;
  insert.comment = u"Rent"_s;
  const qint64 id = addScheduledTransaction(*db, insert).result();
  const ScheduledTransaction schedule = getScheduledTransaction(*db, id).result();
  StateContainer container;
  container.controller(documentManagerProvider).setSession({db, u"entry.pvdb"_s});
  QWidget over;
  over.show();

  const QFuture<void> closed = openScheduleEntry(container, &over, schedule);
  ScheduleFormDialog* form = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (form = over.findChild<ScheduleFormDialog*>()) != nullptr && form->isVisible(); }));
  EXPECT_TRUE(form->isEdit());
  EXPECT_EQ(form->form().existing->id, id);
  EXPECT_EQ(form->form().commentText, u"Rent"_s);
  form->reject();
  EXPECT_TRUE(spinUntil([&] { return closed.isFinished(); }));
}

}  // namespace
}  // namespace pv
