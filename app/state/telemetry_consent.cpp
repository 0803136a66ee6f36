#include "app/state/telemetry_consent.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <utility>

#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "core/json_text.h"
#include "app/state/database_provider.h"
#include "app/state/process_state.h"
#include "app/state/telemetry.h"
#include "database/access/document_settings.h"

namespace pv {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<std::pair<TelemetryPurpose, const char*>, 3> kPurposes{
    {{TelemetryPurpose::analytics, "analytics"}, {TelemetryPurpose::crash, "crash"}, {TelemetryPurpose::aiHelp, "aiHelp"}}};
constexpr std::array<std::pair<ConsentDecision, const char*>, 3> kDecisions{
    {{ConsentDecision::unknown, "unknown"}, {ConsentDecision::granted, "granted"}, {ConsentDecision::denied, "denied"}}};

const char* decisionName(ConsentDecision decision) {
  for (const auto& [value, name] : kDecisions) {
    if (value == decision) return name;
  }
  return "unknown";
}

std::optional<ConsentState> storedConsent(const std::optional<QString>& stored) {
  if (!stored.has_value()) return std::nullopt;
  const QByteArray utf8 = stored->toUtf8();
  return ConsentState::fromJson(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace

ConsentState::ConsentState()
    : decisions_{{TelemetryPurpose::analytics, ConsentDecision::denied},
                 {TelemetryPurpose::crash, ConsentDecision::denied},
                 {TelemetryPurpose::aiHelp, ConsentDecision::denied}} {}

ConsentDecision ConsentState::of(TelemetryPurpose purpose) const {
  const auto found = decisions_.find(purpose);
  return found == decisions_.end() ? ConsentDecision::unknown : found->second;
}

QString ConsentState::toJson() const {
  Json out = Json::object();
  out["version"] = version_;
  for (const auto& [purpose, name] : kPurposes) {
    if (const auto found = decisions_.find(purpose); found != decisions_.end()) out[name] = decisionName(found->second);
  }
  return QString::fromStdString(dumpJson(out));
}

std::optional<ConsentState> ConsentState::fromJson(std::string_view text) {
  const Json read = parseOrderedJson(text);
  if (read.is_discarded() || !read.is_object()) return std::nullopt;
  qint64 version = 1;
  if (const auto found = read.find("version"); found != read.end()) {
    if (found->is_number_integer()) {
      version = found->get<qint64>();
    } else if (found->is_number()) {
      const double number = found->get<double>();
      if (!std::isfinite(number) || std::fabs(number) > 9.0e18) return std::nullopt;
      version = static_cast<qint64>(std::trunc(number));
    } else {
      return std::nullopt;
    }
  }
  std::map<TelemetryPurpose, ConsentDecision> decisions;
  for (const auto& [purpose, key] : kPurposes) {
    ConsentDecision decision = ConsentDecision::unknown;
    if (const auto found = read.find(key); found != read.end() && found->is_string()) {
      for (const auto& [value, name] : kDecisions) {
        if (found->get_ref<const std::string&>() == name) {
          decision = value;
          break;
        }
      }
    }
    decisions.emplace(purpose, decision);
  }
  return ConsentState(std::move(decisions), version);
}

bool crashlyticsCollectionEnabledFor(const ConsentState& consent) { return consent.isGranted(TelemetryPurpose::crash); }

ConsentState ConsentController::build(Ref& ref) {
  AppDatabase* const db = ref.watch(databaseProvider);
  process_ = ref.read(processStateProvider);
  process_->loftdeskTelemetryConsent = ConsentState();
  if (process_->crashCollectionSwitch) process_->crashCollectionSwitch(false);
  dropLoad();
  if (db != nullptr) load(documentSetting(*db, QString::fromLatin1(kTelemetryConsentSetting)));
  return ConsentState();
}

void ConsentController::loaded(const std::optional<QString>& stored) {
  // Missing, unreadable or malformed: all denied stays.
  const std::optional<ConsentState> consent = storedConsent(stored);
  if (!consent.has_value()) return;
  setState(*consent);
  process_->loftdeskTelemetryConsent = *consent;
  if (process_->crashCollectionSwitch) process_->crashCollectionSwitch(crashlyticsCollectionEnabledFor(*consent));
}

QFuture<void> loadLoftdeskTelemetryConsent(StateContainer& container) {
  AppDatabase* const db = container.read(databaseProvider);
  if (db == nullptr) return QtFuture::makeReadyFuture();
  const std::shared_ptr<ProcessState> process = container.read(processStateProvider);
  // Settled on the UI thread, where every reader of the copy runs.
  return continueOn(documentSetting(*db, QString::fromLatin1(kTelemetryConsentSetting)),
                    [process](const QFuture<std::optional<QString>>& read) -> QFuture<void> {
                      if (failureOf(read)) return QtFuture::makeReadyFuture();  // unreadable: the copy stays
                      if (!holdsValue(read)) return QFuture<void>(read);        // a cancellation stays
                      if (const std::optional<ConsentState> consent = storedConsent(read.result())) {
                        process->loftdeskTelemetryConsent = *consent;
                      }
                      return QtFuture::makeReadyFuture();
                    });
}

}  // namespace pv
