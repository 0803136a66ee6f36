#include <gtest/gtest.h>

#include <QApplication>
#include <QPromise>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_container.h"
#include "core/amount_expression.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/tables/scheduled_transactions_table.h"
#include "documents/manager/document_manager_state.h"
#include "documents/manager/manager_services.h"
#include "ui/foundation/design/snack_bar.h"
#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/telemetry_values.h"
#include "app/state/document_session.h"
#include "app/state/session_state.h"
#include "app/state/telemetry.h"
#include "app/tests/event_loop.h"
#include "ui/foundation/tests/screenshots.h"
#include "app/tests/test_documents.h"
#include "import/feeds/aggregator/plaid_inbox_drain.h"
#include "import/feeds/aggregator/plaid_inbox_source.h"
#include "import/feeds/server_feature_switch.h"
#include "ui/shell/duties/duty_services.h"
#include "ui/shell/duties/schedule_catch_up.h"
#include "ui/shell/duties/shell_duties.h"
#include "ui/shell/tests/document_sql.h"

namespace pv {
namespace {

using namespace std::chrono_literals;
using testsupport::runSql;
using testsupport::spinUntil;
using Outcome = ScheduleCatchUpOutcome;
using Reason = ScheduleNotPostedReason;

// Records each run's configuration and gives the result set beforehand, or
// stays pending until `finish`.
struct FakeCatchUp final : ScheduleCatchUp {
  QFuture<ScheduleCatchUpResult> run(const ScheduleCatchUpConfig& config, qint64 portfolioId) override {
    configs.push_back(config);
    portfolios.push_back(portfolioId);
    if (!result.has_value()) {
      pending = std::make_shared<QPromise<ScheduleCatchUpResult>>();
      pending->start();
      return pending->future();
    }
    return QtFuture::makeReadyFuture(*result);
  }
  QFuture<std::vector<qint64>> heldScheduleIds(AppDatabase&, const std::vector<ScheduledTransaction>&) override {
    return QtFuture::makeReadyFuture(std::vector<qint64>{7});
  }
  void finish(ScheduleCatchUpResult given) {
    pending->addResult(std::move(given));
    pending->finish();
  }
  std::optional<ScheduleCatchUpResult> result = ScheduleCatchUpResult{};
  std::shared_ptr<QPromise<ScheduleCatchUpResult>> pending;
  std::vector<ScheduleCatchUpConfig> configs;
  std::vector<qint64> portfolios;
};

struct Anomaly {
  QString code;
  QString failure;
  friend bool operator==(const Anomaly&, const Anomaly&) = default;
  friend void PrintTo(const Anomaly& anomaly, std::ostream* out) {
    *out << anomaly.code.toStdString() << " (" << anomaly.failure.toStdString() << ")";
  }
};

struct RecordingReporter final : CrashReporter {
  void recordError(const std::exception_ptr&, const QString&, const CrashReportOptions&) override {}
  void recordFrameworkError(const std::exception_ptr&, const QString&) override {}
  void recordAnomaly(const QString& code, const TelemetryParams& data) override {
    QString failure;
    for (const auto& [key, value] : data) {
      if (key == QStringLiteral("failure")) failure = value.toString();
    }
    anomalies.push_back({code, failure});
  }
  std::vector<Anomaly> anomalies;
};

struct FakeRegistry final : DocumentRegistry {
  QFuture<std::optional<QString>> readLocalDocumentUid(AppDatabase&) override {
    return QtFuture::makeReadyFuture(uid);
  }
  QFuture<void> clearLocalDocumentUid(AppDatabase&) override { return QtFuture::makeReadyFuture(); }
  QFuture<void> clearFileSide(AppDatabase&, const QString&) override { return QtFuture::makeReadyFuture(); }
  std::optional<QString> uid;
};

// An empty inbox; the users whose drain opened a lease, in order.
struct FakeInbox final : PlaidInboxSource {
  QFuture<QList<PlaidInboxItem>> listItems(const QString&, const PlaidInboxOpenContext&) const override {
    return QtFuture::makeReadyFuture(QList<PlaidInboxItem>());
  }
  QFuture<QList<PlaidInboxBatch>> listBatches(const QString&, const QString&,
                                              const PlaidInboxOpenContext&) const override {
    return QtFuture::makeReadyFuture(QList<PlaidInboxBatch>());
  }
  QFuture<void> deleteBatch(const QString&, const QString&, const QString&) const override {
    return QtFuture::makeReadyFuture();
  }
  [[nodiscard]] PlaidOpenLeaseResolver leases() {
    return [this](const QString& uid) {
      drained.push_back(uid);
      return QtFuture::makeReadyFuture(PlaidOpenLease{PlaidInboxOpenContext{uid, nullptr, nullptr}, [] {}});
    };
  }
  QStringList drained;
};

struct FakeRemovals final : LostDeviceRemovals {
  QFuture<std::vector<QString>> resumePendingLostDeviceRemovals(const QString& uid) override {
    resumed.push_back(uid);
    return QtFuture::makeReadyFuture(std::vector<QString>{});
  }
  QStringList resumed;
};

const SettableProvider<std::optional<QString>> testUid(QStringLiteral("testUid"), std::nullopt);
const SettableProvider<AsyncValue<bool>> testProtected(QStringLiteral("testProtected"), AsyncValue<bool>::data(false));
const SettableProvider<std::optional<SyncIdentityBindingResult>> testIdentity(QStringLiteral("testIdentity"),
                                                                             std::nullopt);
const SettableProvider<bool> testFeedsOffered(QStringLiteral("testFeedsOffered"), false);

QStringList printed;
void recordLine(QtMsgType, const QMessageLogContext&, const QString& message) { printed.append(message); }

class ShellDutiesTest : public ::testing::Test {
 protected:
  ShellDutiesTest() {
    runSql(*db_, "INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    runSql(*db_, "INSERT INTO accounts (id, name, uid, updated_at) VALUES (1, 'Cash', 'a1', 1)");
    runSql(*db_,
           "INSERT INTO payees (id, name, uid, updated_at) VALUES (1, '  Rent Co ', 'y1', 1), (2, '   ', 'y2', 1)");
    // 1 by payee, 2 by its comment, 3 deleted, 4 with a blank payee and no
    // comment, by its account.
    runSql(*db_,
           "INSERT INTO scheduled_transactions (id, account_id, type, amount, payee_id, comment, frequency_code, "
           "anchor_date, next_date, uid, updated_at, deleted_at) VALUES "
           "(1, 1, 1, '-900', 1, '', 4, 1709251200, 1709251200, 's1', 1, NULL), "
           "(2, 1, 1, '0', NULL, '  Gym  ', 4, 1709251200, 1709251200, 's2', 1, NULL), "
           "(3, 1, 1, '0', NULL, 'Gone', 4, 1709251200, 1709251200, 's3', 1, 5), "
           "(4, 1, 1, '0', 2, '', 4, 1709251200, 1709251200, 's4', 1, NULL)");
    container_.controller(documentManagerProvider).setSession({db_, QStringLiteral("duties.pvdb")});
    window_.resize(720, 480);
    auto* layout = new QVBoxLayout(&window_);
    shell_ = new QWidget(&window_);
    shell_->setObjectName(QStringLiteral("shell"));
    layout->addWidget(shell_);
    messages_ = new SnackBarHost(&window_, clock_);
    messages_->setObjectName(QStringLiteral("messageArea"));
    previousHandler_ = qInstallMessageHandler(recordLine);
    printed.clear();
  }
  ~ShellDutiesTest() override {
    qInstallMessageHandler(previousHandler_);
    // The configurations hold the catch-up itself, and their databases.
    catchUp_->configs.clear();
  }

  // Makes the duties over the shell and shows the window.
  ShellDuties& start() {
    duties_ = new ShellDuties(*shell_, container_, hooks_);
    window_.show();
    return *duties_;
  }
  void startAndWaitForDuties() {
    start();
    ASSERT_TRUE(spinUntil([this] { return duties_->oneTimeDutiesStarted(); }));
  }
  [[nodiscard]] std::optional<QString> shown() const {
    if (SnackBar* bar = messages_->current()) return bar->content().message;
    return std::nullopt;
  }
  [[nodiscard]] QString date(QDate day) { return container_.read(loftdeskDateFormatProvider).shortDate(day); }

  // First: the doubles below keep the databases it opens.
  testsupport::TestDocuments documents_;
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  std::shared_ptr<FakeCatchUp> catchUp_ = std::make_shared<FakeCatchUp>();
  std::shared_ptr<RecordingReporter> reporter_ = std::make_shared<RecordingReporter>();
  std::shared_ptr<FakeRegistry> registry_ = std::make_shared<FakeRegistry>();
  std::shared_ptr<FakeInbox> inbox_ = std::make_shared<FakeInbox>();
  std::shared_ptr<FakeRemovals> removals_ = std::make_shared<FakeRemovals>();
  std::shared_ptr<AppDatabase> db_ = documents_.open("duties.pvdb");
  StateContainer container_{{
      Override::of(scheduleCatchUpProvider,
                   ComputedProvider<std::shared_ptr<ScheduleCatchUp>>(
                       QStringLiteral("scheduleCatchUpProvider"),
                       [catchUp = catchUp_](Ref&) -> std::shared_ptr<ScheduleCatchUp> { return catchUp; })),
      Override::of(crashReporterProvider,
                   ComputedProvider<std::shared_ptr<CrashReporter>>(
                       QStringLiteral("crashReporterProvider"),
                       [reporter = reporter_](Ref&) -> std::shared_ptr<CrashReporter> { return reporter; })),
      Override::of(documentManagerServicesProvider,
                   ComputedProvider<std::shared_ptr<DocumentManagerServices>>(
                       QStringLiteral("documentManagerServicesProvider"),
                       [registry = registry_](Ref&) {
                         auto services = std::make_shared<DocumentManagerServices>();
                         services->registry = registry;
                         return services;
                       })),
      Override::of(currentUserUidProvider,
                   ComputedProvider<std::optional<QString>>(QStringLiteral("currentUserUidProvider"),
                                                            [](Ref& ref) { return ref.watch(testUid); })),
      Override::of(otherDeviceProtectedProvider,
                   ComputedProvider<AsyncValue<bool>>(QStringLiteral("otherDeviceProtectedProvider"),
                                                      [](Ref& ref) { return ref.watch(testProtected); })),
      Override::of(syncIdentityBindingResultProvider,
                   ComputedProvider<std::optional<SyncIdentityBindingResult>>(
                       QStringLiteral("syncIdentityBindingResultProvider"),
                       [](Ref& ref) { return ref.watch(testIdentity); })),
      Override::of(plaidBankFeedsOfferedProvider,
                   ComputedProvider<bool>(QStringLiteral("plaidBankFeedsOfferedProvider"),
                                          [](Ref& ref) { return ref.watch(testFeedsOffered); })),
      Override::of(plaidInboxDrainProvider, ComputedProvider<std::shared_ptr<PlaidInboxDrain>>(
                                                QStringLiteral("plaidInboxDrainProvider"),
                                                [inbox = inbox_](Ref& ref) -> std::shared_ptr<PlaidInboxDrain> {
                                                  return std::make_shared<PlaidInboxDrain>(
                                                      ref.watch(documentManagerProvider).database, inbox,
                                                      inbox->leases());
                                                })),
      Override::of(lostDeviceRemovalsProvider, ComputedProvider<std::shared_ptr<LostDeviceRemovals>>(
                                                   QStringLiteral("lostDeviceRemovalsProvider"),
                                                   [removals = removals_](Ref&) -> std::shared_ptr<LostDeviceRemovals> {
                                                     return removals;
                                                   })),
  }};
  QWidget window_;
  QWidget* shell_ = nullptr;
  SnackBarHost* messages_ = nullptr;
  ShellDuties* duties_ = nullptr;
  ShellDutyHooks hooks_{.offerProtection = [](QWidget*, StateContainer&) { return QtFuture::makeReadyFuture(false); }};
  QtMessageHandler previousHandler_ = nullptr;
};

const QDate kMarch5(2024, 3, 5);

TEST_F(ShellDutiesTest, OnePostedAndTwoNotPostedShowThePostedTextThenOneBarOfTwoLines) {
  catchUp_->result = ScheduleCatchUpResult{
      .outcome = Outcome::posted,
      .postedCount = 1,
      .notPosted = {{.scheduleId = 2, .date = kMarch5, .reason = Reason::comesToZero},
                    {.scheduleId = 1,
                     .date = kMarch5,
                     .reason = Reason::cannotWorkOut,
                     .fault = AmountExpressionFault::unknownAccount,
                     .faultDetail = QStringLiteral("Savings")}}};
  startAndWaitForDuties();
  ASSERT_TRUE(spinUntil([this] { return shown().has_value(); }));
  EXPECT_EQ(shown(), QStringLiteral("1 scheduled transaction posted automatically."));
  EXPECT_EQ(messages_->current()->content().duration, 4000ms);
  testsupport::saveScreenshot(window_, QStringLiteral("shell_duties_posted"));

  clock_->advance(4s);
  ASSERT_TRUE(spinUntil([this] { return shown().has_value(); }));
  EXPECT_EQ(shown(), QStringLiteral("Not posted: Gym comes to 0.00 on %1.\n"
                                    "“Rent Co” takes its amount from a formula that cannot be worked out (no "
                                    "account is named “Savings”). It is not posted automatically until the formula "
                                    "can be worked out.")
                         .arg(date(kMarch5)));
  EXPECT_EQ(messages_->current()->content().duration, 8000ms);
  testsupport::saveScreenshot(window_, QStringLiteral("shell_duties_not_posted"));
  clock_->advance(8s);
  EXPECT_EQ(shown(), std::nullopt);
}

TEST_F(ShellDutiesTest, NotPostedLinesNameTheScheduleAndLeaveOutSchedulesThatAreGone) {
  struct Case {
    const char* name;
    std::vector<qint64> schedules;
    std::optional<QString> message;
  };
  const Case cases[] = {
      {"deleted and unknown schedules only", {3, 99}, std::nullopt},
      {"a deleted one beside a live one", {3, 2}, QStringLiteral("Not posted: Gym comes to 0.00 on %1.")},
      {"a blank payee and no comment: the account", {4}, QStringLiteral("Not posted: Cash comes to 0.00 on %1.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ScheduleNotPosted> notPosted;
    for (const qint64 id : c.schedules) notPosted.push_back({.scheduleId = id, .date = kMarch5});
    catchUp_->result = ScheduleCatchUpResult{.outcome = Outcome::nothingDue, .notPosted = notPosted};
    delete duties_;
    duties_ = new ShellDuties(*shell_, container_, hooks_);
    window_.show();
    shell_->update();
    ASSERT_TRUE(spinUntil([this] { return duties_->oneTimeDutiesStarted(); }));
    if (c.message.has_value()) {
      ASSERT_TRUE(spinUntil([this] { return shown().has_value(); }));
      EXPECT_EQ(shown(), c.message->arg(date(kMarch5)));
      messages_->hideCurrent();
    } else {
      testsupport::settle();
      EXPECT_EQ(shown(), std::nullopt);
    }
  }
}

TEST_F(ShellDutiesTest, FailedCatchUpsAreReportedAsAnomalies) {
  struct Case {
    const char* name;
    ScheduleCatchUpResult result;
    std::vector<Anomaly> anomalies;
  };
  const Case cases[] = {
      {"no backup",
       {.outcome = Outcome::noBackup, .failure = QStringLiteral("disk full")},
       {{QStringLiteral("schedule_catch_up.noBackup"), QStringLiteral("disk full")}}},
      {"failed without a text", {.outcome = Outcome::failed}, {{QStringLiteral("schedule_catch_up.failed"), QString()}}},
      {"failed with set-aside schedules",
       {.outcome = Outcome::failed,
        .failure = QStringLiteral("b"),
        .setAside = {{QStringLiteral("a")}, {QStringLiteral("b")}}},
       {{QStringLiteral("schedule_catch_up.set_aside"), QStringLiteral("a")},
        {QStringLiteral("schedule_catch_up.set_aside"), QStringLiteral("b")}}},
      {"posted after setting one aside",
       {.outcome = Outcome::posted, .setAside = {{QStringLiteral("c")}}},
       {{QStringLiteral("schedule_catch_up.set_aside"), QStringLiteral("c")}}},
      {"not settled", {.outcome = Outcome::notSettled}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reporter_->anomalies.clear();
    catchUp_->result = c.result;
    delete duties_;
    duties_ = new ShellDuties(*shell_, container_, hooks_);
    window_.show();
    shell_->update();
    ASSERT_TRUE(spinUntil([this] { return duties_->oneTimeDutiesStarted(); }));
    testsupport::settle();
    EXPECT_EQ(reporter_->anomalies, c.anomalies);
    EXPECT_EQ(shown(), std::nullopt);
  }
}

TEST_F(ShellDutiesTest, TheCatchUpIsConfiguredForTheOpenDocumentAndStopsBeingCurrentWhenItChanges) {
  startAndWaitForDuties();
  ASSERT_EQ(catchUp_->configs.size(), 1U);
  const ScheduleCatchUpConfig config = catchUp_->configs.front();
  EXPECT_EQ(catchUp_->portfolios, std::vector<qint64>{1});
  EXPECT_EQ(config.database, db_);
  EXPECT_EQ(config.occurrenceLimit, 5000);
  ASSERT_TRUE(config.clock);
  EXPECT_EQ(config.heldScheduleIds({}).result(), std::vector<qint64>{7});

  // Without the document manager no backup can be taken.
  QFuture<bool> snapshot = config.snapshot();
  ASSERT_TRUE(spinUntil([&] { return snapshot.isFinished(); }));
  EXPECT_FALSE(snapshot.result());

  // A document outside sync is settled at once; a synchronised one once its
  // first pull is done.
  QFuture<bool> settled = config.settled();
  ASSERT_TRUE(spinUntil([&] { return settled.isFinished(); }));
  EXPECT_TRUE(settled.result());
  registry_->uid = QStringLiteral("doc-1");
  settled = config.settled();
  testsupport::settle();
  EXPECT_FALSE(settled.isFinished());
  db_->gates().markPulled();
  ASSERT_TRUE(spinUntil([&] { return settled.isFinished(); }));
  EXPECT_TRUE(settled.result());

  EXPECT_TRUE(config.stillCurrent());
  const std::shared_ptr<AppDatabase> other = documents_.open("other.pvdb");
  container_.controller(documentManagerProvider).setSession({other, QStringLiteral("other.pvdb")});
  EXPECT_FALSE(config.stillCurrent());
  container_.controller(documentManagerProvider).setSession({db_, QStringLiteral("duties.pvdb")});
  EXPECT_TRUE(config.stillCurrent());
  delete shell_;
  shell_ = nullptr;
  EXPECT_FALSE(config.stillCurrent());
}

TEST_F(ShellDutiesTest, AResultArrivingAfterTheShellWentIsReportedButNotShown) {
  catchUp_->result.reset();
  startAndWaitForDuties();
  ASSERT_TRUE(catchUp_->pending);
  delete shell_;
  shell_ = nullptr;
  catchUp_->finish({.outcome = Outcome::noBackup, .postedCount = 3});
  ASSERT_TRUE(spinUntil([this] { return !reporter_->anomalies.empty(); }));
  testsupport::settle();
  EXPECT_EQ(shown(), std::nullopt);
}

TEST_F(ShellDutiesTest, NoOneTimeDutyStartsBeforeTheLaunchDocumentSettled) {
  int onboarded = 0;
  int offered = 0;
  hooks_.onboarding = [&onboarded](QWidget*, StateContainer&) { ++onboarded; };
  hooks_.offerProtection = [&offered](QWidget*, StateContainer&) {
    ++offered;
    return QtFuture::makeReadyFuture(false);
  };
  container_.set(testUid, std::optional<QString>(QStringLiteral("u1")));
  container_.set(testFeedsOffered, true);
  container_.set(testIdentity, std::optional<SyncIdentityBindingResult>(SyncIdentityBindingResult{SyncIdentityBindingOutcome::mismatchWiped}));
  QPromise<void> launch;
  launch.start();
  container_.set(launchDocumentSettledProvider, std::optional<QFuture<void>>(launch.future()));

  start();
  testsupport::settle();
  EXPECT_FALSE(duties_->oneTimeDutiesStarted());
  EXPECT_TRUE(catchUp_->configs.empty());
  EXPECT_EQ(onboarded, 0);
  EXPECT_EQ(offered, 0);
  EXPECT_TRUE(inbox_->drained.isEmpty());
  EXPECT_EQ(shown(), std::nullopt);
  // The listeners run at once all the same.
  EXPECT_EQ(removals_->resumed, QStringList{QStringLiteral("u1")});

  // The launch opens its own document; the duties work on it.
  const std::shared_ptr<AppDatabase> launched = documents_.open("launched.pvdb");
  container_.controller(documentManagerProvider).setSession({launched, QStringLiteral("launched.pvdb")});
  launch.finish();
  ASSERT_TRUE(spinUntil([this] { return duties_->oneTimeDutiesStarted(); }));
  ASSERT_EQ(catchUp_->configs.size(), 1U);
  EXPECT_EQ(catchUp_->configs.front().database, launched);
  EXPECT_EQ(onboarded, 1);
  EXPECT_EQ(offered, 1);
  EXPECT_EQ(inbox_->drained, QStringList{QStringLiteral("u1")});
  ASSERT_TRUE(spinUntil([this] { return shown().has_value(); }));
  EXPECT_EQ(shown(), QStringLiteral("This computer was set up from another computer's backup, so it needs to be "
                                    "paired with your account again. Your data on this computer is unchanged."));
  EXPECT_EQ(messages_->current()->content().duration, 8000ms);
}

TEST_F(ShellDutiesTest, OnlyAMismatchWipedIdentityCheckShowsTheSyncIdentityNotice) {
  using Binding = SyncIdentityBindingOutcome;
  const std::optional<Binding> outcomes[] = {std::nullopt, Binding::matched, Binding::establishedFirstRun,
                                             Binding::skippedNonReleaseBuild, Binding::skippedIdentifierUnavailable};
  for (const std::optional<Binding> outcome : outcomes) {
    SCOPED_TRACE(outcome ? static_cast<int>(*outcome) : -1);
    container_.set(testIdentity, outcome ? std::optional<SyncIdentityBindingResult>(SyncIdentityBindingResult{*outcome})
                                         : std::nullopt);
    delete duties_;
    duties_ = new ShellDuties(*shell_, container_, hooks_);
    window_.show();
    shell_->update();
    ASSERT_TRUE(spinUntil([this] { return duties_->oneTimeDutiesStarted(); }));
    testsupport::settle();
    EXPECT_EQ(shown(), std::nullopt);
  }
}

TEST_F(ShellDutiesTest, OneProtectionOfferRunsAtATime) {
  std::vector<std::shared_ptr<QPromise<bool>>> offers;
  hooks_.offerProtection = [&offers](QWidget*, StateContainer&) {
    offers.push_back(std::make_shared<QPromise<bool>>());
    offers.back()->start();
    return offers.back()->future();
  };
  startAndWaitForDuties();
  ASSERT_EQ(offers.size(), 1U);
  EXPECT_TRUE(duties_->protectionOfferRunning());

  // Another device protects the document while the first offer is open.
  container_.set(testProtected, AsyncValue<bool>::data(true));
  duties_->offerProtection();
  EXPECT_EQ(offers.size(), 1U);

  offers.back()->addResult(true);
  offers.back()->finish();
  ASSERT_TRUE(spinUntil([this] { return !duties_->protectionOfferRunning(); }));

  // Reloading keeps the last value known: true runs the offer again.
  container_.set(testProtected, AsyncValue<bool>::loading());
  ASSERT_EQ(offers.size(), 2U);
  offers.back()->setException(std::make_exception_ptr(std::runtime_error("settings unreadable")));
  offers.back()->finish();
  ASSERT_TRUE(spinUntil([this] { return !duties_->protectionOfferRunning(); }));
  EXPECT_TRUE(printed.contains(QStringLiteral("protection offer skipped: settings unreadable")));

  container_.set(testProtected, AsyncValue<bool>::data(false));
  EXPECT_EQ(offers.size(), 2U);
}

TEST_F(ShellDutiesTest, TheBankInboxIsDrainedOnlyWhenFeedsAreOfferedAndSomeoneIsSignedIn) {
  struct Case {
    bool offered;
    std::optional<QString> uid;
    QStringList drained;
  };
  const Case cases[] = {{false, QStringLiteral("u1"), {}},
                        {true, std::nullopt, {}},
                        {true, QStringLiteral("u1"), {QStringLiteral("u1")}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.offered << " " << c.uid.value_or(QStringLiteral("-")).toStdString());
    inbox_->drained.clear();
    container_.set(testFeedsOffered, c.offered);
    container_.set(testUid, c.uid);
    delete duties_;
    duties_ = new ShellDuties(*shell_, container_, hooks_);
    window_.show();
    shell_->update();
    ASSERT_TRUE(spinUntil([this] { return duties_->oneTimeDutiesStarted(); }));
    EXPECT_EQ(inbox_->drained, c.drained);
  }
}

TEST_F(ShellDutiesTest, EachSignedInUserResumesTheirLostDeviceRemovals) {
  start();
  EXPECT_TRUE(removals_->resumed.isEmpty());
  container_.set(testUid, std::optional<QString>(QStringLiteral("u1")));
  container_.set(testUid, std::optional<QString>());
  container_.set(testUid, std::optional<QString>(QStringLiteral("u2")));
  EXPECT_EQ(removals_->resumed, (QStringList{QStringLiteral("u1"), QStringLiteral("u2")}));
  delete duties_;
  duties_ = nullptr;
  container_.set(testUid, std::optional<QString>(QStringLiteral("u3")));
  EXPECT_EQ(removals_->resumed.size(), 2);
}

}  // namespace
}  // namespace pv
