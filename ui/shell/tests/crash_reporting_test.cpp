#include <gtest/gtest.h>

#include <QObject>

#include <mutex>
#include <stdexcept>
#include <vector>

#include "app/state/state_container.h"
#include "core/tests/test_application.h"
#include "network/testing/loopback_server.h"
#include "app/state/telemetry_values.h"
#include "app/state/process_state.h"
#include "app/state/telemetry.h"
#include "ui/shell/crash/crash_event.h"
#include "ui/shell/crash/crash_reporters.h"
#include "ui/shell/crash/crash_services.h"
#include "ui/shell/crash/error_boundary.h"
#include "ui/shell/crash/rest_crash_sender.h"
#include "ui/shell/crash/sentry_client.h"

namespace pv {
namespace {

using testsupport::spinUntil;

class RecordingSender final : public CrashEventSender {
 public:
  void send(const CrashEvent& event) override { events.push_back(event); }
  std::vector<CrashEvent> events;
};

ConsentState consentOf(const char* stored) { return *ConsentState::fromJson(stored); }

TEST(CrashRedaction, HidesSetUpAddressesAndSecretKeys) {
  const struct {
    QString in;
    QString out;
  } texts[] = {
      {QStringLiteral("scan otpauth://totp/Loftdesk:a@b?secret=JBSW now"), QStringLiteral("scan [redacted] now")},
      {QStringLiteral("OTPAUTH://HOTP/x"), QStringLiteral("[redacted]")},
      {QStringLiteral("a otpauth://x\tb otpauth://y"), QStringLiteral("a [redacted]\tb [redacted]")},
      {QStringLiteral("otpauth:/not-an-address"), QStringLiteral("otpauth:/not-an-address")},
  };
  for (const auto& c : texts) EXPECT_EQ(redactText(c.in), c.out);

  CrashJson map = CrashJson::parse(R"({
    "machineId": "a1", "MACHINE_ID": "a2", "deviceMachineIdHash": "a3", "machine id": "kept",
    "secretKey": "b1", "secret_key": "b2", "totpSeed": "c1", "TOTP": 7,
    "note": "see otpauth://totp/x", "count": 3, "list": ["otpauth://kept-in-lists"],
    "nested": {"userSecret_Key": "d1", "text": "otpauth://y z"}
  })");
  redactMap(map);
  EXPECT_EQ(map, CrashJson::parse(R"({
    "machineId": "[redacted]", "MACHINE_ID": "[redacted]", "deviceMachineIdHash": "[redacted]", "machine id": "kept",
    "secretKey": "[redacted]", "secret_key": "[redacted]", "totpSeed": "[redacted]", "TOTP": "[redacted]",
    "note": "see [redacted]", "count": 3, "list": ["otpauth://kept-in-lists"],
    "nested": {"userSecret_Key": "[redacted]", "text": "[redacted] z"}
  })"));
}

class CrashReporting : public ::testing::Test {
 protected:
  CrashReporting() {
    SentryOptions options;
    applySentryPrivacyOptions(options, [this] { return consent; });
    sentry->start(std::move(options));
    crashlytics->setCollectionEnabled(true);
  }

