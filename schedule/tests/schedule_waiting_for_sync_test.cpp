#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "database/engine/lifecycle_gates.h"
#include "documents/manager/document_manager_state.h"
#include "documents/manager/manager_services.h"
#include "schedule/schedule_waiting_for_sync.h"
#include "schedule/tests/catch_up_fixture.h"

namespace pv {
namespace {

// Binds every document to one cloud uid, or to none.
class FixedRegistry final : public DocumentRegistry {
 public:
  explicit FixedRegistry(std::optional<QString> uid) : uid_(std::move(uid)) {}
  QFuture<std::optional<QString>> readLocalDocumentUid(AppDatabase&) override {
    return QtFuture::makeReadyFuture(uid_);
  }
  QFuture<void> clearLocalDocumentUid(AppDatabase&) override { return QtFuture::makeReadyFuture(); }
  QFuture<void> clearFileSide(AppDatabase&, const QString&) override { return QtFuture::makeReadyFuture(); }

 private:
  std::optional<QString> uid_;
};

TEST(ScheduleWaitingForSync, TrueUntilTheFirstPullOfASyncedDocument) {
  const struct {
    const char* name;
    std::optional<QString> uid;  // none: no registry at all
    bool hasRegistry;
    bool pulledBefore;
    std::vector<bool> beforePull;
    std::vector<bool> afterPull;
  } cases[] = {
      {"outside sync", std::nullopt, true, false, {false}, {false}},
      {"an empty uid", QString(), true, false, {false}, {false}},
      {"no registry", std::nullopt, false, false, {false}, {false}},
      {"synced, not pulled", QStringLiteral("d1"), true, false, {true}, {true, false}},
      {"synced, pulled already", QStringLiteral("d1"), true, true, {false}, {false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::CatchUpDocument doc;
    auto services = std::make_shared<DocumentManagerServices>();
    if (c.hasRegistry) services->registry = std::make_shared<FixedRegistry>(c.uid);
    StateContainer container({Override::of(documentManagerServicesProvider,
                                           ComputedProvider<std::shared_ptr<DocumentManagerServices>>(
                                               QStringLiteral("services"), [services](Ref&) { return services; }))});
    container.controller(documentManagerProvider).setSession({doc.db, QStringLiteral("doc.pvdb")});
    if (c.pulledBefore) doc.db->gates().markPulled();
    std::vector<bool> seen;
    const StateSubscription listening = container.listen(
        scheduleWaitingForSyncProvider,
        [&seen](const AsyncValue<bool>*, const AsyncValue<bool>& next) {
          if (next.hasData()) seen.push_back(next.value());
        },
        true);
    // The uid is read through the event loop.
    QDeadlineTimer deadline(10'000);
    while (seen.size() < c.beforePull.size() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(seen, c.beforePull);
    doc.db->gates().markPulled();
    deadline = QDeadlineTimer(10'000);
    while (seen.size() < c.afterPull.size() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, c.afterPull);
  }
}

}  // namespace
}  // namespace pv
