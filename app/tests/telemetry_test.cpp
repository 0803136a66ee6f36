#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "app/state/state_container.h"
#include "core/tests/test_application.h"
#include "test_documents.h"
#include "event_loop.h"
#include "app/state/database_provider.h"
#include "app/state/telemetry_values.h"
#include "app/state/document_session.h"
#include "app/state/process_state.h"
#include "app/state/session_state.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_consent.h"

namespace pv {
namespace {

using testsupport::spinUntil;
using D = ConsentDecision;
using P = TelemetryPurpose;

TEST(ConsentReading, TakesWhatItNamesAndRefusesABadVersion) {
  const struct {
    const char* stored;
    std::optional<std::vector<D>> decisions;  // analytics, crash, aiHelp; none: refused
    qint64 version;
  } cases[] = {
      {R"({"version": 2, "crash": "granted"})", std::vector<D>{D::unknown, D::granted, D::unknown}, 2},
      {R"({"analytics": "GRANTED", "crash": "denied", "aiHelp": 1})", std::vector<D>{D::unknown, D::denied, D::unknown},
       1},
      {R"({"version": 3.9, "analytics": "granted"})", std::vector<D>{D::granted, D::unknown, D::unknown}, 3},
      {R"({"version": "2"})", std::nullopt, 0},
      {R"({"version": null})", std::nullopt, 0},
      {R"(["crash"])", std::nullopt, 0},
      {"not json", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    const std::optional<ConsentState> read = ConsentState::fromJson(c.stored);
    ASSERT_EQ(read.has_value(), c.decisions.has_value());
    if (!read) continue;
    EXPECT_EQ(read->of(P::analytics), (*c.decisions)[0]);
    EXPECT_EQ(read->of(P::crash), (*c.decisions)[1]);
    EXPECT_EQ(read->of(P::aiHelp), (*c.decisions)[2]);
    EXPECT_EQ(read->version(), c.version);
    EXPECT_EQ(ConsentState::fromJson(read->toJson().toStdString()), read) << "its stored form reads back";
  }
  EXPECT_EQ(ConsentState().toJson(), QStringLiteral(R"({"version":1,"analytics":"denied","crash":"denied","aiHelp":"denied"})"));
  EXPECT_FALSE(ConsentState::fromJson(R"({"crash":"granted"})")->isGranted(P::analytics));
}

TEST(TelemetryChecks, NameEveryViolation) {
  const struct {
    TelemetryParams params;
    QStringList violations;
  } cases[] = {
      {{{QStringLiteral("screen"), QStringLiteral("home")}, {QStringLiteral("n"), 3}, {QStringLiteral("b"), true},
        {QStringLiteral("none"), QVariant()}, {QStringLiteral("list"), QStringList{QStringLiteral("a")}},
        {QStringLiteral("mixed"), QVariantList{1, QStringLiteral("x")}}},
       {}},
      {{{QStringLiteral("Path"), QStringLiteral("/home")}}, {QStringLiteral("forbidden key \"Path\"")}},
      {{{QStringLiteral("ratio"), 0.5}},
       {QStringLiteral("disallowed value type for \"ratio\": double (params must be int/bool/enum/bucket)")}},
      {{{QStringLiteral("amount"), 1.5}},
       {QStringLiteral("forbidden key \"amount\""),
        QStringLiteral("disallowed value type for \"amount\": double (params must be int/bool/enum/bucket)")}},
      {{{QStringLiteral("list"), QVariantList{1, 2.5}}},
       {QStringLiteral("disallowed value type for \"list\": QVariantList (params must be int/bool/enum/bucket)")}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(telemetryViolations({QStringLiteral("e"), c.params}), c.violations);
  }
}

// Records what reached it.
class Recording final : public CrashReporter, public TelemetrySink {
 public:
  void recordError(const std::exception_ptr&, const QString&, const CrashReportOptions& options) override {
    seen << (options.fatal ? QStringLiteral("fatal ") : QString()) + options.context.value_or(QStringLiteral("error"));
  }
  void recordFrameworkError(const std::exception_ptr&, const QString&) override { seen << QStringLiteral("framework"); }
  void recordAnomaly(const QString& code, const TelemetryParams&) override { seen << code; }
  void send(const TelemetryEvent& event, const TelemetryEnvelope& envelope) override {
    seen << event.name + u'@' + envelope.userId.value_or(QStringLiteral("-"));
  }
  QStringList seen;
};

TEST(TelemetryGates, PassOnlyWhatConsentGrants) {
  ConsentState consent;
  auto inner = std::make_shared<Recording>();
  MultiCrashReporter both({inner, inner});
  ConsentGatedCrashReporter gate(std::make_shared<MultiCrashReporter>(std::vector<std::shared_ptr<CrashReporter>>{inner}),
                                 [&] { return consent; });
  Telemetry telemetry(inner, [&] { return consent; }, [] { return TelemetryEnvelope{QStringLiteral("u1")}; });
  gate.recordError({}, {}, {.context = QStringLiteral("liveSync")});
  telemetry.log({QStringLiteral("screen_view"), {}});
  EXPECT_TRUE(inner->seen.isEmpty()) << "all denied";

  consent = *ConsentState::fromJson(R"({"crash":"granted","analytics":"granted"})");
  gate.recordError({}, {}, {.context = QStringLiteral("liveSync"), .fatal = true});
  gate.recordFrameworkError({}, {});
  gate.recordAnomaly(QStringLiteral("document.launch_restore_skipped"));
  telemetry.log({QStringLiteral("screen_view"), {{QStringLiteral("screen"), QStringLiteral("home")}}});
  telemetry.log({QStringLiteral("bad"), {{QStringLiteral("email"), QStringLiteral("x")}}});
  both.recordAnomaly(QStringLiteral("twice"));
  EXPECT_EQ(inner->seen, (QStringList{QStringLiteral("fatal liveSync"), QStringLiteral("framework"),
                                      QStringLiteral("document.launch_restore_skipped"),
                                      QStringLiteral("screen_view@u1"), QStringLiteral("twice"),
                                      QStringLiteral("twice")}));
}

TEST(TelemetryGates, AReporterKeptPastItsContainerReportsNothing) {
  testsupport::ensureApplication();
  auto inner = std::make_shared<Recording>();
  std::shared_ptr<CrashReporter> reporter;
  {
    StateContainer container({Override::of(crashServiceReportersProvider,
                                           ComputedProvider<std::vector<std::shared_ptr<CrashReporter>>>(
                                               QStringLiteral("crashServiceReportersProvider"), [inner](Ref&) {
                                                 return std::vector<std::shared_ptr<CrashReporter>>{inner};
                                               }))});
    reporter = container.read(crashReporterProvider);
  }
  // As a late continuation does: the consent it reads is gone with the container.
  reporter->recordAnomaly(QStringLiteral("schedule_catch_up.failed"));
  EXPECT_TRUE(inner->seen.isEmpty());
}

class DocumentConsent : public ::testing::Test {
 protected:
  DocumentConsent() {
    testsupport::ensureApplication();
    container.read(processStateProvider)->crashCollectionSwitch = [this](bool on) { switches.push_back(on); };
  }

  std::shared_ptr<AppDatabase> open(const char* name, const char* consent) {
    std::shared_ptr<AppDatabase> db = documents.open(name);
    if (consent != nullptr) db->setSetting(QString::fromLatin1(kTelemetryConsentSetting), QString::fromLatin1(consent)).waitForFinished();
    return db;
  }

  void show(const std::shared_ptr<AppDatabase>& db) {
    container.controller(documentManagerProvider).setSession({db, QStringLiteral("doc")});
  }

  testsupport::TestDocuments documents;
  std::vector<bool> switches;
  StateContainer container;
};

TEST_F(DocumentConsent, FollowsTheOpenDocument) {
  const std::shared_ptr<AppDatabase> granting = open("granting.pvdb", R"({"version":2,"crash":"granted","analytics":"granted"})");
  const std::shared_ptr<AppDatabase> silent = open("silent.pvdb", nullptr);
  const std::shared_ptr<AppDatabase> broken = open("broken.pvdb", "{");
  StateSubscription keep = container.listen(consentProvider, [](const auto*, const auto&) {});
  EXPECT_EQ(container.read(consentProvider), ConsentState());

  show(granting);
  ASSERT_TRUE(spinUntil([&] { return container.read(consentProvider).isGranted(P::crash); }));
  EXPECT_EQ(container.read(processStateProvider)->loftdeskTelemetryConsent.version(), 2);
  EXPECT_EQ(switches, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(container.read(telemetryEnvelopeProvider), TelemetryEnvelope{}) << "signed out";

  for (const auto& db : {silent, broken}) {
    show(db);
    EXPECT_EQ(switches.back(), false) << "off until the document's consent is read";
    testsupport::settle();
    EXPECT_EQ(container.read(consentProvider), ConsentState());
    EXPECT_FALSE(container.read(processStateProvider)->loftdeskTelemetryConsent.isGranted(P::crash));
  }

  show(granting);
  const QFuture<void> loading = loadLoftdeskTelemetryConsent(container);
  ASSERT_TRUE(spinUntil([&] { return loading.isFinished(); }));
  ASSERT_TRUE(spinUntil([&] { return container.read(processStateProvider)->loftdeskTelemetryConsent.isGranted(P::crash); }));
}

}  // namespace
}  // namespace pv
