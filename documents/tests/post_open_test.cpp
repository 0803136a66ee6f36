// The steps after an open over real documents and the document manager,
// with scripted legacy-import workers: the chain's order and its backups,
// what reaches the crash reporter, closing while the chain runs, the pending
// audit and the two notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/testing/fake_clock.h"
#include "app/state/telemetry_values.h"
#include "database/dates_correction_result.h"
#include "documents/backups/backups_state.h"
#include "documents/post_open/import_corrections.h"
#include "documents/post_open/post_open_notices.h"
#include "documents/post_open/post_open_steps.h"
#include "documents/tests/manager_fixture.h"
#include "app/navigation/shell_inputs.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/future_value.h"

namespace pv::testsupport {
namespace {

// Copies like CopyingBackupService but refuses the reasons named.
class RefusingBackups final : public ForwardingBackups {
 public:
  RefusingBackups() : RefusingBackups(std::make_shared<CopyingBackupService>()) {}
  [[nodiscard]] std::vector<QString> reasons() const {
    std::vector<QString> out;
    for (const auto& call : copying_->calls()) out.push_back(call.reason);
    return out;
  }

 private:
  explicit RefusingBackups(const std::shared_ptr<CopyingBackupService>& copying)
      : ForwardingBackups(copying), copying_(copying) {}

  std::shared_ptr<CopyingBackupService> copying_;
};

// What the scripted workers answer, and what they did, in order.
struct Script {
  StepOutcome<StashScrubResult> scrub{StashScrubResult::nothingToDo, std::nullopt};
  StepOutcome<SplitCorrectionResult> split{SplitCorrectionResult::nothingToDo, std::nullopt};
  StepOutcome<DataSourceCorrectionResult> source{DataSourceCorrectionResult::nothingToDo, std::nullopt};
  bool splitNeedsBackup = false;
  bool holdSplit = false;
  Held<StepOutcome<SplitCorrectionResult>> heldSplit;
  std::vector<QString> preMigrationFailures;
  std::vector<QString> log;
  std::vector<QString> backupsWhenScrubbed;
  std::vector<std::optional<QString>> sourceBuiltFor;  // the databases' paths
};

class ScriptedScrub final : public StashScrub {
 public:
  ScriptedScrub(std::shared_ptr<Script> script, std::shared_ptr<RefusingBackups> backups)
      : script_(std::move(script)), backups_(std::move(backups)) {}
  QFuture<StepOutcome<StashScrubResult>> run() override {
    script_->log.push_back(QStringLiteral("scrub"));
    script_->backupsWhenScrubbed = backups_->reasons();
    return QtFuture::makeReadyFuture(script_->scrub);
  }

 private:
  std::shared_ptr<Script> script_;
  std::shared_ptr<RefusingBackups> backups_;
};

class ScriptedSplit final : public SplitSignCorrection {
 public:
  ScriptedSplit(std::shared_ptr<Script> script, CorrectionBackup backup)
      : script_(std::move(script)), backup_(std::move(backup)) {}
  QFuture<StepOutcome<SplitCorrectionResult>> run() override {
    script_->log.push_back(QStringLiteral("split"));
    if (script_->holdSplit) return script_->heldSplit.future();
    if (!script_->splitNeedsBackup) return QtFuture::makeReadyFuture(script_->split);
    return backup_().then([script = script_](bool taken) {
      if (!taken) return StepOutcome<SplitCorrectionResult>{SplitCorrectionResult::noBackup, std::nullopt};
      script->log.push_back(QStringLiteral("split changed"));
      return StepOutcome<SplitCorrectionResult>{SplitCorrectionResult::corrected, std::nullopt};
    });
  }