  ConsentState consent = consentOf(R"({"crash":"granted"})");
  std::shared_ptr<RecordingSender> sent = std::make_shared<RecordingSender>();
  std::shared_ptr<SentryClient> sentry = std::make_shared<SentryClient>(sent);
  std::shared_ptr<CrashlyticsClient> crashlytics = std::make_shared<CrashlyticsClient>(sent);
  MultiCrashReporter both{{std::make_shared<SentryCrashReporter>(sentry),
                           std::make_shared<CrashlyticsCrashReporter>(crashlytics)}};
};

TEST_F(CrashReporting, BuildsEachServicesEvent) {
  const std::exception_ptr error = std::make_exception_ptr(std::runtime_error("lost otpauth://totp/x"));
  both.recordError(error, QStringLiteral("frame 1"), {.context = QStringLiteral("liveSync"), .fatal = true});
  both.recordError(error, QStringLiteral("frame 1"));
  both.recordFrameworkError(error, QStringLiteral("frame 2"));
  both.recordAnomaly(QStringLiteral("document.boot_chain_abandoned"), {{QStringLiteral("errorType"), QStringLiteral("E")}});
  both.recordAnomaly(QStringLiteral("document.launch_restore_skipped"));

  const struct {
    CrashService service;
    const char* level;
    const char* json;  // the parts of the posted form that matter
  } expected[] = {
      {CrashService::sentry, "fatal", R"({"tags":{"context":"liveSync"},"value":"lost [redacted]"})"},
      {CrashService::crashlytics, "fatal", R"({"reason":"liveSync","value":"lost otpauth://totp/x"})"},
      {CrashService::sentry, "error", R"({"tags":{},"value":"lost [redacted]"})"},
      {CrashService::crashlytics, "nonfatal", R"({"reason":null,"value":"lost otpauth://totp/x"})"},
      {CrashService::sentry, "fatal", R"({"tags":{},"value":"lost [redacted]"})"},
      {CrashService::crashlytics, "fatal", R"({"frameworkError":true,"value":"lost otpauth://totp/x"})"},
      {CrashService::sentry, "info",
       R"({"message":"document.boot_chain_abandoned","tags":{"anomaly":"document.boot_chain_abandoned"},)"
       R"("contexts":{"anomaly_data":{"errorType":"E"}}})"},
      {CrashService::crashlytics, "nonfatal",
       R"({"reason":"anomaly","information":"{\"errorType\":\"E\"}","value":""})"},
      {CrashService::sentry, "info", R"({"message":"document.launch_restore_skipped","contexts":{}})"},
      {CrashService::crashlytics, "nonfatal", R"({"reason":"anomaly","value":""})"},
  };
  ASSERT_EQ(sent->events.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const CrashEvent& event = sent->events[i];
    EXPECT_EQ(event.service, expected[i].service);
    EXPECT_EQ(event.level, QString::fromLatin1(expected[i].level));
    CrashJson posted = crashEventJson(event);
    if (!event.exceptions.empty()) posted["value"] = posted["exceptions"][0]["value"];
    const CrashJson wanted = CrashJson::parse(expected[i].json);
    for (const auto& [key, value] : wanted.items()) EXPECT_EQ(posted[key], value) << key;
  }
  EXPECT_EQ(sent->events[0].exceptions[0].type, QStringLiteral("std::runtime_error"));
  EXPECT_EQ(sent->events[0].environment, QStringLiteral("prod"));
  EXPECT_FALSE(sent->events[1].information.has_value()) << "no information without data";
  EXPECT_EQ(sent->events[7].exceptions[0].type, QStringLiteral("document.boot_chain_abandoned"));
}

TEST_F(CrashReporting, DropsAnomaliesThatBreakATelemetryRule) {
  const TelemetryParams refused[] = {
      {{QStringLiteral("Path"), QStringLiteral("/home/a")}},
      {{QStringLiteral("ratio"), 0.5}},
      {{QStringLiteral("ok"), 1}, {QStringLiteral("token"), QStringLiteral("t")}},
  };
  for (const TelemetryParams& data : refused) both.recordAnomaly(QStringLiteral("import_stash.cleanup_failed"), data);
  EXPECT_TRUE(sent->events.empty());
  both.recordAnomaly(QStringLiteral("import_stash.cleanup_failed"),
                     {{QStringLiteral("failure"), QStringList{QStringLiteral("a"), QStringLiteral("b")}}});
  EXPECT_EQ(sent->events.size(), 2U) << "a list of texts passes";
}

TEST_F(CrashReporting, TheHooksFollowConsentAndRedactBreadcrumbs) {
  sentry->addBreadcrumb(CrashBreadcrumb{QStringLiteral("opened otpauth://totp/x"),
                                        CrashJson::parse(R"({"totpUri":"u","screen":"home"})")});
  sentry->addBreadcrumb(std::nullopt);
  both.recordAnomaly(QStringLiteral("a.b"));
  ASSERT_EQ(sent->events.size(), 2U);
  ASSERT_EQ(sent->events[0].breadcrumbs.size(), 1U);
  EXPECT_EQ(sent->events[0].breadcrumbs[0].message, QStringLiteral("opened [redacted]"));
  EXPECT_EQ(sent->events[0].breadcrumbs[0].data, CrashJson::parse(R"({"totpUri":"[redacted]","screen":"home"})"));

  // Past the gate while consent is withdrawn: the before-send hook drops it.
  consent = ConsentState();
  sentry->captureEvent(CrashEvent{});
  EXPECT_EQ(sent->events.size(), 2U);

  const SentryOptions options = sentry->options();
  EXPECT_TRUE(options.enableAutoSessionTracking) << "decided at start, when crash was granted";
  EXPECT_TRUE(options.enableNativeCrashHandling);
  EXPECT_TRUE(options.enableAppHangTracking);
  EXPECT_EQ(options.tracesSampleRate, 0.0);
  EXPECT_FALSE(options.sendDefaultPii);
  EXPECT_FALSE(options.recordConsoleBreadcrumbs);
}

TEST(CrashStart, RunsTheApplicationInsideTheCaptureAndKeepsItsChoicesFromStart) {
  auto sent = std::make_shared<RecordingSender>();
  SentryClient client(sent);
  ConsentState consent;
  client.captureEvent(CrashEvent{});
  EXPECT_TRUE(sent->events.empty()) << "not started";
  EXPECT_EQ(initSentryTelemetry([] { return 7; }, [&] { return consent; }, client, QStringLiteral("https://e")), 7);
  EXPECT_FALSE(client.options().enableNativeCrashHandling);
  EXPECT_EQ(client.options().dsn, QStringLiteral("https://e"));

  consent = consentOf(R"({"crash":"granted"})");
  EXPECT_THROW(initSentryTelemetry([]() -> int { throw std::logic_error("boot"); }, [&] { return consent; }, client, {}),
               std::logic_error);
  ASSERT_EQ(sent->events.size(), 1U);
  EXPECT_EQ(sent->events[0].level, QStringLiteral("fatal"));
  EXPECT_EQ(sent->events[0].exceptions[0].value, QStringLiteral("boot"));
}

TEST(CrashServicesInTheGraph, ReachBothServicesOnlyWithCrashConsent) {
  testsupport::ensureApplication();
  auto sent = std::make_shared<RecordingSender>();
  std::vector<Override> overrides = crashReportingOverrides();
  overrides.push_back(Override::of(crashEventSenderProvider,
                                   ComputedProvider<std::shared_ptr<CrashEventSender>>(
                                       QStringLiteral("crashEventSenderProvider"), [sent](Ref&) { return sent; })));
  StateContainer container(std::move(overrides));
  const std::shared_ptr<CrashServices> services = container.read(crashServicesProvider);
  SentryOptions options;
  applySentryPrivacyOptions(options, [] { return consentOf(R"({"crash":"granted"})"); });
  services->sentry->start(std::move(options));
  connectCrashCollectionSwitch(container);
  EXPECT_FALSE(services->crashlytics->collectionEnabled()) << "no document consent yet";

  const std::shared_ptr<CrashReporter> reporter = container.read(crashReporterProvider);
  reporter->recordAnomaly(QStringLiteral("document.launch_restore_skipped"));
  EXPECT_TRUE(sent->events.empty()) << "no consent setting: nothing leaves";

  container.read(processStateProvider)->crashCollectionSwitch(true);
  EXPECT_TRUE(services->crashlytics->collectionEnabled());
}

TEST(CrashSender, PostsTheEventToTheEndpoint) {
  testsupport::ensureApplication();
  testsupport::LoopbackServer server;
  std::mutex mutex;
  std::string body;
  server.routes().Post("/events", [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard<std::mutex> lock(mutex);
    body = request.body;
    response.status = 200;
  });
  server.start();
  for (const char* off : {"", "ftp://127.0.0.1/x", "not a url"}) {
    EXPECT_NE(dynamic_cast<NoCrashEventSender*>(makeCrashEventSender(QString::fromLatin1(off)).get()), nullptr) << off;
  }
  EXPECT_EQ(buildCrashReportEndpoint(), QString()) << "nothing is sent unless the build names an endpoint";

  const std::shared_ptr<CrashEventSender> sender = makeCrashEventSender(server.origin() + QStringLiteral("/events"));
  CrashEvent event;
  event.level = QStringLiteral("error");
  event.tags["context"] = "liveSync";
  sender->send(event);
  ASSERT_TRUE(spinUntil([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return !body.empty();
  }));
  const CrashJson posted = CrashJson::parse(body);
  EXPECT_EQ(posted["service"], "sentry");
  EXPECT_EQ(posted["level"], "error");
  EXPECT_EQ(posted["tags"]["context"], "liveSync");
}

// Records what the boundary hands on.
class BoundaryRecorder final : public CrashReporter {
 public:
  void recordError(const std::exception_ptr& error, const QString&, const CrashReportOptions& options) override {
    seen << (options.fatal ? QStringLiteral("fatal ") : QString()) + describeException(error, {})->value;
  }
  void recordFrameworkError(const std::exception_ptr& error, const QString&) override {
    seen << QStringLiteral("framework ") + describeException(error, {})->value;
  }
  void recordAnomaly(const QString&, const TelemetryParams&) override {}
  QStringList seen;
};

TEST(ErrorBoundary, ReportsEscapedExceptionsAsHandled) {
  auto recorder = std::make_shared<BoundaryRecorder>();
  installErrorBoundary(recorder);
  EXPECT_EQ(errorBoundaryReporter(), recorder);
  EXPECT_TRUE(deliverGuarded([] { return true; }, recorder));
  EXPECT_FALSE(deliverGuarded([]() -> bool { throw std::runtime_error("paint"); }, recorder));
  reportUncaughtException(std::make_exception_ptr(std::runtime_error("escaped")));
  EXPECT_EQ(recorder->seen, (QStringList{QStringLiteral("framework paint"), QStringLiteral("fatal escaped")}));
  installErrorBoundary(nullptr);
}

}  // namespace
}  // namespace pv