 private:
  std::shared_ptr<Script> script_;
  CorrectionBackup backup_;
};

class ScriptedSource final : public DataSourceCorrection {
 public:
  explicit ScriptedSource(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  QFuture<StepOutcome<DataSourceCorrectionResult>> run() override {
    script_->log.push_back(QStringLiteral("source"));
    return QtFuture::makeReadyFuture(script_->source);
  }

 private:
  std::shared_ptr<Script> script_;
};

class PostOpenTest : public ManagerFixture {
 protected:
  PostOpenTest() {
    services_->backups = refusing_;
    ImportCorrectionFactories factories;
    factories.scrubFactory = [script = script_, backups = refusing_](AppDatabase&) {
      return std::make_unique<ScriptedScrub>(script, backups);
    };
    factories.splitCorrectionFactory = [script = script_](AppDatabase&, CorrectionBackup backup) {
      return std::make_unique<ScriptedSplit>(script, std::move(backup));
    };
    factories.dataSourceCorrectionFactory = [script = script_](AppDatabase& db, CorrectionBackup) {
      script->sourceBuiltFor.push_back(db.path());
      return std::make_unique<ScriptedSource>(script);
    };
    factories.takePreMigrationCleanupFailures = [script = script_] {
      return std::exchange(script->preMigrationFailures, {});
    };
    services_->openSteps = std::make_shared<PostOpenSteps>(refusing_, std::move(factories));
  }

  // Starts the manager; the default document's own chain is left out of the log.
  void begin() {
    start();
    script_->log.clear();
  }
  // Opens the file and waits for its chain.
  void openAndSettle(const QString& path) {
    ASSERT_EQ(wait(manager().openDocument(path)), nullptr);
    ASSERT_TRUE(wait(session().database->gates().waitForOpenSteps()) == nullptr);
  }
  [[nodiscard]] std::vector<QString> anomalyCodes() const {
    std::vector<QString> codes;
    for (const auto& [code, data] : reporter_->anomalies) codes.push_back(code);
    return codes;
  }
  template <class T>
  T settled(const FutureProvider<T>& provider) {
    eventually([&] { return !container_->read(provider).isLoading(); });
    return container_->read(provider).value();
  }

  std::shared_ptr<RefusingBackups> refusing_ = std::make_shared<RefusingBackups>();
  std::shared_ptr<Script> script_ = std::make_shared<Script>();
};

TEST_F(PostOpenTest, ScrubsFirstThenTakesTheDaysBackupOnceThenCorrectsInOrder) {
  const QString path = file("due.pvdb");
  makeDocument(path);
  begin();
  probe_->held[path].promise->addResult(StashProbe::due);
  probe_->held[path].promise->finish();
  openAndSettle(path);

  EXPECT_EQ(script_->log, (std::vector<QString>{"scrub", "split", "source"}));
  const auto onOpen = [](const std::vector<QString>& reasons) {
    return std::count(reasons.begin(), reasons.end(), QStringLiteral("on-open"));
  };
  EXPECT_EQ(onOpen(script_->backupsWhenScrubbed), 0);
  EXPECT_EQ(onOpen(refusing_->reasons()), 1);
  EXPECT_TRUE(reporter_->anomalies.empty());
}

// The failures are null when none is known.
struct ChainCase {
  const char* name;
  StashScrubResult scrub;
  const char* scrubFailure;
  SplitCorrectionResult split;
  const char* splitFailure;
  DataSourceCorrectionResult source;
  const char* sourceFailure;
  std::vector<std::pair<QString, TelemetryParams>> expected;
};

std::optional<QString> openFailureText(const char* text) {
  return text == nullptr ? std::nullopt : std::optional(QString::fromLatin1(text));
}

TEST_F(PostOpenTest, ReportsTheChainsOutcomesAsAnomalies) {
  const char* const failure = "rewrite: DatabaseError";
  const TelemetryParams withFailure{{QStringLiteral("failure"), QString::fromLatin1(failure)}};
  using Scrub = StashScrubResult;
  using Split = SplitCorrectionResult;
  using Source = DataSourceCorrectionResult;
  const std::vector<ChainCase> cases{
      {"all clean", Scrub::cleaned, nullptr, Split::corrected, nullptr, Source::corrected, nullptr, {}},
      {"quiet results", Scrub::compactedOnly, nullptr, Split::closed, nullptr, Source::closed, nullptr, {}},
      {"scrub failed", Scrub::failed, failure, Split::onlyListed, nullptr, Source::nothingToDo, nullptr,
       {{"import_stash.cleanup_failed", withFailure}}},
      {"split failed", Scrub::nothingToDo, nullptr, Split::failed, failure, Source::nothingToDo, nullptr,
       {{"split_sign_correction.failed", withFailure}}},
      {"split without backup", Scrub::nothingToDo, nullptr, Split::noBackup, nullptr, Source::nothingToDo, nullptr,
       {{"split_sign_correction.noBackup", {}}}},
      {"source failed", Scrub::nothingToDo, nullptr, Split::noMatch, nullptr, Source::failed, failure,
       {{"data_source_correction.failed", withFailure}}},
      {"both without backup", Scrub::nothingToDo, nullptr, Split::noBackup, failure, Source::noBackup, nullptr,
       {{"split_sign_correction.noBackup", withFailure}, {"data_source_correction.noBackup", {}}}},
  };
  begin();
  int index = 0;
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = file("chain") + QString::number(index++) + QStringLiteral(".pvdb");
    makeDocument(path);
    reporter_->anomalies.clear();
    script_->scrub = {c.scrub, openFailureText(c.scrubFailure)};
    script_->split = {c.split, openFailureText(c.splitFailure)};
    script_->source = {c.source, openFailureText(c.sourceFailure)};
    openAndSettle(path);
    EXPECT_EQ(reporter_->anomalies, c.expected);
  }
}

TEST_F(PostOpenTest, ACorrectionWhoseBackupFailsChangesNothingAndIsReported) {
  const QString path = file("split.pvdb");
  makeDocument(path);
  begin();
  script_->splitNeedsBackup = true;
  refusing_->refused.insert(QStringLiteral("pre-split-correction"));
  openAndSettle(path);
  EXPECT_EQ(script_->log, (std::vector<QString>{"scrub", "split", "source"}));
  EXPECT_EQ(anomalyCodes(), (std::vector<QString>{"split_sign_correction.noBackup"}));

  // With its backup the correction changes, and the backup lists move on.
  refusing_->refused.clear();
  reporter_->anomalies.clear();
  script_->log.clear();
  const int epoch = container_->read(backupEpochProvider);
  const QString other = file("split2.pvdb");
  makeDocument(other);
  openAndSettle(other);
  EXPECT_EQ(script_->log, (std::vector<QString>{"scrub", "split", "split changed", "source"}));
  EXPECT_EQ(refusing_->reasons().back(), QStringLiteral("pre-split-correction"));
  EXPECT_EQ(container_->read(backupEpochProvider), epoch + 1);
  EXPECT_TRUE(reporter_->anomalies.empty());
}

TEST_F(PostOpenTest, ClosingStopsTheChainAtItsNextCheckAndTheNextOpenRunsItsOwn) {
  const QString path = file("held.pvdb");
  makeDocument(path);
  begin();
  script_->holdSplit = true;
  ASSERT_EQ(wait(manager().openDocument(path)), nullptr);
  eventually([&] { return script_->log.size() == 2; });
  ASSERT_EQ(script_->log, (std::vector<QString>{"scrub", "split"}));

  ASSERT_EQ(wait(manager().closeDocument()), nullptr);
  script_->heldSplit.promise->addResult(StepOutcome<SplitCorrectionResult>{SplitCorrectionResult::closed, std::nullopt});
  script_->heldSplit.promise->finish();
  eventually([&] { return !lockPid(path).has_value(); });
  EXPECT_FALSE(lockPid(path).has_value());
  // The default document's chain goes on; the closed one builds no data-source correction.
  EXPECT_EQ(std::count(script_->sourceBuiltFor.begin(), script_->sourceBuiltFor.end(), std::optional(path)), 0);
  EXPECT_TRUE(reporter_->anomalies.empty());

  script_->holdSplit = false;
  script_->log.clear();
  openAndSettle(path);
  EXPECT_EQ(script_->log, (std::vector<QString>{"scrub", "split", "source"}));
}

class PostOpenClockTest : public PostOpenTest {
 protected:
  PostOpenClockTest() { services_->clock = clock_; }
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
};

TEST_F(PostOpenClockTest, CloseWaitsForTheChainAtMostFifteenSeconds) {
  const QString path = file("stuck.pvdb");
  makeDocument(path);
  begin();
  script_->holdSplit = true;
  ASSERT_EQ(wait(manager().openDocument(path)), nullptr);
  eventually([&] { return script_->log.size() == 2; });

  ASSERT_EQ(wait(manager().closeDocument()), nullptr);
  settle();
  clock_->advance(std::chrono::milliseconds(14000));
  settle();
  EXPECT_TRUE(lockPid(path).has_value());
  clock_->advance(std::chrono::milliseconds(1000));
  eventually([&] { return !lockPid(path).has_value(); });
  EXPECT_FALSE(lockPid(path).has_value());
}

struct ReportCase {
  const char* name;
  std::optional<DatesCorrectionResult> dates;
  std::optional<QString> failure;
  std::vector<QString> preMigration;
  std::vector<std::pair<QString, TelemetryParams>> expected;
};

TEST_F(PostOpenTest, ReportsTheDatesCorrectionAndTheCleanUpsBeforeThePreMigrationBackup) {
  const TelemetryParams none;
  const auto failure = [](const char* text) { return TelemetryParams{{QStringLiteral("failure"), QString(text)}}; };
  const std::vector<ReportCase> cases{
      {"never ran", std::nullopt, std::nullopt, {}, {}},
      {"corrected", DatesCorrectionResult::corrected, std::nullopt, {}, {}},
      {"no backup method", DatesCorrectionResult::noBackupMethod, std::nullopt, {}, {}},
      {"closed", DatesCorrectionResult::closed, std::nullopt, {}, {}},
      {"no backup", DatesCorrectionResult::noBackup, std::nullopt, {}, {{"dates_correction.noBackup", none}}},
      {"failed", DatesCorrectionResult::failed, QStringLiteral("rewrite: DatabaseError"), {},
       {{"dates_correction.failed", failure("rewrite: DatabaseError")}}},
      {"clean-ups", DatesCorrectionResult::nothingToDo, std::nullopt, {"open: A", "compact: B"},
       {{"import_stash.cleanup_failed", failure("before the pre-migration backup: open: A")},
        {"import_stash.cleanup_failed", failure("before the pre-migration backup: compact: B")}}},
  };
  begin();
  const OpenStepsHost host{container_.get(), [] { return true; }, defaultPath()};
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    reporter_->anomalies.clear();
    const std::unique_ptr<AppDatabase> db = AppDatabase::forFile(file("report.pvdb"), databaseServices());
    if (c.dates) db->datesCorrection().record(*c.dates, c.failure);
    script_->preMigrationFailures = c.preMigration;
    EXPECT_EQ(wait(services_->openSteps->reportOpenCorrections(*db, host)), nullptr);
    EXPECT_EQ(reporter_->anomalies, c.expected);
    EXPECT_TRUE(script_->preMigrationFailures.empty());
  }
}

TEST_F(PostOpenTest, TheDatesBackupWaitsForTheCleanUpAndIsNotTakenWhenItFails) {
  const QString path = file("dates.pvdb");
  makeDocument(path);
  begin();
  openAndSettle(path);
  reporter_->anomalies.clear();
  script_->log.clear();
  const DatesBackupAction backup = session().database->datesCorrection().backupAction();
  ASSERT_TRUE(backup);
  const auto datesBackups = [this] {
    const std::vector<QString> reasons = refusing_->reasons();
    return std::count(reasons.begin(), reasons.end(), QStringLiteral("pre-dates-correction"));
  };

  script_->scrub = {StashScrubResult::failed, QStringLiteral("compact: B")};
  EXPECT_FALSE(backup());
  EXPECT_EQ(script_->log, std::vector<QString>{QStringLiteral("scrub")});
  EXPECT_EQ(datesBackups(), 0);
  eventually([this] { return !reporter_->anomalies.empty(); });
  EXPECT_EQ(reporter_->anomalies,
            (std::vector<std::pair<QString, TelemetryParams>>{
                {QStringLiteral("import_stash.cleanup_failed"),
                 {{QStringLiteral("failure"), QStringLiteral("before the dates backup: compact: B")}}}}));

  script_->scrub = {StashScrubResult::cleaned, std::nullopt};
  EXPECT_TRUE(backup());
  EXPECT_EQ(datesBackups(), 1);
}

class ThrowingReporter final : public CrashReporter {
 public:
  void recordError(const std::exception_ptr&, const QString&, const CrashReportOptions&) override { throw 1; }
  void recordFrameworkError(const std::exception_ptr&, const QString&) override { throw 1; }
  void recordAnomaly(const QString&, const TelemetryParams&) override { throw std::runtime_error("offline"); }
};

TEST_F(PostOpenTest, AFailingReporterIsSwallowed) {
  StateContainer reporting({Override::of(crashReporterProvider,
                                         ComputedProvider<std::shared_ptr<CrashReporter>>(
                                             QStringLiteral("throwing"), [](Ref&) -> std::shared_ptr<CrashReporter> {
                                               return std::make_shared<ThrowingReporter>();
                                             }))});
  const OpenStepsHost host{&reporting, [] { return true; }, file("thrown.pvdb")};
  const std::unique_ptr<AppDatabase> db = AppDatabase::forFile(file("thrown.pvdb"), databaseServices());
  db->datesCorrection().record(DatesCorrectionResult::failed, QStringLiteral("x: Y"));
  script_->preMigrationFailures = {QStringLiteral("open: A")};
  EXPECT_EQ(wait(services_->openSteps->reportOpenCorrections(*db, host)), nullptr);
}

TEST_F(PostOpenTest, APendingAuditRunsOnceAndPublishesTheCount) {
  const QString path = file("migrated.pvdb");
  makeDocument(path);
  setSettingOf(path, QStringLiteral("doctor.pendingAudit"), QStringLiteral("migration v40\u219243"));
  begin();
  container_->set(doctorNoticeCountProvider, -1);
  openAndSettle(path);
  EXPECT_GE(container_->read(doctorNoticeCountProvider), 0);
  EXPECT_EQ(wait(session().database->getSetting(QStringLiteral("doctor.pendingAudit"))), nullptr);
  EXPECT_EQ(session().database->getSetting(QStringLiteral("doctor.pendingAudit")).result(), std::nullopt);

  ASSERT_EQ(wait(manager().closeDocument()), nullptr);
  container_->set(doctorNoticeCountProvider, -1);
  openAndSettle(path);
  EXPECT_EQ(container_->read(doctorNoticeCountProvider), -1);
}

TEST_F(PostOpenTest, AFailureToReadThePendingAuditReachesTheCaller) {
  begin();
  const std::shared_ptr<AppDatabase> db(AppDatabase::forFile(file("gone.pvdb"), databaseServices()));
  wait(db->close());
  const OpenStepsHost host{container_.get(), [] { return true; }, file("gone.pvdb")};
  EXPECT_NE(wait(services_->openSteps->checkPendingAudit(db, host)), nullptr);
}

struct DowngradeCase {
  const char* name;
  std::optional<QString> pending;
  std::optional<QString> announced;
  bool backup;
  std::optional<qint64> version;  // of the notice given
  bool pendingKept;
};

TEST_F(PostOpenTest, JudgesTheDowngradeNotice) {
  const std::vector<DowngradeCase> cases{
      {"newer", QStringLiteral("45"), std::nullopt, false, 45, true},
      {"newer with v", QStringLiteral("v45"), std::nullopt, false, 45, true},
      {"newer, backed up", QStringLiteral("45"), std::nullopt, true, 45, true},
      {"announced lower", QStringLiteral("46"), QStringLiteral("45"), false, 46, true},
      {"this build's", QStringLiteral("43"), std::nullopt, false, std::nullopt, false},
      {"announced", QStringLiteral("45"), QStringLiteral("v45"), false, std::nullopt, false},
      {"unreadable", QStringLiteral("beta"), std::nullopt, false, std::nullopt, true},
      {"none", std::nullopt, std::nullopt, false, std::nullopt, false},
  };
  begin();
  int index = 0;
  for (const DowngradeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = file("down") + QString::number(index++) + QStringLiteral(".pvdb");
    makeDocument(path);
    if (c.pending) setSettingOf(path, QStringLiteral("doctor.downgradeNoticePending"), *c.pending);
    if (c.announced) setSettingOf(path, QStringLiteral("doctor.downgradeNoticeAnnounced"), *c.announced);
    if (c.backup) {
      ASSERT_TRUE(container_->read(backupServiceProvider)->snapshotFile(path, QStringLiteral("pre-downgrade-v45")));
    }
    openAndSettle(path);
    const std::optional<DowngradeNotice> notice = settled(downgradeNoticeProvider);
    ASSERT_EQ(notice.has_value(), c.version.has_value());
    const std::optional<QString> pending =
        session().database->getSetting(QStringLiteral("doctor.downgradeNoticePending")).result();
    EXPECT_EQ(pending.has_value(), c.pendingKept);
    if (!notice) continue;
    EXPECT_EQ(notice->version, *c.version);
    EXPECT_EQ(notice->db, session().database);
    EXPECT_EQ(notice->text.endsWith(QStringLiteral("(Settings \u25B8 Document \u25B8 Backups).")), c.backup);
  }
}

TEST_F(PostOpenTest, ADowngradeNoticeShownOnceIsGoneAtTheNextOpen) {
  const QString path = file("newer.pvdb");
  makeDocument(path);
  setSettingOf(path, QStringLiteral("doctor.downgradeNoticePending"), QStringLiteral("v45"));
  begin();
  openAndSettle(path);
  const std::optional<DowngradeNotice> notice = settled(downgradeNoticeProvider);
  ASSERT_TRUE(notice.has_value());
  EXPECT_EQ(wait(markDowngradeNoticeShown(*notice)), nullptr);

  ASSERT_EQ(wait(manager().closeDocument()), nullptr);
  openAndSettle(path);
  EXPECT_EQ(settled(downgradeNoticeProvider), std::nullopt);
  EXPECT_EQ(session().database->getSetting(QStringLiteral("doctor.downgradeNoticeAnnounced")).result(),
            QStringLiteral("45"));
  EXPECT_EQ(session().database->getSetting(QStringLiteral("doctor.downgradeNoticePending")).result(), std::nullopt);
}

TEST_F(PostOpenTest, NoticesWaitForTheLaunchToSettle) {
  const QString path = file("late.pvdb");
  makeDocument(path);
  setSettingOf(path, QStringLiteral("doctor.downgradeNoticePending"), QStringLiteral("45"));
  setSettingOf(path, QStringLiteral("sync.documentUid"), QStringLiteral("doc-1"));
  const QString copy = file("copy.pvdb");
  makeDocument(copy);
  setSettingOf(copy, QStringLiteral("sync.documentUid"), QStringLiteral("doc-1"));
  begin();
  openAndSettle(copy);
  Held<void> restoring;
  container_->set(launchDocumentSettledProvider, std::optional<QFuture<void>>(restoring.future()));
  openAndSettle(path);
  (void)container_->read(downgradeNoticeProvider);
  (void)container_->read(sameDeviceDuplicateProvider);
  settle();
  EXPECT_TRUE(container_->read(downgradeNoticeProvider).isLoading());
  EXPECT_TRUE(container_->read(sameDeviceDuplicateProvider).isLoading());
  restoring.promise->finish();
  EXPECT_TRUE(settled(downgradeNoticeProvider).has_value());
  EXPECT_TRUE(settled(sameDeviceDuplicateProvider).has_value());
}

TEST_F(PostOpenTest, FindsAnotherFileOfTheSameCloudDocument) {
  const QString first = file("first.pvdb");
  const QString second = file("second.pvdb");
  const QString lone = file("lone.pvdb");
  for (const QString& path : {first, second, lone}) makeDocument(path);
  setSettingOf(first, QStringLiteral("sync.documentUid"), QStringLiteral("doc-1"));
  setSettingOf(second, QStringLiteral("sync.documentUid"), QStringLiteral("doc-1"));
  setSettingOf(lone, QStringLiteral("sync.documentUid"), QStringLiteral("doc-2"));
  begin();
  openAndSettle(first);
  openAndSettle(second);
  std::optional<SameDeviceDuplicate> duplicate = settled(sameDeviceDuplicateProvider);
  ASSERT_TRUE(duplicate.has_value());
  EXPECT_EQ(duplicate->otherPath, first);
  EXPECT_EQ(duplicate->documentUid, QStringLiteral("doc-1"));
  EXPECT_EQ(duplicate->db, session().database);

  openAndSettle(first);
  duplicate = settled(sameDeviceDuplicateProvider);
  ASSERT_TRUE(duplicate.has_value());
  EXPECT_EQ(duplicate->otherPath, second);

  openAndSettle(lone);
  EXPECT_EQ(settled(sameDeviceDuplicateProvider), std::nullopt);
}

}  // namespace
}  // namespace pv::testsupport
